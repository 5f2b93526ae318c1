// Every screen of the main window, its dialogs and menus, and the tray's small
// window, as a user of this process's desktop sees them: the real QML module on
// a real X server, under the palette the desktop's platform theme sets. Each
// picture is saved for review, at the window's usual and at its minimum size,
// and every text in it must reach its contrast against what is drawn behind it.

#include "../library/LibraryTestSupport.h"
#include "AppMotionObject.h"
#include "AppThemeObject.h"
#include "ContrastChecks.h"
#include "ControlContrastChecks.h"
#include "Desktops.h"
#include "MainWindowFixture.h"
#include "RealValues.h"
#include "StatusItem.h"
#include "TestSupport.h"

#include <QtQuickTest/quicktest.h>
#include <QDir>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace quorvel;

namespace {

// The scripted runner in SetUp looks at a call's arguments for its flags and not at the link, so
// the id in this link has no bearing on the three tracks it lists.
const QString playlistLink = QStringLiteral("https://www.youtube.com/playlist?list=PLdesk");

// A test saves its data through `files`, loads a screen or makes the view model, waits until the
// items it needs exist, and then calls expectLegible. The void helpers use ASSERT, which on
// failure leaves the helper alone; the test that called it goes on with its next line.
class DesktopWindow : public test::MainWindowFixture<test::DiskTempDir> {
protected:
    // Read when the fixture is built, before SetUp runs. It may be empty, so SetUp asserts that it
    // holds a desktop before it reads a field of it.
    std::optional<test::Desktop> desktop = test::currentDesktop();
    // One folder for each desktop's name, so that a run under another desktop does not overwrite
    // these pictures.
    QString folder;

    // The order matters: the skip comes first, so a run without an X server ends as skipped with
    // its reason instead of failing on the checks below it. When SetUp skips or fails, GoogleTest
    // leaves out the test's body but still calls TearDown.
    void SetUp() override {
        if (qEnvironmentVariableIsSet("QUORVEL_NO_X_REASON"))
            GTEST_SKIP() << qPrintable(qEnvironmentVariable("QUORVEL_NO_X_REASON"));
        ASSERT_TRUE(desktop);
        // Without this check a theme that did not load would go unnoticed: the pictures would be
        // taken and measured in the wrong palette, and could well pass.
        ASSERT_EQ(AppThemeObject::instance()->isDark(), desktop->dark)
            << desktop->name << ": the platform theme \"" << desktop->platformTheme
            << "\" set no such palette (is it installed? tools/setup.sh installs it)";
        folder = test::buildDir() + QStringLiteral("/screenshots/") + QString::fromLatin1(desktop->name);
        // mkpath also succeeds when the folder is already there, so a second run reuses it and
        // replaces pictures of the same name.
        ASSERT_TRUE(QDir().mkpath(folder));
        // The pictures show where colours end up, not how they get there.
        AppMotionObject::instance()->setReduceMotionOverride(true);
        // The engine lists a playlist of three and reads any link's details.
        tools = std::make_shared<test::ScriptedRunner>([](const test::ScriptedRunner::Call& call)
                                                           -> test::ScriptedRunner::Reply {
            // The version query is answered before the flags are looked at. Of the remaining
            // calls, those with --flat-playlist get the track list and the others get exit code 1
            // with no lines.
            if (test::ScriptedRunner::isVersionQuery(call)) return test::ScriptedRunner::versionAnswer();
            if (!call.arguments.contains(QStringLiteral("--flat-playlist"))) return test::ScriptedRunner::exited(1);
            QStringList lines;
            // The playlist test waits for "curationRow2", the third row counted from 0, so it
            // relies on there being three titles here.
            for (const char* title : {"Opening", "Morning Song", "A very long track title that has to be cut off"}) {
                FlatPlaylistEntry entry;
                // The id is the title's first six characters: "Openin", "Mornin" and "A very". A
                // title added here has to differ from the others within those six to get an id of
                // its own.
                entry.id = QString::fromLatin1(title).left(6);
                entry.title = QString::fromLatin1(title);
                entry.duration = 184;
                entry.uploader = QStringLiteral("Studio");
                // Compact keeps a track's whole JSON object on one line, as the reply is a list of
                // lines with one track in each. The indented form would spread an object over
                // several.
                lines << QString::fromUtf8(QJsonDocument(entry.toJson()).toJson(QJsonDocument::Compact));
            }
            return {lines, {}};
        });
    }
    // The motion object is a single instance that outlives the test, so the override is lifted
    // here, or later tests in the same process would run with it. After a skipped SetUp nothing
    // was set, and clearing it then does no harm.
    void TearDown() override {
        AppMotionObject::instance()->setReduceMotionOverride(std::nullopt);
        MainWindowFixture::TearDown();
    }

    // The window as drawn now, saved as <name>.png; every text in it legible,
    // every switch and check box in it seen.
    void expectLegible(QQuickWindow* shown, const QString& name) {
        // Items lay themselves out in the polish step, so a picture grabbed before it is done
        // could show old positions and sizes. The text and control checks compare the live items
        // with this picture, and the two have to agree.
        ASSERT_TRUE(QQuickTest::qWaitForPolish(shown));
        const QImage picture = shown->grabWindow();
        ASSERT_FALSE(picture.isNull());
        // Saved before anything is measured, and with EXPECT, so that the picture is there to look
        // at when a contrast fails, and a failed save does not stop the measuring.
        EXPECT_TRUE(picture.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
        // Both lists are joined so that one run reports every text and control that falls short,
        // not just the first.
        const QStringList failures =
            test::contrastFailures(shown, picture, name) + test::controlContrastFailures(shown, picture, name);
        EXPECT_TRUE(failures.isEmpty()) << desktop->name << "\n" << failures.join(QLatin1Char('\n')).toStdString();
        // With no text found the list of failures would be empty as well and the check above would
        // pass. This line makes such a picture fail.
        EXPECT_FALSE(test::textContrasts(shown, picture).isEmpty()) << name.toStdString() << ": no text measured";
    }
    void expectLegible(const QString& name) { expectLegible(window, name); }

    // The screen shown now has `count` switches and check boxes measured, on and off.
    void expectControlsMeasured(int count) {
        ASSERT_TRUE(QQuickTest::qWaitForPolish(window));
        const QImage picture = window->grabWindow();
        // A control can yield several measured parts, so just those whose place ends in ":
        // outline" are counted, one for each match. The count is a lower bound: more outlines than
        // `count` pass too.
        int outlines = 0;
        for (const test::ControlContrast& part : test::controlContrasts(window, picture))
            outlines += part.where.endsWith(QStringLiteral(": outline"));
        EXPECT_GE(outlines, count);
    }

    // The same at the usual size and at the window's minimum size, each once
    // the X server has resized the window and its content follows.
    void expectLegibleAtBothSizes(const QString& name) {
        // For "queue" this saves queue.png and queue-minimum.png. The last resize puts the usual
        // size back, so the steps that follow in a test need not care that the window was small.
        resizeTo(QSize(1040, 680));
        expectLegible(name);
        resizeTo(window->minimumSize());
        expectLegible(name + QStringLiteral("-minimum"));
        resizeTo(QSize(1040, 680));
    }
    void resizeTo(const QSize& size) {
        // The resize is a request to the X server and may take effect later, so the content's own
        // size is what is waited for. A size the window does not reach fails after the wait.
        window->resize(size);
        ASSERT_TRUE(test::waitUntil([&] { return window->contentItem()->size() == QSizeF(size); }))
            << "the window was not resized to " << size.width() << "×" << size.height();
    }

    // A popup (menu or dialog) named `name`, once it has opened.
    bool opened(const QString& name) {
        // Popups are QObjects and not items, so they are looked up among the window's object
        // children. `opened` turns true when the opening transition has finished, while `visible`
        // is already true during it; a picture taken on `visible` could catch the popup half faded
        // in. An unknown name gives false at once, without waiting.
        QObject* popup = window->findChild<QObject*>(name);
        return popup && test::waitUntil([&] { return popup->property("opened").toBool(); });
    }
    bool closeWithEscape(const QString& name) {
        // The key goes to the window, which hands it to whatever popup has the focus; `name` tells
        // which one must be gone afterwards. `visible` stays true until the closing transition
        // ends, so the next click does not land on a popup that is still closing.
        QTest::keyClick(window, Qt::Key_Escape);
        QObject* popup = window->findChild<QObject*>(name);
        return popup && test::waitUntil([&] { return !popup->property("visible").toBool(); });
    }

    // The tray's small window over the view model, made as the tray makes it.
    struct Tray {
        // Members are destroyed in reverse order: first the window, then the status item it was
        // given, and last the engine both were made with. Keep the engine first and the window
        // last.
        QQmlEngine engine;
        std::unique_ptr<StatusItem> item;
        std::unique_ptr<QQuickWindow> window;
    };
    // The caller makes the view model first, as the window gets a plain pointer to it, and the
    // tray must be gone before the view model is. ASSERT cannot be used in a function that returns
    // a value, so failures are recorded with EXPECT and a window that could not be made comes back
    // as null, which the tests assert on.
    std::unique_ptr<Tray> openTray() {
        auto tray = std::make_unique<Tray>();
        test::addQuorvelImports(tray->engine);
        tray->item =
            std::make_unique<StatusItem>(tray->engine, vm.get(), StatusItem::Actions{}, StatusItem::Platform{});
        QQmlComponent component(&tray->engine, QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/tray/TrayPopover.qml")));
        // The two properties are set while the object is being created, so bindings that read them
        // find them from the start. The cast gives null when creation failed or the root is not a
        // window; otherwise the unique_ptr owns the result.
        tray->window.reset(qobject_cast<QQuickWindow*>(component.createWithInitialProperties(
            {{QStringLiteral("vm"), QVariant::fromValue(vm.get())},
             {QStringLiteral("statusItem"), QVariant::fromValue(tray->item.get())}})));
        EXPECT_TRUE(tray->window) << component.errorString().toStdString();
        if (!tray->window) return nullptr;
        tray->window->show();
        // The window has to be exposed on the X server before it is grabbed or clicked.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(tray->window.get()));
        return tray;
    }

    // The first shown item below `root` whose object name starts with `prefix`.
    QQuickItem* firstShown(const QString& prefix, QQuickItem* root = nullptr) const {
        // Goes depth first, a parent before its children and siblings in child order. A hidden
        // item ends the search of its branch, so rows kept but not shown are passed over. The
        // result is null when nothing matches.
        std::function<QQuickItem*(QQuickItem*)> find = [&](QQuickItem* at) -> QQuickItem* {
            if (!at->isVisible()) return nullptr;
            if (at->objectName().startsWith(prefix)) return at;
            for (QQuickItem* child : at->childItems())
                if (QQuickItem* found = find(child)) return found;
            return nullptr;
        };
        return find(root ? root : window->contentItem());
    }
};

}  // namespace

TEST_F(DesktopWindow, NewDownloadFormAndPlaylistSheet) {
    ASSERT_TRUE(load(SidebarSelection::newDownload));
    expectLegibleAtBothSizes(QStringLiteral("new-download"));

    type(playlistLink);
    ASSERT_TRUE(test::waitUntil([&] { return item(QStringLiteral("playlistBox"))->isVisible(); }));
    expectLegible(QStringLiteral("new-download-playlist-link"));
    ASSERT_TRUE(click(QStringLiteral("curateTracks")));
    ASSERT_TRUE(test::waitUntil([&] {
        // The rows may not exist until the runner's list has arrived, so the lookup can give null
        // for a while and is repeated on every try.
        QQuickItem* row = item(QStringLiteral("curationRow2"));
        return row && row->isVisible();
    }));
    expectLegible(QStringLiteral("playlist-sheet"));
}

TEST_F(DesktopWindow, QueueItsMenuAndClearAll) {
    // get() blocks until the items are written. That has to come before load, so that the view
    // model finds them when it reads its files.
    files->saveItems(test::real::queueOfEveryKind()).get();
    ASSERT_TRUE(load(SidebarSelection::queue));
    ASSERT_TRUE(test::waitUntil([&] { return item(QStringLiteral("queueRow4")) != nullptr; }));
    expectLegibleAtBothSizes(QStringLiteral("queue"));

    // The chosen filter clicked again stays chosen.
    QQuickItem* all = item(QStringLiteral("queueFilterSegment3"));
    // Asserted before the click, or the check after it could pass merely because the click chose
    // the segment.
    ASSERT_TRUE(all && all->property("checked").toBool());
    ASSERT_TRUE(click(all));
    EXPECT_TRUE(all->property("checked").toBool()) << "a segment never turns itself off";

    ASSERT_TRUE(click(QStringLiteral("queueRow1"), Qt::RightButton));
    ASSERT_TRUE(opened(QStringLiteral("queueRowMenu")));
    expectLegible(QStringLiteral("queue-row-menu"));
    ASSERT_TRUE(closeWithEscape(QStringLiteral("queueRowMenu")));

    ASSERT_TRUE(click(QStringLiteral("clearAllButton")));
    ASSERT_TRUE(opened(QStringLiteral("clearAllDialog")));
    expectLegible(QStringLiteral("queue-clear-all"));
}

TEST_F(DesktopWindow, LibraryItsMenuAndDialogs) {
    const QList<LibraryEntry> entries = test::real::library(temp.path());
    test::writeLibrary(*files, entries);
    ASSERT_TRUE(load(SidebarSelection::library));
    ASSERT_TRUE(test::waitUntil([&] { return firstShown(QStringLiteral("libraryCell")) != nullptr; }));
    bool tagged = false;
    vm->library()->setTag(QStringLiteral("Favourites"), true, {entries.first().id},
                          [&](const QList<LibraryEntry>&) { tagged = true; });
    // The callback tells that the tag was set, not that the screen has followed, so the picker is
    // awaited as well. It also writes to a local variable, which is why the test does not move on
    // before it has run.
    ASSERT_TRUE(test::waitUntil([&] { return tagged && item(QStringLiteral("libraryTagPicker"))->isVisible(); }));
    expectLegibleAtBothSizes(QStringLiteral("library"));

    // A row clicked: its caption, length, size and date read on the selection too.
    QQuickItem* firstRow = firstShown(QStringLiteral("libraryCell0_"));
    ASSERT_TRUE(click(firstRow));
    ASSERT_TRUE(test::waitUntil([&] { return firstRow->property("selected").toBool(); }));
    expectLegibleAtBothSizes(QStringLiteral("library-selected"));

    // "All Tags" stands apart from the tags below it.
    ASSERT_TRUE(click(QStringLiteral("libraryTagPicker")));
    // Entry 0 is "All Tags" and entry 1 is the tag set above. Without that tag there would be no
    // second entry to compare with.
    ASSERT_TRUE(test::waitUntil([&] { return item(QStringLiteral("tagPickerEntry1")) != nullptr; }));
    QQuickItem* allTags = item(QStringLiteral("tagPickerEntry0"));
    QQuickItem* firstTag = item(QStringLiteral("tagPickerEntry1"));
    ASSERT_TRUE(allTags && firstTag);
    // Both entries contain the divider item and differ in whether it is shown, so the check is on
    // visibility and not on presence.
    EXPECT_TRUE(test::findItem(allTags, QStringLiteral("tagPickerDivider"))->isVisible());
    EXPECT_FALSE(test::findItem(firstTag, QStringLiteral("tagPickerDivider"))->isVisible());
    expectLegible(QStringLiteral("library-tag-picker"));
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return test::contrast_detail::openPopups(window).isEmpty(); }));

    // The right-clicked row is the one shown selected.
    QQuickItem* secondRow = firstShown(QStringLiteral("libraryCell1_"));
    // The underscore ends the row number: the prefix "libraryCell1" alone would also match
    // "libraryCell10_". The first row was selected until now, so the check of `selected` below
    // shows that the right click moved the selection.
    ASSERT_TRUE(click(secondRow, Qt::RightButton));
    ASSERT_TRUE(opened(QStringLiteral("libraryMenu")));
    EXPECT_TRUE(secondRow->property("selected").toBool());
    ASSERT_TRUE(closeWithEscape(QStringLiteral("libraryMenu")));

    ASSERT_TRUE(click(firstShown(QStringLiteral("libraryCell0_")), Qt::RightButton));
    ASSERT_TRUE(opened(QStringLiteral("libraryMenu")));
    expectLegible(QStringLiteral("library-menu"));
    // "Move to Trash…" starts where every other entry does.
    auto textStart = [&](const char* name) {
        // The left edge of the entry's text in window coordinates: the content item's position
        // plus its own left padding. With the content at 10 and a padding of 24 this gives 34, so
        // entries that indent in different ways can still be compared.
        auto* content = item(QString::fromLatin1(name))->property("contentItem").value<QQuickItem*>();
        return content->mapToScene(QPointF(content->property("leftPadding").toReal(), 0)).x();
    };
    EXPECT_EQ(textStart("menuTrash"), textStart("menuRemove"));
    ASSERT_TRUE(click(QStringLiteral("menuTrash")));
    ASSERT_TRUE(opened(QStringLiteral("trashConfirmation")));
    expectLegible(QStringLiteral("library-trash"));
    ASSERT_TRUE(closeWithEscape(QStringLiteral("trashConfirmation")));

    ASSERT_TRUE(click(firstShown(QStringLiteral("libraryCell0_")), Qt::RightButton));
    ASSERT_TRUE(opened(QStringLiteral("libraryMenu")));
    // The entry that opens the Tags submenu.
    QObject* tags = window->findChild<QObject*>(QStringLiteral("menuTags"));
    QQuickItem* tagsEntry = nullptr;
    std::function<void(QQuickItem*)> find = [&](QQuickItem* at) {
        // The entry is recognised by the submenu it opens. Its class is private to Qt, hence the
        // test by class name. The walk starts at the window's root item, under which open popups
        // are drawn too.
        if (at->inherits("QQuickMenuItem") && at->property("subMenu").value<QObject*>() == tags) tagsEntry = at;
        for (QQuickItem* child : at->childItems()) find(child);
    };
    find(window->contentItem());
    ASSERT_TRUE(click(tagsEntry));
    ASSERT_TRUE(opened(QStringLiteral("menuTags")));
    expectLegible(QStringLiteral("library-tags-menu"));
    ASSERT_TRUE(click(QStringLiteral("menuNewTag")));
    ASSERT_TRUE(opened(QStringLiteral("newTagDialog")));
    expectLegible(QStringLiteral("library-new-tag"));
}

TEST_F(DesktopWindow, ChannelsAndRemoval) {
    files->saveChannels(test::real::channels()).get();
    ASSERT_TRUE(load(SidebarSelection::channels));
    ASSERT_TRUE(test::waitUntil([&] { return item(QStringLiteral("channelRow1")) != nullptr; }));
    ASSERT_TRUE(test::waitUntil([&] { return item(QStringLiteral("removeChannelButton")) != nullptr; }));
    expectLegibleAtBothSizes(QStringLiteral("channels"));
    // The screen's check box (off) and each row's switch (on).
    expectControlsMeasured(3);

    ASSERT_TRUE(click(QStringLiteral("removeChannelButton")));
    ASSERT_TRUE(opened(QStringLiteral("removalDialog")));
    expectLegible(QStringLiteral("channels-remove"));
}

TEST_F(DesktopWindow, EmptyScreensSettingsMenusAndAbout) {
    // Nothing was saved before loading, so the screens show their empty states. The test stays in
    // one window and changes the selection, waiting for each new screen to exist before its
    // picture is taken.
    ASSERT_TRUE(load(SidebarSelection::queue));
    expectLegible(QStringLiteral("queue-empty"));
    vm->setSelection(SidebarSelection::library);
    ASSERT_TRUE(test::waitUntil([&] { return item(QStringLiteral("libraryScreen")) != nullptr; }));
    expectLegible(QStringLiteral("library-empty"));
    vm->setSelection(SidebarSelection::channels);
    ASSERT_TRUE(test::waitUntil([&] { return item(QStringLiteral("channelsScreen")) != nullptr; }));
    expectLegible(QStringLiteral("channels-empty"));
    vm->setSelection(SidebarSelection::settings);
    ASSERT_TRUE(test::waitUntil([&] { return item(QStringLiteral("settingsScreen")) != nullptr; }));
    expectLegibleAtBothSizes(QStringLiteral("settings"));
    expectControlsMeasured(2);

    // The File menu of the menu bar.
    QQuickItem* fileMenu = nullptr;
    std::function<void(QQuickItem*)> find = [&](QQuickItem* at) {
        if (!fileMenu && at->inherits("QQuickMenuBarItem")) fileMenu = at;
        for (QQuickItem* child : at->childItems()) find(child);
    };
    find(window->contentItem());
    ASSERT_TRUE(click(fileMenu));
    ASSERT_TRUE(test::waitUntil([&] { return !test::contrast_detail::openPopups(window).isEmpty(); }));
    expectLegible(QStringLiteral("menu-file"));
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return test::contrast_detail::openPopups(window).isEmpty(); }));

    QObject* about = window->findChild<QObject*>(QStringLiteral("aboutDialog"));
    // Opened by calling the dialog's own method, so this covers how it looks and not the menu
    // entry that leads to it. invokeMethod returns false if there is no such method.
    ASSERT_TRUE(about && QMetaObject::invokeMethod(about, "open"));
    ASSERT_TRUE(opened(QStringLiteral("aboutDialog")));
    expectLegible(QStringLiteral("about"));
}

TEST_F(DesktopWindow, TrayWindow) {
    files->saveItems(test::real::queueOfEveryKind()).get();
    // The tray needs the view model alone, so no screen of the main window is loaded. Waiting for
    // hasLoaded keeps the picture from showing the time before the queue was read.
    makeViewModel();
    ASSERT_TRUE(test::waitUntil([&] { return vm->hasLoaded(); }));
    const std::unique_ptr<Tray> tray = openTray();
    ASSERT_TRUE(tray);
    QQuickWindow* popover = tray->window.get();
    expectLegible(popover, QStringLiteral("tray"));

    // The quality's text keeps clear of its button's edges.
    QQuickItem* quality = test::findItem(popover->contentItem(), QStringLiteral("qualityButton"));
    ASSERT_TRUE(quality);
    EXPECT_GE(quality->property("leftPadding").toReal(), AppThemeObject::spacingMedium());
    EXPECT_GE(quality->property("rightPadding").toReal(), AppThemeObject::spacingMedium());

    // The link box keeps its height when the first keystroke brings its clear button.
    QQuickItem* field = test::findItem(popover->contentItem(), QStringLiteral("linkField"));
    ASSERT_TRUE(field);
    // The box is the field's grandparent in the QML. If the nesting there changes, this line has
    // to change with it, or another item's height is compared.
    QQuickItem* box = field->parentItem()->parentItem();
    const qreal before = box->height();
    // The click gives the field the keyboard focus, without which the key below would not reach
    // it.
    ASSERT_TRUE(test::clickItem(popover, field));
    QTest::keyClick(popover, 'h');
    ASSERT_TRUE(QQuickTest::qWaitForPolish(popover));
    // Shows that the keystroke arrived and brought the button; otherwise an unchanged height would
    // prove nothing.
    EXPECT_TRUE(test::findItem(popover->contentItem(), QStringLiteral("clearLink"))->isVisible());
    EXPECT_EQ(box->height(), before);
}

TEST_F(DesktopWindow, EmptyTrayWindow) {
    makeViewModel();
    ASSERT_TRUE(test::waitUntil([&] { return vm->hasLoaded(); }));
    const std::unique_ptr<Tray> tray = openTray();
    ASSERT_TRUE(tray);
    QQuickWindow* popover = tray->window.get();
    expectLegible(popover, QStringLiteral("tray-empty"));

    // The empty state stands in the middle of the window.
    QQuickItem* empty = test::findItem(popover->contentItem(), QStringLiteral("emptyRecent"));
    ASSERT_TRUE(empty && empty->isVisible());
    QQuickItem* message = nullptr;
    std::function<void(QQuickItem*)> find = [&](QQuickItem* at) {
        // Takes the first text that is shown and keeps it. Hidden texts are stepped over but their
        // children are still searched.
        if (!message && at->inherits("QQuickText") && at->isVisible()) message = at;
        for (QQuickItem* child : at->childItems()) find(child);
    };
    find(empty);
    ASSERT_TRUE(message);
    const qreal drawn = message->property("contentWidth").toReal();
    const qreal left = message->mapToScene(QPointF(0, 0)).x();
    // The text item can be wider than the words in it, so the words' own start is worked out. An
    // item at 10, 300 wide with 200 drawn and centred, starts at 10 + 50 = 60 and has its middle
    // at 160, right for a window 320 wide. Left aligned, the middle would be at 110 and the check
    // would fail. Two pixels are allowed either way.
    const qreal start = message->property("horizontalAlignment").toInt() == Qt::AlignHCenter
                            ? left + (message->width() - drawn) / 2
                            : left;
    EXPECT_NEAR(start + drawn / 2, popover->width() / 2.0, 2);
}

namespace {

// Lists and menus open over the screens, each with an entry highlighted as the
// keyboard highlights it.
class DesktopPopups : public DesktopWindow {
protected:
    static bool anyOpen(QQuickWindow* in) { return !test::contrast_detail::openPopups(in).isEmpty(); }
    // An entry of an open list or menu drawn highlighted.
    static bool anyHighlighted(QQuickWindow* in) {
        std::function<bool(QQuickItem*)> find = [&](QQuickItem* at) {
            if (!at->isVisible()) return false;
            // Menu entries and list delegates both derive from this class, so one test covers
            // them. Being highlighted counts only in a branch that is shown.
            if (at->inherits("QQuickAbstractButton") && at->property("highlighted").toBool()) return true;
            const QList<QQuickItem*> children = at->childItems();
            return std::any_of(children.cbegin(), children.cend(), find);
        };
        const QList<QQuickItem*> popups = test::contrast_detail::openPopups(in);
        return std::any_of(popups.cbegin(), popups.cend(), find);
    }
    // The shown entries of the open lists and menus, in order.
    static QList<QQuickItem*> openEntries(QQuickWindow* in) {
        QList<QQuickItem*> found;
        std::function<void(QQuickItem*)> find = [&](QQuickItem* at) {
            if (!at->isVisible()) return;
            // Narrower than the test in anyHighlighted: only menu items are collected. A list
            // built from other delegates would come out empty here, although its highlight would
            // still be seen there.
            if (at->inherits("QQuickMenuItem")) found << at;
            for (QQuickItem* child : at->childItems()) find(child);
        };
        for (QQuickItem* popup : test::contrast_detail::openPopups(in)) find(popup);
        return found;
    }
    // The first of them that `is` picks.
    static QQuickItem* openEntry(QQuickWindow* in, const std::function<bool(QQuickItem*)>& is) {
        // Null when no entry matches; downTo asserts on its entry and so turns that into a
        // failure.
        const QList<QQuickItem*> entries = openEntries(in);
        const auto found = std::find_if(entries.cbegin(), entries.cend(), is);
        return found == entries.cend() ? nullptr : *found;
    }
    // What is open, an entry highlighted by `highlight`, legible and saved as `name`.
    void expectLegibleHighlighted(QQuickWindow* in, const QString& name, const std::function<void()>& highlight) {
        // `highlight` runs once something is open, so it may look up entries that exist only then.
        // The second wait confirms that an entry really is drawn highlighted before the picture is
        // taken.
        ASSERT_TRUE(test::waitUntil([&] { return anyOpen(in); })) << name.toStdString();
        highlight();
        ASSERT_TRUE(test::waitUntil([&] { return anyHighlighted(in); })) << name.toStdString();
        expectLegible(in, name);
        // An Escape may close just one level, so up to three are sent, stopping as soon as nothing
        // is open. The result of the inner wait is left unused because the loop's condition and
        // the assertion after it decide. The next call can then count on starting with everything
        // closed.
        for (int i = 0; i < 3 && anyOpen(in); ++i) {
            QTest::keyClick(in, Qt::Key_Escape);
            test::waitUntil([&] { return !anyOpen(in); });
        }
        ASSERT_FALSE(anyOpen(in)) << name.toStdString();
    }
    void pressDown(QQuickWindow* in) { QTest::keyClick(in, Qt::Key_Down); }
    // Down until the keyboard reaches `entry`.
    void downTo(QQuickWindow* in, QQuickItem* entry) {
        ASSERT_TRUE(entry);
        // An entry that is already highlighted gets no key press. The limit of 20 ends the loop
        // when the keyboard never reaches the entry, and a longer list would need a higher one.
        for (int i = 0; i < 20 && !entry->property("highlighted").toBool(); ++i) pressDown(in);
        ASSERT_TRUE(entry->property("highlighted").toBool()) << entry->property("text").toString().toStdString();
    }
};

}  // namespace

TEST_F(DesktopPopups, ListsAndMenusOfTheMainWindowWithAHighlightedEntry) {
    files->saveItems(test::real::queueOfEveryKind()).get();
    const QList<LibraryEntry> entries = test::real::library(temp.path());
    test::writeLibrary(*files, entries);
    ASSERT_TRUE(load(SidebarSelection::settings));
    bool tagged = false;
    vm->library()->setTag(QStringLiteral("Favourites"), true, {entries.first().id},
                          [&](const QList<LibraryEntry>&) { tagged = true; });
    // The library screen is not loaded yet, so only the callback is awaited here. The picker is
    // awaited further down, after the selection has changed.
    ASSERT_TRUE(test::waitUntil([&] { return tagged; }));

    for (const bool minimum : {false, true}) {
        // Puts the size into every failure message of this pass, including those raised inside the
        // helpers.
        SCOPED_TRACE(minimum ? "at the minimum size" : "at the usual size");
        window->resize(minimum ? window->minimumSize() : QSize(1040, 680));
        const QString size = minimum ? QStringLiteral("-minimum") : QString();
        // The last entry of a list, below its current one.
        const auto downToLast = [&] {
            // Read when the helper calls this, with the list open. Collected any earlier, there
            // would be no entries.
            const QList<QQuickItem*> entries = openEntries(window);
            ASSERT_FALSE(entries.isEmpty());
            downTo(window, entries.last());
        };
        const auto down = [&] { pressDown(window); };

        vm->setSelection(SidebarSelection::settings);
        ASSERT_TRUE(test::waitUntil([&] { return item(QStringLiteral("organizeFilesPicker")) != nullptr; }));
        for (const char* picker : {"organizeFilesPicker", "defaultQualityPicker"}) {
            ASSERT_TRUE(click(QString::fromLatin1(picker)));
            expectLegibleHighlighted(window, QStringLiteral("settings-") + QLatin1String(picker) + size, downToLast);
        }

        // A menu of the menu bar, another at each size.
        QList<QQuickItem*> menus;
        std::function<void(QQuickItem*)> find = [&](QQuickItem* at) {
            if (at->inherits("QQuickMenuBarItem")) menus << at;
            for (QQuickItem* child : at->childItems()) find(child);
        };
        find(window->contentItem());
        ASSERT_GE(menus.size(), 2);
        // The first menu at the usual size and the second at the minimum, hence the assertion that
        // there are at least two.
        ASSERT_TRUE(click(menus[minimum ? 1 : 0]));
        // Once one of its menus has closed with Escape, Qt's menu bar takes the
        // next click as one that closes: a second opens. A click opens a menu as
        // it is taken, so none open now means the first click was such a one.
        if (!anyOpen(window)) {
            ASSERT_TRUE(click(menus[minimum ? 1 : 0]));
        }
        expectLegibleHighlighted(window, QStringLiteral("menu-bar-highlighted") + size, down);

        vm->setSelection(SidebarSelection::library);
        ASSERT_TRUE(test::waitUntil([&] {
            QQuickItem* picker = item(QStringLiteral("libraryTagPicker"));
            // Both are clicked below: the picker, which may not be shown at first, and the first
            // row, whose cells come once the library is read.
            return picker && picker->isVisible() && firstShown(QStringLiteral("libraryCell0_"));
        }));
        ASSERT_TRUE(click(QStringLiteral("libraryTagPicker")));
        expectLegibleHighlighted(window, QStringLiteral("library-tag-picker-highlighted") + size, downToLast);
        ASSERT_TRUE(click(firstShown(QStringLiteral("libraryCell0_")), Qt::RightButton));
        expectLegibleHighlighted(window, QStringLiteral("library-menu-trash-highlighted") + size,
                                 [&] { downTo(window, item(QStringLiteral("menuTrash"))); });

        vm->setSelection(SidebarSelection::queue);
        ASSERT_TRUE(test::waitUntil([&] { return item(QStringLiteral("queueRow1")) != nullptr; }));
        ASSERT_TRUE(click(QStringLiteral("queueRow1"), Qt::RightButton));
        expectLegibleHighlighted(window, QStringLiteral("queue-row-menu-highlighted") + size, [&] {
            // Picked by its property and not by its place in the menu. An entry without such a
            // property reads as false and is passed over.
            downTo(window, openEntry(window, [](QQuickItem* at) { return at->property("destructive").toBool(); }));
        });
    }
}

TEST_F(DesktopPopups, TheTraysQualityMenuWithAHighlightedEntry) {
    makeViewModel();
    ASSERT_TRUE(test::waitUntil([&] { return vm->hasLoaded(); }));
    const std::unique_ptr<Tray> tray = openTray();
    ASSERT_TRUE(tray);
    QQuickWindow* popover = tray->window.get();
    QQuickItem* quality = test::findItem(popover->contentItem(), QStringLiteral("qualityButton"));
    // The menu opens inside the tray's own window, so the helpers below are given the popover and
    // not the main window.
    ASSERT_TRUE(quality && test::clickItem(popover, quality));
    // The entry of the chosen quality, marked, highlighted.
    expectLegibleHighlighted(popover, QStringLiteral("tray-quality-menu-highlighted"), [&] {
        // Found by its `selected` mark, so the test does not depend on which quality is chosen at
        // the start.
        downTo(popover, openEntry(popover, [](QQuickItem* at) { return at->property("selected").toBool(); }));
    });
}

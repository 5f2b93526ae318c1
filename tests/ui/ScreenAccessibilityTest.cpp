// Every screen of the main window worked as assistive technology works it: the
// real main QML offscreen over the app-wide view model on the real file store,
// each button pressed and each switch toggled through the accessibility
// interface, and what it does checked on the model. The engine's runs are
// scripted and the job runner holds its jobs.

#include "../library/LibraryTestSupport.h"
#include "AccessibilityInventory.h"
#include "BrowserSettingsModel.h"
#include "ChannelsScreenModel.h"
#include "LibraryScreenModel.h"
#include "MainWindowFixture.h"
#include "NewDownloadHarness.h"
#include "QueueScreenModel.h"
#include "SavedSettings.h"
#include "SettingSwitch.h"
#include "SettingsScreenModel.h"
#include "TrimSectionModel.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <optional>

using namespace quorvel;
using test::ScriptedRunner;

namespace {

using Kind = DownloadStatus::Kind;

const QString kLink = QStringLiteral("https://videos.example/watch?v=talk");

// The main window on the real file store, the engine answering details reads
// and channel listings, its jobs held.
class ScreensThroughAccessibility : public test::MainWindowFixture<> {
protected:
    std::optional<test::AccessibilityOn> accessibility;

    ScreensThroughAccessibility() {
        tools = std::make_shared<ScriptedRunner>([](const ScriptedRunner::Call& call) {
            if (ScriptedRunner::isVersionQuery(call)) return ScriptedRunner::versionAnswer();
            if (call.arguments.contains(QStringLiteral("--flat-playlist"))) return ScriptedRunner::exited(0);
            return test::printing(test::detailsJSON(QStringLiteral("Keynote")));
        });
    }

    void TearDown() override {
        MainWindowFixture::TearDown();
        accessibility.reset();
    }

    // The window on `destination` over what is stored, with accessibility on as
    // a screen reader turns it on.
    QQuickWindow* open(SidebarSelection destination) {
        AppSettings settings = AppSettings::defaults();
        settings.downloadDirectory = temp.path() + QStringLiteral("/downloads");
        files->saveSettings(settings).get();
        if (!load(destination)) return nullptr;
        accessibility.emplace();
        return window;
    }
    // The node of the item named `name`, as assistive technology reaches it
    // from the window now; null when it cannot.
    QAccessibleInterface* node(const QString& name) const { return node(item(name)); }
    QAccessibleInterface* node(QQuickItem* found) const {
        if (!found) return nullptr;
        accessibility->lookAgain();
        return test::reachable(window, found);
    }
    // Every node of the window as assistive technology finds it now.
    QList<QAccessibleInterface*> tree() const {
        accessibility->lookAgain();
        return test::accessibleTree(window);
    }
    bool act(QAccessibleInterface* control, const QString& action) const {
        if (!control || !control->actionInterface() || !control->actionInterface()->actionNames().contains(action))
            return false;
        control->actionInterface()->doAction(action);
        return true;
    }
    bool press(const QString& name) const { return act(node(name), QAccessibleActionInterface::pressAction()); }
    bool toggle(const QString& name) const { return act(node(name), QAccessibleActionInterface::toggleAction()); }
    bool disabled(const QString& name) const {
        QAccessibleInterface* found = node(name);
        return found && found->state().disabled;
    }

    // The dialog node assistive technology finds named `title`; null without one.
    QAccessibleInterface* dialogNamed(const QString& title) const {
        for (QAccessibleInterface* at : tree())
            if (at->role() == QAccessible::Dialog && !at->state().invisible && at->text(QAccessible::Name) == title)
                return at;
        return nullptr;
    }

    const DownloadItem* queueItem(const QString& title) const {
        for (const DownloadItem& queued : vm->engine()->items())
            if (queued.title == title) return &queued;
        return nullptr;
    }
};

}  // namespace

// The form's buttons and chips through assistive technology: Smart Mode, a
// quality, an option and Download do what their clicks do; Download is
// disabled, and says so, until there is something to download.
TEST_F(ScreensThroughAccessibility, TheNewDownloadFormIsWorkedWithoutThePointer) {
    ASSERT_TRUE(open(SidebarSelection::newDownload));

    ASSERT_TRUE(press(QStringLiteral("smartModeBadge")));
    EXPECT_TRUE(vm->settings().isSmartModeEnabled);
    ASSERT_TRUE(press(QStringLiteral("smartModeBadge")));
    EXPECT_FALSE(vm->settings().isSmartModeEnabled);

    ASSERT_TRUE(press(QStringLiteral("chip_720p")));
    EXPECT_TRUE(node(QStringLiteral("chip_720p"))->state().checked);
    EXPECT_FALSE(node(QStringLiteral("chip_1080p"))->state().checked);
    const bool sponsorBlock = node(QStringLiteral("sponsorBlockChip"))->state().checked;
    ASSERT_TRUE(press(QStringLiteral("sponsorBlockChip")));
    EXPECT_NE(node(QStringLiteral("sponsorBlockChip"))->state().checked, sponsorBlock);

    EXPECT_TRUE(disabled(QStringLiteral("downloadButton")));
    ASSERT_TRUE(press(QStringLiteral("downloadButton")));
    EXPECT_TRUE(vm->engine()->items().isEmpty());

    // The link typed; once its details are read, Download queues it.
    ASSERT_TRUE(act(node(QStringLiteral("linkField")), QAccessibleActionInterface::setFocusAction()));
    type(kLink);
    ASSERT_TRUE(test::waitUntil([&] { return !disabled(QStringLiteral("downloadButton")); }));
    // The trim handles step their bounds as their arrow keys do.
    ASSERT_TRUE(press(QStringLiteral("trimDisclosure")));
    ASSERT_TRUE(test::waitUntil([&] { return node(QStringLiteral("trimStartHandle")) != nullptr; }));
    auto* trim = window->findChild<TrimSectionModel*>(QStringLiteral("trimModel"));
    ASSERT_TRUE(trim);
    const double end = trim->endSeconds();
    ASSERT_TRUE(act(node(QStringLiteral("trimStartHandle")), QAccessibleActionInterface::increaseAction()));
    ASSERT_TRUE(act(node(QStringLiteral("trimEndHandle")), QAccessibleActionInterface::decreaseAction()));
    EXPECT_EQ(trim->startSeconds(), 1.0);
    EXPECT_EQ(trim->endSeconds(), end - 1.0);

    ASSERT_TRUE(press(QStringLiteral("downloadButton")));
    ASSERT_EQ(vm->engine()->items().size(), 1);
    EXPECT_EQ(vm->engine()->items().front().url, kLink);
    EXPECT_EQ(vm->selection(), SidebarSelection::queue);
}

// A row's actions work whether the pointer is over the row or not: Retry,
// Resume and Delete through assistive technology, Tab from the focused row into
// its actions and Return on one of them; Clear All asks in a dialog named by
// its question, whose Delete All is pressed too.
TEST_F(ScreensThroughAccessibility, QueueRowsAreWorkedWithoutThePointer) {
    files
        ->saveItems(
            {test::storedItem(QStringLiteral("Members-only stream"), DownloadStatus::failed(QStringLiteral("boom"))),
             test::storedItem(QStringLiteral("Cooking basics"), DownloadStatus::paused(0.4)),
             test::storedItem(QStringLiteral("Mountain timelapse"), DownloadStatus::completed())})
        .get();
    ASSERT_TRUE(open(SidebarSelection::queue));
    // The pointer rests outside the list.
    QTest::mouseMove(window, QPoint(5, window->height() - 5));
    auto* screen = window->findChild<QueueScreenModel*>(QStringLiteral("queueModel"));
    ASSERT_TRUE(screen);
    auto rowOf = [&](const QString& title) {
        const DownloadItem* found = queueItem(title);
        const int row = found ? screen->rows()->rowOf(found->id) : -1;
        return row < 0 ? nullptr : item(QStringLiteral("queueRow%1").arg(row));
    };
    auto action = [&](const QString& title, const char* name) {
        QQuickItem* row = rowOf(title);
        return row ? node(test::findItem(row, QString::fromLatin1(name))) : nullptr;
    };
    const QString pressing = QAccessibleActionInterface::pressAction();

    QAccessibleInterface* retry = action(QStringLiteral("Members-only stream"), "primaryAction");
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->text(QAccessible::Name), "Retry download for Members-only stream");
    EXPECT_FALSE(retry->state().disabled);
    ASSERT_TRUE(act(retry, pressing));
    EXPECT_TRUE(
        test::waitUntil([&] { return queueItem(QStringLiteral("Members-only stream"))->status.kind != Kind::failed; }));

    QAccessibleInterface* resume = action(QStringLiteral("Cooking basics"), "primaryAction");
    ASSERT_TRUE(resume);
    EXPECT_EQ(resume->text(QAccessible::Name), "Resume download for Cooking basics");
    ASSERT_TRUE(act(resume, pressing));
    EXPECT_TRUE(
        test::waitUntil([&] { return queueItem(QStringLiteral("Cooking basics"))->status.kind != Kind::paused; }));

    ASSERT_TRUE(act(action(QStringLiteral("Mountain timelapse"), "deleteAction"), pressing));
    EXPECT_FALSE(queueItem(QStringLiteral("Mountain timelapse")));

    // From the keyboard: into the list, Down to a row, Tab into its actions,
    // Return on the first.
    item(QStringLiteral("queueList"))->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_GE(screen->focusedRow(), 0);
    QQuickItem* focusedRow = item(QStringLiteral("queueRow%1").arg(screen->focusedRow()));
    const QString focusedTitle = focusedRow->property("title").toString();
    QTest::keyClick(window, Qt::Key_Tab);
    QQuickItem* focused = window->activeFocusItem();
    ASSERT_TRUE(focused && focusedRow->isAncestorOf(focused))
        << (focused ? focused->objectName().toStdString() : "nothing");
    EXPECT_TRUE(focused->inherits("QQuickAbstractButton"));
    EXPECT_TRUE(focusedRow->property("shown").toBool());
    // Whatever its first action is, it changes the download's state or takes it away.
    const Kind before = queueItem(focusedTitle)->status.kind;
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(test::waitUntil([&] {
        const DownloadItem* now = queueItem(focusedTitle);
        return !now || now->status.kind != before;
    }));

    ASSERT_TRUE(press(QStringLiteral("clearAllButton")));
    QAccessibleInterface* question = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (question = dialogNamed(QStringLiteral("Delete all queue items?"))); }));
    QAccessibleInterface* deleteAll = nullptr;
    for (QAccessibleInterface* inside : test::accessibleTree(question))
        if (inside->text(QAccessible::Name) == "Delete All") deleteAll = inside;
    ASSERT_TRUE(act(deleteAll, pressing));
    EXPECT_TRUE(test::waitUntil([&] { return vm->engine()->items().isEmpty() && jobs->runningCount() == 0; }));
}

// Every switch of Settings toggled through assistive technology changes the
// setting, which is saved, and keeps showing it; the switch that cannot change
// reads disabled; a picker opens its list, whose entry is pressed; a button
// copies the bookmarklet.
TEST_F(ScreensThroughAccessibility, SettingsAreChangedWithoutThePointer) {
    ASSERT_TRUE(open(SidebarSelection::settings));
    // Each switch bound to a stored key: the row holding it names its switch.
    const QList<SettingSwitch*> bound = window->findChildren<SettingSwitch*>();
    EXPECT_GE(bound.size(), 5);
    for (SettingSwitch* setting : bound) {
        const QString name = setting->parent()->objectName() + QStringLiteral("Switch");
        SCOPED_TRACE(name.toStdString());
        const bool before = vm->settings().toJson().value(setting->key()).toBool();
        ASSERT_TRUE(toggle(name));
        EXPECT_EQ(vm->settings().toJson().value(setting->key()).toBool(), !before);
        EXPECT_EQ(node(name)->state().checked, !before);
        EXPECT_EQ(item(name)->property("checked").toBool(), !before);
    }
    EXPECT_TRUE(test::waitUntil(
        [&] { return test::savedSettings(dataDir).value(QStringLiteral("isSmartModeEnabled")).toBool(); }));

    EXPECT_TRUE(disabled(QStringLiteral("automaticUpdatesSwitch")));
    const bool automatic = node(QStringLiteral("automaticUpdatesSwitch"))->state().checked;
    ASSERT_TRUE(toggle(QStringLiteral("automaticUpdatesSwitch")));
    EXPECT_EQ(node(QStringLiteral("automaticUpdatesSwitch"))->state().checked, automatic);

    auto* model = window->findChild<SettingsScreenModel*>(QStringLiteral("settingsModel"));
    ASSERT_TRUE(model);
    ASSERT_TRUE(press(QStringLiteral("defaultQualityPicker")));
    auto* list = item(QStringLiteral("defaultQualityPicker"))->property("popup").value<QObject*>();
    ASSERT_TRUE(test::waitUntil([&] { return list->property("opened").toBool(); }));
    EXPECT_TRUE(node(QStringLiteral("defaultQualityPicker"))->state().expanded);
    const int chosen = model->qualityIndex() == 2 ? 1 : 2;
    QAccessibleInterface* entry = nullptr;
    for (QAccessibleInterface* at : tree())
        if (at->text(QAccessible::Name) == model->qualityLabels().at(chosen) && at->role() != QAccessible::StaticText &&
            at->object() != item(QStringLiteral("defaultQualityPicker")))
            entry = at;
    ASSERT_TRUE(act(entry, QAccessibleActionInterface::pressAction()));
    EXPECT_EQ(model->qualityIndex(), chosen);

    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    ASSERT_TRUE(press(QStringLiteral("copyBookmarkletButton")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), BrowserSettingsModel::bookmarklet());
}

// Automatic queueing, its limit, a channel's own switch and its removal, all
// through assistive technology; the removal asks in a dialog named by its
// question.
TEST_F(ScreensThroughAccessibility, ChannelsAreWorkedWithoutThePointer) {
    MonitoredChannel channel;
    channel.name = QStringLiteral("Chan");
    channel.url = QStringLiteral("https://www.youtube.com/@chan");
    files->saveChannels({channel}).get();
    ASSERT_TRUE(open(SidebarSelection::channels));
    auto* screen = window->findChild<ChannelsScreenModel*>();
    ASSERT_TRUE(screen);

    ASSERT_TRUE(toggle(QStringLiteral("autoQueueChannels")));
    EXPECT_TRUE(vm->settings().autoQueueChannels);
    const int limit = screen->autoQueueLimit();
    ASSERT_TRUE(act(node(QStringLiteral("autoQueueLimit")), QAccessibleActionInterface::increaseAction()));
    EXPECT_EQ(screen->autoQueueLimit(), limit + 1);

    // The row, once the list has laid it out.
    ASSERT_TRUE(test::waitUntil([&] { return item(QStringLiteral("autoQueueSwitch")) != nullptr; }));
    ASSERT_TRUE(toggle(QStringLiteral("autoQueueSwitch")));
    EXPECT_FALSE(vm->channels()->channels().front().isMonitoringEnabled);
    EXPECT_FALSE(node(QStringLiteral("autoQueueSwitch"))->state().checked);

    ASSERT_TRUE(press(QStringLiteral("removeChannelButton")));
    QAccessibleInterface* question = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (question = dialogNamed(QStringLiteral("Stop monitoring Chan?"))); }));
    ASSERT_TRUE(press(QStringLiteral("removalConfirm")));
    EXPECT_TRUE(test::waitUntil([&] { return vm->channels()->channels().isEmpty(); }));
}

// The menu of an entry whose file is gone: what cannot apply to it reads
// disabled and does nothing; Remove from Library is pressed.
TEST_F(ScreensThroughAccessibility, TheLibraryMenuOfAMissingEntrySaysWhatItCannotDo) {
    LibraryEntry gone;
    gone.title = QStringLiteral("Podcast episode 12");
    gone.filePath = temp.filePath(QStringLiteral("gone.mp3"));
    gone.addedAt = Timestamp{100};
    test::writeLibrary(*files, {gone});
    ASSERT_TRUE(open(SidebarSelection::library));
    ASSERT_TRUE(test::waitUntil([&] { return vm->library()->missingIDs().contains(gone.id); }));
    auto* screen = item(QStringLiteral("libraryScreen"))->property("model").value<LibraryScreenModel*>();
    ASSERT_TRUE(screen);
    screen->clickRow(0, 0);
    item(QStringLiteral("libraryTable"))->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_Menu);
    QObject* menu = window->findChild<QObject*>(QStringLiteral("libraryMenu"));
    ASSERT_TRUE(test::waitUntil([&] { return menu->property("opened").toBool(); }));

    for (const char* name : {"menuReveal", "menuCopyLink"}) {
        QAccessibleInterface* entry = node(QString::fromLatin1(name));
        ASSERT_TRUE(entry) << name;
        EXPECT_TRUE(entry->state().disabled) << name;
        ASSERT_TRUE(act(entry, QAccessibleActionInterface::pressAction())) << name;
        EXPECT_TRUE(menu->property("opened").toBool()) << name;
    }
    QAccessibleInterface* tags = nullptr;
    for (QAccessibleInterface* at : tree())
        if (at->role() == QAccessible::MenuItem && at->text(QAccessible::Name) == "Tags") tags = at;
    ASSERT_TRUE(tags);
    EXPECT_TRUE(tags->state().disabled);
    EXPECT_TRUE(node(QStringLiteral("menuLocate"))->text(QAccessible::Name) == "Locate…");

    ASSERT_TRUE(press(QStringLiteral("menuRemove")));
    EXPECT_TRUE(test::waitUntil([&] { return vm->library()->entries().isEmpty(); }));
}

// The menu bar reads without mnemonic markers; an entry pressed opens its menu,
// whose command is pressed; About opens a dialog named by its title that starts
// on OK, which Return presses. A sidebar row pressed shows its screen.
TEST_F(ScreensThroughAccessibility, TheShellIsWorkedWithoutThePointer) {
    ASSERT_TRUE(open(SidebarSelection::newDownload));
    auto* bar = window->property("menuBar").value<QQuickItem*>();
    ASSERT_TRUE(bar);
    QStringList titles;
    QAccessibleInterface* help = nullptr;
    for (QAccessibleInterface* at : tree())
        if (at->role() == QAccessible::MenuItem && bar->isAncestorOf(qobject_cast<QQuickItem*>(at->object()))) {
            titles << at->text(QAccessible::Name);
            if (titles.last() == "Help") help = at;
        }
    EXPECT_EQ(titles, (QStringList{"File", "Navigate", "Downloads", "Help"}));

    ASSERT_TRUE(act(help, QAccessibleActionInterface::pressAction()));
    QAccessibleInterface* about = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        for (QAccessibleInterface* at : tree())
            if (at->role() == QAccessible::MenuItem && at->text(QAccessible::Name) == "About Quorvel") about = at;
        return about != nullptr;
    }));
    ASSERT_TRUE(act(about, QAccessibleActionInterface::pressAction()));
    QAccessibleInterface* dialog = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (dialog = dialogNamed(QStringLiteral("About Quorvel"))); }));
    ASSERT_TRUE(test::waitUntil(
        [&] { return item(QStringLiteral("aboutOK")) && item(QStringLiteral("aboutOK"))->hasActiveFocus(); }));
    QTest::keyClick(window, Qt::Key_Return);
    QObject* aboutDialog = window->findChild<QObject*>(QStringLiteral("aboutDialog"));
    EXPECT_TRUE(test::waitUntil([&] { return !aboutDialog->property("visible").toBool(); }));

    ASSERT_TRUE(press(QStringLiteral("sidebarRow2")));
    EXPECT_EQ(vm->selection(), SidebarSelection::library);
}

// Each screen as a screen reader walks it, with something on it: every shown
// control is reachable, named, worked by its action as a click works it, and
// says what the control is (enabled, checked, focused).
TEST_F(ScreensThroughAccessibility, EveryScreensControlsAreNamedWorkedAndTrue) {
    files
        ->saveItems(
            {test::storedItem(QStringLiteral("Members-only stream"), DownloadStatus::failed(QStringLiteral("boom"))),
             test::storedItem(QStringLiteral("Cooking basics"), DownloadStatus::paused(0.4)),
             test::storedItem(QStringLiteral("Mountain timelapse"), DownloadStatus::completed())})
        .get();
    MonitoredChannel channel;
    channel.name = QStringLiteral("Chan");
    channel.url = QStringLiteral("https://www.youtube.com/@chan");
    files->saveChannels({channel}).get();
    LibraryEntry present;
    present.title = QStringLiteral("Podcast episode 12");
    present.filePath = temp.filePath(QStringLiteral("episode.mp3"));
    present.addedAt = Timestamp{100};
    QFile media(present.filePath);
    ASSERT_TRUE(media.open(QIODevice::WriteOnly));
    media.close();
    test::writeLibrary(*files, {present});
    ASSERT_TRUE(open(SidebarSelection::newDownload));

    // The form with a link read and its trim editor open, so every option shows.
    ASSERT_TRUE(act(node(QStringLiteral("linkField")), QAccessibleActionInterface::setFocusAction()));
    type(kLink);
    ASSERT_TRUE(test::waitUntil([&] { return !disabled(QStringLiteral("downloadButton")); }));
    ASSERT_TRUE(press(QStringLiteral("trimDisclosure")));
    ASSERT_TRUE(test::waitUntil([&] { return node(QStringLiteral("trimStartHandle")) != nullptr; }));
    auto problems = [&] {
        accessibility->lookAgain();
        return test::controlProblems(window).join(QLatin1Char('\n')).toStdString();
    };
    EXPECT_EQ(problems(), "") << "New Download";

    // Each screen, and the questions it asks with their buttons.
    const struct {
        SidebarSelection destination;
        const char* asks;
        const char* cancel;
    } screens[] = {
        {SidebarSelection::queue, "clearAllButton", "clearAllCancel"},
        {SidebarSelection::library, nullptr, nullptr},
        {SidebarSelection::channels, "removeChannelButton", "removalCancel"},
        {SidebarSelection::settings, nullptr, nullptr},
    };
    for (const auto& screen : screens) {
        vm->setSelection(screen.destination);
        ASSERT_TRUE(QQuickTest::qWaitForPolish(window));
        EXPECT_EQ(problems(), "") << int(screen.destination);
        if (!screen.asks) continue;
        ASSERT_TRUE(press(QString::fromLatin1(screen.asks))) << screen.asks;
        ASSERT_TRUE(test::waitUntil([&] { return node(QString::fromLatin1(screen.cancel)) != nullptr; }))
            << screen.asks;
        EXPECT_EQ(problems(), "") << screen.asks;
        ASSERT_TRUE(press(QString::fromLatin1(screen.cancel))) << screen.cancel;
    }
}

// The main window worked from the keyboard alone and read through assistive
// technology: the real QML module offscreen over the app-wide view model, real
// key and mouse events, and the accessibility tree as QAccessible gives it to
// a screen reader.

#include "../library/LibraryTestSupport.h"
#include "LibraryScreenModel.h"
#include "LiveLibraryFileSystem.h"
#include "LiveMediaProber.h"
#include "MainWindowFixture.h"
#include "QueueScreenModel.h"
#include "UnhurriedRunner.h"

#include <QtQuickTest/quicktest.h>
#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace quorvel;

namespace {

// What assistive technology reads of the shown nodes at and below `node`:
// every name and description.
QStringList spoken(QAccessibleInterface* node) {
    QStringList out;
    // A hidden node ends its whole branch: nothing below it is collected, even if a child does not
    // call itself invisible.
    if (!node || node->state().invisible) return out;
    for (const QString& text : {node->text(QAccessible::Name), node->text(QAccessible::Description)})
        if (!text.isEmpty()) out.append(text);
    // Depth first, so a node's own name and description come before those of its children.
    for (int i = 0; i < node->childCount(); ++i) out += spoken(node->child(i));
    return out;
}

// The accessible children of `node` in the role, shown or not.
QList<QAccessibleInterface*> childrenIn(QAccessibleInterface* node, QAccessible::Role role) {
    QList<QAccessibleInterface*> out;
    // A null `node` gives an empty list. Only direct children are looked at, unlike in spoken(),
    // which descends the whole tree.
    for (int i = 0; node && i < node->childCount(); ++i)
        if (QAccessibleInterface* child = node->child(i); child && child->role() == role) out.append(child);
    return out;
}

// Adds to the main window fixture what these tests share: a stored library, lookups of popups and
// sidebar rows, and questions about focus and spoken text. Lookups are made anew on each call,
// because screens, rows and accessible nodes come and go while a test runs.
class KeyboardAndReader : public test::MainWindowFixture<test::DiskTempDir> {
protected:
    // The library of `count` entries, newest first; the files of those listed in
    // `missing` are not on the disk. Read through the real file system.
    QList<LibraryEntry> storeLibrary(int count, const QList<int>& missing = {}) {
        QList<LibraryEntry> entries;
        for (int i = 0; i < count; ++i) {
            LibraryEntry e;
            e.id = QUuid::createUuid();
            e.title = QStringLiteral("Podcast episode %1").arg(i);
            e.filePath = temp.filePath(e.title + QStringLiteral(".mp4"));
            // Entry 0 gets 10000, entry 1 gets 9999 and so on, so with the newest first, the index
            // of an entry is also its row. The paging test relies on this when it expects "Podcast
            // episode 2" in row 2.
            e.addedAt = Timestamp{double(10000 - i)};
            if (!missing.contains(i)) {
                // EXPECT rather than ASSERT, which cannot be used in a function that returns a
                // value.
                EXPECT_TRUE(test::writeFile(e.filePath, "media"));
            }
            entries.append(e);
        }
        // Entries listed in `missing` are stored like the others. Tests call this before they load
        // the window, so the library is there when the screen first reads it.
        test::writeLibrary(*files, entries);
        return entries;
    }
    // Swaps the library service through the dependencies handed to load(), keeping the fixture's
    // `files` and `executor`. Needed where a test depends on whether an entry's file is really on
    // the disk.
    QQuickWindow* loadWithLiveLibrary(SidebarSelection destination) {
        return load(destination, [this](AppViewModel::Dependencies& deps) {
            deps.library = std::make_unique<LibraryService>(
                files, std::make_shared<LiveLibraryFileSystem>(),
                std::make_shared<LiveMediaProber>(nullptr, std::make_shared<test::UnhurriedRunner>()), executor);
        });
    }

    // Null when the object has no accessible interface. spoken() accepts that; other callers must
    // check before using the result.
    QAccessibleInterface* accessible(QObject* object) const { return QAccessible::queryAccessibleInterface(object); }
    QStringList spokenInWindow() const { return spoken(accessible(window)); }
    // The text each named item shows, each one read out somewhere in the window.
    void expectRead(const QStringList& names) const {
        // Taken once for all names, so everything in the list must already be on the screen when
        // this is called.
        const QStringList heard = spokenInWindow();
        for (const QString& name : names) {
            QQuickItem* shown = item(name);
            // An ASSERT here leaves only this helper: the remaining names go unchecked, but the
            // calling test runs on.
            ASSERT_TRUE(shown && shown->isVisible()) << name.toStdString();
            const QString text = shown->property("text").toString();
            EXPECT_FALSE(text.isEmpty()) << name.toStdString();
            // The match is with a whole name or description. A text that is merely part of a
            // longer spoken one does not count.
            EXPECT_TRUE(heard.contains(text)) << name.toStdString() << ": " << text.toStdString();
        }
    }
    // The current screen, held in the `item` property of "screen". Don't keep the pointer across a
    // change of destination, as the property then holds another screen.
    QQuickItem* screenItem() const { return item(QStringLiteral("screen"))->property("item").value<QQuickItem*>(); }
    LibraryScreenModel* library() const {
        return window->findChild<LibraryScreenModel*>(QStringLiteral("libraryModel"));
    }
    // A popup is a QObject but not a QQuickItem, so it is searched for in the object tree below
    // the screen rather than among the visual items.
    QObject* popup(const QString& name) const { return screenItem()->findChild<QObject*>(name); }
    // Qt sets `opened` only once the popup is fully open, after any enter transition, so its
    // position can be measured afterwards. A null menu gives false.
    bool opens(QObject* menu) const {
        return menu && test::waitUntil([&] { return menu->property("opened").toBool(); });
    }
    bool closes(QObject* menu) {
        // Escape goes to the window, not to `menu`, so the menu has to be the popup that receives
        // the key.
        QTest::keyClick(window, Qt::Key_Escape);
        return menu && test::waitUntil([&] { return !menu->property("opened").toBool(); });
    }
    // The top of the open menu, in the window.
    qreal menuTop(QObject* menu) const {
        auto* content = menu->property("contentItem").value<QQuickItem*>();
        // Without a content item the answer is -1, just above the window, which cannot pass for a
        // place below a row.
        return content ? content->mapToScene(QPointF(0, 0)).y() : -1;
    }
    // The sidebar's row of the destination.
    QQuickItem* sidebarRow(const QString& title) const {
        // Finds the row by the name a screen reader gets, so tests need not know the order of the
        // destinations. Null when none of the five rows carries the title.
        for (int row = 0; row < 5; ++row)
            if (QQuickItem* found = item(QStringLiteral("sidebarRow%1").arg(row));
                found && accessible(found)->text(QAccessible::Name) == title)
                return found;
        return nullptr;
    }
    bool focusIsWithin(QQuickItem* ancestor) const {
        QQuickItem* focused = window->activeFocusItem();
        // Focus on the item itself or on anything inside it counts. With no focused item in the
        // window the answer is false.
        return focused && (focused == ancestor || ancestor->isAncestorOf(focused));
    }
};

}  // namespace

TEST_F(KeyboardAndReader, AClickedRowAndAShortcutGiveTheKeyboardFocus) {
    makeViewModel();
    // Three links, so that there is still a row 2 to move to when Down is pressed on row 1.
    for (int i = 0; i < 3; ++i) enqueue(QStringLiteral("https://example.com/watch?v=%1").arg(i));
    ASSERT_TRUE(openWindow(SidebarSelection::queue));
    auto* queue = window->findChild<QueueScreenModel*>(QStringLiteral("queueModel"));
    ASSERT_TRUE(queue);

    // A click on a row's text: the keys act on that row next.
    ASSERT_TRUE(test::waitUntil([&] { return item(QStringLiteral("queueRow1")) != nullptr; }));
    QQuickItem* row = item(QStringLiteral("queueRow1"));
    ASSERT_TRUE(click(test::findItem(row, QStringLiteral("thumbnail"))));
    // The click landed on the thumbnail, a part of the row, so the focus may be on the row or on
    // something in it.
    EXPECT_TRUE(focusIsWithin(row));
    QTest::keyClick(window, Qt::Key_Down);
    // One Down from the clicked row 1 gives 2. Had the click moved only the focus and not the
    // current row, the key would have started from another row.
    EXPECT_EQ(queue->focusedRow(), 2);
    QObject* menu = popup(QStringLiteral("queueRowMenu"));
    QTest::keyClick(window, Qt::Key_Menu);
    ASSERT_TRUE(opens(menu));
    // Both keys open the same menu, so it must close in between. Otherwise the check after
    // Shift+F10 would pass on the menu left open by the Menu key.
    ASSERT_TRUE(closes(menu));
    QTest::keyClick(window, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(opens(menu));
    ASSERT_TRUE(closes(menu));

    // A click on "Library" in the sidebar, then Down: the next destination.
    ASSERT_TRUE(click(sidebarRow(QStringLiteral("Library"))));
    // The sidebar must hold the focus after the click, or the next Down would go to the library
    // screen and leave the selection as it is.
    ASSERT_EQ(vm->selection(), SidebarSelection::library);
    QTest::keyClick(window, Qt::Key_Down);
    EXPECT_EQ(vm->selection(), SidebarSelection::channels);

    // Each screen shown by its shortcut has the focus.
    for (const auto& [key, destination] :
         {std::pair{Qt::Key_4, SidebarSelection::channels}, std::pair{Qt::Key_5, SidebarSelection::settings},
          std::pair{Qt::Key_3, SidebarSelection::library}}) {
        // The Down above already selected channels, so the first shortcut does not change the
        // destination and must still move the focus from the sidebar into the screen. The other
        // two change both.
        QTest::keyClick(window, key, Qt::ControlModifier);
        // Stops here on a wrong destination, since the focus check would then look at another
        // screen.
        ASSERT_EQ(vm->selection(), destination);
        EXPECT_TRUE(focusIsWithin(screenItem())) << int(destination);
    }
}

// Each parameter pairs a screen with the object name of one control on it.
class FocusRings : public KeyboardAndReader,
                   public ::testing::WithParamInterface<std::pair<SidebarSelection, const char*>> {};

// A switch or a check box reached with Tab shows its ring, and the ring goes
// round the part the user toggles.
TEST_P(FocusRings, AControlReachedByTabShowsItsRingRoundIt) {
    const auto [screen, name] = GetParam();
    ASSERT_TRUE(load(screen));
    QQuickItem* control = item(QString::fromUtf8(name));
    ASSERT_TRUE(control);
    QQuickItem* ring = test::findItem(control, QStringLiteral("focusRing"));
    ASSERT_TRUE(ring);
    // Must be hidden at first, or the later check would also pass for a ring that is drawn all the
    // time.
    EXPECT_FALSE(ring->isVisible());
    // The limit of 80 makes a control that Tab cannot reach fail at the next assertion instead of
    // looping forever.
    for (int i = 0; i < 80 && !control->hasActiveFocus(); ++i) QTest::keyClick(window, Qt::Key_Tab);
    ASSERT_TRUE(control->hasActiveFocus());
    // Pending layout work has to finish before the positions of ring and indicator are read.
    ASSERT_TRUE(QQuickTest::qWaitForPolish(window));
    EXPECT_TRUE(ring->isVisible());
    const auto* indicator = control->property("indicator").value<QQuickItem*>();
    ASSERT_TRUE(indicator);
    // The ring and the indicator may have different parents, so both are mapped to the scene
    // before they are compared.
    const QRectF around = ring->mapRectToScene(QRectF(0, 0, ring->width(), ring->height()));
    const QRectF part = indicator->mapRectToScene(QRectF(0, 0, indicator->width(), indicator->height()));
    // contains() accepts equal rectangles, hence the second condition. An indicator at (10, 10) of
    // 40 by 20 passes inside a ring at (8, 8) of 44 by 24, but not inside one of its own size and
    // place.
    EXPECT_TRUE(around.contains(part) && around != part) << name;
}

// The last argument names each case after its control, such as "smartModeSwitch". googletest needs
// these names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(SwitchAndCheckBox, FocusRings,
                         ::testing::Values(std::pair{SidebarSelection::settings, "smartModeSwitch"},
                                           std::pair{SidebarSelection::channels, "autoQueueChannels"}),
                         [](const auto& info) { return std::string(info.param.second); });

TEST_F(KeyboardAndReader, TheLibraryTablePagesAndOpensItsMenuAtTheRow) {
    storeLibrary(200);
    ASSERT_TRUE(load(SidebarSelection::library));
    LibraryScreenModel* screen = library();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(test::waitUntil([&] { return item(QStringLiteral("libraryCell0_0")) != nullptr; }));
    ASSERT_TRUE(click(QStringLiteral("libraryCell0_1")));
    ASSERT_EQ(screen->currentRow(), 0);
    // Rows are taken to be 40 high and a partly visible one does not count: a table 420 high gives
    // a page of 10. A change of row height in the table must be repeated here.
    const int page = int(item(QStringLiteral("libraryTable"))->height() / 40);
    // With a page of one row, Page Down could not be told from Down.
    ASSERT_GT(page, 1);

    // One key press with the current row and the number of selected rows expected after it.
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int row;
        int selected;
    };
    // The steps build on each other, so their order matters. With a page of 10: Page Down goes
    // from row 0 to 10, with Shift on to 20 with rows 10 to 20 selected, which is 11, and Page Up
    // returns to 10 with one row selected. Page Down on the last row, 199, stays there. The final
    // Shift+End starts from row 0 and so selects all 200.
    for (const Step& step :
         {Step{Qt::Key_PageDown, Qt::NoModifier, page, 1},
          Step{Qt::Key_PageDown, Qt::ShiftModifier, 2 * page, page + 1}, Step{Qt::Key_PageUp, Qt::NoModifier, page, 1},
          Step{Qt::Key_End, Qt::NoModifier, 199, 1}, Step{Qt::Key_PageDown, Qt::NoModifier, 199, 1},
          Step{Qt::Key_Home, Qt::NoModifier, 0, 1}, Step{Qt::Key_End, Qt::ControlModifier, 199, 1},
          Step{Qt::Key_Home, Qt::ControlModifier, 0, 1}, Step{Qt::Key_End, Qt::ShiftModifier, 199, 200}}) {
        QTest::keyClick(window, step.key, step.modifiers);
        EXPECT_EQ(screen->currentRow(), step.row) << step.key;
        EXPECT_EQ(screen->selectedCount(), step.selected) << step.key;
    }

    // The Menu key and Shift+F10 open the menu under the current row, wherever
    // the pointer is.
    QTest::keyClick(window, Qt::Key_Home);
    // The Home before this drops the selection of 200 rows left by the last step. Two presses of
    // Down then lead to row 2.
    QTest::keyClick(window, Qt::Key_Down);
    QTest::keyClick(window, Qt::Key_Down);
    const int row = 2;
    ASSERT_EQ(screen->currentRow(), row);
    QObject* menu = popup(QStringLiteral("libraryMenu"));
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Menu, Qt::KeyboardModifiers(Qt::NoModifier)},
                                         std::pair{Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
        // Parks the pointer in the bottom left corner, far from row 2, so a menu that opened at
        // the pointer would fail the position check.
        QTest::mouseMove(window, QPoint(5, window->height() - 5));
        QTest::keyClick(window, key, modifiers);
        ASSERT_TRUE(opens(menu)) << key;
        // Exactly one entry, and the right one: the menu acts on the current row alone.
        ASSERT_EQ(screen->menuEntries().size(), 1);
        EXPECT_EQ(screen->menuEntries().front().title, QStringLiteral("Podcast episode %1").arg(row));
        QQuickItem* cell = item(QStringLiteral("libraryCell%1_0").arg(row));
        ASSERT_TRUE(cell);
        // The menu's content should start at the lower edge of the row. The 12 pixels allow for
        // padding between the menu's frame and its content.
        EXPECT_NEAR(menuTop(menu), cell->mapToScene(QPointF(0, cell->height())).y(), 12) << key;
        // Closed before the next key, so that the second round sees a fresh opening.
        ASSERT_TRUE(closes(menu));
    }
}

TEST_F(KeyboardAndReader, AChannelRowOpensItsMenuWithShiftF10) {
    MonitoredChannel channel;
    channel.url = QStringLiteral("https://videos.example/@club");
    channel.name = QStringLiteral("Club");
    // get() waits until the channels are saved, so the window loaded next finds them.
    files->saveChannels({channel}).get();
    ASSERT_TRUE(load(SidebarSelection::channels));
    ASSERT_TRUE(test::waitUntil([&] { return item(QStringLiteral("channelRow0")) != nullptr; }));
    QQuickItem* row = item(QStringLiteral("channelRow0"));
    QQuickItem* remove = test::findItem(row, QStringLiteral("removeChannelButton"));
    ASSERT_TRUE(remove);
    // The row's last control, reached backwards from the field below the list.
    QQuickItem* field = item(QStringLiteral("channelLinkField"));
    ASSERT_TRUE(click(field));
    // Bounded, so a button that Shift+Tab never reaches fails the assertion below instead of
    // hanging the test.
    for (int i = 0; i < 10 && !remove->hasActiveFocus(); ++i) QTest::keyClick(window, Qt::Key_Backtab);
    ASSERT_TRUE(remove->hasActiveFocus());
    // Searched for within the row, so that the menu found belongs to this channel.
    QObject* menu = row->findChild<QObject*>(QStringLiteral("channelMenu"));
    // The focus is on a button inside the row, so the key pressed there has to open the menu of
    // the row around it.
    QTest::keyClick(window, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(opens(menu));
    // Measured from the lower edge of the row, not of the focused button.
    EXPECT_NEAR(menuTop(menu), row->mapToScene(QPointF(0, row->height())).y(), 12);
}

TEST_F(KeyboardAndReader, StaticTextsAreReadOnEveryScreen) {
    MonitoredChannel failing;
    failing.url = QStringLiteral("https://videos.example/@gone");
    failing.name = QStringLiteral("Gone");
    failing.isMonitoringEnabled = false;
    failing.lastCheckError = QStringLiteral("This channel no longer exists.");
    // A copy, so it starts with the error too. The reset below is what leaves one channel with an
    // error and the other with only a time of its last check.
    MonitoredChannel checked = failing;
    checked.url = QStringLiteral("https://videos.example/@here");
    checked.name = QStringLiteral("Here");
    checked.lastCheckError.reset();
    checked.lastCheckedAt = Timestamp{double(1000)};
    // Saved in this order, the failing channel is expected as row 0 and the checked one as row 1.
    files->saveChannels({failing, checked}).get();

    // The empty queue.
    ASSERT_TRUE(load(SidebarSelection::queue));
    // A snapshot of the queue screen, of no use once the selection changes below.
    const QStringList heard = spokenInWindow();
    EXPECT_TRUE(heard.contains(QStringLiteral("Queue is empty")));
    EXPECT_TRUE(heard.contains(QStringLiteral("Add a video link from New Download or capture from the tray.")));

    // Settings: its captions and its warnings.
    vm->setSelection(SidebarSelection::settings);
    // These texts are compared with what the items show, so their wording can change without
    // touching the test. Nothing is waited for, so the settings screen must be in place as soon as
    // the selection is set.
    expectRead({QStringLiteral("audioFormatCaption"), QStringLiteral("privacyCaption"),
                QStringLiteral("cookieExplanation"), QStringLiteral("downloadFolderPath"),
                QStringLiteral("automaticUpdatesCaption")});

    // A channel's error and another's last check, and the count.
    vm->setSelection(SidebarSelection::channels);
    // Unlike the screen itself, its rows are waited for. Row 1 is the last of the two.
    ASSERT_TRUE(test::waitUntil([&] { return item(QStringLiteral("channelRow1")) != nullptr; }));
    expectRead({QStringLiteral("channelCount"), QStringLiteral("lastChecked")});
    for (const char* row : {"channelRow0", "channelRow1"}) {
        // Both rows have an item of this name, so it is looked up within each row.
        QQuickItem* state = test::findItem(item(QString::fromLatin1(row)), QStringLiteral("channelState"));
        ASSERT_TRUE(state);
        EXPECT_TRUE(spokenInWindow().contains(state->property("text").toString())) << row;
    }
    // The loop above only compares the spoken text with the shown one. This makes sure that the
    // stored error is what is shown.
    EXPECT_TRUE(spokenInWindow().contains(QStringLiteral("This channel no longer exists.")));
}

TEST_F(KeyboardAndReader, TheLibraryReadsItsRowsItsSortAndItsNotices) {
    // Three entries, the last without its file, which the live library must find out from the
    // disk.
    const QList<LibraryEntry> stored = storeLibrary(3, {2});
    ASSERT_TRUE(loadWithLiveLibrary(SidebarSelection::library));
    LibraryScreenModel* screen = library();
    ASSERT_TRUE(screen);
    QAccessibleInterface* table = accessible(item(QStringLiteral("libraryTable")));
    ASSERT_TRUE(table);
    // Reads the tree again on each call, so waitUntil() can follow rows as they appear and
    // disappear.
    const auto cells = [&] { return childrenIn(table, QAccessible::Cell); };
    const auto cellNames = [&] {
        QStringList names;
        for (QAccessibleInterface* cell : cells()) names.append(cell->text(QAccessible::Name));
        return names;
    };
    // Three rows of seven columns, 21 cells. The later counts of 7 and 14 are one and two rows.
    ASSERT_TRUE(test::waitUntil([&] { return cells().size() == 3 * 7; }));
    expectRead({QStringLiteral("libraryCount")});

    // The missing file's title cell says so; the sidebar marks where the window is.
    ASSERT_TRUE(test::waitUntil([&] { return spokenInWindow().contains(QStringLiteral("Moved or deleted")); }));
    QAccessibleInterface* destination = accessible(sidebarRow(QStringLiteral("Library")));
    ASSERT_TRUE(destination);
    EXPECT_TRUE(destination->state().selected);
    // Without this check, a sidebar that marks every row as selected would pass.
    EXPECT_FALSE(accessible(sidebarRow(QStringLiteral("Queue")))->state().selected);

    // The header says which column sorts the rows, and which way.
    const auto headers = [&] {
        QStringList out;
        QAccessibleInterface* root = accessible(window);
        // Only direct children of the window's root are examined, so the headers must stay at that
        // level of the accessibility tree.
        for (int i = 0; i < root->childCount(); ++i)
            if (QObject* header = root->child(i)->object();
                header && header->objectName().startsWith(QLatin1StringView("libraryHeader")))
                out.append(root->child(i)->text(QAccessible::Name));
        return out;
    };
    ASSERT_TRUE(click(QStringLiteral("libraryHeader0")));
    EXPECT_TRUE(headers().contains(QStringLiteral("Title, sorted ascending")));
    // The list is searched for the whole name, so "Added" must stand without any word on sorting:
    // just one of these two columns may claim to sort the rows.
    EXPECT_TRUE(headers().contains(QStringLiteral("Added")));
    // A second click on the same header reverses the direction.
    ASSERT_TRUE(click(QStringLiteral("libraryHeader0")));
    EXPECT_TRUE(headers().contains(QStringLiteral("Title, sorted descending")));
    EXPECT_FALSE(headers().contains(QStringLiteral("Title, sorted ascending")));

    // A tag given while the screen is shown appears in its column; filtered by
    // it, the table holds that one row only.
    bool tagged = false;
    vm->library()->setTag(QStringLiteral("Keep"), true, {stored[1].id}, [&](const auto&) { tagged = true; });
    // Two waits, because the service reports the tag as set first and the table may show it later.
    // `tagged` is captured by reference and must outlive the callback.
    ASSERT_TRUE(test::waitUntil([&] { return tagged; }));
    ASSERT_TRUE(test::waitUntil([&] { return cellNames().contains(QStringLiteral("Keep")); }));
    // Index 1 is the only tag given so far, and index 0, used further down, shows all rows again.
    screen->setTagPickerIndex(1);
    ASSERT_TRUE(test::waitUntil([&] { return cells().size() == 7; }));
    EXPECT_TRUE(cellNames().contains(stored[1].title));
    EXPECT_FALSE(cellNames().contains(stored[0].title));

    // Rows removed are gone from what is read.
    screen->setTagPickerIndex(0);
    // The full table has to be back before the removal. The drop from 21 cells to 14 then comes
    // from the removed row and not from the filter.
    ASSERT_TRUE(test::waitUntil([&] { return cells().size() == 3 * 7; }));
    vm->library()->remove({stored[0].id});
    ASSERT_TRUE(test::waitUntil([&] { return cells().size() == 2 * 7; }));
    EXPECT_FALSE(cellNames().contains(stored[0].title));

    // Delete asks, and the question is read out.
    ASSERT_TRUE(click(QStringLiteral("libraryCell0_1")));
    // Goes to the row clicked just before, which also gave the table the keyboard focus.
    QTest::keyClick(window, Qt::Key_Delete);
    QObject* confirmation = popup(QStringLiteral("trashConfirmation"));
    ASSERT_TRUE(opens(confirmation));
    // The question is taken from the dialog itself, so only its being spoken is tested, not its
    // wording.
    EXPECT_TRUE(spokenInWindow().contains(confirmation->property("text").toString()));
    // Escape answers the question with no, and the dialog must be gone before the notice below is
    // opened.
    ASSERT_TRUE(closes(confirmation));

    // Adding a file the library has: the notice is read out.
    screen->importFiles({QUrl::fromLocalFile(stored[1].filePath)});
    // Entry 1 is the one that suits this: entry 0 has been removed from the library and entry 2
    // has no file on the disk.
    QObject* notice = popup(QStringLiteral("libraryNotice"));
    ASSERT_TRUE(opens(notice));
    EXPECT_TRUE(spokenInWindow().contains(QStringLiteral("Those files are already in your library.")));
}

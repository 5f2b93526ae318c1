// The Library screen's context menu and its actions, and the alert of a failed
// open, through the screen's model.

#include "LibraryMenuModel.h"
#include "LibraryScreenFixture.h"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace std::chrono_literals;
using test::entry;
using test::LibraryScreen;
using Action = LibraryMenuItem::Action;

// The menu's items for one present entry, one missing, several with some
// missing, and none.
TEST(LibraryScreenRules, ContextMenuTable) {
    LibraryEntry present = entry(QStringLiteral("here"), 2);
    present.sourceURL = QStringLiteral("https://example.com/watch?v=1");
    LibraryEntry missing = entry(QStringLiteral("gone"), 1);
    missing.sourceURL = QStringLiteral("https://example.com/watch?v=2");
    // With no source link, this entry turns Copy Link off and hides Download Again…, where the
    // other two keep both.
    LibraryEntry noLink = entry(QStringLiteral("imported"), 0);
    // The builder learns which files are missing from this set and not from a disk, so the table
    // needs no fixture.
    const QSet<QUuid> missingIDs{missing.id};

    // Flattens a menu to one line for comparison: hidden items are left out, a divider becomes
    // "--", a disabled item gets " (off)" and a destructive one " (!)". A disabled Copy Link thus
    // reads "Copy Link (off)".
    const auto describe = [](const QList<LibraryMenuItem>& items) {
        QStringList out;
        for (const LibraryMenuItem& item : items) {
            // Tested before the divider, so a hidden divider leaves no stray "--" either.
            if (!item.shown) continue;
            if (item.action == Action::divider) {
                out.append(QStringLiteral("--"));
                continue;
            }
            out.append(item.title + (item.enabled ? QString() : QStringLiteral(" (off)")) +
                       (item.destructive ? QStringLiteral(" (!)") : QString()));
        }
        return out.join(QStringLiteral(", ")).toStdString();
    };
    EXPECT_EQ(describe(LibraryMenuModel::build({present}, missingIDs)),
              "Play, Preview, Show in File Manager, Tags, --, Copy Link, Download Again…, --, Remove from Library, "
              "Move to Trash… (!)");
    EXPECT_EQ(describe(LibraryMenuModel::build({noLink}, missingIDs)),
              "Play, Preview, Show in File Manager, Tags, --, Copy Link (off), --, Remove from Library, Move to "
              "Trash… (!)");
    // Locate… stands in for Play and Preview. The link is kept with the entry and not with the
    // file, so Copy Link and Download Again… still work.
    EXPECT_EQ(describe(LibraryMenuModel::build({missing}, missingIDs)),
              "Locate…, Show in File Manager (off), Tags (off), --, Copy Link, Download Again…, --, Remove from "
              "Library, Move to Trash… (!)");
    // Items for a single entry (Play, Preview, Locate…, Download Again…) go. One present file is
    // enough to keep Show in File Manager and Tags on, and one link is enough for Copy Link.
    EXPECT_EQ(describe(LibraryMenuModel::build({present, missing, noLink}, missingIDs)),
              "Show in File Manager, Tags, --, Copy Link, --, Remove from Library, Move to Trash… (!)");
    // The same entry with an empty missing set counts as present, so its menu opens with Play
    // instead of Locate….
    EXPECT_EQ(describe(LibraryMenuModel::build({missing}, {})).substr(0, 6), "Play, ");
    // Remove and Move to Trash… stay enabled even for no entries, so the actions themselves have
    // to cope with an empty target.
    EXPECT_EQ(describe(LibraryMenuModel::build({}, missingIDs)),
              "Show in File Manager (off), Tags (off), --, Copy Link (off), --, Remove from Library, Move to Trash… "
              "(!)");

    // The Tags submenu: a tag that two of three carry is not checked.
    const LibraryService::TagMap tags{{present.id, {QStringLiteral("red"), QStringLiteral("blue")}},
                                      {noLink.id, {QStringLiteral("red")}}};
    // Blue is on one of the two entries and red on both, so only red comes back checked. The two
    // tags, a divider and "New Tag…" make the four items.
    const QList<LibraryMenuItem> tagItems =
        LibraryMenuModel::buildTags({present, noLink}, {QStringLiteral("blue"), QStringLiteral("red")}, tags);
    ASSERT_EQ(tagItems.size(), 4);
    EXPECT_EQ(tagItems[0].tag, "blue");
    EXPECT_FALSE(tagItems[0].checked);
    EXPECT_EQ(tagItems[1].tag, "red");
    EXPECT_TRUE(tagItems[1].checked);
    EXPECT_EQ(tagItems[2].action, Action::divider);
    EXPECT_EQ(tagItems[3].title, "New Tag…");
    // No tags in the library: "New Tag…" alone, without a divider.
    const QList<LibraryMenuItem> alone = LibraryMenuModel::buildTags({present}, {}, {});
    ASSERT_EQ(alone.size(), 1);
    EXPECT_EQ(alone[0].action, Action::newTag);
}

TEST_F(LibraryScreen, TagTogglesAndNewTags) {
    LibraryEntry a = entry(QStringLiteral("a"), 3), b = entry(QStringLiteral("b"), 2),
                 c = entry(QStringLiteral("c"), 1);
    disk->addFile(a.filePath, 1, {QStringLiteral("red")});
    // c is left untagged, so the selection starts out mixed.
    disk->addFile(b.filePath, 1, {QStringLiteral("red")});
    make({a, b, c});
    auto model = screen();

    model->selectAll();
    model->openMenu(0);
    ASSERT_EQ(model->menu()->tagTitles(), QStringList{QStringLiteral("red")});
    EXPECT_EQ(model->menu()->tagChecked(), QList<bool>{false}) << "two of three";
    // A partly carried tag counts as unchecked, so the toggle adds it to c, the one entry without
    // it, and takes it from none.
    model->toggleTag(QStringLiteral("red"));
    settle();
    for (const LibraryEntry& e : {a, b, c}) EXPECT_EQ(disk->storedTags(e.filePath), QStringList{QStringLiteral("red")});

    model->openMenu(0);
    EXPECT_EQ(model->menu()->tagChecked(), QList<bool>{true}) << "all three";
    // Now that all three carry it, the same call removes it from all.
    model->toggleTag(QStringLiteral("red"));
    settle();
    for (const LibraryEntry& e : {a, b, c}) EXPECT_TRUE(disk->storedTags(e.filePath).isEmpty());

    // New Tag: a blank name writes nothing and closes; a refused write is a notice.
    model->openMenu(0);
    model->requestNewTag();
    EXPECT_TRUE(model->newTagPending());
    model->setNewTagName(QStringLiteral("   "));
    model->addNewTag();
    EXPECT_FALSE(model->newTagPending());
    // Gives a write time to happen, so that the missing notice below means something.
    settle();
    EXPECT_FALSE(model->hasNotice());
    // Only b is refused; a and c can still take the new tag.
    disk->failWritesTo(b.filePath);
    model->openMenu(0);
    model->requestNewTag();
    model->setNewTagName(QStringLiteral("Work"));
    model->addNewTag();
    settle();
    EXPECT_EQ(model->noticeTitle(), "Couldn’t Change Tags");
    EXPECT_EQ(model->noticeMessage(), "b");
    // A refusal on one file does not undo the tag written to the others.
    EXPECT_EQ(disk->storedTags(a.filePath), QStringList{QStringLiteral("Work")});
    // Red is gone from the picker because no file carries it since the second toggle.
    EXPECT_EQ(model->tagPickerLabels(), (QStringList{QStringLiteral("All Tags"), QStringLiteral("Work")}));
}

TEST_F(LibraryScreen, CopyLinksRevealRemoveAndPrune) {
    LibraryEntry a = entry(QStringLiteral("a"), 4), b = entry(QStringLiteral("b"), 3),
                 gone = entry(QStringLiteral("gone"), 2), d = entry(QStringLiteral("d"), 1);
    a.sourceURL = QStringLiteral("https://example.com/watch?v=a");
    gone.sourceURL = QStringLiteral("https://example.com/watch?v=gone");
    // A channel's upload, stored with the engine's own data after its address.
    b.sourceURL =
        QStringLiteral("http://127.0.0.1:8080/b.mp4#__youtubedl_smuggle=%7B%22force_videoid%22%3A+%22b%22%7D");
    make({a, b, gone, d});
    auto model = screen();
    model->selectAll();
    model->clickRow(3, Qt::ControlModifier);
    model->openMenu(0);
    ASSERT_EQ(model->menuEntries().size(), 3);
    EXPECT_FALSE(model->menu()->showsPlay());

    // Links of all, missing files included, one per line, each as the user knows it.
    model->copyLinks();
    // One copy with three lines in it, and not three copies. The link of b is cut at its "#",
    // which leaves the plain address, and d was clicked out of the selection.
    EXPECT_EQ(copied, QStringList{QStringLiteral("https://example.com/watch?v=a\nhttp://127.0.0.1:8080/b.mp4\n"
                                                 "https://example.com/watch?v=gone")});
    // The present files, in one request.
    model->reveal();
    ASSERT_EQ(launcher->revealedBatches().size(), 1);
    // The missing entry is dropped from the request without a notice; the order is that of the
    // rows.
    EXPECT_EQ(launcher->revealedBatches().front(), (QList<QUrl>{a.fileURL(), b.fileURL()}));

    // Nothing with a link: nothing copied.
    model->openMenu(rowOf(*model, QStringLiteral("d")));
    EXPECT_FALSE(model->menu()->copyLinkEnabled());
    // Called although the menu shows the item as off: the action checks for links itself, so the
    // clipboard keeps the earlier text and the count stays at 1.
    model->copyLinks();
    EXPECT_EQ(copied.size(), 1);

    // Removing two of the selection keeps the rest selected and the files on disk.
    model->selectAll();
    model->clickRow(rowOf(*model, QStringLiteral("d")), Qt::ControlModifier);
    model->openMenu(rowOf(*model, QStringLiteral("d")));  // not selected: d alone
    ASSERT_EQ(model->menuEntries().size(), 1);
    EXPECT_EQ(selected(*model), "d") << "the row the menu acts on is the one shown selected";
    model->clickRow(rowOf(*model, QStringLiteral("a")), Qt::NoModifier);
    model->clickRow(rowOf(*model, QStringLiteral("b")), Qt::ControlModifier);
    // Row a is in the selection, so opening the menu there keeps both entries, unlike the opening
    // on d above, which replaced the selection.
    model->openMenu(rowOf(*model, QStringLiteral("a")));
    ASSERT_EQ(model->menuEntries().size(), 2);  // a and b
    model->removeFromLibrary();
    EXPECT_EQ(titles(*model), "gone | d");
    // Removed entries leave the selection too, so no later action can reach them through it.
    EXPECT_EQ(model->selectedCount(), 0);
    EXPECT_TRUE(disk->fileExists(a.filePath) && disk->fileExists(b.filePath));
    model->clickRow(0, Qt::NoModifier);
    model->clickRow(1, Qt::ControlModifier);
    // Gives the menu two targets first, so the next call has something to clear.
    model->openMenu(1);
    model->openMenu(-1);  // beside every row
    EXPECT_TRUE(model->menuEntries().isEmpty());
    // With no targets, both actions do nothing. Had the menu kept its earlier ones, this would
    // remove "gone" and "d", which are still selected.
    model->removeFromLibrary();
    model->requestTrash();
    EXPECT_FALSE(model->trashPending());
    EXPECT_EQ(selected(*model), "gone | d");
}

// "Download Again…" fills the New Download form's field and goes there; nothing
// is queued, even with Smart Mode on.
TEST_F(LibraryScreen, DownloadAgainOnlyFillsTheForm) {
    LibraryEntry e = entry(QStringLiteral("clip"), 1);
    e.sourceURL = QStringLiteral("https://example.com/watch?v=again");
    make({e});
    AppSettings settings = vm->settings();
    settings.isSmartModeEnabled = true;
    vm->setSettings(settings);
    // Starts from the library page, so that the later check of the selection proves a move.
    vm->setSelection(SidebarSelection::library);
    auto model = screen();

    model->openMenu(0);
    ASSERT_TRUE(model->menu()->showsDownloadAgain());
    model->downloadAgain();
    EXPECT_EQ(vm->previewVM()->pasteURL(), "https://example.com/watch?v=again");
    EXPECT_EQ(vm->selection(), SidebarSelection::newDownload);
    settle();
    // Moves the test's clock on, so that a download queued after a delay would have appeared by
    // the check below.
    executor->advance(2s);
    EXPECT_TRUE(vm->engine()->items().isEmpty());
}

TEST_F(LibraryScreen, OpeningAMissingFileShowsTheMediaAlert) {
    make({entry(QStringLiteral("gone"), 1)});
    auto model = screen();
    model->openRow(0);
    // The failed open is reported later and not by openRow() itself, hence the wait.
    ASSERT_TRUE(pump([&] { return model->hasMediaNotice(); }));
    EXPECT_TRUE(model->mediaNoticeMessage().contains(QStringLiteral("gone")));
    // A notice that only tells, and Locate… as the entry's menu offers it.
    EXPECT_EQ(model->mediaDismissTitle(), "OK");
    EXPECT_EQ(model->mediaNoticeAction(), "Locate…");
    model->dismissMediaNotice();
    EXPECT_FALSE(model->hasMediaNotice());
    // Closing the alert must not start its follow-up.
    EXPECT_FALSE(model->locatePending());

    // Dismissing changed nothing about the entry, so opening it again raises the same alert, this
    // time to take the offered action.
    model->openRow(0);
    ASSERT_TRUE(pump([&] { return model->hasMediaNotice(); }));
    // Swaps the alert for the Locate request. No menu was opened in this test, so the entry to
    // locate comes from the failed open, as the title below confirms.
    model->performMediaFollowUp();
    EXPECT_FALSE(model->hasMediaNotice());
    EXPECT_TRUE(model->locatePending());
    EXPECT_EQ(model->locateTitle(), "Locate “gone”");
}

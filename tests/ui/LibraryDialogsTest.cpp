// The Library screen's dialogs: Move to Trash with a refusal, and Locate.

#include "LibraryScreenFixture.h"

#include <gtest/gtest.h>

using namespace quorvel;
using test::entry;
using test::LibraryScreen;

// The refusal touches one file only, so the test can show that the work goes on file by file: a
// and c reach the Trash and leave the library, while b stays in both.
TEST_F(LibraryScreen, TrashWithOneOfThreeRefused) {
    make({entry(QStringLiteral("a"), 4), entry(QStringLiteral("b"), 3), entry(QStringLiteral("c"), 2),
          entry(QStringLiteral("d"), 1)});
    auto model = screen();
    disk->failWritesTo(QStringLiteral("/media/b.mp4"));
    model->selectAll();
    model->clickRow(3, Qt::ControlModifier);  // d stays out
    // Row 0 is part of the selection, so the menu acts on all three selected entries and not on a
    // alone.
    model->openMenu(0);
    ASSERT_EQ(model->menuEntries().size(), 3);
    model->requestTrash();
    EXPECT_EQ(model->trashTitle(), "Move 3 files to the Trash?");
    model->confirmTrash();
    EXPECT_FALSE(model->trashPending()) << "the confirmation closes at once";
    // The files are moved after confirmTrash() returns, so the outcome has to be waited for before
    // the rows are read.
    ASSERT_TRUE(pump([&] { return model->hasNotice(); }));
    EXPECT_EQ(titles(*model), "b | d");
    EXPECT_EQ(selected(*model), "b") << "the refused file stays selected";
    EXPECT_EQ(model->noticeTitle(), "Couldn’t Move to Trash");
    EXPECT_EQ(model->noticeMessage(), "b");
    EXPECT_EQ(disk->trashed(), (QStringList{QStringLiteral("/media/a.mp4"), QStringLiteral("/media/c.mp4")}));
    model->dismissNotice();
    EXPECT_FALSE(model->hasNotice());

    // One file: the singular title.
    model->openMenu(rowOf(*model, QStringLiteral("d")));
    // Only b is selected by now, and d lies outside that selection, so the menu has turned to d
    // alone and the count is 1.
    model->requestTrash();
    EXPECT_EQ(model->trashTitle(), "Move 1 file to the Trash?");
}

TEST_F(LibraryScreen, AMissingFileIsLocatedAndRelinked) {
    LibraryEntry gone = entry(QStringLiteral("gone clip"), 1);
    gone.filePath = QStringLiteral("/videos/old/gone clip.mp4");
    make({gone});
    auto model = screen();
    // The same index serves to the end of the test: relinking changes the one entry in place, so
    // it stays at row 0.
    const QModelIndex title = model->table()->index(0, LibraryTableModel::titleColumn);
    EXPECT_EQ(model->table()->data(title, LibraryTableModel::SecondLineRole).toString(), "Moved or deleted");
    EXPECT_TRUE(model->table()->data(title, LibraryTableModel::MediaPathRole).toString().isEmpty());

    model->openMenu(0);
    EXPECT_TRUE(model->menu()->showsLocate());
    model->locate();
    EXPECT_TRUE(model->locatePending());
    EXPECT_EQ(model->locateTitle(), "Locate “gone clip”");
    // The dialog starts in the parent folder of the stored path, though the file itself is no
    // longer there.
    EXPECT_EQ(model->locateFolder(), QUrl::fromLocalFile(QStringLiteral("/videos/old")));

    // A file that is not audio or video is refused with a notice; the entry stays missing.
    disk->addOtherFile(QStringLiteral("/videos/new/notes.txt"));
    model->relinkTo(QUrl::fromLocalFile(QStringLiteral("/videos/new/notes.txt")));
    EXPECT_FALSE(model->locatePending());
    ASSERT_TRUE(pump([&] { return model->hasNotice(); }));
    EXPECT_EQ(model->noticeTitle(), "Not an Audio or Video File");
    EXPECT_EQ(model->noticeMessage(), "“notes.txt” is not an audio or video file, so “gone clip” was left as it was.");
    // Pending work runs out first, so a relink that slipped through after the notice would show in
    // the two checks below.
    settle();
    EXPECT_EQ(model->table()->data(title, LibraryTableModel::SecondLineRole).toString(), "Moved or deleted");
    EXPECT_EQ(library().entries().front().filePath, gone.filePath);
    model->dismissNotice();

    // The refused file closed the request for good; a second try has to start from the menu again.
    model->openMenu(0);
    model->locate();
    disk->addFile(QStringLiteral("/videos/new/clip.mp4"), 5000);
    model->relinkTo(QUrl::fromLocalFile(QStringLiteral("/videos/new/clip.mp4")));
    EXPECT_FALSE(model->locatePending());
    settle();
    EXPECT_EQ(model->table()->data(title, LibraryTableModel::SecondLineRole).toString(), "");
    EXPECT_EQ(model->table()->data(title, LibraryTableModel::MediaPathRole).toString(), "/videos/new/clip.mp4");
    // The size is taken from the newly linked file: 5000 / 1024 is 4.88, shown as 4.9.
    EXPECT_EQ(cell(*model, QStringLiteral("gone clip"), test::columnTitled(QStringLiteral("Size"))), "4.9 KB");
}

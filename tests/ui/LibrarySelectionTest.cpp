// The Library screen's selection: clicks with Ctrl and Shift, the keys, and what
// the keys do with it, through the screen's model.

#include "LibraryScreenFixture.h"

#include <gtest/gtest.h>

using namespace quorvel;
using test::entry;
using test::LibraryScreen;
using Column = LibrarySort::Column;
using Order = LibrarySort::Order;

TEST_F(LibraryScreen, SelectionByClicksKeysAndItsActions) {
    // Real files: opening checks the disk itself.
    QList<LibraryEntry> five;
    for (const char* title : {"a", "b", "c", "d", "e"}) {
        LibraryEntry e = entry(QString::fromUtf8(title), 5 - five.size());
        e.filePath = temp.filePath(e.title + QStringLiteral(".mp4"));
        ASSERT_TRUE(test::writeFile(e.filePath, "x"));
        five.append(e);
    }
    make(five);
    auto model = screen();

    model->clickRow(1, Qt::NoModifier);
    EXPECT_EQ(selected(*model), "b");
    model->clickRow(3, Qt::ShiftModifier);
    EXPECT_EQ(selected(*model), "b | c | d");
    model->clickRow(0, Qt::ControlModifier);
    EXPECT_EQ(selected(*model), "a | b | c | d");
    model->clickRow(2, Qt::ControlModifier);
    EXPECT_EQ(selected(*model), "a | b | d");
    model->moveCurrent(1, false);
    EXPECT_EQ(selected(*model), "d");
    model->moveCurrent(1, true);
    EXPECT_EQ(selected(*model), "d | e");
    EXPECT_EQ(model->currentRow(), 4);
    model->selectAll();
    EXPECT_EQ(model->selectedCount(), 5);
    EXPECT_EQ(model->table()->data(model->table()->index(2, 0), LibraryTableModel::SelectedRole).toBool(), true);

    // Return opens the newest of the selection; Delete asks to trash it.
    model->clickRow(3, Qt::NoModifier);
    model->clickRow(1, Qt::ControlModifier);
    model->openSelection();
    ASSERT_TRUE(pump([&] { return !launcher->opened().isEmpty(); }));
    EXPECT_EQ(launcher->opened().front().toLocalFile(), five[1].filePath);
    model->trashSelection();
    EXPECT_EQ(model->pendingTrash(), (QSet<QUuid>{idOf(QStringLiteral("b")), idOf(QStringLiteral("d"))}));
    EXPECT_EQ(model->trashTitle(), "Move 2 files to the Trash?");
    model->cancelTrash();
    EXPECT_FALSE(model->trashPending());

    // A double-click on a row outside the selection opens that row alone.
    model->openRow(4);
    ASSERT_TRUE(pump([&] { return launcher->opened().size() == 2; }));
    EXPECT_EQ(launcher->opened().back().toLocalFile(), five[4].filePath);

    // Leaving and coming back: everything afresh.
    model->setSearch(QStringLiteral("b"));
    model->sortByColumn(LibraryTableModel::titleColumn);
    model->setActive(false);
    model->setActive(true);
    EXPECT_EQ(model->search(), "");
    EXPECT_EQ(model->selectedCount(), 0);
    EXPECT_EQ(model->sortOrder(), (QList<LibrarySort>{LibrarySort(Column::added, Order::reverse)}));
    EXPECT_EQ(titles(*model), "a | b | c | d | e");
}

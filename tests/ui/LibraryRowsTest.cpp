// The Library screen's rows: the filter bar, the sort, the empty state and the
// count, and how they follow the library, through the screen's model.

#include "LibraryScreenFixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <random>

using namespace quorvel;
using test::entry;
using test::LibraryScreen;
using Column = LibrarySort::Column;
using Order = LibrarySort::Order;

TEST(LibraryScreenRules, EmptyStatePrecedenceAndCount) {
    struct Case {
        const char* search;
        LibraryFilter filter;
        std::optional<QString> tag;
        bool libraryEmpty;
        const char* title;
        bool showsEverything;
    };
    const Case cases[] = {
        {"", LibraryFilter::all, std::nullopt, true, "Your library is empty", false},
        {"", LibraryFilter::all, std::nullopt, false, "Nothing to show", false},
        {"", LibraryFilter::video, std::nullopt, false, "No videos yet", true},
        {"", LibraryFilter::audio, std::nullopt, true, "No audio yet", true},
        {"", LibraryFilter::audio, QStringLiteral("red"), false, "Nothing tagged \"red\"", true},
        // A tag filter alone filters too: the way back is "Show Everything".
        {"", LibraryFilter::all, QStringLiteral("red"), false, "Nothing tagged \"red\"", true},
        {"", LibraryFilter::all, QStringLiteral("red"), true, "Nothing tagged \"red\"", true},
        // The search wins over the tag, and counts as typed: spaces too.
        {"zzz", LibraryFilter::video, QStringLiteral("red"), false, "Nothing matches \"zzz\"", true},
        {"  ", LibraryFilter::all, std::nullopt, true, "Nothing matches \"  \"", true},
    };
    for (const Case& c : cases) {
        const auto state = LibraryRows::emptyState(QString::fromUtf8(c.search), c.filter, c.tag, c.libraryEmpty);
        EXPECT_EQ(state.title.toStdString(), c.title);
        EXPECT_EQ(state.showsEverything, c.showsEverything) << c.title;
        EXPECT_EQ(state.actionTitle, c.showsEverything ? "Show Everything" : "New Download") << c.title;
        EXPECT_EQ(state.message.startsWith(QStringLiteral("Try a different search")), c.showsEverything) << c.title;
    }
    EXPECT_EQ(LibraryRows::countLabel(0), "0 items");
    EXPECT_EQ(LibraryRows::countLabel(1), "1 item");
    EXPECT_EQ(LibraryRows::countLabel(2), "2 items");
    EXPECT_EQ(LibraryRows::countLabel(10000), "10,000 items");
}

TEST(LibraryScreenRules, CellsAndColumnWidths) {
    LibraryEntry e = entry(QStringLiteral("Clip"), 0);
    e.fileSize = -5;
    EXPECT_EQ(LibraryTableModel::cellText(LibraryTableModel::ChannelColumn, e, {}), "\u2013");
    EXPECT_EQ(LibraryTableModel::cellText(LibraryTableModel::SiteColumn, e, {}), "\u2013");
    EXPECT_EQ(LibraryTableModel::cellText(LibraryTableModel::LengthColumn, e, {}), "\u2013");
    EXPECT_EQ(LibraryTableModel::cellText(LibraryTableModel::SizeColumn, e, {}), "0 B") << "a negative size";
    EXPECT_EQ(LibraryTableModel::cellText(LibraryTableModel::TagsColumn, e, {}), "");
    EXPECT_EQ(LibraryTableModel::cellText(LibraryTableModel::TagsColumn, e, {QStringLiteral("b"), QStringLiteral("a")}),
              "b, a");
    e.channel = QStringLiteral("Morning Show");
    e.duration = 3725;
    e.fileSize = 1536;
    EXPECT_EQ(LibraryTableModel::cellText(LibraryTableModel::ChannelColumn, e, {}), "Morning Show");
    EXPECT_EQ(LibraryTableModel::cellText(LibraryTableModel::LengthColumn, e, {}), "1:02:05");
    EXPECT_EQ(LibraryTableModel::cellText(LibraryTableModel::SizeColumn, e, {}), "1.5 KB");

    EXPECT_EQ(LibraryTableModel::secondLine(e, false), "");
    e.height = 1080;
    EXPECT_EQ(LibraryTableModel::secondLine(e, false), "1080p");
    EXPECT_EQ(LibraryTableModel::secondLine(e, true), "Moved or deleted");

    // Ideal widths with the title taking the rest; short of room the title gives
    // way first, then the others down to their minimums.
    struct Widths {
        qreal available;
        QList<qreal> expected;
    };
    const Widths widths[] = {
        {906, {340, 130, 100, 100, 64, 72, 100}}, {1006, {440, 130, 100, 100, 64, 72, 100}},
        {786, {220, 130, 100, 100, 64, 72, 100}}, {650, {220, 90, 80, 60, 56, 60, 84}},
        {300, {220, 90, 80, 60, 56, 60, 84}},
    };
    for (const Widths& w : widths) EXPECT_EQ(LibraryTableModel::columnWidths(w.available), w.expected) << w.available;
    const QList<qreal> between = LibraryTableModel::columnWidths(718);
    EXPECT_EQ(between[0], 220);
    EXPECT_GT(between[1], 90);
    EXPECT_LT(between[1], 130);
    // A header that needs more than its column's minimum (or ideal) width
    // raises it: in a larger font "Length" keeps its whole title.
    const QList<qreal> headers{50, 50, 50, 50, 70, 50, 110};
    EXPECT_EQ(LibraryTableModel::columnWidths(300, {.headers = headers}), (QList<qreal>{220, 90, 80, 60, 70, 60, 110}));
    EXPECT_EQ(LibraryTableModel::columnWidths(922, {.headers = headers}),
              (QList<qreal>{340, 130, 100, 100, 70, 72, 110}));
    EXPECT_EQ(LibraryTableModel::columnWidths(1000, {.headers = headers}),
              (QList<qreal>{418, 130, 100, 100, 70, 72, 110}));
}

// Each column is ideally as wide as its widest value. Short of room, a size, a
// length or a date never loses its unit, and outside text (a channel, a site)
// keeps a value that fits its usual width; a longer one gives way. A width the
// user dragged to holds, never below what keeps the values whole.
TEST(LibraryScreenRules, ColumnsFitTheirWidestValues) {
    // The channel longer than its usual 130, the site ("127.0.0.1") shorter than its 100.
    const QList<qreal> values{0, 150, 86, 0, 80, 90, 120};
    struct Case {
        const char* name;
        qreal available;
        QList<qreal> chosen;
        QList<qreal> expected;
    } const cases[] = {
        {"room for all", 2000, {}, {1360, 150, 100, 100, 80, 90, 120}},
        {"the title gives first", 920, {}, {280, 150, 100, 100, 80, 90, 120}},
        {"then the text beyond its values", 823, {}, {220, 140, 93, 80, 80, 90, 120}},
        {"no room: the table scrolls", 300, {}, {220, 130, 86, 60, 80, 90, 120}},
        {"the size dragged wider", 2000, {0, 0, 0, 0, 0, 200, 0}, {1250, 150, 100, 100, 80, 200, 120}},
        {"and it holds short of room", 300, {0, 0, 0, 0, 0, 200, 0}, {220, 130, 86, 60, 80, 200, 120}},
        {"the size dragged narrower than its values", 2000, {0, 0, 0, 0, 0, 50, 0}, {1360, 150, 100, 100, 80, 90, 120}},
        {"the channel dragged wider than its value", 2000, {0, 300, 0, 0, 0, 0, 0}, {1210, 300, 100, 100, 80, 90, 120}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LibraryTableModel::columnWidths(c.available, {.values = values, .chosen = c.chosen}), c.expected)
            << c.name;
    // Without values, as before any is measured.
    EXPECT_EQ(LibraryTableModel::columnWidths(906, {}), (QList<qreal>{340, 130, 100, 100, 64, 72, 100}));
}

TEST_F(LibraryScreen, SearchFiltersAndTheirEmptyStates) {
    LibraryEntry cafe = entry(QStringLiteral("Caf\u00e9 Tour"), 3);
    cafe.channel = QStringLiteral("Morning Show");
    LibraryEntry song = entry(QStringLiteral("Song"), 2, LibraryMediaKind::audio);
    LibraryEntry clip = entry(QStringLiteral("Clip"), 1);
    clip.site = QStringLiteral("example.com");
    disk->addFile(song.filePath, 1, {QStringLiteral("red")});
    make({cafe, song, clip});
    auto model = screen();
    EXPECT_EQ(titles(*model), "Café Tour | Song | Clip") << "newest added first";
    EXPECT_EQ(model->countLabel(), "3 items");
    EXPECT_TRUE(model->showsTagPicker());
    EXPECT_EQ(model->tagPickerLabels(), (QStringList{QStringLiteral("All Tags"), QStringLiteral("red")}));

    model->setSearch(QStringLiteral("cafe"));
    EXPECT_EQ(titles(*model), "Café Tour");
    EXPECT_EQ(model->countLabel(), "1 item");
    model->setSearch(QStringLiteral("morning"));
    EXPECT_EQ(titles(*model), "Café Tour");
    model->setSearch(QStringLiteral("   "));
    EXPECT_EQ(titles(*model), "Café Tour | Song | Clip") << "a blank search narrows nothing";
    model->setSearch(QString());

    model->setFilter(LibraryFilter::audio);
    EXPECT_EQ(titles(*model), "Song");
    model->setTagPickerIndex(1);
    EXPECT_EQ(model->tagFilter(), QStringLiteral("red"));
    EXPECT_EQ(titles(*model), "Song");
    model->setFilter(LibraryFilter::video);
    EXPECT_TRUE(model->rowsEmpty());
    EXPECT_EQ(model->emptyStateTitle(), "Nothing tagged \"red\"");
    model->setSearch(QStringLiteral("zzz"));
    EXPECT_EQ(model->emptyStateTitle(), "Nothing matches \"zzz\"");

    // The last tag goes from the disk: the picker hides, the filter stays.
    disk->addFile(song.filePath, 1, {});
    settle();
    EXPECT_FALSE(model->showsTagPicker());
    EXPECT_EQ(model->tagPickerIndex(), -1);
    EXPECT_TRUE(model->rowsEmpty());

    model->performEmptyStateAction();
    EXPECT_EQ(model->search(), "");
    EXPECT_EQ(model->filter(), LibraryFilter::all);
    EXPECT_FALSE(model->tagFilter().has_value());
    EXPECT_EQ(titles(*model), "Café Tour | Song | Clip");
}

TEST_F(LibraryScreen, AnEmptyLibraryOffersANewDownload) {
    make();
    auto model = screen();
    EXPECT_TRUE(model->rowsEmpty());
    EXPECT_EQ(model->countLabel(), "0 items");
    EXPECT_FALSE(model->showsTagPicker());
    EXPECT_EQ(model->emptyStateTitle(), "Your library is empty");
    EXPECT_EQ(model->emptyStateAction(), "New Download");
    vm->setSelection(SidebarSelection::library);
    model->performEmptyStateAction();
    EXPECT_EQ(vm->selection(), SidebarSelection::newDownload);
}

// Ties in the first column fall to the next comparator, then to library order;
// missing channels, sizes and lengths sort as empty text and zero.
TEST_F(LibraryScreen, SortWithTiesAndMissingValues) {
    LibraryEntry a = entry(QStringLiteral("a"), 6);
    a.channel = QStringLiteral("Beta");
    a.fileSize = 10;
    LibraryEntry b = entry(QStringLiteral("b"), 5);
    b.fileSize = 30;
    b.duration = 2;
    LibraryEntry c = entry(QStringLiteral("c"), 4);
    c.channel = QStringLiteral("alpha");
    c.fileSize = 30;
    LibraryEntry d = entry(QStringLiteral("d"), 3);
    d.channel = QStringLiteral("");
    d.duration = 0;
    LibraryEntry e10 = entry(QStringLiteral("Episode 10"), 2);
    LibraryEntry e9 = entry(QStringLiteral("Episode 9"), 2);
    make({a, b, c, d, e10, e9});
    auto model = screen();
    EXPECT_EQ(titles(*model), "a | b | c | d | Episode 10 | Episode 9") << "equal dates keep library order";

    model->sortByColumn(LibraryTableModel::TitleColumn);
    EXPECT_EQ(titles(*model), "a | b | c | d | Episode 9 | Episode 10");
    EXPECT_EQ(model->sortIndicators()[LibraryTableModel::TitleColumn], "\u25B2");
    model->sortByColumn(LibraryTableModel::TitleColumn);
    EXPECT_EQ(titles(*model), "Episode 10 | Episode 9 | d | c | b | a");
    EXPECT_EQ(model->sortIndicators()[LibraryTableModel::TitleColumn], "\u25BC");

    // By channel, ties broken by the title sort behind it (reverse).
    model->sortByColumn(LibraryTableModel::ChannelColumn);
    EXPECT_EQ(titles(*model), "Episode 10 | Episode 9 | d | b | c | a");
    EXPECT_EQ(model->sortIndicators()[LibraryTableModel::TitleColumn], "");

    // By size: absent sizes as zero, ties by the channel sort behind.
    model->sortByColumn(LibraryTableModel::SizeColumn);
    EXPECT_EQ(titles(*model), "Episode 10 | Episode 9 | d | a | b | c");
    // By length: absent as zero, equal to d's 0.
    model->setSortOrder({LibrarySort(Column::length, Order::forward)});
    EXPECT_EQ(titles(*model), "a | c | d | Episode 10 | Episode 9 | b");
    // Tags do not sort.
    const QList<LibrarySort> before = model->sortOrder();
    model->sortByColumn(LibraryTableModel::TagsColumn);
    EXPECT_EQ(model->sortOrder(), before);
}

// The rows follow the library entry by entry, whatever the sort and search:
// after every change they are what sorting and filtering afresh would give, and
// the table never resets.
TEST_F(LibraryScreen, RowsFollowTheLibraryRowByRow) {
    QList<LibraryEntry> stored;
    std::mt19937 random(11);
    for (int i = 0; i < 30; ++i) {
        LibraryEntry e = entry(QStringLiteral("Clip %1").arg(random() % 12), double(random() % 8));
        if (random() % 2) e.channel = QStringLiteral("Channel %1").arg(random() % 3);
        if (random() % 3) e.fileSize = qint64(random() % 4);
        stored.append(e);
    }
    make(stored);
    auto model = screen();
    QAbstractItemModelTester tester(model->table(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(model->table(), &QAbstractItemModel::modelReset);

    const auto expected = [&] {
        QList<LibraryEntry> fresh = library().entries(model->filter(), model->search(), model->tagFilter());
        LibrarySort::sort(fresh, model->sortOrder());
        QList<QUuid> ids;
        for (const LibraryEntry& e : fresh) ids.append(e.id);
        return ids;
    };
    const QList<QList<LibrarySort>> orders{
        {LibrarySort(Column::added, Order::reverse)},
        {LibrarySort(Column::title, Order::forward), LibrarySort(Column::channel, Order::reverse)},
        {LibrarySort(Column::size, Order::reverse)},
    };
    for (const QList<LibrarySort>& order : orders) {
        model->setSortOrder(order);
        model->setSearch(order.size() > 1 ? QStringLiteral("clip 1") : QString());
        resets.clear();
        for (int step = 0; step < 40; ++step) {
            const int kind = int(random() % 5);
            if (kind == 0 || kind == 1) {
                DownloadItem item = test::completedItem(QStringLiteral("/media/new%1.mp4").arg(step));
                item.title = QStringLiteral("Clip %1").arg(random() % 12);
                library().record(item);
            } else if (kind == 2 && !library().entries().isEmpty()) {
                library().remove({library().entries()[random() % library().entries().size()].id});
            } else if (kind == 3 && !library().entries().isEmpty()) {
                const LibraryEntry& target = library().entries()[random() % library().entries().size()];
                const QString moved = QStringLiteral("/moved/%1.mp4").arg(step);
                disk->addFile(moved, qint64(random() % 4));
                bool done = false;
                library().relink(target.id, QUrl::fromLocalFile(moved), [&](auto) { done = true; });
                ASSERT_TRUE(pump([&] { return done; }));
            } else {
                const QUrl file = QUrl::fromLocalFile(QStringLiteral("/import/%1.mp4").arg(step));
                disk->addFile(file.toLocalFile(), qint64(random() % 4));
                prober->set(file.toLocalFile(), {LibraryMediaKind::video, 1.0, 720});
                bool done = false;
                library().importFiles({file}, [&](const auto&) { done = true; });
                ASSERT_TRUE(pump([&] { return done; }));
            }
            ASSERT_EQ(model->rows(), expected()) << "step " << step;
        }
        EXPECT_EQ(resets.size(), 0) << "changes of the library come row by row";
    }
}

// Leaving keeps the rows that followed the library while shown: only a changed
// sort or filter makes them anew, and a selection is drawn away row by row.
TEST_F(LibraryScreen, LeavingRedoesTheRowsOnlyWhenTheyDiffer) {
    make({entry(QStringLiteral("a"), 3), entry(QStringLiteral("b"), 2), entry(QStringLiteral("c"), 1)});
    auto model = screen();
    model->setActive(true);
    QSignalSpy layouts(model->table(), &QAbstractItemModel::layoutChanged);
    QSignalSpy resets(model->table(), &QAbstractItemModel::modelReset);
    const auto selectedAt = [&](int row) {
        return model->table()->data(model->table()->index(row, 0), LibraryTableModel::SelectedRole).toBool();
    };

    model->clickRow(1, Qt::NoModifier);
    ASSERT_TRUE(selectedAt(1));
    model->setActive(false);
    EXPECT_EQ(layouts.count() + resets.count(), 0) << "nothing to redo";
    EXPECT_FALSE(selectedAt(1)) << "the selection is gone from the cells too";
    EXPECT_EQ(titles(*model), "a | b | c");

    model->setActive(true);
    model->setSearch(QStringLiteral("b"));
    layouts.clear();
    model->setActive(false);
    EXPECT_EQ(layouts.count(), 1) << "filtered: the rows again";
    EXPECT_EQ(titles(*model), "a | b | c");

    model->setActive(true);
    model->sortByColumn(LibraryTableModel::TitleColumn);
    model->sortByColumn(LibraryTableModel::TitleColumn);
    ASSERT_NE(titles(*model), "a | b | c");
    model->setActive(false);
    EXPECT_EQ(titles(*model), "a | b | c") << "sorted: the library in its first order";
}

// One import of several files: they enter the library as one block in the order
// they were found, and so list where a sort cannot tell them apart.
TEST_F(LibraryScreen, AMultiFileImportKeepsTheOrderItsFilesWereFoundIn) {
    make({entry(QStringLiteral("older"), 1)});
    auto model = screen();
    // No entry has a channel: sorted by it alone, they all tie and keep library
    // order, as the rows place each arrival and as they are sorted afresh.
    model->setSortOrder({LibrarySort(Column::channel, Order::forward)});
    QList<QUrl> files;
    for (const char* name : {"/import/b.mp4", "/import/c.mp4", "/import/a.mp4"}) {
        disk->addFile(QString::fromLatin1(name));
        prober->set(QString::fromLatin1(name), {LibraryMediaKind::video, 1.0, 720});
        files.append(QUrl::fromLocalFile(QString::fromLatin1(name)));
    }
    model->importFiles(files);
    ASSERT_TRUE(pump([&] { return !model->isImporting(); }));
    QStringList inLibrary;
    for (const LibraryEntry& e : library().entries()) inLibrary.append(e.title);
    EXPECT_EQ(inLibrary, (QStringList{"b", "c", "a", "older"}));
    EXPECT_EQ(titles(*model), "b | c | a | older");
    model->setSortOrder({LibrarySort(Column::channel, Order::reverse)});
    EXPECT_EQ(titles(*model), "b | c | a | older") << "turned around, ties still keep library order";
}

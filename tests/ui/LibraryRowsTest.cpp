// The Library screen's rows: the filter bar, the sort, the empty state and the
// count, and how they follow the library, through the screen's model.

#include "LibraryScreenFixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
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

// The columns, left to right, with what each one's cells say (an unknown value
// included) and the order its header sorts in: one case per column, in the
// table's order. A column that does not sort has no order.
TEST(LibraryScreenRules, EachColumnShowsAndSortsItsValue) {
    const test::DefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    using Set = std::function<void(LibraryEntry&)>;
    const auto title = [](const char* v) -> Set { return [=](LibraryEntry& e) { e.title = QString::fromUtf8(v); }; };
    const auto channel = [](std::optional<QString> v) -> Set { return [=](LibraryEntry& e) { e.channel = v; }; };
    const auto site = [](std::optional<QString> v) -> Set { return [=](LibraryEntry& e) { e.site = v; }; };
    const auto length = [](std::optional<double> v) -> Set { return [=](LibraryEntry& e) { e.duration = v; }; };
    const auto size = [](std::optional<qint64> v) -> Set { return [=](LibraryEntry& e) { e.fileSize = v; }; };
    // Noon of the day where the test runs: the same day in its time zone.
    const auto added = [](int day) -> Set {
        return
            [=](LibraryEntry& e) { e.addedAt = Timestamp::fromDateTime(QDateTime(QDate(2024, 3, day), QTime(12, 0))); };
    };
    const Set nothing = [](LibraryEntry&) {};
    struct Shown {
        Set set;
        QStringList tags;
        QString text;
    };
    struct Case {
        QString column;
        QList<Shown> shown;
        // Values in ascending order, for a column that sorts.
        QList<Set> ascending;
    };
    const QList<Case> cases{
        {"Title",
         {{title("Episode 9"), {}, "Episode 9"}},
         {title("alpha"), title("Beta"), title("Episode 9"), title("Episode 10")}},
        {"Channel",
         {{nothing, {}, "\u2013"}, {channel(QString()), {}, "\u2013"}, {channel("Morning Show"), {}, "Morning Show"}},
         {nothing, channel("alpha"), channel("Beta")}},
        {"Site",
         {{nothing, {}, "\u2013"}, {site("example.com"), {}, "example.com"}},
         {nothing, site("a.example"), site("B.example")}},
        {"Tags", {{nothing, {}, ""}, {nothing, {"b", "a"}, "b, a"}}, {}},
        {"Length", {{nothing, {}, "\u2013"}, {length(3725), {}, "1:02:05"}}, {nothing, length(1), length(3725)}},
        {"Size",
         {{nothing, {}, "\u2013"}, {size(-5), {}, "0 B"}, {size(1536), {}, "1.5 KB"}},
         {nothing, size(1), size(1536)}},
        {"Added", {{added(5), {}, "Mar 5, 2024"}}, {added(5), added(6)}},
    };

    QStringList titles;
    for (const Case& c : cases) titles.append(c.column);
    ASSERT_EQ(LibraryRows::columnTitles(), titles);
    EXPECT_EQ(LibraryRows::columnTitles()[LibraryTableModel::titleColumn], "Title");
    for (int column = 0; column < cases.size(); ++column) {
        const Case& c = cases[column];
        SCOPED_TRACE(c.column.toStdString());
        for (const Shown& shown : c.shown) {
            LibraryEntry e = entry(QStringLiteral("Clip"), 0);
            shown.set(e);
            EXPECT_EQ(LibraryTableModel::columns()[column].cellText(e, shown.tags), shown.text);
        }
        const std::optional<LibrarySort::Column> sortsBy = LibraryTableModel::columns()[column].sortsBy;
        ASSERT_EQ(sortsBy.has_value(), !c.ascending.isEmpty());
        QList<LibraryEntry> ordered;
        for (const Set& set : c.ascending) {
            ordered.append(entry(QStringLiteral("Clip"), 0));
            set(ordered.back());
        }
        // Compared as they are, and through the keys the library keeps.
        for (qsizetype i = 1; i < ordered.size(); ++i) {
            const LibraryEntry& less = ordered[i - 1];
            const LibraryEntry& more = ordered[i];
            const LibrarySort forward(*sortsBy, Order::forward);
            const LibrarySort reverse(*sortsBy, Order::reverse);
            EXPECT_EQ(forward.compare(less, more), std::weak_ordering::less) << i;
            EXPECT_EQ(reverse.compare(less, more), std::weak_ordering::greater) << i;
            EXPECT_EQ(forward.compare(IndexedEntry(less), IndexedEntry(more)), std::weak_ordering::less) << i;
            EXPECT_EQ(reverse.compare(IndexedEntry(less), IndexedEntry(more)), std::weak_ordering::greater) << i;
        }
    }

    LibraryEntry e = entry(QStringLiteral("Clip"), 0);
    EXPECT_EQ(LibraryTableModel::secondLine(e, false), "");
    e.height = 1080;
    EXPECT_EQ(LibraryTableModel::secondLine(e, false), "1080p");
    EXPECT_EQ(LibraryTableModel::secondLine(e, true), "Moved or deleted");
}

namespace {

using Table = LibraryTableModel;

qreal sum(const QList<qreal>& widths) {
    return std::accumulate(widths.cbegin(), widths.cend(), qreal(0));
}

// Each column's minimum and ideal width, as the table has them.
QList<qreal> minimumWidths() {
    QList<qreal> out;
    for (const Table::ColumnSpec& spec : Table::columns()) out.append(spec.minimumWidth);
    return out;
}

QList<qreal> idealWidths() {
    QList<qreal> out;
    for (const Table::ColumnSpec& spec : Table::columns()) out.append(spec.idealWidth);
    return out;
}

// `widths` with column `c` at `width`.
QList<qreal> with(QList<qreal> widths, qsizetype c, qreal width) {
    widths[c] = width;
    return widths;
}

}  // namespace

// Every column at its ideal width, the title taking what is left over; short of
// room the title gives way first, then the others towards their minimums, each
// by the same share of what it can give; past that the table scrolls. A header
// that needs more than its column's minimum or ideal width raises it: in a
// larger font "Length" keeps its whole title.
TEST(LibraryScreenRules, ColumnsGiveWayTitleFirst) {
    const QList<qreal> minimum = minimumWidths();
    const QList<qreal> ideal = idealWidths();
    const int title = Table::titleColumn;
    const qreal titleGives = ideal[title] - minimum[title];
    ASSERT_GT(titleGives, 0);

    EXPECT_EQ(Table::columnWidths(sum(ideal)), ideal);
    EXPECT_EQ(Table::columnWidths(sum(ideal) + 100), with(ideal, title, ideal[title] + 100));
    EXPECT_EQ(Table::columnWidths(sum(ideal) - titleGives), with(ideal, title, minimum[title]));
    EXPECT_EQ(Table::columnWidths(sum(minimum)), minimum);
    EXPECT_EQ(Table::columnWidths(sum(minimum) / 2), minimum) << "no room: the table scrolls";
    const QList<qreal> halfway = Table::columnWidths((sum(ideal) - titleGives + sum(minimum)) / 2);
    for (qsizetype c = 0; c < halfway.size(); ++c)
        EXPECT_DOUBLE_EQ(halfway[c], c == title ? minimum[c] : (minimum[c] + ideal[c]) / 2) << c;

    for (qsizetype c = 0; c < ideal.size(); ++c) {
        SCOPED_TRACE(Table::columns()[c].title.toStdString());
        // Its header wider than its ideal width, the others' narrower than their minimums.
        QList<qreal> headers = minimum;
        for (qreal& header : headers) header /= 2;
        headers[c] = ideal[c] + 10;
        EXPECT_EQ(Table::columnWidths(0, {.headers = headers}), with(minimum, c, ideal[c] + 10));
        EXPECT_EQ(Table::columnWidths(sum(ideal) + 10, {.headers = headers}), with(ideal, c, ideal[c] + 10));
    }
}

// Each column is ideally as wide as its widest value. Short of room, a size, a
// length or a date never loses its unit, and outside text (a channel, a site)
// keeps a value that fits its usual width; a longer one gives way to that width.
// A width the user dragged to holds, never below what keeps the values whole.
TEST(LibraryScreenRules, ColumnsFitTheirWidestValues) {
    const QList<qreal> minimum = minimumWidths();
    const QList<qreal> ideal = idealWidths();
    const int title = Table::titleColumn;
    const qreal room = 2 * sum(ideal) + 1000;
    const QList<qreal> none(ideal.size(), 0);
    const auto withRoom = [&](QList<qreal> widths) {
        widths[title] += room - sum(widths);
        return widths;
    };

    for (qsizetype c = 0; c < ideal.size(); ++c) {
        if (c == title) continue;
        const bool whole = Table::columns()[c].keepsValuesWhole;
        SCOPED_TRACE(Table::columns()[c].title.toStdString());
        // A value wider than the column's usual width.
        const QList<qreal> wide = with(none, c, ideal[c] + 20);
        EXPECT_EQ(Table::columnWidths(room, {.values = wide}), withRoom(with(ideal, c, ideal[c] + 20)));
        EXPECT_EQ(Table::columnWidths(0, {.values = wide}), with(minimum, c, whole ? ideal[c] + 20 : ideal[c]));
        // One that fits it.
        const qreal fitting = (minimum[c] + ideal[c]) / 2;
        const QList<qreal> narrow = with(none, c, fitting);
        EXPECT_EQ(Table::columnWidths(room, {.values = narrow}), withRoom(ideal));
        EXPECT_EQ(Table::columnWidths(0, {.values = narrow}), with(minimum, c, fitting));

        // Dragged wider than its value: the width holds, short of room too.
        const QList<qreal> dragged = with(none, c, ideal[c] + 128);
        EXPECT_EQ(Table::columnWidths(room, {.values = wide, .chosen = dragged}),
                  withRoom(with(ideal, c, ideal[c] + 128)));
        EXPECT_EQ(Table::columnWidths(0, {.values = wide, .chosen = dragged}), with(minimum, c, ideal[c] + 128));
        // Dragged narrower than its values: a value kept whole still fits.
        if (whole) {
            const QList<qreal> narrowed = with(none, c, minimum[c] / 2);
            EXPECT_EQ(Table::columnWidths(room, {.values = wide, .chosen = narrowed}),
                      withRoom(with(ideal, c, ideal[c] + 20)));
            EXPECT_EQ(Table::columnWidths(0, {.values = wide, .chosen = narrowed}), with(minimum, c, ideal[c] + 20));
        }
    }

    // Every value wider than its column's usual width: the title gives way
    // first, then the text beyond its usual width, each column half of it here;
    // values kept whole give nothing.
    QList<qreal> values = none;
    QList<qreal> widest = ideal;
    qreal textBeyond = 0;
    for (qsizetype c = 0; c < ideal.size(); ++c) {
        if (c == title) continue;
        values[c] = widest[c] = ideal[c] + 20;
        if (!Table::columns()[c].keepsValuesWhole) textBeyond += 20;
    }
    ASSERT_GT(textBeyond, 0);
    EXPECT_EQ(Table::columnWidths(sum(widest), {.values = values}), widest);
    EXPECT_EQ(Table::columnWidths(sum(widest) - (ideal[title] - minimum[title]), {.values = values}),
              with(widest, title, minimum[title]));
    const QList<qreal> given =
        Table::columnWidths(sum(widest) - (ideal[title] - minimum[title]) - textBeyond / 2, {.values = values});
    for (qsizetype c = 0; c < ideal.size(); ++c) {
        const qreal expected = c == title                             ? minimum[c]
                               : Table::columns()[c].keepsValuesWhole ? widest[c]
                                                                      : widest[c] - 10;
        EXPECT_DOUBLE_EQ(given[c], expected) << c;
    }
}

// The widths follow the library in the cells' font: a longer channel or tag
// widens its column, and the entry removed, the column narrows again; a change
// that leaves every width as it was lays nothing out again.
TEST_F(LibraryScreen, ColumnWidthsFollowTheLibrary) {
    LibraryEntry first = test::entry(QStringLiteral("Alpha"), 1);
    first.channel = QStringLiteral("Ann");
    make({first});
    const auto model = screen();
    const int channel = test::columnTitled(QStringLiteral("Channel"));
    const int tags = test::columnTitled(QStringLiteral("Tags"));
    const auto width = [&](int column) { return model->columnWidth(column, 4000, 0, 0, 0, 0); };
    const qreal channelAtFirst = width(channel);
    const qreal tagsAtFirst = width(tags);
    QSignalSpy laidOut(model.get(), &LibraryScreenModel::columnWidthsChanged);
    const auto recorded = [&](const QString& title, const QString& uploader) {
        DownloadItem item = test::completedItem(QStringLiteral("/media/%1.mp4").arg(title));
        item.metadata = VideoMetadata{};
        item.metadata->uploader = uploader;
        disk->addFile(*item.filePath, 1);
        library().record(item);
        settle();
        return item.id;
    };

    recorded(QStringLiteral("Beta"), QStringLiteral("Bartholomew"));
    EXPECT_EQ(width(channel), channelAtFirst);
    EXPECT_EQ(laidOut.count(), 0);

    const QUuid wide =
        recorded(QStringLiteral("Gamma"), QStringLiteral("The Conservatoire of Sound and Light Recordings"));
    EXPECT_EQ(laidOut.count(), 1);
    EXPECT_GT(width(channel), channelAtFirst);

    bool tagged = false;
    library().setTag(QStringLiteral("Favourites from the coastal walks series"), true, {first.id},
                     [&](const auto&) { tagged = true; });
    ASSERT_TRUE(pump([&] { return tagged; }));
    EXPECT_GT(width(tags), tagsAtFirst);

    library().remove({wide});
    settle();
    EXPECT_EQ(width(channel), channelAtFirst);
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

    const int titleColumn = test::columnTitled(QStringLiteral("Title"));
    model->sortByColumn(titleColumn);
    EXPECT_EQ(titles(*model), "a | b | c | d | Episode 9 | Episode 10");
    EXPECT_EQ(model->sortIndicators()[titleColumn], "\u25B2");
    model->sortByColumn(titleColumn);
    EXPECT_EQ(titles(*model), "Episode 10 | Episode 9 | d | c | b | a");
    EXPECT_EQ(model->sortIndicators()[titleColumn], "\u25BC");

    // By channel, ties broken by the title sort behind it (reverse).
    model->sortByColumn(test::columnTitled(QStringLiteral("Channel")));
    EXPECT_EQ(titles(*model), "Episode 10 | Episode 9 | d | b | c | a");
    EXPECT_EQ(model->sortIndicators()[titleColumn], "");

    // By size: absent sizes as zero, ties by the channel sort behind.
    model->sortByColumn(test::columnTitled(QStringLiteral("Size")));
    EXPECT_EQ(titles(*model), "Episode 10 | Episode 9 | d | a | b | c");
    // By length: absent as zero, equal to d's 0.
    model->setSortOrder({LibrarySort(Column::length, Order::forward)});
    EXPECT_EQ(titles(*model), "a | c | d | Episode 10 | Episode 9 | b");
    // Tags do not sort.
    const QList<LibrarySort> before = model->sortOrder();
    model->sortByColumn(test::columnTitled(QStringLiteral("Tags")));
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
    model->sortByColumn(LibraryTableModel::titleColumn);
    model->sortByColumn(LibraryTableModel::titleColumn);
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

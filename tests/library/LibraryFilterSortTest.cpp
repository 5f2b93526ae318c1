/*
 * Checks how library entries are filtered, compared, sorted in bulk and searched.
 * LibrarySort::compare serves as the reference order for a pair of entries, and the bulk sorts
 * have to reproduce it both on plain entries and on pointers to entries whose keys were built
 * beforehand. A further test shows that letting entries share equal texts and keys saves copies
 * without changing any comparison it makes. The entries come from one small factory, and the
 * varied ones are drawn from a generator with a fixed seed.
 */
#include "../core/Utf8Text.h"
#include "LibraryEntryKeys.h"
#include "LibraryFilter.h"
#include "LibrarySort.h"
#include "NameCollation.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <random>

using namespace quorvel;
using quorvel::test::u8;
using Column = LibrarySort::Column;
using Order = LibrarySort::Order;

namespace {

// Sets only the id, title, path and kind; the tests rely on channel, site, duration and size being
// absent until they assign them. Each call makes a new id, so entries with equal titles can still
// be told apart.
LibraryEntry entry(const QString& title, LibraryMediaKind kind = LibraryMediaKind::video) {
    LibraryEntry e;
    e.id = QUuid::createUuid();
    e.title = title;
    e.filePath = QStringLiteral("/media/") + title;
    e.kind = kind;
    return e;
}

}  // namespace

TEST(LibraryFilter, RawValuesAndMatching) {
    // The list comparison fixes the order of the cases as well as their number.
    EXPECT_EQ(allCases<LibraryFilter>(), (QList{LibraryFilter::all, LibraryFilter::video, LibraryFilter::audio}));
    EXPECT_EQ(fromRawValue<LibraryFilter>(QStringLiteral("Video")), LibraryFilter::video);
    // Raw values are matched exactly, including case: "Video" is found and "video" is not.
    EXPECT_EQ(fromRawValue<LibraryFilter>(QStringLiteral("video")), std::nullopt);
    EXPECT_EQ(rawValue(LibraryFilter::all), QStringLiteral("All"));

    const LibraryEntry video = entry(QStringLiteral("v"));
    const LibraryEntry audio = entry(QStringLiteral("a"), LibraryMediaKind::audio);
    EXPECT_TRUE(LibraryFilters::matches(LibraryFilter::all, audio));
    EXPECT_TRUE(LibraryFilters::matches(LibraryFilter::video, video));
    EXPECT_FALSE(LibraryFilters::matches(LibraryFilter::video, audio));
    EXPECT_TRUE(LibraryFilters::matches(LibraryFilter::audio, audio));
    EXPECT_FALSE(LibraryFilters::matches(LibraryFilter::audio, video));
}

TEST(LibrarySort, ComparesEachColumnWithAbsentValuesAsEmptyOrZero) {
    LibraryEntry noChannel = entry(QStringLiteral("a"));
    LibraryEntry emptyChannel = entry(QStringLiteral("b"));
    // This optional holds a value, an empty string, whereas noChannel has no value at all. The
    // comparison has to treat the two as equal.
    emptyChannel.channel = QString();
    LibraryEntry named = entry(QStringLiteral("c"));
    named.channel = QStringLiteral("Alpha");
    LibraryEntry oneSecond = entry(QStringLiteral("d"));
    oneSecond.duration = 1;
    LibraryEntry zeroSeconds = entry(QStringLiteral("d0"));
    zeroSeconds.duration = 0;
    LibraryEntry emptyFile = entry(QStringLiteral("e"));
    emptyFile.fileSize = 0;
    LibraryEntry early = entry(QStringLiteral("f"));
    early.addedAt = Timestamp{10};
    LibraryEntry late = entry(QStringLiteral("g"));
    late.addedAt = Timestamp{20};
    LibraryEntry sameInstant = entry(QStringLiteral("h"));
    // Two entries with one timestamp show that reversing an order swaps less and greater but
    // leaves a tie as a tie.
    sameInstant.addedAt = Timestamp{20};
    LibraryEntry siteLess = entry(QStringLiteral("i"));
    LibraryEntry site = entry(QStringLiteral("j"));
    site.site = QStringLiteral("example.com");
    LibraryEntry nan = entry(QStringLiteral("k"));
    // Not-a-number is neither below nor above any number, and a weak ordering has no "unordered"
    // result, so the comparison reports a tie with 1 s.
    nan.duration = std::numeric_limits<double>::quiet_NaN();

    struct Case {
        const char* what;
        LibrarySort sort;
        LibraryEntry left, right;
        // A weak ordering fits because entries that tie need not be equal: "clip" and "CLIP" are
        // equivalent by title yet remain different entries.
        std::weak_ordering expected;
    };
    const Case cases[] = {
        {"absent channel = empty channel",
         {Column::channel, Order::forward},
         noChannel,
         emptyChannel,
         std::weak_ordering::equivalent},
        {"no channel before a named one",
         {Column::channel, Order::forward},
         noChannel,
         named,
         std::weak_ordering::less},
        {"reversed: no channel last", {Column::channel, Order::reverse}, noChannel, named, std::weak_ordering::greater},
        {"no site before a site", {Column::site, Order::forward}, siteLess, site, std::weak_ordering::less},
        {"no duration sorts as 0 s", {Column::length, Order::forward}, noChannel, oneSecond, std::weak_ordering::less},
        {"no duration ties with 0 s",
         {Column::length, Order::forward},
         noChannel,
         zeroSeconds,
         std::weak_ordering::equivalent},
        {"not-a-number is neither smaller nor larger",
         {Column::length, Order::forward},
         nan,
         oneSecond,
         std::weak_ordering::equivalent},
        {"no size equals an empty file",
         {Column::size, Order::forward},
         noChannel,
         emptyFile,
         std::weak_ordering::equivalent},
        {"reverse by added: newest first", {Column::added, Order::reverse}, late, early, std::weak_ordering::less},
        {"same instant, forward", {Column::added, Order::forward}, late, sameInstant, std::weak_ordering::equivalent},
        {"same instant, reverse", {Column::added, Order::reverse}, late, sameInstant, std::weak_ordering::equivalent},
        {"title 9 before 10",
         {Column::title, Order::forward},
         entry(QStringLiteral("Episode 9")),
         entry(QStringLiteral("Episode 10")),
         std::weak_ordering::less},
        {"title ignores case",
         {Column::title, Order::forward},
         entry(QStringLiteral("clip")),
         entry(QStringLiteral("CLIP")),
         std::weak_ordering::equivalent},
    };
    // compare() applies the direction itself. With the reverse order, the entry added at 20 is
    // less than the one added at 10, and so comes first.
    for (const Case& c : cases) EXPECT_EQ(c.sort.compare(c.left, c.right), c.expected) << c.what;

    // The direction is part of a comparator's identity, not only its column.
    EXPECT_NE(LibrarySort(Column::size, Order::forward), LibrarySort(Column::size, Order::reverse));
    EXPECT_EQ(LibrarySort(Column::size, Order::forward), LibrarySort(Column::size, Order::forward));
    EXPECT_NE(qHash(LibrarySort(Column::size, Order::forward)), qHash(LibrarySort(Column::title, Order::forward)));
}

// The bulk sorts collate through keys; they must give the order of the comparator
// itself, with the next comparator breaking ties and the input order kept last.
TEST(LibrarySort, BulkSortAgreesWithComparatorsAndIsStable) {
    // The fixed seed and the plain remainders give the same entries on every run. The standard
    // defines this engine's output exactly, but not that of its distribution classes.
    std::mt19937 random(7);
    // The names include a pair differing only in case, a pair whose digits sort differently as
    // text and as numbers, and an accented capital. The null string stands for an entry without a
    // channel.
    const QStringList channels{QString(),
                               QStringLiteral("b"),
                               QStringLiteral("B"),
                               QStringLiteral("a2"),
                               QStringLiteral("a10"),
                               QStringLiteral("\u00c9cole")};
    QList<LibraryEntry> entries;
    // The values come from small ranges, so ties are certain: 300 entries share at most 40 titles
    // and 10 timestamps. Without ties, neither the second comparator nor stability would be
    // tested.
    for (int i = 0; i < 300; ++i) {
        LibraryEntry e = entry(QStringLiteral("Clip %1").arg(random() % 40));
        if (const QString c = channels[random() % channels.size()]; !c.isNull()) e.channel = c;
        // Roughly a third of the entries keep no duration and the others get 0 to 4, so an absent
        // duration meets a real 0 and has to tie with it.
        if (random() % 3) e.duration = double(random() % 5);
        e.addedAt = Timestamp{double(random() % 10)};
        e.fileSize = qint64(i);  // the input position, to check stability
        if (random() % 2) e.site = QStringLiteral("site%1.example").arg(random() % 12);
        entries.append(e);
    }

    // The first two lists use their second comparator when the first one ties; the third leaves
    // its ties to the input order. The loop below adds every column on its own.
    QList<QList<LibrarySort>> orders{
        {{Column::channel, Order::forward}, {Column::title, Order::reverse}},
        {{Column::length, Order::reverse}, {Column::added, Order::forward}},
        {{Column::added, Order::reverse}},
    };
    for (int c = 0; c < LibrarySort::columnCount(); ++c) orders.append({{Column(c), Order::forward}});
    for (const QList<LibrarySort>& comparators : orders) {
        QList<LibraryEntry> sorted = entries;
        LibrarySort::sort(sorted, comparators);
        ASSERT_EQ(sorted.size(), entries.size());
        // Checking neighbours is enough because the order is transitive for these values. A
        // not-a-number duration would break that, tying with both 1 and 2 although 1 < 2, and none
        // is generated here.
        for (qsizetype i = 1; i < sorted.size(); ++i) {
            std::weak_ordering order = std::weak_ordering::equivalent;
            for (const LibrarySort& s : comparators) {
                order = s.compare(sorted[i - 1], sorted[i]);
                // The first comparator that tells the two apart decides, and later ones are
                // consulted only on a tie.
                if (order != 0) break;
            }
            ASSERT_TRUE(order <= 0) << "out of order at " << i;
            // When every comparator ties, the earlier input must come first, in reverse orders
            // too. The positions are unique, so the check can be strict.
            if (order == 0) {
                ASSERT_LT(*sorted[i - 1].fileSize, *sorted[i].fileSize) << "not stable at " << i;
            }
        }

        // The same order from keys built beforehand.
        std::vector<IndexedEntry> indexed;
        for (const LibraryEntry& e : std::as_const(entries)) indexed.emplace_back(e);
        std::vector<const IndexedEntry*> keyed;
        // The pointers are taken only after the vector above is complete, since its growth could
        // move the entries and leave earlier pointers dangling.
        for (const IndexedEntry& each : indexed) keyed.push_back(&each);
        LibrarySort::sort(keyed, comparators);
        // Ids are unique, so this demands the same entry at each position and not merely one that
        // ties with it.
        for (qsizetype i = 0; i < sorted.size(); ++i) ASSERT_EQ(keyed[i]->entry.id, sorted[i].id) << i;
    }
}

// A loaded library keeps one copy of each channel and site name, with its
// folded form and key, for all the entries that carry it; searching and
// sorting see what each entry's own keys would give.
TEST(LibraryEntryKeys, EntriesOfOneChannelShareItsTextsAndKeys) {
    const std::optional<QString> channels[] = {QStringLiteral("Caf\u00e9 Sessions"), QStringLiteral("Tech Talks"),
                                               std::nullopt};
    QList<LibraryEntry> entries;
    for (int i = 0; i < 9; ++i) {
        LibraryEntry e = entry(QStringLiteral("Clip %1").arg(i));
        // Texts read from a file: equal, but each a copy of its own.
        if (channels[i % 3]) e.channel = QString(channels[i % 3]->constData(), channels[i % 3]->size());
        // Changing the case there and back gives each entry a buffer of its own with equal text.
        // The literal alone would share one static buffer, and the sharing checks below could pass
        // without any interning.
        e.site = QStringLiteral("example.com").toUpper().toLower();
        entries.append(e);
    }
    LibraryEntryKeys::SharedTexts shared;
    // Interning comes before the indexed entries are built, as they copy the entries and should
    // receive the texts already shared.
    for (LibraryEntry& e : entries) shared.intern(e);
    std::vector<IndexedEntry> indexed;
    for (const LibraryEntry& e : std::as_const(entries)) indexed.emplace_back(e, &shared);

    // The first three entries introduce the three channel choices, and each later one is compared
    // with the first of its kind: entry 7 with entry 1, since 7 % 3 = 1.
    for (qsizetype i = 3; i < entries.size(); ++i) {
        const IndexedEntry& first = indexed[size_t(i % 3)];
        const IndexedEntry& later = indexed[size_t(i)];
        EXPECT_TRUE(later.entry.site->isSharedWith(*first.entry.site)) << i;
        // Every third entry has no channel, and dereferencing the empty optional would be
        // undefined.
        if (later.entry.channel) {
            EXPECT_TRUE(later.entry.channel->isSharedWith(*first.entry.channel)) << i;
            EXPECT_TRUE(later.keys.foldedChannel.isSharedWith(first.keys.foldedChannel)) << i;
        }
    }
    for (size_t i = 0; i < indexed.size(); ++i) {
        // Keys built without the shared pool serve as the reference for the pooled ones.
        const LibraryEntryKeys alone(indexed[i].entry);
        const LibraryEntryKeys& keys = indexed[i].keys;
        EXPECT_EQ(keys.foldedTitle, alone.foldedTitle);
        EXPECT_EQ(keys.foldedChannel, alone.foldedChannel);
        EXPECT_EQ(keys.foldedSite, alone.foldedSite);
        for (size_t j = 0; j < indexed.size(); ++j) {
            const LibraryEntryKeys other(indexed[j].entry);
            for (int c = 0; c < LibrarySort::columnCount(); ++c) {
                const auto column = Column(c);
                // Only columns sorted by text have a collation key to compare.
                if (!LibrarySort::key(column).text) continue;
                // The keys are compared by the order they produce, for each pair in both
                // directions, rather than by their contents.
                EXPECT_EQ(keys.sortKey(column).compare(indexed[j].keys.sortKey(column)),
                          alone.sortKey(column).compare(other.sortKey(column)))
                    << c;
            }
        }
    }
    // Folding removes both case and accent, so "cafe" is found in "Café Sessions". Entry 2 has no
    // channel, and neither its title "Clip 2" nor its site contains the word.
    EXPECT_TRUE(indexed[0].keys.contains(QStringLiteral("cafe")));
    EXPECT_FALSE(indexed[2].keys.contains(QStringLiteral("cafe")));
}

TEST(LibrarySort, ShortListsAreSortedToo) {
    // Covers the empty list, a single entry, and the smallest lists in which something has to
    // move.
    for (const qsizetype size : {0, 1, 2, 3}) {
        QList<LibraryEntry> entries;
        // The input is in descending order: size 3 gives Clip 3, Clip 2, Clip 1, which has to be
        // fully reversed.
        for (qsizetype i = size; i > 0; --i) entries.append(entry(QStringLiteral("Clip %1").arg(i)));
        LibrarySort::sort(entries, {{Column::title, Order::forward}});
        QStringList titles;
        for (const LibraryEntry& e : entries) titles.append(e.title);
        QStringList expected;
        for (qsizetype i = 1; i <= size; ++i) expected.append(QStringLiteral("Clip %1").arg(i));
        EXPECT_EQ(titles, expected) << size;
    }
}

TEST(NameCollation, FileManagerOrder) {
    // A run of digits counts as one number, so file9 comes before file10. Character by character
    // the order would be the opposite, because "1" is below "9".
    QStringList names{QStringLiteral("file10"), QStringLiteral("b"), QStringLiteral("file9"), QStringLiteral("A")};
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return NameCollation::compare(a, b) < 0; });
    EXPECT_EQ(u8(names), "A | b | file9 | file10");
}

/*
 * Turns a column and a direction into an ordering of library entries, and sorts lists by one or
 * more such orderings. A table built at compile time gives each comparison its column's key, and
 * direction is applied last, to an ascending result. Plain entries have their texts collated here,
 * while indexed entries bring collation keys along. Both sorts are stable and try the comparators
 * in turn until one tells two entries apart.
 */
#include "LibrarySort.h"

#include "LibraryEntryKeys.h"
#include "NameCollation.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <vector>

namespace quorvel {

namespace {

using Column = LibrarySort::Column;

// Each column's key and where its collation key is kept, looked up at every
// comparison of a sort.
struct Resolved {
    LibrarySort::Key key;
    int text = -1;
};
// Indexed by the numeric value of Column, so those values must run from 0 without gaps. Title,
// channel and site get text positions 0, 1 and 2; the other columns get -1.
constexpr auto kResolved = [] {
    std::array<Resolved, LibrarySort::columnCount()> out{};
    for (int c = 0; c < LibrarySort::columnCount(); ++c)
        out[c] = {LibrarySort::key(Column(c)), LibrarySort::textIndex(Column(c))};
    return out;
}();

const Resolved& resolved(Column column) {
    return kResolved[size_t(column)];
}

std::weak_ordering directed(std::weak_ordering ascending, LibrarySort::Order order) {
    if (order == LibrarySort::Order::forward) return ascending;
    // Comparing 0 with the result swaps less and greater but leaves equivalent alone, so ties
    // still reach the next comparator in reverse order.
    return 0 <=> ascending;
}

std::weak_ordering fromInt(int c) {
    return c < 0 ? std::weak_ordering::less : c > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent;
}

}  // namespace

std::weak_ordering LibrarySort::compare(const LibraryEntry& left, const LibraryEntry& right) const {
    const Key& key = resolved(column).key;
    const std::weak_ordering ascending =
        key.text ? NameCollation::compare(key.text(left), key.text(right)) : key.ascending(left, right);
    return directed(ascending, order);
}

// The text position must match the order in which the entry's collated keys were stored.
std::weak_ordering LibrarySort::compare(const IndexedEntry& left, const IndexedEntry& right) const {
    const Resolved& by = resolved(column);
    const std::weak_ordering ascending =
        by.text >= 0 ? fromInt(left.keys.collated[by.text].compare(right.keys.collated[by.text]))
                     : by.key.ascending(left.entry, right.entry);
    return directed(ascending, order);
}

std::weak_ordering LibrarySort::compare(const QList<LibrarySort>& comparators, const IndexedEntry& left,
                                        const IndexedEntry& right) {
    for (const LibrarySort& sort : comparators)
        if (const std::weak_ordering result = sort.compare(left, right); result != 0) return result;
    return std::weak_ordering::equivalent;
}

void LibrarySort::sort(QList<LibraryEntry>& entries, const QList<LibrarySort>& comparators) {
    if (entries.size() < 2 || comparators.isEmpty()) return;

    // One collation key per entry and text comparator.
    std::vector<std::vector<QCollatorSortKey>> keys(comparators.size());
    // keys[c][i] belongs to the entry at position i before sorting; a value column leaves its
    // keys[c] empty.
    for (qsizetype c = 0; c < comparators.size(); ++c) {
        const Key& key = resolved(comparators[c].column).key;
        if (!key.text) continue;
        keys[c].reserve(entries.size());
        for (const LibraryEntry& entry : std::as_const(entries))
            keys[c].push_back(NameCollation::sortKey(key.text(entry)));
    }

    // Positions are sorted instead of entries, so the keys still line up. An order of {2, 0, 1}
    // puts the third entry first.
    std::vector<qsizetype> order(entries.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        for (qsizetype c = 0; c < comparators.size(); ++c) {
            const LibrarySort& sort = comparators[c];
            const Key& key = resolved(sort.column).key;
            const std::weak_ordering ascending =
                key.text ? fromInt(keys[c][a].compare(keys[c][b]))
                         : key.ascending(std::as_const(entries)[a], std::as_const(entries)[b]);
            const std::weak_ordering result = directed(ascending, sort.order);
            if (result != 0) return result < 0;
        }
        return false;
    });

    QList<LibraryEntry> sorted;
    sorted.reserve(entries.size());
    // Each position occurs once, so no entry is read after being moved from.
    for (qsizetype index : order) sorted.append(std::move(entries[index]));
    entries = std::move(sorted);
}

// Only the pointers move; each must be non-null.
void LibrarySort::sort(std::vector<const IndexedEntry*>& entries, const QList<LibrarySort>& comparators) {
    if (comparators.isEmpty()) return;
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const IndexedEntry* a, const IndexedEntry* b) { return compare(comparators, *a, *b) < 0; });
}

size_t qHash(const LibrarySort& sort, size_t seed) {
    return qHashMulti(seed, static_cast<int>(sort.column), static_cast<int>(sort.order));
}

}  // namespace quorvel

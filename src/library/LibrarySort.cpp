#include "LibrarySort.h"

#include "NameCollation.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace quorvel {

namespace {

using Column = LibrarySort::Column;

QString textKey(Column column, const LibraryEntry& entry) {
    switch (column) {
        case Column::title:
            return entry.title;
        case Column::channel:
            return entry.channel.value_or(QString());
        case Column::site:
            return entry.site.value_or(QString());
        default:
            return {};
    }
}

const QCollatorSortKey* collationKey(Column column, const LibraryEntryKeys& keys) {
    switch (column) {
        case Column::title:
            return &keys.title;
        case Column::channel:
            return &keys.channel;
        case Column::site:
            return &keys.site;
        default:
            return nullptr;
    }
}

bool isTextColumn(Column column) {
    return column == Column::title || column == Column::channel || column == Column::site;
}

template <class T>
std::weak_ordering ordered(const T& left, const T& right) {
    // Values that are neither smaller nor larger (not-a-number) count as the same.
    if (left < right) return std::weak_ordering::less;
    if (right < left) return std::weak_ordering::greater;
    return std::weak_ordering::equivalent;
}

std::weak_ordering ascendingByNumber(Column column, const LibraryEntry& left, const LibraryEntry& right) {
    switch (column) {
        case Column::length:
            return ordered(left.duration.value_or(0.0), right.duration.value_or(0.0));
        case Column::size:
            return ordered(left.fileSize.value_or(0), right.fileSize.value_or(0));
        case Column::added:
            return ordered(left.addedAt, right.addedAt);
        default:
            return std::weak_ordering::equivalent;
    }
}

std::weak_ordering directed(std::weak_ordering ascending, LibrarySort::Order order) {
    if (order == LibrarySort::Order::forward) return ascending;
    return 0 <=> ascending;
}

std::weak_ordering fromInt(int c) {
    return c < 0 ? std::weak_ordering::less : c > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent;
}

}  // namespace

std::weak_ordering LibrarySort::compare(const LibraryEntry& left, const LibraryEntry& right) const {
    const std::weak_ordering ascending = isTextColumn(column)
                                             ? NameCollation::compare(textKey(column, left), textKey(column, right))
                                             : ascendingByNumber(column, left, right);
    return directed(ascending, order);
}

std::weak_ordering LibrarySort::compare(const IndexedEntry& left, const IndexedEntry& right) const {
    const QCollatorSortKey* leftKey = collationKey(column, left.keys);
    const std::weak_ordering ascending = leftKey ? fromInt(leftKey->compare(*collationKey(column, right.keys)))
                                                 : ascendingByNumber(column, left.entry, right.entry);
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
    for (qsizetype c = 0; c < comparators.size(); ++c) {
        if (!isTextColumn(comparators[c].column)) continue;
        keys[c].reserve(entries.size());
        for (const LibraryEntry& entry : std::as_const(entries))
            keys[c].push_back(NameCollation::sortKey(textKey(comparators[c].column, entry)));
    }

    std::vector<qsizetype> order(entries.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        for (qsizetype c = 0; c < comparators.size(); ++c) {
            const LibrarySort& sort = comparators[c];
            const std::weak_ordering ascending =
                isTextColumn(sort.column)
                    ? fromInt(keys[c][a].compare(keys[c][b]))
                    : ascendingByNumber(sort.column, std::as_const(entries)[a], std::as_const(entries)[b]);
            const std::weak_ordering result = directed(ascending, sort.order);
            if (result != 0) return result < 0;
        }
        return false;
    });

    QList<LibraryEntry> sorted;
    sorted.reserve(entries.size());
    for (qsizetype index : order) sorted.append(std::move(entries[index]));
    entries = std::move(sorted);
}

void LibrarySort::sort(std::vector<const IndexedEntry*>& entries, const QList<LibrarySort>& comparators) {
    if (comparators.isEmpty()) return;
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const IndexedEntry* a, const IndexedEntry* b) { return compare(comparators, *a, *b) < 0; });
}

size_t qHash(const LibrarySort& sort, size_t seed) {
    return qHashMulti(seed, static_cast<int>(sort.column), static_cast<int>(sort.order));
}

}  // namespace quorvel

#pragma once

#include "LibraryEntry.h"
#include "LibraryEntryKeys.h"

#include <QHashFunctions>
#include <QList>

#include <compare>
#include <vector>

namespace quorvel {

// Orders two library entries by one table column in one direction. Entries equal
// in the column compare as equivalent; the caller's next comparator decides.
// Usable on any thread.
struct LibrarySort {
    enum class Column { title, channel, site, length, size, added };
    enum class Order { forward, reverse };

    Column column = Column::added;
    Order order = Order::reverse;

    LibrarySort(Column column, Order order) : column(column), order(order) {}

    // less: `left` comes first.
    std::weak_ordering compare(const LibraryEntry& left, const LibraryEntry& right) const;
    // The same order from keys built beforehand: no text is collated here.
    std::weak_ordering compare(const IndexedEntry& left, const IndexedEntry& right) const;
    // `comparators` in turn: the first decides, the next breaks its ties.
    static std::weak_ordering compare(const QList<LibrarySort>& comparators, const IndexedEntry& left,
                                      const IndexedEntry& right);

    // Stable sort by `comparators` in turn. Gives the order that compare() gives,
    // but collates each text once.
    static void sort(QList<LibraryEntry>& entries, const QList<LibrarySort>& comparators);
    // The same for entries with their keys (no text collated here); entries equal
    // by every comparator keep the order they had.
    static void sort(std::vector<const IndexedEntry*>& entries, const QList<LibrarySort>& comparators);

    friend bool operator==(const LibrarySort&, const LibrarySort&) = default;
};

size_t qHash(const LibrarySort& sort, size_t seed = 0);

}  // namespace quorvel

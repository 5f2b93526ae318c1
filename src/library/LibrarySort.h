#pragma once

#include "LibraryEntry.h"

#include <QHashFunctions>
#include <QList>

#include <compare>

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

    // Stable sort by `comparators` in turn (the first decides, the next breaks its
    // ties). Gives the order that compare() gives, but collates each text once.
    static void sort(QList<LibraryEntry>& entries, const QList<LibrarySort>& comparators);

    friend bool operator==(const LibrarySort&, const LibrarySort&) = default;
};

size_t qHash(const LibrarySort& sort, size_t seed = 0);

}  // namespace quorvel

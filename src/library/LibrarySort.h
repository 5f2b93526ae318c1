#pragma once

#include "LibraryEntry.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <compare>
#include <vector>

namespace quorvel {

struct IndexedEntry;

// Orders two library entries by one table column in one direction. Entries equal
// in the column compare as equivalent; the caller's next comparator decides.
// Usable on any thread.
struct LibrarySort {
    // What the table sorts by: each has its key in key() below.
    enum class Column { title, channel, site, length, size, added };
    enum class Order { forward, reverse };

    // What a column sorts on: a text, in the order file managers give names
    // (the library collates each entry's text once, when it takes the entry in),
    // or else two entries compared by a value. An absent value counts as the
    // empty text or as 0.
    struct Key {
        // Which of the two it sorts on, said apart from the functions: some
        // compilers cannot test a function pointer while counting the columns.
        enum class By { nothing, text, value } by = By::nothing;
        QString (*text)(const LibraryEntry& entry) = nullptr;
        // Many entries carry each text (a channel's name): one copy of its
        // collation key serves them all.
        bool textsRepeat = false;
        std::weak_ordering (*ascending)(const LibraryEntry& left, const LibraryEntry& right) = nullptr;
        // It sorts on what the file is (its size), which a relink changes.
        bool followsTheFile = false;

        constexpr explicit operator bool() const { return by != By::nothing; }
    };

    // The key of each column; none past the last. A column of its own is a
    // value of Column and a case here.
    static constexpr Key key(Column column) {
        using E = const LibraryEntry&;
        switch (column) {
            case Column::title:
                return {.by = Key::By::text, .text = [](E e) { return e.title; }};
            case Column::channel:
                return {.by = Key::By::text,
                        .text = [](E e) { return e.channel.value_or(QString()); },
                        .textsRepeat = true};
            case Column::site:
                return {
                    .by = Key::By::text, .text = [](E e) { return e.site.value_or(QString()); }, .textsRepeat = true};
            case Column::length:
                return {.by = Key::By::value, .ascending = [](E l, E r) {
                            return ordered(l.duration.value_or(0.0), r.duration.value_or(0.0));
                        }};
            case Column::size:
                return {.by = Key::By::value,
                        .ascending = [](E l, E r) { return ordered(l.fileSize.value_or(0), r.fileSize.value_or(0)); },
                        .followsTheFile = true};
            case Column::added:
                return {.by = Key::By::value, .ascending = [](E l, E r) { return ordered(l.addedAt, r.addedAt); }};
        }
        return {};
    }
    static constexpr int columnCount() {
        int count = 0;
        while (key(Column(count))) ++count;
        return count;
    }
    // The columns that sort by text, counted in order: each entry's collation
    // keys are kept in this order (-1: not by text).
    static constexpr int textIndex(Column column) {
        if (key(column).by != Key::By::text) return -1;
        int index = 0;
        for (int c = 0; c < int(column); ++c)
            if (key(Column(c)).by == Key::By::text) ++index;
        return index;
    }
    static constexpr int textColumnCount() {
        int count = 0;
        for (int c = 0; c < columnCount(); ++c)
            if (key(Column(c)).by == Key::By::text) ++count;
        return count;
    }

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

private:
    template <class T>
    static constexpr std::weak_ordering ordered(const T& left, const T& right) {
        // Values that are neither smaller nor larger (not-a-number) count as the same.
        if (left < right) return std::weak_ordering::less;
        if (right < left) return std::weak_ordering::greater;
        return std::weak_ordering::equivalent;
    }
};

size_t qHash(const LibrarySort& sort, size_t seed = 0);

}  // namespace quorvel

#pragma once

#include "LibraryEntry.h"
#include "LibrarySort.h"

#include <QCollatorSortKey>
#include <QHash>
#include <QString>

#include <array>

namespace quorvel {

// What searching and sorting need of one entry, derived once: its texts folded
// for the search, collation keys for the columns that sort by text, and the
// duplicate key of the link it was downloaded from. Building them costs far
// more than using them, so the library builds them off the GUI thread when it
// loads. Usable on any thread.
struct LibraryEntryKeys {
    // The channel or site names of a library repeat from entry to entry: one
    // copy of each name, of its folded form and of its key serves them all.
    // Used on one thread at a time.
    class SharedTexts {
    public:
        // Points the entry's channel and site at the one copy of each name.
        void intern(LibraryEntry& entry);

    private:
        friend struct LibraryEntryKeys;
        struct Keyed {
            QString folded;
            QCollatorSortKey key;
        };
        const Keyed& keyed(const QString& text);
        QHash<QString, Keyed> keyed_;
    };

    explicit LibraryEntryKeys(const LibraryEntry& entry, SharedTexts* shared = nullptr);

    // `foldedQuery` (TextSearch::folded, not empty) is in the title, channel or site.
    bool contains(const QString& foldedQuery) const;

    // The key a column sorts on when it sorts by text.
    const QCollatorSortKey& sortKey(LibrarySort::Column column) const {
        return collated[size_t(LibrarySort::textIndex(column))];
    }

    QString foldedTitle, foldedChannel, foldedSite;
    // One per column that sorts by text, in the order of LibrarySort::textIndex().
    std::array<QCollatorSortKey, LibrarySort::textColumnCount()> collated;
    QString linkKey;  // empty without a link
};

// An entry of the library with its keys.
struct IndexedEntry {
    LibraryEntry entry;
    LibraryEntryKeys keys;

    explicit IndexedEntry(LibraryEntry e, LibraryEntryKeys::SharedTexts* shared = nullptr)
        : entry(std::move(e)), keys(entry, shared) {}
};

}  // namespace quorvel

#pragma once

#include "LibraryEntry.h"

#include <QCollatorSortKey>
#include <QString>

namespace quorvel {

// What searching and sorting need of one entry, derived once: its texts folded
// for the search, and collation keys for the text columns (an absent channel or
// site counts as the empty text). Building them costs far more than using them,
// so the library builds them off the GUI thread when it loads. Usable on any
// thread.
struct LibraryEntryKeys {
    explicit LibraryEntryKeys(const LibraryEntry& entry);

    // `foldedQuery` (TextSearch::folded, not empty) is in the title, channel or site.
    bool contains(const QString& foldedQuery) const;

    QString foldedTitle, foldedChannel, foldedSite;
    QCollatorSortKey title, channel, site;
};

// An entry of the library with its keys.
struct IndexedEntry {
    LibraryEntry entry;
    LibraryEntryKeys keys;

    explicit IndexedEntry(LibraryEntry e) : entry(std::move(e)), keys(entry) {}
};

}  // namespace quorvel

#include "LibraryEntryKeys.h"

#include "NameCollation.h"
#include "TextSearch.h"

namespace quorvel {

LibraryEntryKeys::LibraryEntryKeys(const LibraryEntry& entry)
    : foldedTitle(TextSearch::folded(entry.title)),
      foldedChannel(entry.channel ? TextSearch::folded(*entry.channel) : QString()),
      foldedSite(entry.site ? TextSearch::folded(*entry.site) : QString()),
      title(NameCollation::sortKey(entry.title)),
      channel(NameCollation::sortKey(entry.channel.value_or(QString()))),
      site(NameCollation::sortKey(entry.site.value_or(QString()))) {}

bool LibraryEntryKeys::contains(const QString& foldedQuery) const {
    return foldedTitle.contains(foldedQuery) || foldedChannel.contains(foldedQuery) || foldedSite.contains(foldedQuery);
}

}  // namespace quorvel

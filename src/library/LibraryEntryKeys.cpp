#include "LibraryEntryKeys.h"

#include "NameCollation.h"
#include "TextSearch.h"
#include "WebLink.h"

namespace quorvel {

namespace {

// The text itself when folding leaves it as it was, so that both are one copy.
QString foldedOrSame(const QString& text) {
    QString folded = TextSearch::folded(text);
    return folded == text ? text : folded;
}

// Most stored links are their own key: then both are one copy.
QString linkKeyOf(const std::optional<QString>& link) {
    if (!link) return {};
    QString key = WebLink::duplicateKey(*link);
    return key == *link ? *link : key;
}

}  // namespace

void LibraryEntryKeys::SharedTexts::intern(LibraryEntry& entry) {
    for (std::optional<QString>* text : {&entry.channel, &entry.site}) {
        if (!*text) continue;
        const auto known = keyed_.constFind(**text);
        if (known != keyed_.constEnd())
            **text = known.key();
        else
            keyed(**text);
    }
}

const LibraryEntryKeys::SharedTexts::Keyed& LibraryEntryKeys::SharedTexts::keyed(const QString& text) {
    auto known = keyed_.find(text);
    if (known == keyed_.end()) known = keyed_.insert(text, Keyed{foldedOrSame(text), NameCollation::sortKey(text)});
    return *known;
}

LibraryEntryKeys::LibraryEntryKeys(const LibraryEntry& entry, SharedTexts* shared)
    : foldedTitle(foldedOrSame(entry.title)),
      foldedChannel(entry.channel ? (shared ? shared->keyed(*entry.channel).folded : foldedOrSame(*entry.channel))
                                  : QString()),
      foldedSite(entry.site ? (shared ? shared->keyed(*entry.site).folded : foldedOrSame(*entry.site)) : QString()),
      title(NameCollation::sortKey(entry.title)),
      channel(shared ? shared->keyed(entry.channel.value_or(QString())).key
                     : NameCollation::sortKey(entry.channel.value_or(QString()))),
      site(shared ? shared->keyed(entry.site.value_or(QString())).key
                  : NameCollation::sortKey(entry.site.value_or(QString()))),
      linkKey(linkKeyOf(entry.sourceURL)) {}

bool LibraryEntryKeys::contains(const QString& foldedQuery) const {
    return foldedTitle.contains(foldedQuery) || foldedChannel.contains(foldedQuery) || foldedSite.contains(foldedQuery);
}

}  // namespace quorvel

/*
 * Turns an entry's title, channel, site and link into the folded texts, collation keys and
 * duplicate key that searching, sorting and link lookups compare. The constructor derives them all
 * in its initialisers, and contains() afterwards is a plain substring test. A SharedTexts passed
 * in saves repeating the work for names that recur.
 */
#include "LibraryEntryKeys.h"

#include "NameCollation.h"
#include "TextSearch.h"
#include "WebLink.h"

#include <array>
#include <utility>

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

// The columns that sort by text, in the order their collation keys are kept.
constexpr auto kTextColumns = [] {
    // Reverses textIndex(): if four columns had the text indexes -1, 0, -1 and 1, this would hold
    // the second and the fourth.
    std::array<LibrarySort::Column, LibrarySort::textColumnCount()> out{};
    for (int c = 0; c < LibrarySort::columnCount(); ++c)
        if (const int index = LibrarySort::textIndex(LibrarySort::Column(c)); index >= 0)
            out[size_t(index)] = LibrarySort::Column(c);
    return out;
}();

}  // namespace

void LibraryEntryKeys::SharedTexts::intern(LibraryEntry& entry) {
    for (std::optional<QString>* text : {&entry.channel, &entry.site}) {
        if (!*text) continue;
        // The hash's own key is the copy that equal names are pointed at; a name met for the first
        // time is inserted and becomes it.
        const auto known = keyed_.constFind(**text);
        if (known != keyed_.constEnd())
            **text = known.key();
        else
            keyed(**text);
    }
}

// The reference holds until the next insertion, which may move the hash's contents, so callers
// copy the part they need at once.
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
      collated([&]<size_t... index>(std::index_sequence<index...>) {
          // A QCollatorSortKey can't be default-constructed, so the array is built in one
          // expansion instead of being filled by a loop.
          const auto collate = [&](LibrarySort::Column column) {
              const LibrarySort::Key key = LibrarySort::key(column);
              const QString text = key.text(entry);
              return shared && key.textsRepeat ? shared->keyed(text).key : NameCollation::sortKey(text);
          };
          return decltype(collated){collate(kTextColumns[index])...};
      }(std::make_index_sequence<LibrarySort::textColumnCount()>())),
      linkKey(linkKeyOf(entry.sourceURL)) {}

bool LibraryEntryKeys::contains(const QString& foldedQuery) const {
    return foldedTitle.contains(foldedQuery) || foldedChannel.contains(foldedQuery) || foldedSite.contains(foldedQuery);
}

}  // namespace quorvel

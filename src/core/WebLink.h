#pragma once

#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

namespace quorvel {

// The one rule for web links, wherever they come from (typed, pasted, dropped,
// opened from a file, handed over by another start, listed by a site) and
// wherever they go (the engine, the browser): an http or https link, the scheme
// in any case, with a host; at most maxLength characters; no blank, control
// character or line break inside, and none of the characters that reorder text
// (a link holding one could make a title read otherwise than it is). Blanks and
// line breaks around the link are not part of it.
namespace WebLink {

// Longer would not fit one argument of the engine's command line.
inline constexpr qsizetype maxLength = 32768;

// Control characters, line and paragraph separators, and the bidirectional
// embeddings, overrides and isolates (U+202A–U+202E, U+2066–U+2069).
bool isForbiddenCharacter(QChar c);
bool containsForbiddenCharacter(QStringView text);

// The link, trimmed and parsed, when `text` is a web link; otherwise nothing.
// StrictMode also refuses characters that a URL must escape and broken escapes.
std::optional<QUrl> parse(const QString& text, QUrl::ParsingMode mode = QUrl::TolerantMode);
inline bool isValid(const QString& text) {
    return parse(text).has_value();
}

// The key under which two links count as the same download: the shown form
// (below), trimmed, one trailing "/" dropped, scheme and host lower-cased; a
// text without a host is compared as typed. Keys are only ever compared for
// equality.
QString duplicateKey(const QString& link);

// The link as people read it. The engine's listings may hand back a link with
// data of its own for its next run appended as a last fragment
// ("#__youtubedl_smuggle=…"); that part is dropped here and kept in the link
// the engine is given.
QString shownForm(const QString& link);

}  // namespace WebLink
}  // namespace quorvel

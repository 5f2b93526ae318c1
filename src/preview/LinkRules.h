#pragma once

#include <QString>

namespace quorvel {

// What the form reads from a link's text alone, without the engine.
namespace LinkRules {

// Whether the link looks like a playlist or collection, by the rules of the
// sites whose links say so.
bool isPlaylistURL(const QString& text);
// How many user-perceived characters an edit from `oldText` to `newText`
// inserted, ignoring blanks at either end; never negative.
int insertedCharacterCount(const QString& oldText, const QString& newText);
// How many web links stand among the words of the text, split at blanks and
// line breaks.
int linkCount(const QString& text);

}  // namespace LinkRules
}  // namespace quorvel

#pragma once

#include <QString>

#include <limits>

namespace quorvel {

// Counting and cutting text by user-perceived characters (a letter with its
// combining marks, an emoji sequence), so limits shown to users never split one.
// Cuts fall only between code points: no result holds half a surrogate pair.
namespace Graphemes {

// The number of characters in `text`, counting no further than `stopAt`.
qsizetype count(const QString& text, qsizetype stopAt = std::numeric_limits<qsizetype>::max());
// The first `n` characters of `text` (all of it when it is shorter).
QString leading(const QString& text, qsizetype n);
// The last `n` characters of `text` (all of it when it is shorter).
QString trailing(const QString& text, qsizetype n);
// The longest run of whole leading characters whose UTF-8 form takes at most
// `maxBytes` bytes.
QString leadingUtf8(const QString& text, qsizetype maxBytes);

}  // namespace Graphemes
}  // namespace quorvel

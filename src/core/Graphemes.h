#pragma once

#include <QString>

#include <limits>

namespace quorvel {

// Counting and cutting text by user-perceived characters (a letter with its
// combining marks, an emoji sequence), so limits shown to users never split one.
namespace Graphemes {

// The number of characters in `text`, counting no further than `stopAt`.
qsizetype count(const QString& text, qsizetype stopAt = std::numeric_limits<qsizetype>::max());
// The first `n` characters of `text` (all of it when it is shorter).
QString leading(const QString& text, qsizetype n);
// The last `n` characters of `text` (all of it when it is shorter).
QString trailing(const QString& text, qsizetype n);

}  // namespace Graphemes
}  // namespace quorvel

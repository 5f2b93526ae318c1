/*
 * Folds text for searching: decomposition splits "é" into "e" and a separate mark, which the loop
 * can then skip.
 */
#include "TextSearch.h"

namespace quorvel::TextSearch {

QString folded(const QString& text) {
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing) out.append(c);
    return out.toCaseFolded();
}

}  // namespace quorvel::TextSearch

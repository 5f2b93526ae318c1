/*
 * Measures texts with Qt's text layout, without a view. `middleElided` searches for the longest
 * shortened text by asking `lineCount` about each candidate, while `widest` takes the largest
 * `naturalWidth`.
 */
#include "TextFit.h"

#include <QList>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvel::TextFit {

int lineCount(const QString& text, const QFont& font, qreal width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return lines;
}

QString middleElided(const QString& text, const QFont& font, qreal width, int maxLines) {
    // A pixel to spare: the view lays the text out on its own, rounded its own way.
    const qreal room = width - 1;
    // Without room or lines nothing could fit, so the text comes back whole rather than as a lone
    // ellipsis.
    if (room <= 0 || maxLines <= 0 || lineCount(text, font, room) <= maxLines) return text;
    QList<qsizetype> bounds;  // where each character starts, and the end
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = 0; at >= 0; at = finder.toNextBoundary()) bounds << at;
    const qsizetype characters = bounds.size() - 1;
    // An odd count favours the start: 5 kept characters are the first 3 and the last 2.
    const auto keeping = [&](qsizetype kept) {
        const qsizetype head = (kept + 1) / 2;
        const qsizetype tail = kept / 2;
        return text.left(bounds[head]) + QStringLiteral("\u2026") + text.mid(bounds[characters - tail]);
    };
    // The most characters that still fit, by halving.
    qsizetype low = 0;
    // The whole text is known not to fit, so at least one character goes.
    qsizetype high = characters - 1;
    while (low < high) {
        // Rounded up, or the search would not end: with low 3 and high 4, rounding down gives 3
        // again and again.
        const qsizetype middle = (low + high + 1) / 2;
        if (lineCount(keeping(middle), font, room) <= maxLines)
            low = middle;
        else
            high = middle - 1;
    }
    // At 0 this is the ellipsis alone, returned even if that does not fit.
    return keeping(low);
}

qreal naturalWidth(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setUseDesignMetrics(true);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    qreal width = 0;
    if (line.isValid()) {
        // Wide enough that the line does not limit the text; its natural width is read afterwards.
        line.setLineWidth(std::numeric_limits<int>::max() / 2);
        width = line.naturalTextWidth();
    }
    layout.endLayout();
    return std::ceil(width);
}

qreal widest(const QStringList& texts, const QFont& font) {
    qreal widest = 0;
    for (const QString& text : texts) widest = std::max(widest, naturalWidth(text, font));
    return widest;
}

}  // namespace quorvel::TextFit

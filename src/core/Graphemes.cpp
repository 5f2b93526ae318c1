#include "Graphemes.h"

#include <QTextBoundaryFinder>

namespace quorvel::Graphemes {

qsizetype count(const QString& text, qsizetype stopAt) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype n = 0;
    while (n < stopAt && finder.toNextBoundary() >= 0) ++n;
    return n;
}

QString leading(const QString& text, qsizetype n) {
    if (n <= 0) return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) return text;
        end = next;
    }
    return text.left(end);
}

QString trailing(const QString& text, qsizetype n) {
    if (n <= 0) return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    qsizetype start = text.size();
    for (qsizetype i = 0; i < n && start > 0; ++i) {
        const qsizetype previous = finder.toPreviousBoundary();
        if (previous < 0) return text;
        start = previous;
    }
    return text.mid(start);
}

}  // namespace quorvel::Graphemes

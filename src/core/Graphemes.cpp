/*
 * Finds the boundaries between user-perceived characters with Qt's finder and counts or cuts text
 * at them. All walking goes through nextBoundary and previousBoundary, which drop boundaries that
 * would halve a surrogate pair. The finder keeps its position between calls, so each function
 * makes its own and walks it one way.
 */
#include "Graphemes.h"

#include <QTextBoundaryFinder>

namespace quorvel::Graphemes {

namespace {

// Both ends of the text count as clean cuts, and the range test also keeps the two index reads
// within bounds.
bool splitsSurrogatePair(const QString& text, qsizetype at) {
    return at > 0 && at < text.size() && text.at(at - 1).isHighSurrogate() && text.at(at).isLowSurrogate();
}

// Qt 6.4's finder reports boundaries inside some surrogate pairs (U+111E1 for
// one); those are skipped.
qsizetype nextBoundary(QTextBoundaryFinder& finder, const QString& text) {
    // Returns -1 once no boundary is left; callers take that as the end of the text.
    qsizetype at = finder.toNextBoundary();
    while (at >= 0 && splitsSurrogatePair(text, at)) at = finder.toNextBoundary();
    return at;
}

qsizetype previousBoundary(QTextBoundaryFinder& finder, const QString& text) {
    qsizetype at = finder.toPreviousBoundary();
    while (at >= 0 && splitsSurrogatePair(text, at)) at = finder.toPreviousBoundary();
    return at;
}

// An unpaired surrogate counts as the replacement character it is written as.
qsizetype utf8Bytes(QStringView text) {
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        if (unit < 0x80) {
            bytes += 1;
        } else if (unit < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            // A pair is one code point of four bytes, so its second half is skipped to keep it
            // from being counted again.
            bytes += 4;
            ++i;
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

}  // namespace

// Stopping at the limit lets a caller ask whether a long text exceeds n characters without walking
// all of it.
qsizetype count(const QString& text, qsizetype stopAt) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype n = 0;
    while (n < stopAt && nextBoundary(finder, text) >= 0) ++n;
    return n;
}

QString leading(const QString& text, qsizetype n) {
    if (n <= 0) return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const qsizetype next = nextBoundary(finder, text);
        // The text ran out before n characters, so all of it is the answer.
        if (next < 0) return text;
        end = next;
    }
    return text.left(end);
}

QString trailing(const QString& text, qsizetype n) {
    if (n <= 0) return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // A new finder stands at the start, where there is no previous boundary to find.
    finder.toEnd();
    qsizetype start = text.size();
    // Stops at the start of the text, so a large n yields the whole text.
    for (qsizetype i = 0; i < n && start > 0; ++i) {
        const qsizetype previous = previousBoundary(finder, text);
        if (previous < 0) return text;
        start = previous;
    }
    return text.mid(start);
}

QString leadingUtf8(const QString& text, qsizetype maxBytes) {
    if (utf8Bytes(text) <= maxBytes) return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype bytes = 0;
    qsizetype end = 0;
    for (qsizetype next = nextBoundary(finder, text); next >= 0; next = nextBoundary(finder, text)) {
        // Measures only the character between the last accepted cut and the next boundary.
        const qsizetype clusterBytes = utf8Bytes(QStringView(text).mid(end, next - end));
        // A character is taken whole or not at all. With a limit of 4, one-, two- and three-byte
        // characters in a row stop after the second, at 3 bytes; a first character that is too
        // large gives an empty result.
        if (bytes + clusterBytes > maxBytes) break;
        bytes += clusterBytes;
        end = next;
    }
    return text.left(end);
}

}  // namespace quorvel::Graphemes

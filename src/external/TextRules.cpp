/*
 * Wraps Qt's number readers so that failure becomes an absent value, and trims text without
 * copying it.
 */
#include "TextRules.h"

#include <QString>

namespace quorvel::TextRules {

namespace {

bool isHorizontalSpace(QChar c) {
    return c == u' ' || c == u'\t';
}

// Qt's readers skip surrounding white space; ours must not accept it.
bool hasOuterSpace(QStringView text) {
    return !text.isEmpty() && (text.front().isSpace() || text.back().isSpace());
}

}  // namespace

std::optional<double> parseNumber(QStringView text) {
    if (hasOuterSpace(text)) return std::nullopt;
    bool ok = false;
    // Reads in the C locale, so the decimal separator is a dot whatever the system's settings.
    const double value = text.toDouble(&ok);
    if (!ok) return std::nullopt;
    return value;
}

std::optional<qint64> parseInteger(QStringView text) {
    if (hasOuterSpace(text)) return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return value;
}

// The result points into the caller's text and must not outlive it. Text of blanks alone gives an
// empty view, as the first loop stops at the end.
QStringView trimmedHorizontal(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isHorizontalSpace(text.at(begin))) ++begin;
    while (end > begin && isHorizontalSpace(text.at(end - 1))) --end;
    return text.mid(begin, end - begin);
}

}  // namespace quorvel::TextRules

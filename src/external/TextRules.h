#pragma once

#include <QChar>
#include <QStringView>

#include <optional>

namespace quorvel {

// Number reading and trimming shared by the readers of outside programs' output.
namespace TextRules {

// A decimal number; absent when the text is no number or overflows a double.
std::optional<double> parseNumber(QStringView text);
// An optional sign and decimal digits; absent when it does not fit 64 bits.
std::optional<qint64> parseInteger(QStringView text);

// Removes spaces and tabs, and nothing else, from both ends.
QStringView trimmedHorizontal(QStringView text);

inline bool isAsciiDigit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

}  // namespace TextRules
}  // namespace quorvel

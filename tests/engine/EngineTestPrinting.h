/*
 * Gives GoogleTest a way to print Qt strings and string lists, so a failed comparison shows the
 * text.
 */
#pragma once

#include <QString>
#include <QStringList>

#include <ostream>

// Readable text values in failure messages.
static inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
static inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}

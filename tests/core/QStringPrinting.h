#pragma once

#include <QString>

#include <ostream>

// Readable QString values in failure messages of the text-form tests.
static inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

#pragma once

#include "TestSupport.h"

#include <QStringList>

#include <ostream>

// Readable text lists in failure messages (single texts print through TestSupport).
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}

#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// Enumerations stored under a text raw value. Each such enumeration E provides
// an overload `QString rawValue(E)` and a specialisation of `allCases<E>()`
// listing every case in declaration order.
template <class E>
const QList<E>& allCases();

// The case whose raw text is exactly `text` (case-sensitive), if any.
template <class E>
std::optional<E> fromRawValue(const QString& text) {
    for (E value : allCases<E>())
        if (rawValue(value) == text) return value;
    return std::nullopt;
}

}  // namespace quorvel

#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

// Texts compared as UTF-8 so that a failing expectation shows them readably.
namespace quorvel::test {

inline std::string u8(const QString& text) {
    return text.toStdString();
}

inline std::optional<std::string> u8(const std::optional<QString>& text) {
    return text ? std::optional<std::string>(text->toStdString()) : std::nullopt;
}

inline std::string u8(const QStringList& list) {
    return list.join(QStringLiteral(" | ")).toStdString();
}

}  // namespace quorvel::test

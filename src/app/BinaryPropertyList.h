#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace quorvel {

// Just enough of the binary property-list format ("bplist00") to read a text
// value of the top-level dictionary, as link files saved by macOS hold it. Every
// offset, count and size is checked against the data before use, nothing is
// followed recursively, and anything malformed gives no value.
namespace BinaryPropertyList {

bool looksBinary(const QByteArray& data);

// The text under `key` in the top-level dictionary; absent when the data is not a
// well-formed binary property list, its top object is no dictionary, the key is
// missing or its value is not text.
std::optional<QString> topLevelString(const QByteArray& data, const QString& key);

}  // namespace BinaryPropertyList
}  // namespace quorvel

#pragma once

#include "Result.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel {

// Where the application's own tools live and how their checksum manifest reads.
namespace BinaryLocator {

// File name to lower-case SHA-256 digest.
using Manifest = QHash<QString, QString>;

inline constexpr char manifestFileName[] = "SHA256SUMS";

// The tool folders of the installation, in search order: <prefix>/libexec/quorvel.
QStringList bundledSearchPaths();

// The manifest of the first folder whose SHA256SUMS reads as UTF-8 and lists at
// least one tool; absent when none does.
std::optional<Manifest> loadSidecarManifest();
std::optional<Manifest> loadSidecarManifest(const QStringList& folders);

// Parses sha256sum output: "<digest>  <name>" per line, "*" binary marker and
// folder parts of the name ignored, "#" comments and blank lines skipped, a later
// line for a name replacing an earlier one.
Manifest parseChecksums(const QString& text);

// The file's SHA-256 as 64 lower-case hex digits, read in 64 KiB chunks; the
// failure is the error of opening or reading it.
Result<QString, QString> sha256(const QString& path);

// An existing regular file (after symbolic links) that this user may execute.
bool isExecutableFile(const QString& path);

}  // namespace BinaryLocator
}  // namespace quorvel

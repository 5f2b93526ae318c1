#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace quorvel {

// Whole-file reads and crash-safe replacement of the state files.
namespace AtomicFile {

// Replaces `path` with `bytes`: the bytes go to a hidden temporary file in the same
// folder, are flushed to disk, and the temporary then takes the name in one rename, so
// a reader (or the next start after a crash) sees either the old or the new file whole.
// A symbolic link at `path` is replaced, never followed. An existing file's permission
// bits are kept. Returns the error's description on failure, leaving `path` untouched.
std::optional<QString> write(const QString& path, const QByteArray& bytes);

// Prefix and marker of the temporary files, so leftovers of a killed process can be
// recognised: "." + file name + ".tmp-" + random suffix.
QString temporaryPrefix(const QString& fileName);

}  // namespace AtomicFile
}  // namespace quorvel

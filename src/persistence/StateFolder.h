#pragma once

#include "Json.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quorvel {

// The file operations behind the file store, on one data folder: whole-file reads,
// atomic writes with the write-failure flag, setting unreadable files aside, pruning
// old set-aside copies and clearing leftovers of older versions and of killed writes.
// Not thread-safe: the file store calls it from its own worker only. Deletions never
// follow a symbolic link: a link is removed itself, its target is never touched.
class StateFolder {
public:
    // Creates the folder with any missing parents; a failure is ignored (loads then
    // find nothing and writes fail and are reported).
    explicit StateFolder(QString directory);

    const QString& path() const { return path_; }
    QString filePath(const QString& name) const;

    struct ReadResult {
        bool exists = false;              // something is there (a link is followed)
        std::optional<QByteArray> bytes;  // absent on a read error or for zero bytes
        // A regular file with contents that could not be read (no permission, an I/O
        // error): its bytes may be intact, so it must not be treated as missing.
        bool readFailed = false;
    };
    ReadResult read(const QString& name) const;

    // Writes `encoded` (or fails with its encoding error) atomically under
    // `name`. A failure logs `failureMessage` with the error's description in place of
    // "%1" and marks `name` unwritten; a success marks it written. The write-failure
    // flag stands while any file is marked unwritten: a good write of one file says
    // nothing of what another could not keep. The callback hears every flip of the
    // flag, synchronously. Returns whether the file was written.
    bool write(const QString& name, const JsonResult<QByteArray>& encoded, const QString& failureMessage);
    // The same write without touching the marks; returns the error's description.
    std::optional<QString> writeQuietly(const QString& name, const JsonResult<QByteArray>& encoded);

    bool lastWriteFailed() const { return !unwritten_.isEmpty(); }
    void setOnWriteFailedChanged(std::function<void(bool)> callback) { onWriteFailedChanged_ = std::move(callback); }

    // Moves an unreadable document to "<name>.corrupt-XXXXXXXX" and prunes that
    // document's older copies (never the one just made). Returns the copy's path, or
    // absent when the move failed (the file then stays where it was).
    std::optional<QString> preserveUnreadable(const QString& name);

    // Deletes the oldest set-aside copies of `document` so that `keeping` remain;
    // `exempt` (a full path) is never deleted. Returns the number deleted.
    qint64 pruneCorruptBackups(const QString& document, qint64 keeping, const std::optional<QString>& exempt = {});

    struct LegacyEngineCleanup {
        bool removedLegacyEngine = false;
        bool removedLegacyEngineDir = false;
        QStringList removedStaleEngineFiles;
    };
    // Deletes the tool copies "yt-dlp" and "ffmpeg" that old versions kept in "bin",
    // then the folder itself when nothing else is left in it.
    LegacyEngineCleanup removeLegacyEngineCopies();

    // Deletes temporary files of `document` left behind by a write that was cut off
    // (a killed process). Only call while no write of this folder is in progress.
    int removeStaleTemporaryFiles(const QString& document);

    static QString errorDescription(int error);

private:
    void markWritten(const QString& name, bool written);

    QString path_;
    // The files whose last write failed.
    QSet<QString> unwritten_;
    std::function<void(bool)> onWriteFailedChanged_;
};

}  // namespace quorvel

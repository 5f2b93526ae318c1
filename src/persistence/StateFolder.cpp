/*
 * Reads and writes state files in one folder and clears leftovers out of it, using direct system
 * calls where the exact error matters. A write goes through the atomic file helper, and its result
 * updates the set of names still unwritten, which drives the failure callback. An unreadable file
 * is renamed to a marked backup beside it, after which the oldest surplus backups are deleted.
 * Clean-up works from directory listings and removes the entries themselves, not what a link
 * points to.
 */
#include "StateFolder.h"

#include "AppLog.h"
#include "AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QUuid>
#include <QtGlobal>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>

namespace quorvel {

namespace {

// Setting a file aside and pruning both build names from this marker, so changing it would leave
// existing backups outside the pruning.
const QString kCorruptMarker = QStringLiteral(".corrupt-");
const QString kLegacyFolder = QStringLiteral("bin");
// The only names that are deleted from inside the legacy folder.
const QStringList kRetiredEngineFiles = {QStringLiteral("yt-dlp"), QStringLiteral("ffmpeg")};

// The returned bytes are a temporary that lives to the end of the full expression, so constData()
// on it may be passed straight to a system call but not stored.
QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// Entry names of a folder (hidden ones included), sorted; absent when it can't be listed.
std::optional<QStringList> listFolder(const QString& path) {
    DIR* dir = ::opendir(native(path).constData());
    if (!dir) return std::nullopt;
    QStringList names;
    // readdir returns null both at the end and on an error; only errno tells them apart, so it
    // must start at zero.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String("..")) names.append(name);
    }
    // Taken before closedir, which may change errno itself.
    const bool failed = errno != 0;
    ::closedir(dir);
    if (failed) return std::nullopt;
    names.sort();
    return names;
}

// lstat: a symbolic link describes itself, not its target.
std::optional<struct stat> entryStatus(const QString& path) {
    struct stat status {};
    if (::lstat(native(path).constData(), &status) != 0) return std::nullopt;
    return status;
}

// Moves without replacing anything already at `to`.
int renameNoReplace(const QString& from, const QString& to) {
    if (::renameat2(AT_FDCWD, native(from).constData(), AT_FDCWD, native(to).constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // These two errors mean the flag or the call is not supported. Any other, such as EEXIST for a
    // taken name, is the real answer and goes back to the caller.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // The file system can't refuse to replace: check first (the folder is ours alone).
    if (entryStatus(to)) return EEXIST;
    return ::rename(native(from).constData(), native(to).constData()) == 0 ? 0 : errno;
}

}  // namespace

StateFolder::StateFolder(QString directory) : path_(std::move(directory)) {
    QDir().mkpath(path_);
}

QString StateFolder::filePath(const QString& name) const {
    return path_ + QLatin1Char('/') + name;
}

QString StateFolder::errorDescription(int error) {
    return qt_error_string(error);
}

// Tells a missing file (exists stays false) from one that could not be opened or read
// (readFailed). An empty file or one that is not regular exists but leaves bytes unset, without
// readFailed.
StateFolder::ReadResult StateFolder::read(const QString& name) const {
    ReadResult result;
    const QString path = filePath(name);
    struct stat status {};
    // stat follows links, so a state file that is a link to a regular file is read through it.
    if (::stat(native(path).constData(), &status) != 0) return result;
    result.exists = true;
    // Only regular files: a pipe or a device under a state file's name would block
    // the store or never end.
    if (!S_ISREG(status.st_mode)) return result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.readFailed = true;
        return result;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        result.readFailed = true;
        return result;
    }
    if (bytes.isEmpty()) return result;
    result.bytes = std::move(bytes);
    return result;
}

// Returns the error text, or nothing on success. A failed encoding is reported like a failed write
// and leaves the file on disk untouched. Unlike write, this neither logs nor changes the failure
// flag.
std::optional<QString> StateFolder::writeQuietly(const QString& name, const JsonResult<QByteArray>& encoded) {
    if (!encoded) return encoded.error().description();
    return AtomicFile::write(filePath(name), encoded.value());
}

bool StateFolder::write(const QString& name, const JsonResult<QByteArray>& encoded, const QString& failureMessage) {
    const std::optional<QString> error = writeQuietly(name, encoded);
    if (error) qCWarning(AppLog::store()).noquote() << failureMessage.arg(*error);
    markWritten(name, !error);
    return !error;
}

// The flag is compared before and after the set changes, so a second file failing while another is
// still unwritten does not call the callback again. The callback runs after the update and sees
// the new state.
void StateFolder::markWritten(const QString& name, bool written) {
    const bool failedBefore = lastWriteFailed();
    if (written) {
        unwritten_.remove(name);
    } else {
        unwritten_.insert(name);
    }
    if (lastWriteFailed() != failedBefore && onWriteFailedChanged_) onWriteFailedChanged_(lastWriteFailed());
}

std::optional<QString> StateFolder::preserveUnreadable(const QString& name) {
    // Starts as EEXIST so that the loop runs at least once; only a name collision leads to another
    // try, with a new random suffix.
    int error = EEXIST;
    QString target;
    for (int attempt = 0; attempt < 8 && error == EEXIST; ++attempt) {
        const QString suffix = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper();
        target = filePath(name + kCorruptMarker + suffix);
        error = renameNoReplace(filePath(name), target);
    }
    if (error != 0) {
        qCWarning(AppLog::store()).noquote()
            << QStringLiteral("Unreadable %1 could not be set aside: %2").arg(name, errorDescription(error));
        return std::nullopt;
    }
    qCWarning(AppLog::store()).noquote() << QStringLiteral("Unreadable %1 preserved at %2").arg(name, target);
    // The new copy is exempt because renaming keeps its modification time: a file last written
    // long ago could otherwise sort as the oldest and be deleted at once.
    pruneCorruptBackups(name, 3, target);
    return target;
}

// Deletes the oldest backups of one document until the wanted number remains. With 5 copies,
// keeping 3 and one exempt, 4 are candidates and the 2 oldest of them go. With keeping 0 the
// exempt copy still stays, since the excess is capped at the number of candidates.
qint64 StateFolder::pruneCorruptBackups(const QString& document, qint64 keeping, const std::optional<QString>& exempt) {
    const std::optional<QStringList> names = listFolder(path_);
    if (!names) return 0;
    const QString prefix = document + kCorruptMarker;

    struct Candidate {
        QString name;
        qint64 seconds;
        qint64 nanoseconds;
    };
    std::vector<Candidate> candidates;
    qint64 total = 0;
    for (const QString& name : *names) {
        if (name.startsWith(QLatin1Char('.')) || !name.startsWith(prefix)) continue;
        ++total;
        if (exempt && filePath(name) == *exempt) continue;
        // An entry whose date can't be read counts as the oldest.
        Candidate candidate{name, std::numeric_limits<qint64>::min(), 0};
        if (const auto status = entryStatus(filePath(name))) {
            candidate.seconds = status->st_mtim.tv_sec;
            candidate.nanoseconds = status->st_mtim.tv_nsec;
        }
        candidates.push_back(candidate);
    }
    if (total <= keeping) return 0;
    // The name breaks ties between equal dates, so the order is the same on every run.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.seconds != b.seconds) return a.seconds < b.seconds;
        if (a.nanoseconds != b.nanoseconds) return a.nanoseconds < b.nanoseconds;
        return a.name < b.name;
    });

    // The exempt copy counts among the ones kept, so the oldest others go in its place.
    const qint64 excess = std::min<qint64>(total - std::max<qint64>(keeping, 0), qint64(candidates.size()));
    qint64 deleted = 0;
    for (qint64 i = 0; i < excess; ++i) {
        const QString& name = candidates[size_t(i)].name;
        // unlink removes a file or a link itself; it refuses folders.
        if (::unlink(native(filePath(name)).constData()) == 0) {
            ++deleted;
        } else {
            qCWarning(AppLog::store()).noquote()
                << QStringLiteral("Could not prune stale backup %1: %2").arg(name, errorDescription(errno));
        }
    }
    if (deleted > 0)
        qCInfo(AppLog::store()).noquote()
            << QStringLiteral("Pruned %1 stale corrupt backup(s) for %2").arg(deleted).arg(document);
    return deleted;
}

// Removes only the retired engine files and then the folder if nothing else is in it, so an
// unrelated file keeps both itself and the folder.
StateFolder::LegacyEngineCleanup StateFolder::removeLegacyEngineCopies() {
    LegacyEngineCleanup report;
    const QString folder = filePath(kLegacyFolder);
    const auto folderStatus = entryStatus(folder);
    // A link named "bin" is not our folder: never follow it.
    if (!folderStatus || !S_ISDIR(folderStatus->st_mode)) return report;

    for (const QString& name : listFolder(folder).value_or(QStringList{})) {
        if (!kRetiredEngineFiles.contains(name)) continue;
        const QString file = folder + QLatin1Char('/') + name;
        const auto status = entryStatus(file);
        // A folder bearing an engine's name is left alone; a link is unlinked without touching its
        // target.
        if (!status || S_ISDIR(status->st_mode)) continue;
        if (::unlink(native(file).constData()) == 0) {
            report.removedStaleEngineFiles.append(name);
            if (name == QLatin1String("yt-dlp")) report.removedLegacyEngine = true;
            qCInfo(AppLog::store()).noquote()
                << QStringLiteral("Removed unreachable legacy engine copy at %1").arg(file);
        } else {
            qCWarning(AppLog::store()).noquote()
                << QStringLiteral("Could not remove legacy engine copy %1: %2").arg(file, errorDescription(errno));
        }
    }

    // Listed again because refused deletions and unrelated files still occupy the folder.
    const auto remaining = listFolder(folder);
    if (!remaining || remaining->isEmpty()) {
        // rmdir removes only an empty folder: contents we could not list are never deleted.
        if (::rmdir(native(folder).constData()) == 0) {
            report.removedLegacyEngineDir = true;
        } else {
            qCWarning(AppLog::store()).noquote()
                << QStringLiteral("Could not remove legacy bin directory: %1").arg(errorDescription(errno));
        }
    }
    return report;
}

// Must not overlap a write of the same document, whose temporary file could match the prefix. A
// refused deletion is not logged and only leaves the count lower.
int StateFolder::removeStaleTemporaryFiles(const QString& document) {
    const QString prefix = AtomicFile::temporaryPrefix(document);
    int removed = 0;
    for (const QString& name : listFolder(path_).value_or(QStringList{})) {
        if (!name.startsWith(prefix)) continue;
        if (::unlink(native(filePath(name)).constData()) == 0) ++removed;
    }
    if (removed > 0)
        qCInfo(AppLog::store()).noquote()
            << QStringLiteral("Removed %1 unfinished temporary file(s) of %2").arg(removed).arg(document);
    return removed;
}

}  // namespace quorvel

/*
 * Reports the free space for a path that may not exist yet by asking the file system of its
 * nearest existing ancestor.
 */
#include "LiveDiskSpaceChecker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace quorvel {

std::optional<qint64> LiveDiskSpaceChecker::availableFreeBytes(const QString& path) const {
    QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    struct stat st {};
    // If only "/data" exists, "/data/a/b" is shortened to "/data/a", then "/data". The root ends
    // the loop even if stat fails there.
    while (::stat(QFile::encodeName(current).constData(), &st) != 0 && current != QLatin1String("/")) {
        const qsizetype slash = current.lastIndexOf(QLatin1Char('/'));
        current = slash <= 0 ? QStringLiteral("/") : current.left(slash);
    }
    struct statvfs vfs {};
    if (::statvfs(QFile::encodeName(current).constData(), &vfs) != 0) return std::nullopt;
    // Blocks available to unprivileged users, the space a download can really use.
    return static_cast<qint64>(vfs.f_bavail) * static_cast<qint64>(vfs.f_frsize);
}

}  // namespace quorvel

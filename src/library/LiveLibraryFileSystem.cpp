#include "LiveLibraryFileSystem.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quorvel {

namespace {

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

FileOperationError failure(const QString& path, const QString& reason) {
    return {QStringLiteral("%1: %2").arg(path, reason)};
}

// stat(2), following links: a dangling link has no status.
std::optional<struct stat> statusOf(const QString& path) {
    struct stat status {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0) return std::nullopt;
    return status;
}

bool isRegularFile(const QString& path) {
    const auto status = statusOf(path);
    return status && S_ISREG(status->st_mode);
}

bool isAudioVisual(const QMimeType& type) {
    const auto audioOrVideo = [](const QString& name) {
        return name.startsWith(QLatin1StringView("video/")) || name.startsWith(QLatin1StringView("audio/"));
    };
    if (audioOrVideo(type.name())) return true;
    const QStringList ancestors = type.allAncestors();
    return std::any_of(ancestors.cbegin(), ancestors.cend(), audioOrVideo);
}

// Media the engine delivers that the desktop's type database may not name:
// Core Audio files and WebM audio.
constexpr QLatin1StringView kMediaExtensionsMissingFromDatabase[] = {QLatin1StringView("caf"),
                                                                     QLatin1StringView("weba")};

QStringList parseTags(const QByteArray& value) {
    QStringList tags;
    for (const QByteArray& piece : value.split(','))
        if (!piece.isEmpty()) tags.append(QString::fromUtf8(piece));
    return tags;
}

}  // namespace

bool LiveLibraryFileSystem::fileExists(const QString& path) {
    return isRegularFile(path);
}

std::optional<qint64> LiveLibraryFileSystem::fileSize(const QString& path) {
    const auto status = statusOf(path);
    if (!status) return std::nullopt;
    return static_cast<qint64>(status->st_size);
}

QStringList LiveLibraryFileSystem::tags(const QString& path) {
    if (path.isEmpty()) return {};
    const QByteArray name = QFile::encodeName(path);
    // The value may change between asking its size and reading it: try again then.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ssize_t size = ::getxattr(name.constData(), tagsAttribute, nullptr, 0);
        if (size <= 0) return {};
        QByteArray value(size, Qt::Uninitialized);
        const ssize_t read = ::getxattr(name.constData(), tagsAttribute, value.data(), value.size());
        if (read >= 0) {
            value.truncate(read);
            return parseTags(value);
        }
        if (errno != ERANGE) return {};
    }
    return {};
}

FileOperationOutcome LiveLibraryFileSystem::setTags(const QStringList& tags, const QString& path) {
    for (const QString& tag : tags) {
        // The attribute separates tags with commas, so such a tag would come back as two.
        if (tag.contains(u','))
            return failure(path,
                           QStringLiteral("the tag \u201C%1\u201D contains a comma, which tags can't hold").arg(tag));
    }
    const QByteArray name = QFile::encodeName(path);
    int result = 0;
    if (tags.isEmpty()) {
        result = ::removexattr(name.constData(), tagsAttribute);
        if (result != 0 && errno == ENODATA) result = 0;
    } else {
        const QByteArray value = tags.join(u',').toUtf8();
        result = ::setxattr(name.constData(), tagsAttribute, value.constData(), value.size(), 0);
    }
    if (result == 0) return std::nullopt;
    const int error = errno;
    if (error == ENOTSUP)
        return failure(path, QStringLiteral("this file system can't keep tags (%1)").arg(systemError(error)));
    return failure(path, systemError(error));
}

FileOperationOutcome LiveLibraryFileSystem::moveToTrash(const QUrl& fileUrl) {
    const QString path = fileUrl.toLocalFile();
    const auto status = statusOf(path);
    if (!status) return failure(path, systemError(ENOENT));
    // Only the media file itself goes, never a folder or a device that took its place.
    if (!S_ISREG(status->st_mode)) return failure(path, QStringLiteral("not a regular file"));
    // Qt makes the home trash with a plain mkdir and, when the data folder itself is
    // missing, goes on with an empty trash path: the file would land in "files/"
    // under the working folder. A fresh account may have no data folder yet.
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty() || !QDir().mkpath(dataHome))
        return failure(path, QStringLiteral("there is no data folder for the trash"));
    QFile file(path);
    if (!file.moveToTrash()) return failure(path, file.errorString());
    // Should it still have gone somewhere relative, put it back rather than lose it.
    const QString inTrash = file.fileName();
    if (QFileInfo(inTrash).isRelative()) {
        QFile::rename(inTrash, path);
        return failure(path, QStringLiteral("the trash could not be found"));
    }
    return std::nullopt;
}

QList<QUrl> LiveLibraryFileSystem::mediaFiles(const QUrl& fileOrFolder) {
    const QString path = fileOrFolder.toLocalFile();
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) return {};
    if (!info.isDir()) return isMedia(path) ? QList<QUrl>{fileOrFolder} : QList<QUrl>{};

    // Without QDir::Hidden the walk leaves out hidden files and does not enter
    // hidden folders; linked folders are not followed, so a link cycle ends.
    QStringList found;
    QDirIterator walk(path, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (walk.hasNext()) found.append(walk.next());

    QList<QUrl> media;
    for (const QString& file : std::as_const(found))
        if (isMedia(file)) media.append(QUrl::fromLocalFile(file));
    return media;
}

bool LiveLibraryFileSystem::isMedia(const QString& path) {
    const QString fileName = QFileInfo(path).fileName();
    // A name without an extension (a leading dot starts none) is never media.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot <= 0 || dot == fileName.size() - 1) return false;
    const QString extension = fileName.mid(dot + 1).toLower();
    if (std::find(std::begin(kMediaExtensionsMissingFromDatabase), std::end(kMediaExtensionsMissingFromDatabase),
                  extension) != std::end(kMediaExtensionsMissingFromDatabase))
        return true;

    static const QMimeDatabase database;
    const QList<QMimeType> candidates = database.mimeTypesForFileName(fileName);
    const auto media = std::count_if(candidates.cbegin(), candidates.cend(), isAudioVisual);
    if (!candidates.isEmpty() && media == candidates.size()) return true;
    if (!candidates.isEmpty() && media == 0) return false;
    // The name is ambiguous (".ts": a video stream or a translation) or unknown:
    // the content decides, and where it can't tell, a media reading of the name wins.
    const QMimeType content = database.mimeTypeForFile(path, QMimeDatabase::MatchContent);
    if (content.isDefault() || content.name() == QLatin1StringView("application/x-zerosize")) return media > 0;
    return isAudioVisual(content);
}

}  // namespace quorvel

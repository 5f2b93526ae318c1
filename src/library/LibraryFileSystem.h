#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace quorvel {

// Why a change to a file failed, in words for the log and the user.
struct FileOperationError {
    QString description;
    friend bool operator==(const FileOperationError&, const FileOperationError&) = default;
};

// Absent: the change was made.
using FileOperationOutcome = std::optional<FileOperationError>;

// What the library needs of the disk. Every call blocks its caller and asks the
// system afresh; call it off the GUI thread. Implementations must accept calls
// from several threads at once.
class LibraryFileSystem {
public:
    virtual ~LibraryFileSystem() = default;

    // Whether the library's file is there: a regular file, after following links.
    virtual bool fileExists(const QString& path) = 0;
    virtual std::optional<qint64> fileSize(const QString& path) = 0;
    // The file's tags in stored order; empty when it has none or they can't be read.
    virtual QStringList tags(const QString& path) = 0;
    // Replaces every tag of the file; an empty list removes them all.
    virtual FileOperationOutcome setTags(const QStringList& tags, const QString& path) = 0;
    virtual FileOperationOutcome moveToTrash(const QUrl& fileUrl) = 0;
    // A media file given itself, a folder the media files at any depth in it;
    // empty when nothing is there.
    virtual QList<QUrl> mediaFiles(const QUrl& fileOrFolder) = 0;
};

}  // namespace quorvel

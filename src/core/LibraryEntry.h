#pragma once

#include "DownloadItem.h"
#include "Json.h"
#include "RawEnum.h"
#include "Timestamp.h"

#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace quorvel {

enum class LibraryMediaKind { video, audio };

QString rawValue(LibraryMediaKind kind);
template <>
const QList<LibraryMediaKind>& allCases<LibraryMediaKind>();

// What the media probe reports about a file on disk.
struct MediaProbeResult {
    LibraryMediaKind kind = LibraryMediaKind::video;
    std::optional<double> duration;  // seconds
    std::optional<qint64> height;    // pixels

    friend bool operator==(const MediaProbeResult&, const MediaProbeResult&) = default;
};

// One record of the media library: a finished download or an imported file.
// A value: changes make a new entry.
struct LibraryEntry {
    QUuid id;
    QString title;
    std::optional<QString> sourceURL;
    std::optional<QString> site;
    std::optional<QString> channel;
    std::optional<double> duration;
    QString filePath;  // absolute
    std::optional<qint64> fileSize;
    LibraryMediaKind kind = LibraryMediaKind::video;
    std::optional<qint64> height;
    bool wasTrimmed = false;
    Timestamp addedAt;

    // What a download is: audio when only its sound was asked for, or when the
    // file it delivered is an audio format's; video otherwise. The queue and
    // the library both show it so.
    static LibraryMediaKind kindOf(const DownloadItem& item);
    // The entry for a completed download with a file; none for any other item.
    // Without a given size the item's totalBytes is used.
    static std::optional<LibraryEntry> fromCompleted(const DownloadItem& item, std::optional<qint64> fileSize,
                                                     Timestamp addedAt);
    // A new entry (new identity) for a file the user imports.
    static LibraryEntry fromImportedFile(const QUrl& fileUrl, const MediaProbeResult& probe,
                                         std::optional<qint64> fileSize, Timestamp addedAt);

    QUrl fileURL() const { return QUrl::fromLocalFile(filePath); }
    // The same entry at another path; the size changes only when one is given.
    LibraryEntry relocated(const QString& path, std::optional<qint64> newFileSize) const;
    // Title, channel or site contains the trimmed query, ignoring case and
    // accents; an empty query matches everything.
    bool matches(const QString& query) const;

    // Strict: a missing required key or any mistyped value fails the entry.
    static JsonResult<LibraryEntry> fromJson(const QJsonValue& value);
    QJsonObject toJson() const;

    friend bool operator==(const LibraryEntry&, const LibraryEntry&) = default;
};

}  // namespace quorvel

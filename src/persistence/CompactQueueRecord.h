#pragma once

#include "DownloadItem.h"
#include "Json.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace quorvel {

// How "queue.json" stores one queue item: every field of the item except the engine
// metadata, of which it keeps five facts of its own. Readers need only `id`, `url`,
// `status` and `createdAt`; every other key falls back on its own.
struct CompactQueueRecord {
    QUuid id;
    QString url;
    DownloadOptions options;
    std::optional<QString> title;
    std::optional<QString> source;
    std::optional<double> duration;
    std::optional<QString> thumbnailURL;
    std::optional<QString> localThumbnailPath;
    DownloadStatus status;
    std::optional<QString> filePath;
    Timestamp createdAt;
    std::optional<qint64> totalBytes;
    bool usedFallback = false;
    std::optional<double> lastProgress;
    bool sponsorBlockSkipped = false;
    std::optional<qint64> deliveredHeight;
    std::optional<EditorConversionOutcome> editorConversion;
    bool subtitlesMissing = false;
    std::optional<QString> subtitlesSpokenLanguage;

    static CompactQueueRecord fromItem(const DownloadItem& item);
    // Reads the file system once for a finished item with a file, to refresh its size.
    DownloadItem toDownloadItem() const;

    static JsonResult<CompactQueueRecord> fromJson(const QJsonValue& value);
    QJsonObject toJson() const;

    // Equal records are written alike.
    friend bool operator==(const CompactQueueRecord&, const CompactQueueRecord&) = default;
};

}  // namespace quorvel

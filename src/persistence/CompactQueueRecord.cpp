#include "CompactQueueRecord.h"

#include <QFileInfo>

namespace quorvel {

namespace {

// Tests only whether `own` is present, so an empty string or a zero in the item still wins over
// the fallback.
template <class T>
std::optional<T> either(const std::optional<T>& own, const std::optional<T>& fallback) {
    return own ? own : fallback;
}

}  // namespace

CompactQueueRecord CompactQueueRecord::fromItem(const DownloadItem& item) {
    CompactQueueRecord record;
    record.id = item.id;
    record.url = item.url;
    record.options = item.options;
    // The metadata may be absent, hence the test in each line below. An item without a title whose
    // metadata says "B" is recorded as "B"; with a title "A" of its own it stays "A"; with
    // neither, the field stays absent.
    const std::optional<VideoMetadata>& metadata = item.metadata;
    record.title = either(item.title, metadata ? metadata->title : std::nullopt);
    record.source = either(item.source, metadata ? metadata->extractor : std::nullopt);
    record.duration = either(item.duration, metadata ? metadata->duration : std::nullopt);
    record.thumbnailURL = either(item.thumbnailURL, metadata ? metadata->thumbnail : std::nullopt);
    record.localThumbnailPath = either(item.localThumbnailPath, metadata ? metadata->localThumbnailPath : std::nullopt);
    record.status = item.status;
    record.filePath = item.filePath;
    record.createdAt = item.createdAt;
    record.totalBytes = item.totalBytes;
    record.usedFallback = item.usedFallback;
    // The item's own figure comes first; the one held by the status, if there is one, only fills a
    // gap.
    record.lastProgress = either(item.lastProgress, item.status.progressValue());
    record.sponsorBlockSkipped = item.sponsorBlockSkipped;
    record.deliveredHeight = item.deliveredHeight;
    record.editorConversion = item.editorConversion;
    record.subtitlesMissing = item.subtitlesMissing;
    record.subtitlesSpokenLanguage = item.subtitlesSpokenLanguage;
    return record;
}

DownloadItem CompactQueueRecord::toDownloadItem() const {
    std::optional<VideoMetadata> metadata;
    // One fact is enough to build the metadata. With none of the five, the item gets no metadata
    // at all rather than an object with nothing in it.
    if (title || source || duration || thumbnailURL || localThumbnailPath) {
        VideoMetadata slim;
        slim.id = QString(QLatin1String(""));  // marks it as a stored summary
        slim.title = title;
        slim.extractor = source;
        slim.duration = duration;
        slim.thumbnail = thumbnailURL;
        slim.localThumbnailPath = localThumbnailPath;
        metadata = std::move(slim);
    }

    // A finished file may have changed size since it was recorded (a conversion, a trim).
    std::optional<qint64> bytes = totalBytes;
    // The recorded size stands when the file is gone or empty. A record of 900 bytes whose file
    // now has 700 gives an item of 700; if the file was deleted, the item still says 900.
    if (filePath && status.isTerminal()) {
        const QFileInfo info(*filePath);
        if (info.exists() && info.size() >= 1) bytes = info.size();
    }

    DownloadItem item;
    item.id = id;
    item.url = url;
    item.title = title;
    item.source = source;
    item.duration = duration;
    item.thumbnailURL = thumbnailURL;
    item.localThumbnailPath = localThumbnailPath;
    item.options = options;
    item.status = status;
    item.filePath = filePath;
    item.totalBytes = bytes;
    item.metadata = std::move(metadata);
    item.createdAt = createdAt;
    item.usedFallback = usedFallback;
    // Repeats the fallback of fromItem, for records that were read without a usable
    // `lastProgress`.
    item.lastProgress = either(lastProgress, status.progressValue());
    item.sponsorBlockSkipped = sponsorBlockSkipped;
    item.deliveredHeight = deliveredHeight;
    item.editorConversion = editorConversion;
    item.subtitlesMissing = subtitlesMissing;
    item.subtitlesSpokenLanguage = subtitlesSpokenLanguage;
    return item;
}

JsonResult<CompactQueueRecord> CompactQueueRecord::fromJson(const QJsonValue& value) {
    auto object = Json::toObject(value);
    if (!object) return object.error();
    Json::ObjectReader r(object.value());
    CompactQueueRecord record;
    // The required reads note a failure in the reader instead of returning, so one check after the
    // fourth covers them all. The status is read by a separate function, and its error has to be
    // handed to the reader explicitly.
    record.id = r.required(QStringLiteral("id"), Json::toUuid);
    record.url = r.required(QStringLiteral("url"), Json::toText);
    auto status = Json::readRequired(r.object(), QStringLiteral("status"), DownloadStatus::fromJson);
    if (!status) r.fail(status.error());
    record.createdAt = r.required(QStringLiteral("createdAt"), Json::toDate);
    // Has to come before the status is unwrapped, because a failed read holds no value to move
    // out.
    if (!r.ok()) return r.error();
    record.status = std::move(status).value();

    // Everything else falls back key by key.
    record.options = DownloadOptions::readFrom(r, false);
    record.title = r.lenient(QStringLiteral("title"), Json::toText);
    record.source = r.lenient(QStringLiteral("source"), Json::toText);
    record.duration = r.lenient(QStringLiteral("duration"), Json::toNumber);
    record.thumbnailURL = r.lenient(QStringLiteral("thumbnailURL"), Json::toText);
    record.localThumbnailPath = r.lenient(QStringLiteral("localThumbnailPath"), Json::toText);
    record.filePath = r.lenient(QStringLiteral("filePath"), Json::toText);
    record.totalBytes = r.lenient(QStringLiteral("totalBytes"), Json::toInteger);
    // A flag that cannot be read becomes false, whereas the optional fields become absent; neither
    // makes the record fail.
    record.usedFallback = r.lenient(QStringLiteral("usedFallback"), Json::toBool).value_or(false);
    record.lastProgress = r.lenient(QStringLiteral("lastProgress"), Json::toNumber);
    record.sponsorBlockSkipped = r.lenient(QStringLiteral("sponsorBlockSkipped"), Json::toBool).value_or(false);
    record.deliveredHeight = r.lenient(QStringLiteral("deliveredHeight"), Json::toInteger);
    record.editorConversion = r.lenient(QStringLiteral("editorConversion"), EditorConversionOutcome::fromJson);
    record.subtitlesMissing = r.lenient(QStringLiteral("subtitlesMissing"), Json::toBool).value_or(false);
    record.subtitlesSpokenLanguage = r.lenient(QStringLiteral("subtitlesSpokenLanguage"), Json::toText);
    return record;
}

QJsonObject CompactQueueRecord::toJson() const {
    QJsonObject o;
    o.insert(QStringLiteral("id"), Json::fromUuid(id));
    o.insert(QStringLiteral("url"), url);
    // The options go into the record's own object, next to its other keys, because fromJson reads
    // them from that same object.
    options.insertInto(o);
    Json::insertOptional(o, QStringLiteral("title"), title);
    Json::insertOptional(o, QStringLiteral("source"), source);
    Json::insertOptional(o, QStringLiteral("duration"), duration);
    Json::insertOptional(o, QStringLiteral("thumbnailURL"), thumbnailURL);
    Json::insertOptional(o, QStringLiteral("localThumbnailPath"), localThumbnailPath);
    o.insert(QStringLiteral("status"), status.toJson());
    Json::insertOptional(o, QStringLiteral("filePath"), filePath);
    o.insert(QStringLiteral("createdAt"), Json::fromDate(createdAt));
    Json::insertOptional(o, QStringLiteral("totalBytes"), totalBytes);
    // Flags are written even when false, although fromJson would take a missing one as false too.
    o.insert(QStringLiteral("usedFallback"), usedFallback);
    Json::insertOptional(o, QStringLiteral("lastProgress"), lastProgress);
    o.insert(QStringLiteral("sponsorBlockSkipped"), sponsorBlockSkipped);
    Json::insertOptional(o, QStringLiteral("deliveredHeight"), deliveredHeight);
    Json::insertOptional(o, QStringLiteral("editorConversion"), editorConversion,
                         [](const EditorConversionOutcome& e) { return e.toJson(); });
    o.insert(QStringLiteral("subtitlesMissing"), subtitlesMissing);
    Json::insertOptional(o, QStringLiteral("subtitlesSpokenLanguage"), subtitlesSpokenLanguage);
    return o;
}

}  // namespace quorvel

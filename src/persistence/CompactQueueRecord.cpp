#include "CompactQueueRecord.h"

#include <QFileInfo>

namespace quorvel {

namespace {

template <class T>
std::optional<T> either(const std::optional<T>& own, const std::optional<T>& fallback) {
    return own ? own : fallback;
}

}  // namespace

CompactQueueRecord CompactQueueRecord::fromItem(const DownloadItem& item) {
    CompactQueueRecord record;
    record.id = item.id;
    record.url = item.url;
    record.quality = item.quality;
    record.trimIn = item.trimIn;
    record.trimOut = item.trimOut;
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
    record.lastProgress = either(item.lastProgress, item.status.progressValue());
    record.audioFormat = item.audioFormat;
    record.enableSponsorBlock = item.enableSponsorBlock;
    record.sponsorBlockAction = item.sponsorBlockAction;
    record.sponsorBlockCategories = item.sponsorBlockCategories;
    record.downloadSubtitles = item.downloadSubtitles;
    record.subtitleLanguage = item.subtitleLanguage;
    record.subtitleMode = item.subtitleMode;
    record.customFilename = item.customFilename;
    record.browserCookies = item.browserCookies;
    record.sponsorBlockSkipped = item.sponsorBlockSkipped;
    record.deliveredHeight = item.deliveredHeight;
    record.editorConversion = item.editorConversion;
    record.subtitlesMissing = item.subtitlesMissing;
    record.subtitlesSpokenLanguage = item.subtitlesSpokenLanguage;
    return record;
}

DownloadItem CompactQueueRecord::toDownloadItem() const {
    std::optional<VideoMetadata> metadata;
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
    item.quality = quality;
    item.status = status;
    item.filePath = filePath;
    item.trimIn = trimIn;
    item.trimOut = trimOut;
    item.totalBytes = bytes;
    item.metadata = std::move(metadata);
    item.createdAt = createdAt;
    item.usedFallback = usedFallback;
    item.lastProgress = either(lastProgress, status.progressValue());
    item.audioFormat = audioFormat;
    item.enableSponsorBlock = enableSponsorBlock;
    item.sponsorBlockAction = sponsorBlockAction;
    item.sponsorBlockCategories = sponsorBlockCategories;
    item.downloadSubtitles = downloadSubtitles;
    item.subtitleLanguage = subtitleLanguage;
    item.subtitleMode = subtitleMode;
    item.customFilename = customFilename;
    item.browserCookies = browserCookies;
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
    record.id = r.required(QStringLiteral("id"), Json::toUuid);
    record.url = r.required(QStringLiteral("url"), Json::toText);
    auto status = Json::readRequired(r.object(), QStringLiteral("status"), DownloadStatus::fromJson);
    if (!status) r.fail(status.error());
    record.createdAt = r.required(QStringLiteral("createdAt"), Json::toDate);
    if (!r.ok()) return r.error();
    record.status = std::move(status).value();

    // Everything else falls back key by key.
    if (auto quality = r.lenient(QStringLiteral("quality"), Json::toText))
        record.quality = DownloadQuality::fromRawValue(*quality).value_or(DownloadQuality::tenEighty());
    record.trimIn = r.lenient(QStringLiteral("trimIn"), Json::toNumber);
    record.trimOut = r.lenient(QStringLiteral("trimOut"), Json::toNumber);
    record.title = r.lenient(QStringLiteral("title"), Json::toText);
    record.source = r.lenient(QStringLiteral("source"), Json::toText);
    record.duration = r.lenient(QStringLiteral("duration"), Json::toNumber);
    record.thumbnailURL = r.lenient(QStringLiteral("thumbnailURL"), Json::toText);
    record.localThumbnailPath = r.lenient(QStringLiteral("localThumbnailPath"), Json::toText);
    record.filePath = r.lenient(QStringLiteral("filePath"), Json::toText);
    record.totalBytes = r.lenient(QStringLiteral("totalBytes"), Json::toInteger);
    record.usedFallback = r.lenient(QStringLiteral("usedFallback"), Json::toBool).value_or(false);
    record.lastProgress = r.lenient(QStringLiteral("lastProgress"), Json::toNumber);
    record.audioFormat = r.lenient(QStringLiteral("audioFormat"), Json::toEnum<AudioFormat>);
    record.enableSponsorBlock = r.lenient(QStringLiteral("enableSponsorBlock"), Json::toBool).value_or(false);
    record.sponsorBlockAction = r.lenient(QStringLiteral("sponsorBlockAction"), Json::toEnum<SponsorBlockAction>)
                                    .value_or(SponsorBlockAction::remove);
    record.sponsorBlockCategories = r.lenient(QStringLiteral("sponsorBlockCategories"), [](const QJsonValue& v) {
                                         return Json::toList(v, Json::toEnum<SponsorBlockCategory>);
                                     }).value_or(defaultSponsorBlockCategories());
    record.downloadSubtitles = r.lenient(QStringLiteral("downloadSubtitles"), Json::toBool).value_or(false);
    record.subtitleLanguage =
        r.lenient(QStringLiteral("subtitleLanguage"), Json::toText).value_or(QStringLiteral("en"));
    record.subtitleMode =
        r.lenient(QStringLiteral("subtitleMode"), Json::toEnum<SubtitleMode>).value_or(SubtitleMode::embedded);
    record.customFilename = r.lenient(QStringLiteral("customFilename"), Json::toText);
    record.browserCookies = r.lenient(QStringLiteral("browserCookies"), Json::toEnum<BrowserCookieSource>);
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
    o.insert(QStringLiteral("quality"), quality.rawValue());
    Json::insertOptional(o, QStringLiteral("trimIn"), trimIn);
    Json::insertOptional(o, QStringLiteral("trimOut"), trimOut);
    Json::insertOptional(o, QStringLiteral("title"), title);
    Json::insertOptional(o, QStringLiteral("source"), source);
    Json::insertOptional(o, QStringLiteral("duration"), duration);
    Json::insertOptional(o, QStringLiteral("thumbnailURL"), thumbnailURL);
    Json::insertOptional(o, QStringLiteral("localThumbnailPath"), localThumbnailPath);
    o.insert(QStringLiteral("status"), status.toJson());
    Json::insertOptional(o, QStringLiteral("filePath"), filePath);
    o.insert(QStringLiteral("createdAt"), Json::fromDate(createdAt));
    Json::insertOptional(o, QStringLiteral("totalBytes"), totalBytes);
    o.insert(QStringLiteral("usedFallback"), usedFallback);
    Json::insertOptional(o, QStringLiteral("lastProgress"), lastProgress);
    Json::insertOptional(o, QStringLiteral("audioFormat"), audioFormat, [](AudioFormat f) { return rawValue(f); });
    o.insert(QStringLiteral("enableSponsorBlock"), enableSponsorBlock);
    o.insert(QStringLiteral("sponsorBlockAction"), rawValue(sponsorBlockAction));
    QJsonArray categories;
    for (SponsorBlockCategory category : sponsorBlockCategories) categories.append(rawValue(category));
    o.insert(QStringLiteral("sponsorBlockCategories"), categories);
    o.insert(QStringLiteral("downloadSubtitles"), downloadSubtitles);
    o.insert(QStringLiteral("subtitleLanguage"), subtitleLanguage);
    o.insert(QStringLiteral("subtitleMode"), rawValue(subtitleMode));
    Json::insertOptional(o, QStringLiteral("customFilename"), customFilename);
    Json::insertOptional(o, QStringLiteral("browserCookies"), browserCookies,
                         [](BrowserCookieSource s) { return rawValue(s); });
    o.insert(QStringLiteral("sponsorBlockSkipped"), sponsorBlockSkipped);
    Json::insertOptional(o, QStringLiteral("deliveredHeight"), deliveredHeight);
    Json::insertOptional(o, QStringLiteral("editorConversion"), editorConversion,
                         [](const EditorConversionOutcome& e) { return e.toJson(); });
    o.insert(QStringLiteral("subtitlesMissing"), subtitlesMissing);
    Json::insertOptional(o, QStringLiteral("subtitlesSpokenLanguage"), subtitlesSpokenLanguage);
    return o;
}

}  // namespace quorvel

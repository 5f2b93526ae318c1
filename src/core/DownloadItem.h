#pragma once

#include "DownloadOptions.h"
#include "DownloadQuality.h"
#include "Json.h"
#include "ProgressDetail.h"
#include "Timestamp.h"
#include "VideoMetadata.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace quorvel {

// Where a queue entry stands. Build values with the named constructors; only
// the payload fields of the current kind carry meaning.
struct DownloadStatus {
    enum class Kind {
        queued,
        fetchingMetadata,
        downloading,
        retryingFallback,
        pausing,
        paused,
        trimming,
        merging,
        converting,
        completed,
        failed,
        trimFailed,
    };

    Kind kind = Kind::queued;
    // Fraction done, 0 to 1: always set for downloading, pausing and paused;
    // optional for retryingFallback and converting.
    std::optional<double> progress;
    std::optional<qint64> totalBytes;  // downloading, retryingFallback
    std::optional<double> speedBps;    // downloading, retryingFallback
    std::optional<qint64> etaSeconds;  // downloading, retryingFallback
    QString message;                   // retryingFallback, failed, trimFailed

    static DownloadStatus queued() { return {Kind::queued}; }
    static DownloadStatus fetchingMetadata() { return {Kind::fetchingMetadata}; }
    static DownloadStatus downloading(double progress, std::optional<qint64> totalBytes = std::nullopt,
                                      std::optional<double> speedBps = std::nullopt,
                                      std::optional<qint64> etaSeconds = std::nullopt) {
        return {Kind::downloading, progress, totalBytes, speedBps, etaSeconds, {}};
    }
    static DownloadStatus retryingFallback(const QString& message, std::optional<double> progress = std::nullopt,
                                           std::optional<qint64> totalBytes = std::nullopt,
                                           std::optional<double> speedBps = std::nullopt,
                                           std::optional<qint64> etaSeconds = std::nullopt) {
        return {Kind::retryingFallback, progress, totalBytes, speedBps, etaSeconds, message};
    }
    // The fallback attempt's reading: "Second attempt " and the reading's summary.
    static DownloadStatus secondAttempt(const ProgressDetail& reading);
    static DownloadStatus pausing(double progress) { return {Kind::pausing, progress}; }
    static DownloadStatus paused(double progress) { return {Kind::paused, progress}; }
    static DownloadStatus trimming() { return {Kind::trimming}; }
    static DownloadStatus merging() { return {Kind::merging}; }
    static DownloadStatus converting(std::optional<double> progress = std::nullopt) {
        return {Kind::converting, progress};
    }
    static DownloadStatus completed() { return {Kind::completed}; }
    static DownloadStatus failed(const QString& message) { return {Kind::failed, {}, {}, {}, {}, message}; }
    static DownloadStatus trimFailed(const QString& message) { return {Kind::trimFailed, {}, {}, {}, {}, message}; }

    bool isActive() const;
    bool isRunning() const;
    bool isPausable() const { return isRunning(); }
    bool isPaused() const { return kind == Kind::paused; }
    bool isTerminal() const;
    bool isSuccess() const { return kind == Kind::completed; }
    bool isUnsuccessful() const { return kind == Kind::failed || kind == Kind::trimFailed; }
    std::optional<double> progressValue() const;

    // The same status with its progress raised to at least `fraction`, so
    // progress never moves back. Fractions that are not above 0 change nothing.
    DownloadStatus floored(double fraction) const;

    // The case name used as the JSON tag ("queued", "downloading", ...).
    static QString kindName(Kind kind);
    static std::optional<Kind> kindFromName(const QString& name);

    static JsonResult<DownloadStatus> fromJson(const QJsonValue& value);
    QJsonObject toJson() const;

    // Same kind and equal payload values of that kind.
    friend bool operator==(const DownloadStatus& a, const DownloadStatus& b);
};

// What the editor-compatibility step did with a delivered video.
struct EditorConversionOutcome {
    enum class Kind { converted, keptOriginal };

    Kind kind = Kind::converted;
    std::optional<QString> codec;  // keptOriginal: the video codec, when known
    QString reason;                // keptOriginal: the sentence shown to the user

    static EditorConversionOutcome converted() { return {}; }
    static EditorConversionOutcome keptOriginal(std::optional<QString> codec, const QString& reason) {
        return {Kind::keptOriginal, std::move(codec), reason};
    }

    static JsonResult<EditorConversionOutcome> fromJson(const QJsonValue& value);
    QJsonObject toJson() const;

    friend bool operator==(const EditorConversionOutcome& a, const EditorConversionOutcome& b) {
        return a.kind == b.kind && (a.kind == Kind::converted || (a.codec == b.codec && a.reason == b.reason));
    }
};

// One queue entry. Fields in declaration order; build with designated
// initialisers through make() so the thumbnail rule applies:
//
//     auto item = DownloadItem::make({.id = id, .url = link, .options = {.quality = quality}});
struct DownloadItem {
    QUuid id = QUuid::createUuid();
    QString url;
    std::optional<QString> title;
    std::optional<QString> source;  // the engine's extractor name
    std::optional<double> duration;
    std::optional<QString> thumbnailURL;
    std::optional<QString> localThumbnailPath;
    DownloadOptions options;
    DownloadStatus status = DownloadStatus::queued();
    std::optional<QString> filePath;
    std::optional<qint64> totalBytes;
    std::optional<VideoMetadata> metadata;
    Timestamp createdAt = Timestamp::now();
    bool usedFallback = false;
    std::optional<double> lastProgress;
    bool sponsorBlockSkipped = false;
    bool subtitlesMissing = false;
    std::optional<QString> subtitlesSpokenLanguage;
    std::optional<qint64> deliveredHeight;
    std::optional<EditorConversionOutcome> editorConversion;

    // The member-wise initialiser: takes every field as given, except that an
    // absent localThumbnailPath takes the metadata's; subtitlesMissing starts
    // false and subtitlesSpokenLanguage absent (set when a job completes).
    static DownloadItem make(DownloadItem fields);

    // `title` when present (even empty), else the shown link.
    QString displayTitle() const;
    // The link as the screens show and copy it (WebLink::shownForm); the
    // engine is given `url`.
    QString shownURL() const;
    bool hasTrim() const { return options.trimIn.has_value() || options.trimOut.has_value(); }
    // The kept full download of a failed trim still exists, non-empty, so the
    // trim can run again without downloading. Asks the file system.
    bool canRetryTrim() const;
    // The delivered picture is lower than the chosen quality's height limit.
    bool deliveredBelowRequest() const;

    // The item's own JSON form: the element of the legacy queue file.
    static JsonResult<DownloadItem> fromJson(const QJsonValue& value);
    QJsonObject toJson() const;
};

}  // namespace quorvel

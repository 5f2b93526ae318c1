#pragma once

#include "Json.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel {

// One element of the engine's "formats" list.
struct VideoFormat {
    std::optional<QString> formatId;  // "format_id"
    std::optional<qint64> height;
    std::optional<QString> vcodec;  // "none" for a format without video
    std::optional<QString> acodec;  // "none" for a format without audio

    static JsonResult<VideoFormat> fromJson(const QJsonValue& value);
    QJsonObject toJson() const;
};

// The details of one video as the engine's metadata run prints them. The same
// reader takes the engine's output and the record's own stored form.
struct VideoMetadata {
    std::optional<QString> id;
    std::optional<QString> title;
    std::optional<QString> extractor;
    // Seconds; when present, finite and within 0...14,400.
    std::optional<double> duration;
    std::optional<QString> thumbnail;
    std::optional<QString> localThumbnailPath;
    std::optional<QString> webpageUrl;
    std::optional<QString> uploader;
    std::optional<QList<VideoFormat>> formats;
    std::optional<QString> language;
    std::optional<QStringList> subtitleLanguages;

    static JsonResult<VideoMetadata> fromJson(const QJsonValue& value);
    QJsonObject toJson() const;

    // What the queue file keeps of the details (title, site, duration, thumbnail)
    // as read back from it, marked by an empty id: not the details themselves.
    bool isStoredSummary() const { return id && id->isEmpty(); }

    // Distinct positive heights of the video formats, highest first.
    QList<qint64> videoHeights() const;
    std::optional<qint64> maxVideoHeight() const;
    // False only when every listed format says "none" for audio: a format
    // without codec information may carry sound.
    bool hasAudioStream() const;
};

// One entry of the engine's flat listing of a channel or playlist.
struct FlatPlaylistEntry {
    std::optional<QString> id;
    std::optional<QString> title;
    std::optional<QString> url;
    std::optional<double> duration;  // as for VideoMetadata
    std::optional<QString> uploader;
    std::optional<QString> thumbnail;
    // `id`, else `url` (an empty one counts as absent), else a random UUID: made
    // once, when the entry is decoded, so an entry that has neither keeps one
    // identity for as long as it is listed.
    // Derived, so not written by toJson().
    QString stableId;

    static JsonResult<FlatPlaylistEntry> fromJson(const QJsonValue& value);
    QJsonObject toJson() const;

    // The link to queue: a web link as given, else the watch page of `id`.
    QString videoURL() const;
    // The link that may be queued for the entry, since a listing is outside
    // input: its own web link (trimmed), else, when `idNamesWatchPage`, the watch
    // page of its id with the id encoded as a query value; else nothing.
    std::optional<QString> queueableLink(bool idNamesWatchPage) const;
    // "m:ss" or "h:mm:ss"; "--:--" without a positive duration.
    QString formattedDuration() const;

    friend bool operator==(const FlatPlaylistEntry&, const FlatPlaylistEntry&) = default;
};

size_t qHash(const FlatPlaylistEntry& entry, size_t seed = 0);

// Whether the wanted subtitle language exists for a video.
struct SubtitleAvailability {
    enum class Kind { available, translationOnly, unknown };

    Kind kind = Kind::unknown;
    QString spokenLanguage;  // translationOnly: the video's language as the engine reported it

    static SubtitleAvailability available() { return {Kind::available, {}}; }
    static SubtitleAvailability translationOnly(const QString& spokenLanguage) {
        return {Kind::translationOnly, spokenLanguage};
    }
    static SubtitleAvailability unknown() { return {Kind::unknown, {}}; }

    // An empty `language` means "en".
    static SubtitleAvailability assess(const QString& language, const std::optional<VideoMetadata>& metadata);
    // Trimmed, lower-cased, the part before the first "-": "en-US" gives "en".
    static QString baseCode(const QString& code);
    // The language's name for the current locale; the code itself when unknown.
    static QString displayName(const QString& forLanguage);

    friend bool operator==(const SubtitleAvailability& a, const SubtitleAvailability& b) {
        return a.kind == b.kind && (a.kind != Kind::translationOnly || a.spokenLanguage == b.spokenLanguage);
    }
};

}  // namespace quorvel

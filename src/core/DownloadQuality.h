#pragma once

#include "Json.h"
#include "RawEnum.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// The quality a download asks for, with the engine format selectors it becomes.
// Stored as its raw text ("4K", "1080p", "720p", "Audio only", "Best",
// "custom-<h>p").
struct DownloadQuality {
    enum class Kind { fourK, tenEighty, sevenTwenty, audioOnly, best, custom };

    Kind kind = Kind::tenEighty;
    // Picture height in pixels; meaningful for `custom` only.
    qint64 height = 0;

    static DownloadQuality fourK() { return {Kind::fourK, 0}; }
    static DownloadQuality tenEighty() { return {Kind::tenEighty, 0}; }
    static DownloadQuality sevenTwenty() { return {Kind::sevenTwenty, 0}; }
    static DownloadQuality audioOnly() { return {Kind::audioOnly, 0}; }
    static DownloadQuality best() { return {Kind::best, 0}; }
    static DownloadQuality custom(qint64 height) { return {Kind::custom, height}; }

    // Exact, case-sensitive; custom heights must be positive.
    static std::optional<DownloadQuality> fromRawValue(const QString& text);
    // The five presets in declaration order (no custom height).
    static QList<DownloadQuality> allCases();

    QString rawValue() const;
    QString id() const { return rawValue(); }
    QString shortName() const;
    std::optional<qint64> ceilingHeight() const;
    // False only for audio-only: every other choice joins separate video and audio streams.
    bool isMultiStream() const { return kind != Kind::audioOnly; }

    // "Best (<h>p)" for `best` given a height (translated); otherwise shortName().
    QString displayLabel(std::optional<qint64> maxHeight) const;

    QString primaryFormatSelector() const;
    QString fallbackFormatSelector() const;
    // Puts an alternative in front of `base` that never picks an AV1 video stream.
    QString editorCompatibleSelector(const QString& base) const;

    // Like ==, but a custom height equal to a preset's ceiling matches that preset.
    bool matches(const DownloadQuality& other) const;

    // Quality choices for a video: `best`, then a custom tier for every lower
    // distinct positive height, then audio only when the video has sound.
    static QList<DownloadQuality> availableTiers(const QList<qint64>& heights, bool formatsProbed, bool hasAudio);

    // JSON: the raw text. A text that names no quality reads as 1080p; any
    // other JSON type fails.
    static JsonResult<DownloadQuality> fromJson(const QJsonValue& value);
    QJsonValue toJson() const { return QJsonValue(rawValue()); }

    friend bool operator==(const DownloadQuality& a, const DownloadQuality& b) {
        return a.kind == b.kind && (a.kind != Kind::custom || a.height == b.height);
    }
};

enum class AudioFormat { mp3, m4a, flac, wav, opus };
enum class SponsorBlockAction { remove, mark };
enum class SponsorBlockCategory { sponsor, intro, outro, selfpromo, preview, interaction, musicOfftopic };
enum class SubtitleMode { embedded, separateFile };
// "safari" stays a readable stored value although the engine can't read that
// browser's sign-in on Linux; screens don't offer it.
enum class BrowserCookieSource { none, safari, chrome, brave, firefox, edge, chromium, vivaldi };

// Raw texts: what the option is stored as and, where it has one, its engine name.
QString rawValue(AudioFormat value);
QString rawValue(SponsorBlockAction value);
QString rawValue(SponsorBlockCategory value);
QString rawValue(SubtitleMode value);
QString rawValue(BrowserCookieSource value);

QString displayName(AudioFormat value);
QString displayName(SponsorBlockAction value);
QString displayName(SponsorBlockCategory value);
QString displayName(SubtitleMode value);
QString displayName(BrowserCookieSource value);

template <>
const QList<AudioFormat>& allCases<AudioFormat>();
template <>
const QList<SponsorBlockAction>& allCases<SponsorBlockAction>();
template <>
const QList<SponsorBlockCategory>& allCases<SponsorBlockCategory>();
template <>
const QList<SubtitleMode>& allCases<SubtitleMode>();
template <>
const QList<BrowserCookieSource>& allCases<BrowserCookieSource>();

inline QString fileExtension(AudioFormat value) {
    return rawValue(value);
}
bool supportsThumbnailEmbedding(AudioFormat value);
// Settings sentence on what an audio download contains (translated).
QString downloadContentsDescription(AudioFormat value);

// sponsor, selfpromo, interaction: the default of every stored category list.
const QList<SponsorBlockCategory>& defaultSponsorBlockCategories();
// Reads a stored category list.
JsonResult<QList<SponsorBlockCategory>> toSponsorBlockCategories(const QJsonValue& value);

// The browser name for the engine's "--cookies-from-browser"; absent for none.
std::optional<QString> ytDlpArgument(BrowserCookieSource value);

}  // namespace quorvel

#pragma once

#include "DownloadQuality.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

struct AppSettings;
namespace Json {
class ObjectReader;
}

// What one download asks for besides its link: the quality, the audio format,
// sponsor-segment handling, subtitles, the browser whose sign-in it uses, a
// file name of its own and the trim bounds. Queue items, the engine's requests
// and the jobs carry it whole; the settings keep the defaults of new downloads
// in one.
struct DownloadOptions {
    DownloadQuality quality = DownloadQuality::tenEighty();
    // The format of an audio-only download; absent counts as mp3.
    std::optional<AudioFormat> audioFormat;
    bool enableSponsorBlock = false;
    SponsorBlockAction sponsorBlockAction = SponsorBlockAction::remove;
    QList<SponsorBlockCategory> sponsorBlockCategories = defaultSponsorBlockCategories();
    bool downloadSubtitles = false;
    QString subtitleLanguage = QStringLiteral("en");
    SubtitleMode subtitleMode = SubtitleMode::embedded;
    std::optional<QString> customFilename;
    std::optional<BrowserCookieSource> browserCookies;  // absent: none
    std::optional<double> trimIn;
    std::optional<double> trimOut;

    // What a new download starts with under `settings`: every default they
    // keep, the audio format (for when audio only is chosen) and the cookie
    // source included; no file name of its own and no trim.
    static DownloadOptions fromSettings(const AppSettings& settings);

    bool isAudioOnly() const { return quality.kind == DownloadQuality::Kind::audioOnly; }

    // Adds the options under the keys a queue item is stored with: the absent
    // ones are left out, the others always written.
    void insertInto(QJsonObject& object) const;
    // Reads what insertInto() writes; a key that is missing takes the value of
    // a fresh DownloadOptions, and a trim bound outside the valid offsets is
    // dropped. `strict`: "quality" must be there, and a value of the wrong
    // kind fails `object` (the failure stays in it); otherwise such a value
    // counts as missing.
    static DownloadOptions readFrom(Json::ObjectReader& object, bool strict);

    friend bool operator==(const DownloadOptions&, const DownloadOptions&) = default;
};

}  // namespace quorvel

#pragma once

#include "DownloadQuality.h"
#include "Json.h"
#include "OutputPathTemplate.h"

#include <QList>
#include <QString>

namespace quorvel {

// Every user preference. Read leniently key by key: a key that is missing or
// cannot be read takes its fallback and never fails the record. Build through
// make() so maxConcurrentDownloads stays at least 1.
struct AppSettings {
    QString downloadDirectory;  // empty: no folder set
    DownloadQuality defaultQuality = DownloadQuality::tenEighty();
    bool autoQueueChannels = false;
    qint64 maxChannelAutoQueueLimit = 5;
    bool autoDetectClipboardURLs = false;
    qint64 maxConcurrentDownloads = 5;
    AudioFormat defaultAudioFormat = AudioFormat::mp3;
    bool enableSponsorBlockByDefault = false;
    SponsorBlockAction sponsorBlockAction = SponsorBlockAction::remove;
    QList<SponsorBlockCategory> sponsorBlockCategories = defaultSponsorBlockCategories();
    bool downloadSubtitlesByDefault = false;
    QString defaultSubtitleLanguage = QStringLiteral("en");
    SubtitleMode defaultSubtitleMode = SubtitleMode::embedded;
    bool isSmartModeEnabled = false;
    BrowserCookieSource browserCookieSource = BrowserCookieSource::none;
    QString outputTemplate = QStringLiteral("{title}");
    bool editorCompatibleVideo = false;

    // The member-wise constructor: every value as given, a concurrency below 1 as 1.
    static AppSettings make(AppSettings fields);
    // The default record, computed anew: the user's Downloads folder (else the
    // temporary folder, ending in "/") and the defaults above.
    static AppSettings defaults();

    // The folder to download into: downloadDirectory, else the Downloads
    // folder, else the temporary folder.
    QString downloadFolder() const;
    // outputTemplate trimmed; "{title}" when nothing is left.
    OutputPathTemplate resolvedOutputTemplate() const;

    // Fails only when `value` is not an object.
    static JsonResult<AppSettings> fromJson(const QJsonValue& value);
    // All seventeen keys, always.
    QJsonObject toJson() const;

    friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

}  // namespace quorvel

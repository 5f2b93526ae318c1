#pragma once

#include "DownloadOptions.h"
#include "DownloadPreferences.h"
#include "DownloadQuality.h"
#include "Json.h"
#include "OutputPathTemplate.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace quorvel {

// Every user preference. Read leniently key by key: a key that is missing or
// cannot be read takes its fallback and never fails the record. Build through
// make() so maxConcurrentDownloads stays at least 1.
//
// Each stored key is one row of keys(): its name and how its field is read and
// written. The reader, the writer and the tests walk the rows; a field's
// default is its initial value here (downloadDirectory's, empty, means "no
// folder set"; defaults() fills it in).
struct AppSettings {
    Q_GADGET

public:
    QString downloadDirectory;  // empty: no folder set
    bool autoQueueChannels = false;
    qint64 maxChannelAutoQueueLimit = 5;
    bool autoDetectClipboardURLs = false;
    qint64 maxConcurrentDownloads = 5;
    // The defaults of new downloads, stored under the keys "defaultQuality",
    // "defaultAudioFormat", "enableSponsorBlockByDefault", "sponsorBlockAction",
    // "sponsorBlockCategories", "downloadSubtitlesByDefault",
    // "defaultSubtitleLanguage", "defaultSubtitleMode" and "browserCookieSource".
    // make() and the reader keep the audio format (for when audio only is
    // chosen) and the cookie source set, and no file name or trim.
    DownloadOptions defaultOptions{.audioFormat = AudioFormat::mp3, .browserCookies = BrowserCookieSource::none};
    bool isSmartModeEnabled = false;
    QString outputTemplate = QStringLiteral("{title}");
    // Each stored under its own name.
    DownloadPreferences preferences;

    // One key of "settings.json".
    struct Key {
        QString name;
        // Sets the field from `value`; false, leaving the field as it was, when
        // the value is not one the field's type reads.
        std::function<bool(AppSettings&, const QJsonValue&)> read;
        std::function<QJsonValue(const AppSettings&)> write;
    };
    // Every key, in the order the settings list them.
    static const QList<Key>& keys();
    // The key of that name, or null.
    static const Key* findKey(QStringView name);

    // The member-wise constructor: every value as given, a concurrency below 1 as
    // 1, and the defaults of new downloads as kept above.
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
    // Every key, always.
    QJsonObject toJson() const;

    AudioFormat defaultAudioFormat() const { return defaultOptions.audioFormat.value_or(AudioFormat::mp3); }
    BrowserCookieSource browserCookieSource() const {
        return defaultOptions.browserCookies.value_or(BrowserCookieSource::none);
    }

    friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

}  // namespace quorvel

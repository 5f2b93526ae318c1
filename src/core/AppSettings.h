#pragma once

#include "DownloadOptions.h"
#include "DownloadQuality.h"
#include "Json.h"
#include "OutputPathTemplate.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace quorvel {

// Every user preference. Read leniently key by key: a key that is missing or
// cannot be read takes its fallback and never fails the record. Build through
// make() so maxConcurrentDownloads stays at least 1.
//
// Screens read and write it field by field; the choices are their stored raw
// texts there ("1080p", "mp3", "sponsor"), and a text that names no choice
// leaves the field as it was.
struct AppSettings {
    Q_GADGET
    Q_PROPERTY(QString downloadDirectory MEMBER downloadDirectory)
    Q_PROPERTY(QString defaultQuality READ defaultQualityText WRITE setDefaultQualityText)
    Q_PROPERTY(bool autoQueueChannels MEMBER autoQueueChannels)
    Q_PROPERTY(qint64 maxChannelAutoQueueLimit MEMBER maxChannelAutoQueueLimit)
    Q_PROPERTY(bool autoDetectClipboardURLs MEMBER autoDetectClipboardURLs)
    Q_PROPERTY(qint64 maxConcurrentDownloads READ concurrentDownloads WRITE setConcurrentDownloads)
    Q_PROPERTY(QString defaultAudioFormat READ defaultAudioFormatText WRITE setDefaultAudioFormatText)
    Q_PROPERTY(bool enableSponsorBlockByDefault READ enableSponsorBlockByDefault WRITE setEnableSponsorBlockByDefault)
    Q_PROPERTY(QString sponsorBlockAction READ sponsorBlockActionText WRITE setSponsorBlockActionText)
    Q_PROPERTY(QStringList sponsorBlockCategories READ sponsorBlockCategoryTexts WRITE setSponsorBlockCategoryTexts)
    Q_PROPERTY(bool downloadSubtitlesByDefault READ downloadSubtitlesByDefault WRITE setDownloadSubtitlesByDefault)
    Q_PROPERTY(QString defaultSubtitleLanguage READ defaultSubtitleLanguage WRITE setDefaultSubtitleLanguage)
    Q_PROPERTY(QString defaultSubtitleMode READ defaultSubtitleModeText WRITE setDefaultSubtitleModeText)
    Q_PROPERTY(bool isSmartModeEnabled MEMBER isSmartModeEnabled)
    Q_PROPERTY(QString browserCookieSource READ browserCookieSourceText WRITE setBrowserCookieSourceText)
    Q_PROPERTY(QString outputTemplate MEMBER outputTemplate)
    Q_PROPERTY(bool editorCompatibleVideo MEMBER editorCompatibleVideo)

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
    bool editorCompatibleVideo = false;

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
    // All seventeen keys, always.
    QJsonObject toJson() const;

    // The fields as screens see them.
    QString defaultQualityText() const { return defaultOptions.quality.rawValue(); }
    void setDefaultQualityText(const QString& text);
    qint64 concurrentDownloads() const { return maxConcurrentDownloads; }
    // At least 1, as make() keeps it.
    void setConcurrentDownloads(qint64 count);
    AudioFormat defaultAudioFormat() const { return defaultOptions.audioFormat.value_or(AudioFormat::mp3); }
    QString defaultAudioFormatText() const { return rawValue(defaultAudioFormat()); }
    void setDefaultAudioFormatText(const QString& text);
    bool enableSponsorBlockByDefault() const { return defaultOptions.enableSponsorBlock; }
    void setEnableSponsorBlockByDefault(bool enabled) { defaultOptions.enableSponsorBlock = enabled; }
    QString sponsorBlockActionText() const { return rawValue(defaultOptions.sponsorBlockAction); }
    void setSponsorBlockActionText(const QString& text);
    QStringList sponsorBlockCategoryTexts() const;
    // The texts that name a category, in their order; the others are dropped.
    void setSponsorBlockCategoryTexts(const QStringList& texts);
    bool downloadSubtitlesByDefault() const { return defaultOptions.downloadSubtitles; }
    void setDownloadSubtitlesByDefault(bool enabled) { defaultOptions.downloadSubtitles = enabled; }
    QString defaultSubtitleLanguage() const { return defaultOptions.subtitleLanguage; }
    void setDefaultSubtitleLanguage(const QString& language) { defaultOptions.subtitleLanguage = language; }
    QString defaultSubtitleModeText() const { return rawValue(defaultOptions.subtitleMode); }
    void setDefaultSubtitleModeText(const QString& text);
    BrowserCookieSource browserCookieSource() const {
        return defaultOptions.browserCookies.value_or(BrowserCookieSource::none);
    }
    QString browserCookieSourceText() const { return rawValue(browserCookieSource()); }
    void setBrowserCookieSourceText(const QString& text);

    friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

}  // namespace quorvel

#include "AppSettings.h"

#include <QDir>
#include <QStandardPaths>

#include <algorithm>

namespace quorvel {

namespace {

using Json::key;

QString downloadsFolder() {
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::DownloadLocation);
    return folders.isEmpty() ? QString() : folders.first();
}

QString temporaryFolder() {
    QString path = QDir::tempPath();
    if (!path.endsWith(u'/')) path += u'/';
    return path;
}

template <class E>
void assignRaw(E& field, const QString& text) {
    if (const std::optional<E> value = fromRawValue<E>(text)) field = *value;
}

template <class E>
void assignRaw(std::optional<E>& field, const QString& text) {
    if (const std::optional<E> value = fromRawValue<E>(text)) field = *value;
}

}  // namespace

AppSettings AppSettings::make(AppSettings fields) {
    fields.maxConcurrentDownloads = std::max<qint64>(1, fields.maxConcurrentDownloads);
    DownloadOptions& options = fields.defaultOptions;
    options.audioFormat = options.audioFormat.value_or(AudioFormat::mp3);
    options.browserCookies = options.browserCookies.value_or(BrowserCookieSource::none);
    options.customFilename.reset();
    options.trimIn.reset();
    options.trimOut.reset();
    return fields;
}

AppSettings AppSettings::defaults() {
    AppSettings settings;
    const QString downloads = downloadsFolder();
    settings.downloadDirectory = downloads.isEmpty() ? temporaryFolder() : downloads;
    return settings;
}

void AppSettings::setDefaultQualityText(const QString& text) {
    if (const auto quality = DownloadQuality::fromRawValue(text)) defaultOptions.quality = *quality;
}

void AppSettings::setConcurrentDownloads(qint64 count) {
    maxConcurrentDownloads = std::max<qint64>(1, count);
}

void AppSettings::setDefaultAudioFormatText(const QString& text) {
    assignRaw(defaultOptions.audioFormat, text);
}

void AppSettings::setSponsorBlockActionText(const QString& text) {
    assignRaw(defaultOptions.sponsorBlockAction, text);
}

QStringList AppSettings::sponsorBlockCategoryTexts() const {
    QStringList texts;
    for (SponsorBlockCategory category : defaultOptions.sponsorBlockCategories) texts << rawValue(category);
    return texts;
}

void AppSettings::setSponsorBlockCategoryTexts(const QStringList& texts) {
    QList<SponsorBlockCategory> categories;
    for (const QString& text : texts)
        if (const auto category = fromRawValue<SponsorBlockCategory>(text)) categories << *category;
    defaultOptions.sponsorBlockCategories = categories;
}

void AppSettings::setDefaultSubtitleModeText(const QString& text) {
    assignRaw(defaultOptions.subtitleMode, text);
}

void AppSettings::setBrowserCookieSourceText(const QString& text) {
    assignRaw(defaultOptions.browserCookies, text);
}

QString AppSettings::downloadFolder() const {
    if (!downloadDirectory.isEmpty()) return downloadDirectory;
    const QString downloads = downloadsFolder();
    return downloads.isEmpty() ? temporaryFolder() : downloads;
}

OutputPathTemplate AppSettings::resolvedOutputTemplate() const {
    const QString trimmed = outputTemplate.trimmed();
    return OutputPathTemplate(trimmed.isEmpty() ? QStringLiteral("{title}") : trimmed);
}

JsonResult<AppSettings> AppSettings::fromJson(const QJsonValue& value) {
    auto object = Json::toObject(value);
    if (!object) return object.error();
    const QJsonObject& o = object.value();
    const AppSettings d;  // the fallbacks; downloadDirectory falls back to empty
    const DownloadOptions& dd = d.defaultOptions;
    AppSettings s;
    DownloadOptions& so = s.defaultOptions;
    s.downloadDirectory = Json::readLenient(o, key("downloadDirectory"), Json::toText).value_or(QString());
    so.quality = Json::readLenient(o, key("defaultQuality"), DownloadQuality::fromJson).value_or(dd.quality);
    s.autoQueueChannels = Json::readLenient(o, key("autoQueueChannels"), Json::toBool).value_or(d.autoQueueChannels);
    s.maxChannelAutoQueueLimit =
        Json::readLenient(o, key("maxChannelAutoQueueLimit"), Json::toInteger).value_or(d.maxChannelAutoQueueLimit);
    s.autoDetectClipboardURLs =
        Json::readLenient(o, key("autoDetectClipboardURLs"), Json::toBool).value_or(d.autoDetectClipboardURLs);
    s.maxConcurrentDownloads =
        Json::readLenient(o, key("maxConcurrentDownloads"), Json::toInteger).value_or(d.maxConcurrentDownloads);
    so.audioFormat =
        Json::readLenient(o, key("defaultAudioFormat"), Json::toEnum<AudioFormat>).value_or(d.defaultAudioFormat());
    so.enableSponsorBlock =
        Json::readLenient(o, key("enableSponsorBlockByDefault"), Json::toBool).value_or(dd.enableSponsorBlock);
    so.sponsorBlockAction = Json::readLenient(o, key("sponsorBlockAction"), Json::toEnum<SponsorBlockAction>)
                                .value_or(dd.sponsorBlockAction);
    so.sponsorBlockCategories = Json::readLenient(o, key("sponsorBlockCategories"), toSponsorBlockCategories)
                                    .value_or(dd.sponsorBlockCategories);
    so.downloadSubtitles =
        Json::readLenient(o, key("downloadSubtitlesByDefault"), Json::toBool).value_or(dd.downloadSubtitles);
    so.subtitleLanguage =
        Json::readLenient(o, key("defaultSubtitleLanguage"), Json::toText).value_or(dd.subtitleLanguage);
    so.subtitleMode =
        Json::readLenient(o, key("defaultSubtitleMode"), Json::toEnum<SubtitleMode>).value_or(dd.subtitleMode);
    s.isSmartModeEnabled = Json::readLenient(o, key("isSmartModeEnabled"), Json::toBool).value_or(d.isSmartModeEnabled);
    so.browserCookies = Json::readLenient(o, key("browserCookieSource"), Json::toEnum<BrowserCookieSource>)
                            .value_or(d.browserCookieSource());
    s.outputTemplate = Json::readLenient(o, key("outputTemplate"), Json::toText).value_or(d.outputTemplate);
    s.editorCompatibleVideo =
        Json::readLenient(o, key("editorCompatibleVideo"), Json::toBool).value_or(d.editorCompatibleVideo);
    return make(std::move(s));
}

QJsonObject AppSettings::toJson() const {
    const DownloadOptions& options = defaultOptions;
    return QJsonObject{
        {key("downloadDirectory"), downloadDirectory},
        {key("defaultQuality"), options.quality.toJson()},
        {key("autoQueueChannels"), autoQueueChannels},
        {key("maxChannelAutoQueueLimit"), maxChannelAutoQueueLimit},
        {key("autoDetectClipboardURLs"), autoDetectClipboardURLs},
        {key("maxConcurrentDownloads"), maxConcurrentDownloads},
        {key("defaultAudioFormat"), rawValue(defaultAudioFormat())},
        {key("enableSponsorBlockByDefault"), options.enableSponsorBlock},
        {key("sponsorBlockAction"), rawValue(options.sponsorBlockAction)},
        {key("sponsorBlockCategories"), Json::fromEnumList(options.sponsorBlockCategories)},
        {key("downloadSubtitlesByDefault"), options.downloadSubtitles},
        {key("defaultSubtitleLanguage"), options.subtitleLanguage},
        {key("defaultSubtitleMode"), rawValue(options.subtitleMode)},
        {key("isSmartModeEnabled"), isSmartModeEnabled},
        {key("browserCookieSource"), rawValue(browserCookieSource())},
        {key("outputTemplate"), outputTemplate},
        {key("editorCompatibleVideo"), editorCompatibleVideo},
    };
}

}  // namespace quorvel

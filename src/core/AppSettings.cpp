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

}  // namespace

AppSettings AppSettings::make(AppSettings fields) {
    fields.maxConcurrentDownloads = std::max<qint64>(1, fields.maxConcurrentDownloads);
    return fields;
}

AppSettings AppSettings::defaults() {
    AppSettings settings;
    const QString downloads = downloadsFolder();
    settings.downloadDirectory = downloads.isEmpty() ? temporaryFolder() : downloads;
    return settings;
}

void AppSettings::setDefaultQualityText(const QString& text) {
    if (const auto quality = DownloadQuality::fromRawValue(text)) defaultQuality = *quality;
}

void AppSettings::setConcurrentDownloads(qint64 count) {
    maxConcurrentDownloads = std::max<qint64>(1, count);
}

void AppSettings::setDefaultAudioFormatText(const QString& text) {
    assignRaw(defaultAudioFormat, text);
}

void AppSettings::setSponsorBlockActionText(const QString& text) {
    assignRaw(sponsorBlockAction, text);
}

QStringList AppSettings::sponsorBlockCategoryTexts() const {
    QStringList texts;
    for (SponsorBlockCategory category : sponsorBlockCategories) texts << rawValue(category);
    return texts;
}

void AppSettings::setSponsorBlockCategoryTexts(const QStringList& texts) {
    QList<SponsorBlockCategory> categories;
    for (const QString& text : texts)
        if (const auto category = fromRawValue<SponsorBlockCategory>(text)) categories << *category;
    sponsorBlockCategories = categories;
}

void AppSettings::setDefaultSubtitleModeText(const QString& text) {
    assignRaw(defaultSubtitleMode, text);
}

void AppSettings::setBrowserCookieSourceText(const QString& text) {
    assignRaw(browserCookieSource, text);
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
    AppSettings s;
    s.downloadDirectory = Json::readLenient(o, key("downloadDirectory"), Json::toText).value_or(QString());
    s.defaultQuality =
        Json::readLenient(o, key("defaultQuality"), DownloadQuality::fromJson).value_or(d.defaultQuality);
    s.autoQueueChannels = Json::readLenient(o, key("autoQueueChannels"), Json::toBool).value_or(d.autoQueueChannels);
    s.maxChannelAutoQueueLimit =
        Json::readLenient(o, key("maxChannelAutoQueueLimit"), Json::toInteger).value_or(d.maxChannelAutoQueueLimit);
    s.autoDetectClipboardURLs =
        Json::readLenient(o, key("autoDetectClipboardURLs"), Json::toBool).value_or(d.autoDetectClipboardURLs);
    s.maxConcurrentDownloads =
        Json::readLenient(o, key("maxConcurrentDownloads"), Json::toInteger).value_or(d.maxConcurrentDownloads);
    s.defaultAudioFormat =
        Json::readLenient(o, key("defaultAudioFormat"), Json::toEnum<AudioFormat>).value_or(d.defaultAudioFormat);
    s.enableSponsorBlockByDefault =
        Json::readLenient(o, key("enableSponsorBlockByDefault"), Json::toBool).value_or(d.enableSponsorBlockByDefault);
    s.sponsorBlockAction = Json::readLenient(o, key("sponsorBlockAction"), Json::toEnum<SponsorBlockAction>)
                               .value_or(d.sponsorBlockAction);
    s.sponsorBlockCategories = Json::readLenient(o, key("sponsorBlockCategories"), toSponsorBlockCategories)
                                   .value_or(d.sponsorBlockCategories);
    s.downloadSubtitlesByDefault =
        Json::readLenient(o, key("downloadSubtitlesByDefault"), Json::toBool).value_or(d.downloadSubtitlesByDefault);
    s.defaultSubtitleLanguage =
        Json::readLenient(o, key("defaultSubtitleLanguage"), Json::toText).value_or(d.defaultSubtitleLanguage);
    s.defaultSubtitleMode =
        Json::readLenient(o, key("defaultSubtitleMode"), Json::toEnum<SubtitleMode>).value_or(d.defaultSubtitleMode);
    s.isSmartModeEnabled = Json::readLenient(o, key("isSmartModeEnabled"), Json::toBool).value_or(d.isSmartModeEnabled);
    s.browserCookieSource = Json::readLenient(o, key("browserCookieSource"), Json::toEnum<BrowserCookieSource>)
                                .value_or(d.browserCookieSource);
    s.outputTemplate = Json::readLenient(o, key("outputTemplate"), Json::toText).value_or(d.outputTemplate);
    s.editorCompatibleVideo =
        Json::readLenient(o, key("editorCompatibleVideo"), Json::toBool).value_or(d.editorCompatibleVideo);
    return make(std::move(s));
}

QJsonObject AppSettings::toJson() const {
    return QJsonObject{
        {key("downloadDirectory"), downloadDirectory},
        {key("defaultQuality"), defaultQuality.toJson()},
        {key("autoQueueChannels"), autoQueueChannels},
        {key("maxChannelAutoQueueLimit"), maxChannelAutoQueueLimit},
        {key("autoDetectClipboardURLs"), autoDetectClipboardURLs},
        {key("maxConcurrentDownloads"), maxConcurrentDownloads},
        {key("defaultAudioFormat"), rawValue(defaultAudioFormat)},
        {key("enableSponsorBlockByDefault"), enableSponsorBlockByDefault},
        {key("sponsorBlockAction"), rawValue(sponsorBlockAction)},
        {key("sponsorBlockCategories"), Json::fromEnumList(sponsorBlockCategories)},
        {key("downloadSubtitlesByDefault"), downloadSubtitlesByDefault},
        {key("defaultSubtitleLanguage"), defaultSubtitleLanguage},
        {key("defaultSubtitleMode"), rawValue(defaultSubtitleMode)},
        {key("isSmartModeEnabled"), isSmartModeEnabled},
        {key("browserCookieSource"), rawValue(browserCookieSource)},
        {key("outputTemplate"), outputTemplate},
        {key("editorCompatibleVideo"), editorCompatibleVideo},
    };
}

}  // namespace quorvel

#include "DownloadOptions.h"

#include "AppSettings.h"
#include "Json.h"

namespace quorvel {

using Json::key;

DownloadOptions DownloadOptions::fromSettings(const AppSettings& settings) {
    DownloadOptions options = settings.defaultOptions;
    options.audioFormat = settings.defaultAudioFormat();
    options.browserCookies = settings.browserCookieSource();
    options.customFilename.reset();
    options.trimIn.reset();
    options.trimOut.reset();
    return options;
}

void DownloadOptions::insertInto(QJsonObject& o) const {
    o.insert(key("quality"), quality.toJson());
    Json::insertOptional(o, key("trimIn"), trimIn);
    Json::insertOptional(o, key("trimOut"), trimOut);
    Json::insertOptional(o, key("audioFormat"), audioFormat, Json::fromEnum<AudioFormat>);
    o.insert(key("enableSponsorBlock"), enableSponsorBlock);
    o.insert(key("sponsorBlockAction"), Json::fromEnum(sponsorBlockAction));
    o.insert(key("sponsorBlockCategories"), Json::fromEnumList(sponsorBlockCategories));
    o.insert(key("downloadSubtitles"), downloadSubtitles);
    o.insert(key("subtitleLanguage"), subtitleLanguage);
    o.insert(key("subtitleMode"), Json::fromEnum(subtitleMode));
    Json::insertOptional(o, key("customFilename"), customFilename);
    Json::insertOptional(o, key("browserCookies"), browserCookies, Json::fromEnum<BrowserCookieSource>);
}

}  // namespace quorvel

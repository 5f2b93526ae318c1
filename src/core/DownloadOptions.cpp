/*
 * Builds the options of a new download from the settings, and stores options as keys in a JSON
 * object that belongs to the caller. insertInto() and readFrom() share their key names, so a key
 * changed in one must change in the other. readFrom() takes its defaults from a fresh
 * DownloadOptions and leaves any strict failure in the caller's reader, which the caller has to
 * check.
 */
#include "DownloadOptions.h"

#include "AppSettings.h"
#include "Json.h"
#include "Numeric.h"

namespace quorvel {

using Json::key;

DownloadOptions DownloadOptions::fromSettings(const AppSettings& settings) {
    // Copies the defaults whole, so an option added to the struct is carried over without a change
    // here. The lines below replace two values and clear those that belong to a single download.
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

DownloadOptions DownloadOptions::readFrom(Json::ObjectReader& r, bool strict) {
    // Both modes yield an optional, so the defaults below apply alike; strict only decides whether
    // a value of the wrong kind is recorded as a failure.
    const auto read = [&](const char* name, auto reader) {
        return strict ? r.optional(key(name), reader) : r.lenient(key(name), reader);
    };
    // A number outside the valid offsets becomes absent without failing the reader, even in strict
    // mode.
    const auto offset = [&](const char* name) -> std::optional<double> {
        const std::optional<double> stored = read(name, Json::toNumber);
        return stored ? Numeric::timeOffset(*stored) : std::nullopt;
    };
    const DownloadOptions d;
    DownloadOptions o;
    // Strict mode goes past read() because here a missing key must fail too.
    o.quality = strict ? r.required(key("quality"), DownloadQuality::fromJson)
                       : read("quality", DownloadQuality::fromJson).value_or(d.quality);
    o.trimIn = offset("trimIn");
    o.trimOut = offset("trimOut");
    // Gets no default, so an absent format stays absent and can be told from a chosen one.
    o.audioFormat = read("audioFormat", Json::toEnum<AudioFormat>);
    o.enableSponsorBlock = read("enableSponsorBlock", Json::toBool).value_or(d.enableSponsorBlock);
    o.sponsorBlockAction = read("sponsorBlockAction", Json::toEnum<SponsorBlockAction>).value_or(d.sponsorBlockAction);
    o.sponsorBlockCategories =
        read("sponsorBlockCategories", toSponsorBlockCategories).value_or(d.sponsorBlockCategories);
    o.downloadSubtitles = read("downloadSubtitles", Json::toBool).value_or(d.downloadSubtitles);
    o.subtitleLanguage = read("subtitleLanguage", Json::toText).value_or(d.subtitleLanguage);
    o.subtitleMode = read("subtitleMode", Json::toEnum<SubtitleMode>).value_or(d.subtitleMode);
    o.customFilename = read("customFilename", Json::toText);
    o.browserCookies = read("browserCookies", Json::toEnum<BrowserCookieSource>);
    return o;
}

}  // namespace quorvel

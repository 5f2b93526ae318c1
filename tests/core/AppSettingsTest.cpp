/*
 * Checks how settings are read from JSON, written back and turned into the options of a new
 * download. Reading is lenient key by key: an unusable value costs only its own field, while a
 * root that is not an object fails the whole read. The table from AppSettings::keys() drives the
 * tests of names, order and defaults, so a new key must also be added to the expected list here
 * and, unless it is a boolean, to the stored settings file.
 */
#include "AppSettings.h"
#include "TestSupport.h"

#include <QJsonDocument>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace quorvel;
using quorvel::test::readFile;
using quorvel::test::sourceDir;

namespace {

// Reads an object that holds this one key. A failed read is recorded as a test failure and plain
// defaults are returned, so the caller's check still runs instead of taking a value from an error.
AppSettings readWith(const char* key, const QJsonValue& value) {
    auto read = AppSettings::fromJson(QJsonObject{{QString::fromLatin1(key), value}});
    EXPECT_TRUE(read.ok()) << key;
    return read.ok() ? read.value() : AppSettings();
}

}  // namespace

TEST(AppSettings, EmptyObjectReadsAsDefaultsWithoutAFolder) {
    const auto read = AppSettings::fromJson(QJsonObject());
    ASSERT_TRUE(read.ok());
    // The download folder is the one field where defaults() and an empty object part: defaults()
    // names a real folder, the reader leaves it empty. Clearing it lets the comparison cover all
    // the other fields at once.
    AppSettings expected = AppSettings::defaults();
    EXPECT_FALSE(expected.downloadDirectory.isEmpty());
    expected.downloadDirectory.clear();
    EXPECT_EQ(read.value(), expected);
    // An empty folder is resolved only on use: the field stays empty and downloadFolder() supplies
    // the default.
    EXPECT_EQ(read.value().downloadFolder(), AppSettings::defaults().downloadDirectory);

    const QStringList downloads = QStandardPaths::standardLocations(QStandardPaths::DownloadLocation);
    // Qt may report no download location at all; then only the earlier check that the default is
    // not empty applies.
    if (!downloads.isEmpty()) {
        EXPECT_EQ(AppSettings::defaults().downloadDirectory, downloads.first());
    }

    // Leniency stops at the root. An array or a text is an error, not a set of defaults.
    EXPECT_FALSE(AppSettings::fromJson(QJsonArray()).ok());
    EXPECT_FALSE(AppSettings::fromJson(QJsonValue("x")).ok());
}

// The stored keys, in their order, and the default each is written with; the
// empty folder is written too.
TEST(AppSettings, EveryKeyIsWrittenWithItsDefault) {
    const QList<std::pair<QString, QJsonValue>> expected{
        {"downloadDirectory", ""},
        {"defaultQuality", "1080p"},
        {"autoQueueChannels", false},
        {"maxChannelAutoQueueLimit", 5},
        {"autoDetectClipboardURLs", false},
        {"maxConcurrentDownloads", 5},
        {"defaultAudioFormat", "mp3"},
        {"enableSponsorBlockByDefault", false},
        {"sponsorBlockAction", "remove"},
        {"sponsorBlockCategories", QJsonArray{"sponsor", "selfpromo", "interaction"}},
        {"downloadSubtitlesByDefault", false},
        {"defaultSubtitleLanguage", "en"},
        {"defaultSubtitleMode", "embedded"},
        {"isSmartModeEnabled", false},
        {"browserCookieSource", "none"},
        {"outputTemplate", "{title}"},
        {"editorCompatibleVideo", false},
    };
    // Built from the key table itself, because this list also checks the order, which a
    // QJsonObject does not keep.
    QList<std::pair<QString, QJsonValue>> keys;
    for (const AppSettings::Key& k : AppSettings::keys()) keys.append({k.name, k.write(AppSettings())});
    EXPECT_EQ(keys, expected);

    // The same names and defaults again, this time through toJson(). The size check catches a key
    // that is written but missing from the list above.
    const QJsonObject written = AppSettings::fromJson(QJsonObject()).value().toJson();
    EXPECT_EQ(written.size(), expected.size());
    for (const auto& [name, value] : expected) EXPECT_EQ(written.value(name), value) << name.toStdString();
}

// Each key, stored alone with a value other than its default (those of a file
// an earlier version wrote), is read into its own field and no other, written
// back the same, and a value of another JSON kind leaves its fallback.
TEST(AppSettings, EachKeyReadsIntoItsOwnFieldOnly) {
    // The settings sit under "data" in the stored file. Text that does not parse gives an empty
    // object here, and the loop then stops at the first key that is not a boolean.
    const QJsonObject stored =
        QJsonDocument::fromJson(readFile(sourceDir() + "/tests/persistence/stored/settings.json"))
            .object()
            .value("data")
            .toObject();
    const QJsonObject defaults = AppSettings().toJson();
    for (const AppSettings::Key& k : AppSettings::keys()) {
        SCOPED_TRACE(k.name.toStdString());
        QJsonValue other = stored.value(k.name);
        // A switch newer than the stored file: the other of its two values.
        if (other.isUndefined() && defaults.value(k.name).isBool()) other = !defaults.value(k.name).toBool();
        ASSERT_FALSE(other.isUndefined()) << "give the stored file a value of this key";
        // With a stored value equal to the default, a reader that ignored the key would still
        // pass.
        ASSERT_NE(other, defaults.value(k.name));
        // The whole written object is compared, so a value that lands in the wrong field shows up
        // twice: once where it is missing and once where it does not belong.
        QJsonObject expected = defaults;
        expected.insert(k.name, other);
        EXPECT_EQ(AppSettings::fromJson(QJsonObject{{k.name, other}}).value().toJson(), expected);
        // Addresses are compared: findKey must point into the very list that keys() gives, not at
        // a copy of the entry.
        EXPECT_EQ(AppSettings::findKey(k.name), &k);

        // An object is the wrong kind for a key that holds anything else; a key that held an
        // object would be tried with a number instead.
        const QJsonValue otherKind = other.isObject() ? QJsonValue(1) : QJsonValue(QJsonObject());
        EXPECT_EQ(AppSettings::fromJson(QJsonObject{{k.name, otherKind}}).value().toJson(), defaults);
    }
    EXPECT_EQ(AppSettings::findKey(u"unknownKey"), nullptr);
}

// A number out of range and a value that cannot be read are treated differently: a concurrency of
// 0 or -3 is raised to 1, but the text "3" and the fraction 2.5 give the default 5. The queue
// limit has no such floor, so 0 stays 0. A name must match its stored spelling, so "separateFile"
// gives the default subtitle mode.
TEST(AppSettings, KeysReadLenientlyOneByOne) {
    const AppSettings d = AppSettings::defaults();
    const struct {
        const char* key;
        QJsonValue value;
        std::function<bool(const AppSettings&)> holds;
    } cases[] = {
        {"maxConcurrentDownloads", 0, [](const AppSettings& s) { return s.maxConcurrentDownloads == 1; }},
        {"maxConcurrentDownloads", -3, [](const AppSettings& s) { return s.maxConcurrentDownloads == 1; }},
        {"maxConcurrentDownloads", 1, [](const AppSettings& s) { return s.maxConcurrentDownloads == 1; }},
        {"maxConcurrentDownloads", "3", [](const AppSettings& s) { return s.maxConcurrentDownloads == 5; }},
        {"maxConcurrentDownloads", 2.5, [](const AppSettings& s) { return s.maxConcurrentDownloads == 5; }},
        {"maxChannelAutoQueueLimit", 0, [](const AppSettings& s) { return s.maxChannelAutoQueueLimit == 0; }},
        {"maxChannelAutoQueueLimit", 1000, [](const AppSettings& s) { return s.maxChannelAutoQueueLimit == 1000; }},
        {"defaultAudioFormat", "aac",
         [](const AppSettings& s) { return s.defaultOptions.audioFormat == AudioFormat::mp3; }},
        {"defaultAudioFormat", "wav",
         [](const AppSettings& s) { return s.defaultOptions.audioFormat == AudioFormat::wav; }},
        {"browserCookieSource", "netscape",
         [](const AppSettings& s) { return s.defaultOptions.browserCookies == BrowserCookieSource::none; }},
        {"browserCookieSource", "safari",
         [](const AppSettings& s) { return s.defaultOptions.browserCookies == BrowserCookieSource::safari; }},
        {"sponsorBlockAction", "skip",
         [](const AppSettings& s) { return s.defaultOptions.sponsorBlockAction == SponsorBlockAction::remove; }},
        {"defaultSubtitleMode", "separateFile",
         [](const AppSettings& s) { return s.defaultOptions.subtitleMode == SubtitleMode::embedded; }},
        {"sponsorBlockCategories", QJsonArray{},
         [](const AppSettings& s) { return s.defaultOptions.sponsorBlockCategories.isEmpty(); }},
        {"sponsorBlockCategories", QJsonArray{"intro", "bogus"},
         [](const AppSettings& s) {
             // One unknown name discards the whole list, "intro" included. An empty list is a
             // valid choice and stays empty.
             return s.defaultOptions.sponsorBlockCategories == defaultSponsorBlockCategories();
         }},
        {"sponsorBlockCategories", QJsonArray{"outro", "intro"},
         [](const AppSettings& s) {
             // The stored order is kept, outro before intro; the list is not sorted.
             return s.defaultOptions.sponsorBlockCategories ==
                    QList<SponsorBlockCategory>{SponsorBlockCategory::outro, SponsorBlockCategory::intro};
         }},
        {"defaultQuality", 1080,
         [](const AppSettings& s) { return s.defaultOptions.quality == DownloadQuality::tenEighty(); }},
        {"defaultQuality", "8K",
         [](const AppSettings& s) { return s.defaultOptions.quality == DownloadQuality::tenEighty(); }},
        {"defaultQuality", "custom-1440p",
         [](const AppSettings& s) { return s.defaultOptions.quality == DownloadQuality::custom(1440); }},
        {"defaultSubtitleLanguage", "",
         [](const AppSettings& s) { return s.defaultOptions.subtitleLanguage.isEmpty(); }},
        {"outputTemplate", "   ",
         [](const AppSettings& s) {
             // The field keeps the text as stored. Trimming and the fallback to "{title}" happen
             // only in resolvedOutputTemplate().
             return s.outputTemplate == "   " && s.resolvedOutputTemplate().pattern() == "{title}";
         }},
        {"outputTemplate", " {channel}/{title}\n",
         [](const AppSettings& s) { return s.resolvedOutputTemplate().pattern() == "{channel}/{title}"; }},
        {"isSmartModeEnabled", "true", [](const AppSettings& s) { return !s.isSmartModeEnabled; }},
        {"isSmartModeEnabled", true, [](const AppSettings& s) { return s.isSmartModeEnabled; }},
        {"downloadDirectory", 5, [](const AppSettings& s) { return s.downloadDirectory.isEmpty(); }},
        {"downloadDirectory", "/data/dl",
         [](const AppSettings& s) { return s.downloadDirectory == "/data/dl" && s.downloadFolder() == "/data/dl"; }},
        {"unknownKey", 1, [d](const AppSettings& s) { return s.maxConcurrentDownloads == d.maxConcurrentDownloads; }},
    };
    // The key is printed on failure, but several rows share a key, so the value has to be found
    // from the table.
    for (const auto& c : cases) EXPECT_TRUE(c.holds(readWith(c.key, c.value))) << c.key;
}

// make() applies the same floor as the reader to concurrency and passes the queue limit through
// unchanged, even when it is negative.
TEST(AppSettings, MakeKeepsConcurrencyAtLeastOne) {
    EXPECT_EQ(AppSettings::make({.maxConcurrentDownloads = 0}).maxConcurrentDownloads, 1);
    EXPECT_EQ(AppSettings::make({.maxConcurrentDownloads = 3}).maxConcurrentDownloads, 3);
    EXPECT_EQ(AppSettings::make({.maxChannelAutoQueueLimit = -2}).maxChannelAutoQueueLimit, -2);

    AppSettings a = AppSettings::defaults();
    AppSettings b = a;
    EXPECT_EQ(a, b);
    // The default quality is the 1080p preset. A custom quality of the same height is a different
    // value, so equality goes by more than the height.
    b.defaultOptions.quality = DownloadQuality::custom(1080);
    EXPECT_NE(a, b);
}

TEST(AppSettings, NewDownloadsStartFromTheDefaultsTheSettingsKeep) {
    AppSettings s = AppSettings::defaults();
    // Each option is set to something other than its default, so one that is not carried over
    // shows up in the comparison below.
    s.defaultOptions = {.quality = DownloadQuality::audioOnly(),
                        .audioFormat = AudioFormat::opus,
                        .enableSponsorBlock = true,
                        .sponsorBlockAction = SponsorBlockAction::mark,
                        .sponsorBlockCategories = {SponsorBlockCategory::intro},
                        .downloadSubtitles = true,
                        .subtitleLanguage = "ja",
                        .subtitleMode = SubtitleMode::separateFile,
                        .customFilename = "name",
                        .browserCookies = BrowserCookieSource::vivaldi,
                        .trimIn = 3,
                        .trimOut = 9};
    DownloadOptions expected = s.defaultOptions;
    // A file name and trim offsets belong to a single video. Both fromSettings() and make() drop
    // them, which keeps them from leaking into later downloads.
    expected.customFilename.reset();
    expected.trimIn.reset();
    expected.trimOut.reset();
    EXPECT_EQ(DownloadOptions::fromSettings(s), expected);
    EXPECT_EQ(AppSettings::make(s).defaultOptions, expected);

    // A record built without an audio format or a cookie source means mp3 and
    // none, wherever it is read.
    s.defaultOptions.audioFormat.reset();
    // An unset format or cookie source must come out as a definite value on each of the three
    // paths: fromSettings(), make() and toJson().
    s.defaultOptions.browserCookies.reset();
    EXPECT_EQ(DownloadOptions::fromSettings(s).audioFormat, AudioFormat::mp3);
    EXPECT_EQ(DownloadOptions::fromSettings(s).browserCookies, BrowserCookieSource::none);
    EXPECT_EQ(AppSettings::make(s).defaultOptions.audioFormat, AudioFormat::mp3);
    // This record has not been through make(), so the writer has to supply the two fallbacks on
    // its own.
    EXPECT_EQ(s.toJson().value("defaultAudioFormat"), "mp3");
    EXPECT_EQ(s.toJson().value("browserCookieSource"), "none");
}

/*
 * Checks the queue item, its status, its options and the outcome of an editor conversion, mainly
 * in how they are read from JSON and written back. Items are read strictly, so a required key that
 * is missing or a value of the wrong kind usually fails the whole item, though a few fields fall
 * back alone. The other tests cover values derived from an item's state, such as whether it can be
 * paused or its trim retried. Most tests are tables in which an empty optional stands for a read
 * that must fail.
 */
#include "DownloadItem.h"
#include "Json.h"

#include "TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace quorvel;
using S = DownloadStatus;

namespace {

// Parses a literal from the tables. Bad JSON is recorded as a failure and gives an empty object,
// so a typing slip in a table is reported as such.
QJsonObject object(const char* json) {
    auto v = Json::parse(json);
    EXPECT_TRUE(v.ok()) << json;
    return v.ok() ? v.value().toObject() : QJsonObject();
}

// Lets the key lists be compared with expected ones written in alphabetical order.
QStringList sortedKeys(const QJsonObject& o) {
    QStringList keys = o.keys();
    keys.sort();
    return keys;
}

// Given in lower case; the id is read whatever its case and comes back in upper case.
const char* kId = "0f8fad5b-d9cb-469f-a165-70867728950e";

// Has four keys and leaves out the optional ones. ReadingRules adds a single key to it, or
// replaces one of these four, so a result can be traced to that key alone.
QJsonObject minimalItem() {
    return QJsonObject{{"id", kId},
                       {"url", "https://example.com/v"},
                       {"quality", "720p"},
                       {"status", QJsonObject{{"kind", "queued"}}}};
}

}  // namespace

// Pausing is active but not running, so it cannot be paused again. Paused is neither active nor
// terminal: the item rests but is not finished. Converting holds a number yet reports no progress,
// while trimFailed reports 1.0 although it counts as unsuccessful.
TEST(DownloadStatus, TruthTable) {
    // active, running (= pausable), paused, terminal, success, unsuccessful, progressValue
    const struct {
        S status;
        bool active, running, paused, terminal, success, unsuccessful;
        // Empty means that no progress is known, which differs from a progress of 0.
        std::optional<double> progress;
    } rows[] = {
        {S::queued(), true, false, false, false, false, false, std::nullopt},
        {S::fetchingMetadata(), true, true, false, false, false, false, std::nullopt},
        {S::downloading(0.3, 100, 2.0, 5), true, true, false, false, false, false, 0.3},
        {S::retryingFallback("m", 0.4), true, true, false, false, false, false, 0.4},
        {S::retryingFallback("m"), true, true, false, false, false, false, std::nullopt},
        {S::pausing(0.2), true, false, false, false, false, false, 0.2},
        {S::paused(0.7), false, false, true, false, false, false, 0.7},
        {S::trimming(), true, true, false, false, false, false, std::nullopt},
        {S::merging(), true, true, false, false, false, false, std::nullopt},
        {S::converting(0.4), true, true, false, false, false, false, std::nullopt},
        {S::completed(), false, false, false, true, true, false, 1.0},
        {S::failed("x"), false, false, false, true, false, true, std::nullopt},
        {S::trimFailed("x"), false, false, false, true, false, true, 1.0},
    };
    for (const auto& r : rows) {
        const QString name = S::kindName(r.status.kind);
        EXPECT_EQ(r.status.isActive(), r.active) << name.toStdString();
        EXPECT_EQ(r.status.isRunning(), r.running) << name.toStdString();
        // Checked against the running column: a status can be paused exactly when it is running.
        EXPECT_EQ(r.status.isPausable(), r.running) << name.toStdString();
        EXPECT_EQ(r.status.isPaused(), r.paused) << name.toStdString();
        EXPECT_EQ(r.status.isTerminal(), r.terminal) << name.toStdString();
        EXPECT_EQ(r.status.isSuccess(), r.success) << name.toStdString();
        EXPECT_EQ(r.status.isUnsuccessful(), r.unsuccessful) << name.toStdString();
        EXPECT_EQ(r.status.progressValue(), r.progress) << name.toStdString();
    }
}

// floored() lifts the progress to the given value if it is lower and leaves the other fields
// alone: downloading at 0.3 with a floor of 0.5 becomes 0.5 and keeps its size, speed and time. A
// status without a known progress does not gain one, and converting keeps its 0.2. A floor of
// zero, below zero or NaN changes nothing.
TEST(DownloadStatus, FlooredNeverMovesProgressBack) {
    const struct {
        S before;
        double at;
        S after;
    } cases[] = {
        {S::downloading(0.3, 100, 2.0, 7), 0.5, S::downloading(0.5, 100, 2.0, 7)},
        {S::downloading(0.6), 0.5, S::downloading(0.6)},
        {S::paused(0.7), 0.5, S::paused(0.7)},
        {S::pausing(0.1), 0.5, S::pausing(0.5)},
        {S::retryingFallback("m", 0.2, 9), 0.5, S::retryingFallback("m", 0.5, 9)},
        {S::retryingFallback("m"), 0.5, S::retryingFallback("m")},
        {S::converting(0.2), 0.5, S::converting(0.2)},
        {S::queued(), 0.5, S::queued()},
        {S::downloading(0.3), 0.0, S::downloading(0.3)},
        {S::downloading(0.3), -1.0, S::downloading(0.3)},
        {S::downloading(0.3), std::nan(""), S::downloading(0.3)},
    };
    for (const auto& c : cases) EXPECT_EQ(c.before.floored(c.at), c.after) << c.at;
}

// Downloading needs a numeric progress, and a failure or a fallback needs its message. Optional
// numbers may be missing or null, but a fraction for totalBytes is an error. Fields that do not
// belong to the kind are ignored, so queued with a progress is plain queued. Kind names are
// matched with their case.
TEST(DownloadStatus, JsonForms) {
    const struct {
        const char* json;
        std::optional<S> status;
    } reads[] = {
        {R"({"kind":"downloading","progress":0.25})", S::downloading(0.25)},
        {R"({"kind":"downloading","progress":1,"totalBytes":10,"speedBps":2.5,"etaSeconds":3})",
         S::downloading(1.0, 10, 2.5, 3)},
        {R"({"kind":"downloading"})", std::nullopt},
        {R"({"kind":"downloading","progress":null})", std::nullopt},
        {R"({"kind":"downloading","progress":"0.5"})", std::nullopt},
        {R"({"kind":"downloading","progress":0.5,"totalBytes":1.5})", std::nullopt},
        {R"({"kind":"downloading","progress":0.5,"etaSeconds":null})", S::downloading(0.5)},
        {R"({"kind":"queued","progress":0.5})", S::queued()},
        {R"({"kind":"finished"})", std::nullopt},
        {R"({"kind":"Queued"})", std::nullopt},
        {R"({"kind":3})", std::nullopt},
        {R"({"progress":0.5})", std::nullopt},
        {R"({"kind":"retryingFallback","message":"again"})", S::retryingFallback("again")},
        {R"({"kind":"retryingFallback","progress":0.1})", std::nullopt},
        {R"({"kind":"paused","progress":0.4})", S::paused(0.4)},
        {R"({"kind":"converting"})", S::converting()},
        {R"({"kind":"failed","message":"Broken"})", S::failed("Broken")},
        {R"({"kind":"trimFailed"})", std::nullopt},
    };
    for (const auto& c : reads) {
        const auto read = S::fromJson(object(c.json));
        // Stops the test if the read went the other way, before a value is taken from an error.
        ASSERT_EQ(read.ok(), c.status.has_value()) << c.json;
        if (read.ok()) {
            EXPECT_EQ(read.value(), *c.status) << c.json;
        }
    }
    // A status is always an object; the bare kind name is not accepted as a short form.
    EXPECT_FALSE(S::fromJson(QJsonValue("queued")).ok());

    // Fields without a value are left out, not written as null.
    EXPECT_EQ(sortedKeys(S::retryingFallback("m").toJson()), (QStringList{"kind", "message"}));
    EXPECT_EQ(sortedKeys(S::converting().toJson()), (QStringList{"kind"}));
    // Every case reads back as itself.
    for (const S& s : {S::queued(), S::fetchingMetadata(), S::downloading(0.5, 1, 2.0, 3),
                       S::retryingFallback("m", 0.2), S::pausing(0.1), S::paused(0.2), S::trimming(), S::merging(),
                       S::converting(0.9), S::completed(), S::failed("f"), S::trimFailed("t")})
        EXPECT_EQ(S::fromJson(s.toJson()).value(), s) << S::kindName(s.kind).toStdString();
}

// The outcome is an object whose single known key names the case and whose value holds its
// details. An unknown key beside it is ignored, but two known keys, or none, are an error. The
// details must be an object, so "converted":true fails, and keptOriginal needs a reason while its
// codec may be missing or null.
TEST(EditorConversionOutcome, JsonForms) {
    using E = EditorConversionOutcome;
    EXPECT_EQ(E::converted().toJson(), object(R"({"converted":{}})"));
    // Without a codec the key is left out, although the reader would also take a null.
    EXPECT_EQ(E::keptOriginal(std::nullopt, "r").toJson(), object(R"({"keptOriginal":{"reason":"r"}})"));
    const struct {
        const char* json;
        std::optional<E> outcome;
    } reads[] = {
        {R"({"converted":{}})", E::converted()},
        {R"({"converted":{},"other":1})", E::converted()},
        {R"({"keptOriginal":{"codec":"av1","reason":"r"}})", E::keptOriginal("av1", "r")},
        {R"({"keptOriginal":{"codec":null,"reason":"r"}})", E::keptOriginal(std::nullopt, "r")},
        {R"({"keptOriginal":{"codec":"av1"}})", std::nullopt},
        {R"({"converted":{},"keptOriginal":{"reason":"r"}})", std::nullopt},
        {R"({})", std::nullopt},
        {R"({"converted":true})", std::nullopt},
    };
    for (const auto& c : reads) {
        const auto read = E::fromJson(object(c.json));
        ASSERT_EQ(read.ok(), c.outcome.has_value()) << c.json;
        if (read.ok()) {
            EXPECT_EQ(read.value(), *c.outcome) << c.json;
        }
    }
    // The wording itself is compared, so rephrasing the message breaks this test.
    EXPECT_EQ(E::fromJson(object("{}")).error().message, "Invalid number of keys found, expected one.");
}

TEST(DownloadItem, DerivedValues) {
    // An offset of 0.0 still counts as a trim: what matters is that it is set, not that it differs
    // from zero.
    auto item = DownloadItem::make({.url = "https://x.test/v", .options = {.trimOut = 0.0}});
    EXPECT_TRUE(item.hasTrim());
    EXPECT_EQ(item.displayTitle(), "https://x.test/v");
    // A title that is set but empty is shown as it is. The link stands in only while no title is
    // set.
    item.title = QString();
    EXPECT_EQ(item.displayTitle(), "");

    // Only a quality that asks for a height can be missed. Best and audio only never count as
    // below, even at 144 lines, and neither does an item whose delivered height is unknown.
    const struct {
        DownloadQuality quality;
        std::optional<qint64> delivered;
        bool below;
    } heights[] = {
        {DownloadQuality::tenEighty(), 720, true},
        {DownloadQuality::tenEighty(), 1080, false},
        {DownloadQuality::tenEighty(), std::nullopt, false},
        {DownloadQuality::custom(1440), 1080, true},
        {DownloadQuality::best(), 144, false},
        {DownloadQuality::audioOnly(), 144, false},
    };
    for (const auto& h : heights) {
        // One item is reused for all rows, so both inputs must be set again each time.
        item.options.quality = h.quality;
        item.deliveredHeight = h.delivered;
        EXPECT_EQ(item.deliveredBelowRequest(), h.below) << h.quality.rawValue().toStdString();
    }

    VideoMetadata metadata;
    metadata.localThumbnailPath = "/thumbs/m.jpg";
    // make() takes the thumbnail path from the metadata when the item brings none; a path of its
    // own wins.
    EXPECT_EQ(DownloadItem::make({.metadata = metadata}).localThumbnailPath, "/thumbs/m.jpg");
    EXPECT_EQ(DownloadItem::make({.localThumbnailPath = "/own.jpg", .metadata = metadata}).localThumbnailPath,
              "/own.jpg");
    // An item made this way comes out without the flag even though it was passed in. The
    // round-trip test further down sets it by assignment after make().
    EXPECT_FALSE(DownloadItem::make({.subtitlesMissing = true}).subtitlesMissing);
}

// A retry needs four things together: the trimFailed status, a trim offset, a stored path, and a
// file at that path with something in it. Each failing row takes away just one of them.
TEST(DownloadItem, CanRetryTrimNeedsTheKeptNonEmptyFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString full = dir.filePath("full.mp4");
    const QString empty = dir.filePath("empty.mp4");
    ASSERT_TRUE(test::writeFile(full, "data"));
    // A file of no bytes exists on disk but holds nothing to trim, so testing for existence alone
    // would not be enough.
    ASSERT_TRUE(test::writeFile(empty, ""));

    const struct {
        S status;
        std::optional<double> trimIn;
        // An empty path and no path are separate rows, since the optional can hold an empty
        // string.
        std::optional<QString> path;
        bool retry;
    } cases[] = {
        {S::trimFailed("t"), 1.0, full, true},
        {S::trimFailed("t"), 1.0, empty, false},
        {S::trimFailed("t"), 1.0, dir.filePath("gone.mp4"), false},
        {S::trimFailed("t"), 1.0, QString(), false},
        {S::trimFailed("t"), 1.0, std::nullopt, false},
        {S::trimFailed("t"), std::nullopt, full, false},
        {S::failed("f"), 1.0, full, false},
    };
    for (const auto& c : cases) {
        auto item = DownloadItem::make({.options = {.trimIn = c.trimIn}, .status = c.status, .filePath = c.path});
        EXPECT_EQ(item.canRetryTrim(), c.retry) << c.path.value_or("<none>").toStdString();
    }
}

TEST(DownloadItem, MinimalObjectReadsWithDefaults) {
    // The object has no creation time, so the reader uses the current one. Taking the time before
    // and after the read brackets it without a fixed clock.
    const Timestamp before = Timestamp::now();
    const auto read = DownloadItem::fromJson(minimalItem());
    ASSERT_TRUE(read.ok()) << read.error().description().toStdString();
    const DownloadItem& item = read.value();
    // The id went in as lower case; uuidText() gives the upper case form.
    EXPECT_EQ(Json::uuidText(item.id), "0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_EQ(item.options.quality, DownloadQuality::sevenTwenty());
    EXPECT_GE(item.createdAt, before);
    EXPECT_LE(item.createdAt, Timestamp::now());
    EXPECT_FALSE(item.options.enableSponsorBlock);
    EXPECT_EQ(item.options.sponsorBlockAction, SponsorBlockAction::remove);
    // A missing list means the default categories. An empty list, tested in ReadingRules, means
    // none.
    EXPECT_EQ(item.options.sponsorBlockCategories, defaultSponsorBlockCategories());
    EXPECT_FALSE(item.options.downloadSubtitles);
    EXPECT_EQ(item.options.subtitleLanguage, "en");
    EXPECT_EQ(item.options.subtitleMode, SubtitleMode::embedded);
    // Each of these is tested for being set, so a 0 or an empty text would count as a value too. A
    // failure does not tell which field was filled.
    EXPECT_FALSE(item.title || item.source || item.duration || item.thumbnailURL || item.localThumbnailPath ||
                 item.filePath || item.options.trimIn || item.options.trimOut || item.totalBytes || item.metadata ||
                 item.lastProgress || item.options.audioFormat || item.options.customFilename ||
                 item.options.browserCookies || item.subtitlesSpokenLanguage || item.deliveredHeight ||
                 item.editorConversion);
}

TEST(DownloadItem, ReadingRules) {
    // Each case changes the minimal item by one key; `reads` says whether it
    // still reads, `check` what it reads as.
    using Check = std::function<void(const DownloadItem&)>;
    // Most values of the wrong kind fail the item, but not all bad values do. An unknown quality
    // text becomes 1080p while a number fails. Trim offsets outside 0 to 14400 seconds are
    // dropped, with 14400 itself still valid. A duration of -5 is kept unchanged. An unknown
    // category fails the item here, although the settings reader would fall back to its defaults.
    const struct {
        const char* key;
        QJsonValue value;
        bool reads;
        // A malformed editorConversion or subtitlesSpokenLanguage is dropped and the item still
        // reads, whereas malformed metadata fails it. Rows that must fail have nothing to check
        // and pass nullptr.
        Check check;
    } cases[] = {
        {"id", QJsonValue::Null, false, nullptr},
        {"id", "not-a-uuid", false, nullptr},
        {"url", 5, false, nullptr},
        {"status", QJsonObject{{"kind", "finished"}}, false, nullptr},
        {"quality", "8K", true,
         [](const DownloadItem& i) { EXPECT_EQ(i.options.quality, DownloadQuality::tenEighty()); }},
        {"quality", 1080, false, nullptr},
        {"trimIn", -1, true, [](const DownloadItem& i) { EXPECT_FALSE(i.options.trimIn); }},
        {"trimOut", 20000, true, [](const DownloadItem& i) { EXPECT_FALSE(i.options.trimOut); }},
        {"trimIn", 14400, true, [](const DownloadItem& i) { EXPECT_EQ(i.options.trimIn, 14400.0); }},
        {"trimIn", "3", false, nullptr},
        {"duration", -5, true, [](const DownloadItem& i) { EXPECT_EQ(i.duration, -5.0); }},
        {"audioFormat", "aac", false, nullptr},
        {"audioFormat", "flac", true,
         [](const DownloadItem& i) { EXPECT_EQ(i.options.audioFormat, AudioFormat::flac); }},
        {"sponsorBlockCategories", QJsonArray{"sponsor", "nope"}, false, nullptr},
        {"sponsorBlockCategories", QJsonArray{}, true,
         [](const DownloadItem& i) { EXPECT_TRUE(i.options.sponsorBlockCategories.isEmpty()); }},
        {"subtitleLanguage", "", true, [](const DownloadItem& i) { EXPECT_EQ(i.options.subtitleLanguage, ""); }},
        {"subtitleLanguage", QJsonValue::Null, true,
         [](const DownloadItem& i) { EXPECT_EQ(i.options.subtitleLanguage, "en"); }},
        {"usedFallback", 1, false, nullptr},
        {"totalBytes", 2.5, false, nullptr},
        {"createdAt", "yesterday", false, nullptr},
        {"createdAt", 12.25, true, [](const DownloadItem& i) { EXPECT_EQ(i.createdAt, Timestamp{12.25}); }},
        {"metadata", QJsonObject{{"title", 3}}, false, nullptr},
        {"editorConversion", QJsonObject{{"converted", QJsonObject()}, {"keptOriginal", QJsonObject()}}, true,
         [](const DownloadItem& i) { EXPECT_FALSE(i.editorConversion); }},
        {"subtitlesSpokenLanguage", 7, true, [](const DownloadItem& i) { EXPECT_FALSE(i.subtitlesSpokenLanguage); }},
        {"browserCookies", "safari", true,
         [](const DownloadItem& i) { EXPECT_EQ(i.options.browserCookies, BrowserCookieSource::safari); }},
    };
    for (const auto& c : cases) {
        QJsonObject o = minimalItem();
        // Replaces the key if the minimal item already has it, as with id, url, quality and
        // status.
        o.insert(QString::fromLatin1(c.key), c.value);
        const auto read = DownloadItem::fromJson(o);
        ASSERT_EQ(read.ok(), c.reads) << c.key;
        // Calling an empty std::function throws, so the check is tested before it is called.
        if (read.ok() && c.check) c.check(read.value());
    }
    EXPECT_FALSE(DownloadItem::fromJson(QJsonArray()).ok());
}

TEST(DownloadItem, WritesExactlyTheAlwaysWrittenKeysAndRoundTrips) {
    DownloadItem plain = DownloadItem::make({.url = "https://x.test/v"});
    // These keys are written even when they hold defaults, such as usedFallback being false.
    // Optional fields without a value, and subtitlesMissing when it is false, do not appear.
    EXPECT_EQ(sortedKeys(plain.toJson()),
              (QStringList{"createdAt", "downloadSubtitles", "enableSponsorBlock", "id", "quality",
                           "sponsorBlockAction", "sponsorBlockCategories", "sponsorBlockSkipped", "status",
                           "subtitleLanguage", "subtitleMode", "url", "usedFallback"}));

    VideoMetadata metadata;
    metadata.id = "abc";
    metadata.formats = QList<VideoFormat>{{"137", 1080, "avc1", "none"}};
    // The values are chosen to expose losses: 5'000'000'000 does not fit in 32 bits, the creation
    // time has six decimals, and the options differ from their defaults. A field that fell back to
    // a default on reading would change the bytes compared below.
    DownloadItem full = DownloadItem::make({
        .url = "https://x.test/v?a=1",
        .title = "T",
        .source = "youtube",
        .duration = 61.5,
        .thumbnailURL = "https://i.test/t.jpg",
        .options =
            {
                .quality = DownloadQuality::custom(1440),
                .audioFormat = AudioFormat::opus,
                .enableSponsorBlock = true,
                .sponsorBlockAction = SponsorBlockAction::mark,
                .sponsorBlockCategories = {SponsorBlockCategory::musicOfftopic},
                .downloadSubtitles = true,
                .subtitleLanguage = "de",
                .subtitleMode = SubtitleMode::separateFile,
                .customFilename = "name",
                .browserCookies = BrowserCookieSource::firefox,
                .trimIn = 1.0,
                .trimOut = 2.5,
            },
        .status = S::retryingFallback("again", 0.5, 10, 1.5, 4),
        .filePath = "/tmp/out.mp4",
        .totalBytes = 5'000'000'000LL,
        .metadata = metadata,
        .createdAt = Timestamp{725846400.123456},
        .usedFallback = true,
        .lastProgress = 0.5,
        .sponsorBlockSkipped = true,
        .deliveredHeight = 1080,
        .editorConversion = EditorConversionOutcome::keptOriginal("vp9", "kept"),
    });
    // Set after make(), which does not simply pass this flag through.
    full.subtitlesMissing = true;
    full.subtitlesSpokenLanguage = "fr";

    const auto bytes = Json::writeCompact(full.toJson());
    ASSERT_TRUE(bytes.ok());
    // The writer escapes each slash in a text. JSON allows this but does not ask for it, so any
    // reader of the bytes gets the plain link back.
    EXPECT_TRUE(bytes.value().contains(R"("url":"https:\/\/x.test\/v?a=1")"));
    EXPECT_TRUE(bytes.value().contains(R"("subtitlesMissing":true)"));
    const auto read = DownloadItem::fromJson(Json::parse(bytes.value()).value());
    ASSERT_TRUE(read.ok()) << read.error().description().toStdString();
    // The writer is deterministic, so equal bytes mean every field came back.
    EXPECT_EQ(Json::writeCompact(read.value().toJson()).value(), bytes.value());
    // A field that the writer left out would be missing from both byte strings and go unnoticed
    // there, so the status and the time are also compared with the original.
    EXPECT_EQ(read.value().status, full.status);
    EXPECT_EQ(read.value().createdAt, full.createdAt);

    // JSON has no form for NaN. toJson() still carries the value, and writing it out must then
    // fail instead of putting something else in its place.
    full.duration = std::nan("");
    EXPECT_FALSE(Json::writeCompact(full.toJson()).ok());
}

// The one reader of the options takes back every key the writer puts, in the
// strict form a queue item is read with and in the lenient one.
TEST(DownloadOptions, ReadBackWhatTheyWrite) {
    // Each field is set to a value other than its default. The empty DownloadOptions in the loop
    // covers the opposite case, where the optional fields are not set and must stay so.
    const DownloadOptions chosen{.quality = DownloadQuality::custom(480),
                                 .audioFormat = AudioFormat::opus,
                                 .enableSponsorBlock = true,
                                 .sponsorBlockAction = SponsorBlockAction::mark,
                                 .sponsorBlockCategories = {SponsorBlockCategory::outro},
                                 .downloadSubtitles = true,
                                 .subtitleLanguage = "fr",
                                 .subtitleMode = SubtitleMode::separateFile,
                                 .customFilename = "talk",
                                 .browserCookies = BrowserCookieSource::firefox,
                                 .trimIn = 30,
                                 .trimOut = 90.5};
    for (const DownloadOptions& options : {chosen, DownloadOptions()}) {
        QJsonObject written;
        // The options are added to an object that exists already, because an item keeps them flat
        // beside its own keys and not in an object of their own.
        options.insertInto(written);
        for (bool strict : {true, false}) {
            // The reader remembers its errors, so each pass starts with a new one; otherwise a
            // failure in the strict pass would carry over to the lenient one.
            Json::ObjectReader r(written);
            EXPECT_EQ(DownloadOptions::readFrom(r, strict), options) << strict;
            EXPECT_TRUE(r.ok());
        }
    }

    // A value of the wrong kind fails the strict reader and is a default to
    // the lenient one; an offset no trim has is dropped by both.
    const QJsonObject odd{{"quality", "720p"}, {"downloadSubtitles", "yes"}, {"trimIn", -4}};
    Json::ObjectReader strict(odd);
    // The returned options are ignored on purpose: readFrom() returns some even after an error. A
    // caller of the strict form has to ask the reader's ok() before using them.
    DownloadOptions::readFrom(strict, true);
    EXPECT_FALSE(strict.ok());
    Json::ObjectReader lenient(odd);
    const DownloadOptions read = DownloadOptions::readFrom(lenient, false);
    EXPECT_TRUE(lenient.ok());
    // The bad value beside it does no harm: 720p is still read, while the text "yes" gives false
    // and -4 gives no offset.
    EXPECT_EQ(read.quality, DownloadQuality::sevenTwenty());
    EXPECT_FALSE(read.downloadSubtitles);
    EXPECT_EQ(read.trimIn, std::nullopt);
    // The strict form insists on a quality. The other options may be missing, as the minimal item
    // shows.
    Json::ObjectReader noQuality(QJsonObject{});
    DownloadOptions::readFrom(noQuality, true);
    EXPECT_FALSE(noQuality.ok());
}

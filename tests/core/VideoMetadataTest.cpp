/*
 * Checks the reading of video records and playlist entries as the download engine prints them, and
 * the answers derived from them: heights, audio, links, durations, identity and subtitle choice.
 * Small JSON texts go through two helpers into fromJson, and tables list which faults are
 * tolerated and which fail the record. Stored forms are read back to show that nothing needed is
 * lost. One test reads a captured engine output from the fixtures folder, so it needs the source
 * tree.
 */
#include "TestSupport.h"
#include "VideoMetadata.h"

#include <QUuid>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// Text that doesn't parse is reported and then read as a null value, so the caller still gets a
// result to inspect.
JsonResult<VideoMetadata> metadata(const char* json) {
    auto v = Json::parse(json);
    EXPECT_TRUE(v.ok()) << json;
    return VideoMetadata::fromJson(v.ok() ? v.value() : QJsonValue());
}

JsonResult<FlatPlaylistEntry> entry(const char* json) {
    auto v = Json::parse(json);
    EXPECT_TRUE(v.ok()) << json;
    return FlatPlaylistEntry::fromJson(v.ok() ? v.value() : QJsonValue());
}

}  // namespace

TEST(VideoMetadata, LenientDurationAndLanguage) {
    // An unusable duration leaves the record readable and just the duration absent. A number in
    // quotes is not converted, and the limit of 14400 seconds is inclusive.
    const struct {
        const char* json;
        std::optional<double> duration;
    } cases[] = {
        {R"({"duration":212})", 212.0},
        {R"({"duration":212.5})", 212.5},
        {R"({"duration":"212"})", std::nullopt},
        {R"({"duration":14400})", 14400.0},
        {R"({"duration":14400.5})", std::nullopt},
        {R"({"duration":-1})", std::nullopt},
        {R"({"duration":null})", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto m = metadata(c.json);
        ASSERT_TRUE(m.ok()) << c.json;
        EXPECT_EQ(m.value().duration, c.duration) << c.json;
    }
    const auto m = metadata(R"({"language":5,"title":"T"})");
    ASSERT_TRUE(m.ok());
    EXPECT_EQ(m.value().language, std::nullopt);
    EXPECT_EQ(m.value().title, "T");
}

TEST(VideoMetadata, StrictKeysFailTheRecord) {
    // These fields fail the whole record when their type is wrong. A number under "webpageUrl"
    // does so even with a good "webpage_url" beside it: the second key is a fallback for a missing
    // or null value, not for a bad one.
    for (const char* json :
         {R"({"title":5})", R"({"formats":[{"height":"1080"}]})", R"({"formats":{}})",
          R"({"webpageUrl":1,"webpage_url":"https://a"})", R"({"webpage_url":1})", R"([])", R"({"uploader":[]})"})
        EXPECT_FALSE(metadata(json).ok()) << json;
}

TEST(VideoMetadata, PageLinkAndSubtitleLanguages) {
    EXPECT_EQ(metadata(R"({"webpage_url":"b","webpageUrl":"a"})").value().webpageUrl, "a");
    EXPECT_EQ(metadata(R"({"webpage_url":"b"})").value().webpageUrl, "b");
    EXPECT_EQ(metadata(R"({"webpageUrl":null,"webpage_url":"b"})").value().webpageUrl, "b");

    // The languages are the sorted keys of "subtitles" without "live_chat". If that was the sole
    // key, the list is empty, which is not the same as absent. One null track makes the whole
    // object unusable. A stored "subtitleLanguages" goes first and keeps its order, "zz" before
    // "aa"; if its elements have the wrong type, "subtitles" is used instead.
    const struct {
        const char* json;
        std::optional<QStringList> languages;
    } cases[] = {
        {R"({"subtitles":{"live_chat":[],"fr":[{}],"en":[]}})", QStringList{"en", "fr"}},
        {R"({"subtitles":{"live_chat":[]}})", QStringList{}},
        {R"({"subtitles":{"en":[],"fr":null}})", std::nullopt},
        {R"({"subtitles":[]})", std::nullopt},
        {R"({"subtitleLanguages":["zz","aa"],"subtitles":{"en":[]}})", QStringList{"zz", "aa"}},
        {R"({"subtitleLanguages":[1],"subtitles":{"en":[]}})", QStringList{"en"}},
        {R"({})", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto m = metadata(c.json);
        ASSERT_TRUE(m.ok()) << c.json;
        EXPECT_EQ(m.value().subtitleLanguages, c.languages) << c.json;
    }
}

TEST(VideoMetadata, StoredFormRoundTrips) {
    const auto m = metadata(R"({"id":"x","title":"T","extractor":"youtube","duration":61.5,"thumbnail":"https://t",
        "localThumbnailPath":"/l.jpg","webpage_url":"https://w","uploader":"U",
        "formats":[{"format_id":"1","height":720,"vcodec":"avc1","acodec":"none"},{}],"language":"en",
        "subtitles":{"en":[],"de":[]},"ignored":true})");
    ASSERT_TRUE(m.ok());
    // The stored form has keys of its own: the engine's "webpage_url" and "subtitles" are replaced
    // by "webpageUrl" and "subtitleLanguages". Reading therefore has to accept both spellings.
    const QJsonObject stored = m.value().toJson();
    EXPECT_FALSE(stored.contains("webpage_url"));
    EXPECT_FALSE(stored.contains("subtitles"));
    EXPECT_EQ(stored.value("subtitleLanguages").toArray(), (QJsonArray{"de", "en"}));
    const auto again = VideoMetadata::fromJson(stored);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value().toJson(), stored);
    // Absent fields are left out, not written as null.
    EXPECT_EQ(VideoMetadata().toJson(), QJsonObject());
}

TEST(VideoMetadata, HeightsAndAudio) {
    // The repeated 1080 is listed once, and the height of 0 is dropped. 480 goes because its video
    // codec is "none", while 720 and 1080 count with or without a codec name. A missing audio
    // codec track, as with 360, doesn't matter for heights.
    auto m = metadata(R"({"formats":[{"height":1080},{"height":720,"vcodec":"avc1"},{"height":1080},{"height":0},
        {"height":480,"vcodec":"none"},{"height":360,"acodec":"none"}]})")
                 .value();
    EXPECT_EQ(m.videoHeights(), (QList<qint64>{1080, 720, 360}));
    EXPECT_EQ(m.maxVideoHeight(), 1080);
    EXPECT_TRUE(VideoMetadata().videoHeights().isEmpty());
    EXPECT_EQ(VideoMetadata().maxVideoHeight(), std::nullopt);
}

TEST(VideoMetadata, OnlyAnExplicitNoneForEveryFormatMeansNoAudio) {
    // A missing or null codec name means unknown, and unknown counts as having audio. Thus a
    // single format without "acodec" turns the answer to true, and an empty or absent list of
    // formats does as well.
    const struct {
        const char* json;
        bool audio;
    } cases[] = {
        {R"({})", true},
        {R"({"formats":[]})", true},
        {R"({"formats":[{"height":360,"acodec":"none"},{"height":720,"acodec":"none","vcodec":"avc1"}]})", false},
        {R"({"formats":[{"height":360,"acodec":"none"},{"height":720,"vcodec":"avc1"}]})", true},
        {R"({"formats":[{"acodec":null,"vcodec":null}]})", true},
        {R"({"formats":[{"vcodec":"none","acodec":"opus"},{"acodec":"none"}]})", true},
    };
    for (const auto& c : cases) EXPECT_EQ(metadata(c.json).value().hasAudioStream(), c.audio) << c.json;

    // What the engine really prints for a direct file link: no codec names at all.
    const QByteArray captured =
        test::readFile(test::sourceDir() + "/tests/fixtures/captured/ytdlp-dump-json.stdout.txt");
    const auto direct = Json::parse(captured.trimmed());
    ASSERT_TRUE(direct.ok());
    const auto record = VideoMetadata::fromJson(direct.value());
    ASSERT_TRUE(record.ok());
    // Without this check the next line could pass for the wrong reason, since a record with no
    // formats also reports audio.
    ASSERT_TRUE(record.value().formats);
    EXPECT_TRUE(record.value().hasAudioStream());
}

TEST(FlatPlaylistEntry, ReadingLinksAndDisplay) {
    // The link is taken from "url", then "webpageUrl", then "webpage_url", and a null moves on to
    // the next. A value of the wrong type under "url" fails the entry, unlike a bad duration.
    EXPECT_EQ(entry(R"({"webpage_url":"c","webpageUrl":"b"})").value().url, "b");
    EXPECT_EQ(entry(R"({"url":"a","webpageUrl":"b"})").value().url, "a");
    EXPECT_EQ(entry(R"({"url":null,"webpage_url":"c"})").value().url, "c");
    EXPECT_EQ(entry(R"({"duration":"5"})").value().duration, std::nullopt);
    EXPECT_FALSE(entry(R"({"url":5})").ok());
    EXPECT_FALSE(entry(R"({"id":5})").ok());

    const struct {
        std::optional<QString> id, url;
        const char* videoURL;
    } links[] = {
        {"abc", std::nullopt, "https://www.youtube.com/watch?v=abc"},
        {"abc", "https://x.test/v", "https://x.test/v"},
        {"abc", "HTTPS://x.test/v", "https://www.youtube.com/watch?v=abc"},
        {std::nullopt, "word", "word"},
        {"", "word", "word"},
        {"a&b", "", "https://www.youtube.com/watch?v=a&b"},
        {std::nullopt, std::nullopt, ""},
    };
    for (const auto& l : links) {
        FlatPlaylistEntry e;
        e.id = l.id;
        e.url = l.url;
        EXPECT_EQ(e.videoURL(), l.videoURL);
    }

    // What may be queued: only web links, and a watch page only where an id names one.
    const struct {
        std::optional<QString> id, url;
        bool idNamesWatchPage;
        std::optional<QString> link;
    } queueable[] = {
        {"abc", "  https://x.test/v \n", false, "https://x.test/v"},
        {std::nullopt, "HTTPS://x.test/v", false, "HTTPS://x.test/v"},
        {"abc", std::nullopt, true, "https://www.youtube.com/watch?v=abc"},
        {"abc", std::nullopt, false, std::nullopt},
        {"abc", "file:///etc/passwd", true, "https://www.youtube.com/watch?v=abc"},
        {std::nullopt, "ftp://x.test/v", true, std::nullopt},
        {" a&list=b ", std::nullopt, true, "https://www.youtube.com/watch?v=a%26list%3Db"},
        {"  ", "", true, std::nullopt},
        {std::nullopt, std::nullopt, true, std::nullopt},
    };
    for (const auto& q : queueable) {
        FlatPlaylistEntry e;
        e.id = q.id;
        e.url = q.url;
        EXPECT_EQ(e.queueableLink(q.idNamesWatchPage), q.link) << q.id.value_or("-").toStdString();
    }

    // Fractions are cut off, so 3599.9 is still "59:59". Zero and absent both show dashes, but
    // half a second is a real duration and reads "0:00". Hours appear from 3600 seconds on. The
    // huge value is capped before it becomes an integer: 277777777 h, 46 min and 40 s are exactly
    // 10^12 seconds.
    const struct {
        std::optional<double> duration;
        const char* text;
    } durations[] = {
        {3599.9, "59:59"}, {3600, "1:00:00"},       {0.5, "0:00"},
        {59, "0:59"},      {725, "12:05"},          {36000 + 61, "10:01:01"},
        {0, "--:--"},      {std::nullopt, "--:--"}, {1e300, "277777777:46:40"},
    };
    for (const auto& d : durations) {
        FlatPlaylistEntry e;
        e.duration = d.duration;
        EXPECT_EQ(e.formattedDuration(), d.text) << d.duration.value_or(-1);
    }

    FlatPlaylistEntry e;
    e.url = "u";
    e.id = "";
    e.stableId = "u";  // as decoding makes it
    FlatPlaylistEntry same = e;
    EXPECT_EQ(same, e);
    // Equal entries must hash alike, or a QSet or QHash would fail to find a copy.
    EXPECT_EQ(qHash(same), qHash(e));
    same.title = "t";
    EXPECT_NE(same, e);
    // The empty id is passed over again when reading, so the identity is once more the link "u"
    // and the entries compare equal.
    EXPECT_EQ(FlatPlaylistEntry::fromJson(same.toJson()).value(), same);
}

TEST(FlatPlaylistEntry, StableIdIsMadeOnceWhenDecoded) {
    EXPECT_EQ(entry(R"({"id":"abc","url":"https://x.test/v"})").value().stableId, "abc");
    EXPECT_EQ(entry(R"({"url":"https://x.test/v"})").value().stableId, "https://x.test/v");
    // An empty id or link is no identity: entries listed that way must not all share one.
    EXPECT_EQ(entry(R"({"id":"","url":"u"})").value().stableId, "u");
    const QString emptyBoth = entry(R"({"id":"","url":""})").value().stableId;
    // fromString() gives a null QUuid for text that isn't one, so this shows that an identity was
    // generated.
    EXPECT_FALSE(QUuid::fromString(emptyBoth).isNull()) << emptyBoth.toStdString();
    // The same JSON read twice gives two entries, so a generated identity is not derived from the
    // content.
    EXPECT_NE(entry(R"({"id":"","url":""})").value().stableId, emptyBoth);

    // Neither id nor url: one identity for the decoded entry and all its copies,
    // so a list can find it again; another decoding is another entry.
    const FlatPlaylistEntry bare = entry(R"({"title":"Untitled upload"})").value();
    EXPECT_FALSE(QUuid::fromString(bare.stableId).isNull()) << bare.stableId.toStdString();
    const QList<FlatPlaylistEntry> listed{bare};
    EXPECT_EQ(listed.first().stableId, bare.stableId);
    // Copying has to carry the identity along; if it were made on each access, an entry would not
    // even equal its own copy.
    EXPECT_EQ(listed, QList<FlatPlaylistEntry>{bare});
    EXPECT_NE(entry(R"({"title":"Untitled upload"})").value().stableId, bare.stableId);
}

TEST(SubtitleAvailability, AssessAndBaseCode) {
    using A = SubtitleAvailability;
    const auto meta = [](std::optional<QStringList> tracks, std::optional<QString> spoken) {
        VideoMetadata m;
        m.subtitleLanguages = tracks;
        m.language = spoken;
        return std::optional<VideoMetadata>(m);
    };
    // Languages are compared by base code, so the track "PT" serves "pt-BR". The spoken language
    // counts as well: with no tracks, "de-AT" still makes "de" available. If nothing fits but the
    // spoken language is known, the verdict is translation from it, with the code as written,
    // "EN-gb". An empty or absent spoken language leaves the answer unknown, and so does missing
    // metadata.
    const struct {
        QString wanted;
        std::optional<VideoMetadata> metadata;
        A verdict;
    } cases[] = {
        {"", meta(QStringList{"en-US"}, std::nullopt), A::available()},
        {"de", meta(QStringList{"en"}, "en"), A::translationOnly("en")},
        {"de", meta(std::nullopt, std::nullopt), A::unknown()},
        {"de", meta(QStringList{"en"}, ""), A::unknown()},
        {"de", meta(QStringList{}, "de-AT"), A::available()},
        {"pt-BR", meta(QStringList{"PT"}, std::nullopt), A::available()},
        {"de", std::nullopt, A::unknown()},
        {"de", meta(std::nullopt, "EN-gb"), A::translationOnly("EN-gb")},
    };
    for (const auto& c : cases) EXPECT_EQ(A::assess(c.wanted, c.metadata), c.verdict) << c.wanted.toStdString();

    // The code is trimmed, put in lower case and cut to its first non-empty part between hyphens:
    // "--x" gives "x" and a lone hyphen gives nothing. An underscore is no separator, so "en_GB"
    // stays whole.
    EXPECT_EQ(A::baseCode("en-US"), "en");
    EXPECT_EQ(A::baseCode("  PT-br \n"), "pt");
    EXPECT_EQ(A::baseCode("en_GB"), "en_gb");
    EXPECT_EQ(A::baseCode("--x"), "x");
    EXPECT_EQ(A::baseCode(" - "), "");
    // A code without a known name is shown as it is. For "fr" the test asks just for some text and
    // leaves its wording open.
    EXPECT_EQ(A::displayName("qqq"), "qqq");
    EXPECT_FALSE(A::displayName("fr").isEmpty());
}

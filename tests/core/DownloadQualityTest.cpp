/*
 * Fixes the texts that qualities and option enums are read from and written as, the labels and
 * height limits derived from a quality, and the selector strings built for yt-dlp. Presets and
 * custom heights are different values under ==, so equality and the looser matches() are tested
 * separately. The tests are independent of each other, but the label test replaces the
 * process-wide default locale and has to put it back.
 */
#include "DownloadQuality.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace quorvel;
using Q = DownloadQuality;

// Reading is strict: the prefix and the closing "p" are case-sensitive, only digits may stand
// between them, and the number must be above zero and fit in 64 bits. The twenty-digit row
// overflows and so gives no quality, not a clamped one.
TEST(DownloadQuality, RawTextsRoundTripAndUnknownTextsGiveNoQuality) {
    const struct {
        const char* text;
        std::optional<Q> quality;
    } cases[] = {
        {"4K", Q::fourK()},
        {"1080p", Q::tenEighty()},
        {"720p", Q::sevenTwenty()},
        {"Audio only", Q::audioOnly()},
        {"Best", Q::best()},
        {"custom-1440p", Q::custom(1440)},
        {"custom-0p", std::nullopt},
        {"custom--5p", std::nullopt},
        {"custom-p", std::nullopt},
        {"custom-12x4p", std::nullopt},
        {"custom-99999999999999999999p", std::nullopt},
        {"Custom-1440p", std::nullopt},
        {"custom-1440P", std::nullopt},
        {"custom- 1440p", std::nullopt},
        {"1440p", std::nullopt},
        {"4k", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto read = Q::fromRawValue(QString::fromUtf8(c.text));
        EXPECT_EQ(read, c.quality) << c.text;
        // Only presets are written back here; the custom form is checked after the loop.
        if (read && c.quality->kind != Q::Kind::custom) {
            EXPECT_EQ(read->rawValue(), QString::fromUtf8(c.text));
        }
    }
    EXPECT_EQ(Q::custom(1440).rawValue(), "custom-1440p");
    // The largest qint64 must survive writing and reading, so no step may narrow the height.
    EXPECT_EQ(Q::fromRawValue(Q::custom(9223372036854775807LL).rawValue()), Q::custom(9223372036854775807LL));
}

TEST(DownloadQuality, NamesHeightsAndLabels) {
    EXPECT_EQ(Q::custom(1440).shortName(), "1440p");
    EXPECT_EQ(Q::audioOnly().shortName(), "Audio");
    EXPECT_EQ(Q::custom(1440).ceilingHeight(), 1440);
    EXPECT_EQ(Q::fourK().ceilingHeight(), 2160);
    // Audio only and Best both have no ceiling, so a missing height alone does not tell them
    // apart.
    EXPECT_EQ(Q::audioOnly().ceilingHeight(), std::nullopt);
    EXPECT_EQ(Q::best().ceilingHeight(), std::nullopt);
    EXPECT_FALSE(Q::audioOnly().isMultiStream());
    EXPECT_TRUE(Q::custom(480).isMultiStream());
    // The list holds the presets only, in this order; custom heights are not part of it.
    EXPECT_EQ(Q::allCases(), (QList<Q>{Q::fourK(), Q::tenEighty(), Q::sevenTwenty(), Q::audioOnly(), Q::best()}));
    EXPECT_FALSE(Q::custom(1080) == Q::tenEighty());
}

// Number formatting by locale would give "2,160" in English, "2.160" in German and other digits
// for Egyptian Arabic. The label must hold plain ASCII digits under each of them.
TEST(DownloadQuality, BestLabelWritesTheHeightAsPlainDigits) {
    // A default-constructed QLocale takes the current default, so this must come before the loop
    // changes it.
    const QLocale saved;
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const struct {
        QLocale locale;
        Q quality;
        // Only Best shows this height: the 1080p row is given 2160 and keeps its own name.
        std::optional<qint64> maxHeight;
        const char* label;
    } cases[] = {
        {english, Q::best(), 2160, "Best (2160p)"},
        {QLocale(QLocale::German, QLocale::Germany), Q::best(), 2160, "Best (2160p)"},
        {QLocale(QLocale::Arabic, QLocale::Egypt), Q::best(), 4320, "Best (4320p)"},
        {QLocale::c(), Q::best(), 2160, "Best (2160p)"},
        {english, Q::best(), 720, "Best (720p)"},
        {english, Q::best(), std::nullopt, "Best"},
        // Every other label is the short name, which is no translated text.
        {english, Q::tenEighty(), 2160, "1080p"},
        {english, Q::custom(1440), 2160, "1440p"},
    };
    for (const auto& c : cases) {
        // displayLabel() takes no locale, so the default is the only way to influence it.
        QLocale::setDefault(c.locale);
        EXPECT_EQ(c.quality.displayLabel(c.maxHeight).toStdString(), c.label) << c.locale.name().toStdString();
    }
    // A failed EXPECT does not leave the test, so the old default is restored after a mismatch
    // too.
    QLocale::setDefault(saved);
}

// In yt-dlp's syntax "/" separates alternatives tried from left to right, "+" merges two streams,
// and the "?" in "<=?" also lets through formats whose height is unknown. For height limits and
// Best, the fallback is the primary selector with one more "best" alternative at the end; for
// audio it is the primary without its leading "ba".
TEST(DownloadQuality, SelectorsTolerateUnknownHeights) {
    const struct {
        Q quality;
        const char* primary;
        const char* fallback;
    } cases[] = {
        {Q::fourK(), "bv*[height<=?2160]+ba/b[height<=?2160]",
         "bv*[height<=?2160]+ba/b[height<=?2160]/best[height<=?2160]"},
        {Q::tenEighty(), "bv*[height<=?1080]+ba/b[height<=?1080]",
         "bv*[height<=?1080]+ba/b[height<=?1080]/best[height<=?1080]"},
        {Q::sevenTwenty(), "bv*[height<=?720]+ba/b[height<=?720]",
         "bv*[height<=?720]+ba/b[height<=?720]/best[height<=?720]"},
        {Q::audioOnly(), "ba/bestaudio/best", "bestaudio/best"},
        {Q::best(), "bv+ba/b", "bv+ba/b/best"},
        {Q::custom(1440), "bv*[height<=?1440]+ba/b[height<=?1440]",
         "bv*[height<=?1440]+ba/b[height<=?1440]/best[height<=?1440]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.quality.primaryFormatSelector(), c.primary);
        EXPECT_EQ(c.quality.fallbackFormatSelector(), c.fallback);
    }
    // The editor variant puts an alternative in front that refuses video codecs starting with
    // "av01", then appends the given selector unchanged, as the "X" case shows. If no such video
    // exists, the choice falls through to the ordinary selector. Audio only has no video to
    // restrict and comes back as it was.
    EXPECT_EQ(Q::tenEighty().editorCompatibleSelector(Q::tenEighty().primaryFormatSelector()),
              "bv*[height<=?1080][vcodec !^= av01]+ba/bv*[height<=?1080]+ba/b[height<=?1080]");
    EXPECT_EQ(Q::custom(900).editorCompatibleSelector("X"), "bv*[height<=?900][vcodec !^= av01]+ba/X");
    EXPECT_EQ(Q::best().editorCompatibleSelector("bv+ba/b/best"), "bv[vcodec !^= av01]+ba/bv+ba/b/best");
    EXPECT_EQ(Q::audioOnly().editorCompatibleSelector("ba/bestaudio/best"), "ba/bestaudio/best");
}

// A custom height matches the preset with the same ceiling, in either direction: custom(1080) and
// tenEighty() match although == keeps them apart. Best and audio only have no ceiling and do not
// match a height.
TEST(DownloadQuality, MatchesRelatesCustomHeightsToPresets) {
    const struct {
        Q a, b;
        bool match;
    } cases[] = {
        {Q::custom(1080), Q::tenEighty(), true},
        {Q::tenEighty(), Q::custom(1080), true},
        {Q::custom(2160), Q::fourK(), true},
        {Q::custom(1080), Q::fourK(), false},
        {Q::custom(2160), Q::custom(2160), true},
        {Q::custom(2160), Q::custom(1440), false},
        {Q::best(), Q::best(), true},
        {Q::best(), Q::fourK(), false},
        {Q::audioOnly(), Q::custom(720), false},
        {Q::tenEighty(), Q::sevenTwenty(), false},
        {Q::sevenTwenty(), Q::custom(720), true},
        {Q::custom(720), Q::sevenTwenty(), true},
        {Q::sevenTwenty(), Q::custom(1080), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.a.matches(c.b), c.match) << c.a.rawValue().toStdString() << " / " << c.b.rawValue().toStdString();
}

TEST(DownloadQuality, AvailableTiers) {
    // The tallest height, 2160, gets no tier of its own beside Best. The repeated 1080 is listed
    // once, 0 is dropped, and the rest follow in descending order. The last flag decides whether
    // audio only is appended.
    EXPECT_EQ(Q::availableTiers({2160, 1080, 1080, 720, 0}, true, true),
              (QList<Q>{Q::best(), Q::custom(1080), Q::custom(720), Q::audioOnly()}));
    // The input need not be sorted, and negative heights are dropped like zero.
    EXPECT_EQ(Q::availableTiers({720, 2160, -4}, true, false), (QList<Q>{Q::best(), Q::custom(720)}));
    EXPECT_EQ(Q::availableTiers({1080}, true, false), (QList<Q>{Q::best()}));
    EXPECT_EQ(Q::availableTiers({}, true, true), (QList<Q>{Q::best(), Q::audioOnly()}));
    // With the first flag false nothing is offered, whatever the heights and the audio flag say.
    EXPECT_TRUE(Q::availableTiers({2160, 1080}, false, true).isEmpty());
}

TEST(DownloadOptions, RawTextsAreExactAndCaseSensitive) {
    EXPECT_EQ(fromRawValue<AudioFormat>("flac"), AudioFormat::flac);
    EXPECT_EQ(fromRawValue<AudioFormat>("aac"), std::nullopt);
    EXPECT_EQ(fromRawValue<AudioFormat>("MP3"), std::nullopt);
    // The raw text can differ from the enumerator's name, and then only the raw text is read back:
    // "separate" works, "separateFile" does not.
    EXPECT_EQ(rawValue(SubtitleMode::separateFile), "separate");
    EXPECT_EQ(fromRawValue<SubtitleMode>("separate"), SubtitleMode::separateFile);
    EXPECT_EQ(fromRawValue<SubtitleMode>("separateFile"), std::nullopt);
    EXPECT_EQ(rawValue(SponsorBlockCategory::musicOfftopic), "music_offtopic");
    EXPECT_EQ(fromRawValue<SponsorBlockCategory>("musicOfftopic"), std::nullopt);
    EXPECT_EQ(fromRawValue<BrowserCookieSource>("safari"), BrowserCookieSource::safari);
    EXPECT_EQ(fromRawValue<SponsorBlockAction>("mark"), SponsorBlockAction::mark);

    // Every case reads back from its own raw text.
    for (auto v : allCases<AudioFormat>()) EXPECT_EQ(fromRawValue<AudioFormat>(rawValue(v)), v);
    for (auto v : allCases<SponsorBlockCategory>()) EXPECT_EQ(fromRawValue<SponsorBlockCategory>(rawValue(v)), v);
    for (auto v : allCases<BrowserCookieSource>()) EXPECT_EQ(fromRawValue<BrowserCookieSource>(rawValue(v)), v);
    // The loops above would still pass if a case were left out of allCases(), so the counts are
    // fixed too.
    EXPECT_EQ(allCases<BrowserCookieSource>().size(), 8);
    EXPECT_EQ(allCases<SponsorBlockCategory>().size(), 7);
}

TEST(DownloadOptions, DescriptionsAndEngineArguments) {
    EXPECT_FALSE(supportsThumbnailEmbedding(AudioFormat::wav));
    EXPECT_TRUE(supportsThumbnailEmbedding(AudioFormat::opus));
    // The description has to agree with supportsThumbnailEmbedding(): WAV takes no cover, MP3
    // does.
    EXPECT_TRUE(downloadContentsDescription(AudioFormat::wav).contains("cannot carry cover art"));
    EXPECT_TRUE(downloadContentsDescription(AudioFormat::mp3).contains("album cover artwork"));
    EXPECT_EQ(fileExtension(AudioFormat::m4a), "m4a");
    EXPECT_EQ(displayName(AudioFormat::mp3), "MP3 (320 kbps)");
    // None yields no argument at all, so a caller can tell it from a browser name.
    EXPECT_EQ(ytDlpArgument(BrowserCookieSource::none), std::nullopt);
    EXPECT_EQ(ytDlpArgument(BrowserCookieSource::edge), "edge");
    EXPECT_EQ(displayName(BrowserCookieSource::edge), "Microsoft Edge");
    EXPECT_EQ(defaultSponsorBlockCategories(),
              (QList<SponsorBlockCategory>{SponsorBlockCategory::sponsor, SponsorBlockCategory::selfpromo,
                                           SponsorBlockCategory::interaction}));
}

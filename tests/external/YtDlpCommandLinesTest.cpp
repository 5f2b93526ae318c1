/*
 * Checks, argument by argument, the command lines built to run yt-dlp, and the helpers that work
 * out trim sections and subtitle languages. A first and a second attempt are built from the same
 * AttemptOptions, and the expected lists are put together from shared pieces: base flags, clients,
 * runtimes, cookies, format, sections or subtitles, then output and link. Whole lists are
 * compared, so an argument that is added, lost or moved makes a case fail. No process is started
 * here; the tool paths serve only as text.
 */
#include "EngineTestPrinting.h"
#include "TestSupport.h"
#include "WebLink.h"
#include "YtDlpCommandLines.h"
#include "YtDlpService.h"
#include "YtDlpTestDoubles.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quorvel;
using namespace quorvel::YtDlpCommandLines;
using test::FixedResolver;
using test::ScriptedRunner;

namespace {

// The two links take different branches: in the first attempt only this one gets the client
// arguments, while the direct link gets none.
const QString kYouTube = QStringLiteral("https://www.youtube.com/watch?v=abc");
const QString kDirect = QStringLiteral("http://127.0.0.1:8000/media/clip.mp4");
// The %(...)s fields are filled in by the engine, so the template has to reach the command line
// unchanged.
const QString kTemplate = QStringLiteral("/cache/quorvel-job-1/%(title)s.%(ext)s");
const QString kPrintFile = QStringLiteral("/cache/quorvel-job-1/output-path.txt");
const QString kFFmpeg = QStringLiteral("/opt/quorvel/libexec/quorvel/ffmpeg");
const QString kFFprobe = QStringLiteral("/opt/quorvel/libexec/quorvel/ffprobe");
// Handed in ready-made and expected word for word, straight after the client arguments or, without
// those, after the base flags.
const QStringList kRuntimes{"--js-runtimes", "node:/usr/bin/node", "--js-runtimes", "bun", "--js-runtimes",
                            "quickjs",       "--js-runtimes",      "deno"};

// Opens the list in both attempts. Ignoring the user's own configuration files keeps these
// arguments the only ones that count.
const QStringList kBase{"--ignore-config",
                        "--no-playlist",
                        "--newline",
                        "--no-warnings",
                        "--socket-timeout",
                        "30",
                        "--retries",
                        "10",
                        "--continue",
                        "--concurrent-fragments",
                        "5",
                        "--fragment-retries",
                        "10",
                        "--retry-sleep",
                        "http:exp=1:10",
                        "--retry-sleep",
                        "fragment:exp=1:10"};
// Used by the first attempt, and only for the video site's own links.
const QStringList kHostClients{"--extractor-args", "youtube:player_client=default,web_embedded,tv"};
// Used by the second attempt for every host, in place of the list above. The clients differ, so a
// retry does not simply repeat the first request.
const QStringList kFallbackClients{"--extractor-args", "youtube:player_client=android,default,web_embedded"};
// Begins with the ffmpeg location, which middle() below takes as the end of the part it cuts out.
// The path is printed after the final move, so the print file names the finished file.
const QStringList kTail{"--ffmpeg-location", kFFmpeg, "--print-to-file", "after_move:filepath",
                        kPrintFile,          "-o",    kTemplate};
// One single argument in spite of its spaces: the engine splits the text after the prefix itself
// and passes it to ffmpeg as input options.
const QString kSection =
    QStringLiteral("ffmpeg_i:-reconnect 1 -reconnect_streamed 1 -reconnect_on_network_error 1 -reconnect_delay_max 10");

// The height limit sits in the selector alone, so this group serves for best quality as well as
// for 1080p.
QStringList video1080(const QString& selector) {
    return {"--format-sort", "res,vcodec:avc,fps,acodec:m4a", "-f", selector, "--merge-output-format", "mp4"};
}

// Starting point with both tools, a print file and runtimes present, and with no cookies, trim or
// extra arguments set. Each case then changes only what it is about.
AttemptOptions options(const QString& url, DownloadQuality quality) {
    AttemptOptions o;
    o.url = url;
    o.options.quality = quality;
    o.outputTemplate = kTemplate;
    o.printFile = kPrintFile;
    o.ffmpegPath = kFFmpeg;
    o.ffprobePath = kFFprobe;
    o.jsRuntimeArguments = kRuntimes;
    return o;
}

// A refused link is recorded as a failure and gives an empty list, so the test goes on to its
// comparison instead of reading a value that is not there.
QStringList primary(const AttemptOptions& o) {
    const auto args = primaryArgs(o);
    EXPECT_TRUE(args.isOk());
    return args.isOk() ? args.value() : QStringList();
}

QStringList fallback(const AttemptOptions& o) {
    const auto args = fallbackArgs(o);
    EXPECT_TRUE(args.isOk());
    return args.isOk() ? args.value() : QStringList();
}

// The arguments between the format group and the ffmpeg location.
QStringList middle(const QStringList& args) {
    // A video list ends its format group with this flag and its value, hence the step of two. An
    // audio list ends with the thumbnail flag, or with the metadata flag when there is no
    // thumbnail. The thumbnail has to be looked for first: the metadata flag is present in both
    // audio forms and stands before it, so it would leave the thumbnail in the result.
    qsizetype start = args.indexOf(QStringLiteral("--merge-output-format"));
    if (start >= 0)
        start += 2;
    else if ((start = args.indexOf(QStringLiteral("--embed-thumbnail"))) >= 0)
        start += 1;
    else
        start = args.indexOf(QStringLiteral("--embed-metadata")) + 1;
    // Without an ffmpeg path the tail starts with the print file, and without that with the output
    // template.
    qsizetype end = args.indexOf(QStringLiteral("--ffmpeg-location"));
    if (end < 0) end = args.indexOf(QStringLiteral("--print-to-file"));
    if (end < 0) end = args.indexOf(QStringLiteral("-o"));
    // When nothing stands between the two marks, the length is zero and the list is empty, as
    // several cases expect.
    return args.mid(start, end - start);
}

}  // namespace

TEST(YtDlpCommandLines, EditorCompatible1080pOnTheMainSiteWithCookies) {
    AttemptOptions o = options(kYouTube, DownloadQuality::tenEighty());
    o.options.browserCookies = BrowserCookieSource::chrome;
    o.preferences.editorCompatibleVideo = true;
    // The alternatives between slashes are tried from left to right: first video without AV1, then
    // any video up to 1080 with audio, then a combined file. The question mark also lets through
    // formats whose height is unknown.
    EXPECT_EQ(primary(o),
              kBase + kHostClients + kRuntimes + QStringList({"--cookies-from-browser", "chrome"}) +
                  video1080("bv*[height<=?1080][vcodec !^= av01]+ba/bv*[height<=?1080]+ba/b[height<=?1080]") + kTail +
                  QStringList({"--", kYouTube}));

    // The job passes no cookie source to the second attempt.
    o.options.browserCookies = std::nullopt;
    // The second attempt adds one more alternative at the end and swaps the client list; the rest
    // of the order is the same.
    EXPECT_EQ(fallback(o), kBase + kFallbackClients + kRuntimes +
                               video1080("bv*[height<=?1080][vcodec !^= av01]+ba/bv*[height<=?1080]+ba/"
                                         "b[height<=?1080]/best[height<=?1080]") +
                               kTail + QStringList({"--", kYouTube}));
}

TEST(YtDlpCommandLines, PlainVideoOfAnotherHostWithExtraArgumentsBeforeTheLink) {
    AttemptOptions o = options(kDirect, DownloadQuality::best());
    // Two arguments as a caller would add them. They must land before the "--", since the engine
    // takes what follows it as links.
    o.extraArgs = {"--limit-rate", "1M"};
    o.jsRuntimeArguments = {};  // an engine older than the runtime option
    // Neither client nor runtime arguments appear: the host is another one and the runtime list is
    // empty. An empty list adds no flag at all.
    EXPECT_EQ(primary(o), kBase + video1080("bv+ba/b") + kTail + QStringList({"--limit-rate", "1M", "--", kDirect}));
    // Cookies stay when the caller gives them; the fixed clients go to every host.
    o.options.browserCookies = BrowserCookieSource::firefox;
    // The extra arguments are still set on these options, yet the second attempt leaves them out.
    EXPECT_EQ(fallback(o), kBase + kFallbackClients + QStringList({"--cookies-from-browser", "firefox"}) +
                               video1080("bv+ba/b/best") + kTail + QStringList({"--", kDirect}));
    // Choosing no browser acts like leaving the source unset: the flag is dropped rather than
    // passed with an empty value.
    o.options.browserCookies = BrowserCookieSource::none;
    EXPECT_FALSE(primary(o).contains("--cookies-from-browser"));
}

TEST(YtDlpCommandLines, AudioFormats) {
    struct Case {
        // An unset format falls back to mp3, as the first row shows.
        std::optional<AudioFormat> format;
        QString name;
        // False for wav alone: that row expects metadata but no embedded thumbnail.
        bool thumbnail;
    };
    const Case cases[] = {{std::nullopt, "mp3", true},       {AudioFormat::mp3, "mp3", true},
                          {AudioFormat::m4a, "m4a", true},   {AudioFormat::flac, "flac", true},
                          {AudioFormat::opus, "opus", true}, {AudioFormat::wav, "wav", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        AttemptOptions o = options(kDirect, DownloadQuality::audioOnly());
        o.options.audioFormat = c.format;
        o.preferences.editorCompatibleVideo = true;  // no effect on audio
        const QStringList audio{"-x", "--audio-format", c.name, "--audio-quality", "0", "--embed-metadata"};
        const QStringList thumbnail = c.thumbnail ? QStringList{"--embed-thumbnail"} : QStringList{};
        // The last alternative is a combined file, from which the -x flag then takes the sound.
        // The second attempt has only the two longer selectors.
        EXPECT_EQ(primary(o), kBase + kRuntimes + QStringList({"-f", "ba/bestaudio/best"}) + audio + thumbnail + kTail +
                                  QStringList({"--", kDirect}));
        EXPECT_EQ(fallback(o), kBase + kFallbackClients + kRuntimes + QStringList({"-f", "bestaudio/best"}) + audio +
                                   thumbnail + kTail + QStringList({"--", kDirect}));
    }
}

TEST(YtDlpCommandLines, SectionsSubtitlesAndSponsorSegments) {
    // Comes from the padded code " de " set in the loop below: the blanks are trimmed, and the
    // regional variants are added because the language is a known one.
    const QStringList subtitles{"--write-subs", "--write-auto-subs", "--sub-langs", "de,de-DE,de-AT",
                                "--ignore-errors"};
    // One row is one set of trim, subtitle and sponsor settings, with the arguments expected
    // between the format group and the ffmpeg location.
    struct Case {
        const char* name;
        DownloadQuality quality;
        std::optional<double> trimIn, trimOut;
        bool subs;
        SubtitleMode mode;
        bool sponsor;
        SponsorBlockAction action;
        QList<SponsorBlockCategory> categories;
        // False removes the ffprobe path. The sponsor arguments then disappear, although the
        // option stays switched on.
        bool ffprobe;
        QStringList expected;
    };
    using SBC = SponsorBlockCategory;
    const QList<SBC> none;
    // A usable trim drops the subtitles but keeps the sponsor arguments, as the last row shows. In
    // the second row the trim is usable although no engine section can be written, so subtitles
    // are dropped there too and nothing remains. A trim from 90 to 30 is not usable, so subtitles
    // stay. An empty category list means the default three.
    const Case cases[] = {
        {"trim wins over subtitles", DownloadQuality::tenEighty(), 30, 90, true, SubtitleMode::separateFile, false,
         SponsorBlockAction::remove, none, true,
         QStringList{"--download-sections", "*30-90", "--downloader-args", kSection}},
        // The engine refuses "inf", and nothing tells where the video ends: the job cuts it.
        {"open-ended trim of a video of unknown length", DownloadQuality::tenEighty(), 12.5, std::nullopt, true,
         SubtitleMode::embedded, false, SponsorBlockAction::remove, none, true, QStringList{}},
        {"separate subtitle files", DownloadQuality::tenEighty(), std::nullopt, std::nullopt, true,
         SubtitleMode::separateFile, false, SponsorBlockAction::remove, none, true,
         subtitles + QStringList{"--convert-subs", "srt"}},
        {"embedded subtitles", DownloadQuality::tenEighty(), std::nullopt, std::nullopt, true, SubtitleMode::embedded,
         false, SponsorBlockAction::remove, none, true, subtitles + QStringList{"--embed-subs"}},
        {"unusable trim leaves subtitles", DownloadQuality::tenEighty(), 90, 30, true, SubtitleMode::embedded, false,
         SponsorBlockAction::remove, none, true, subtitles + QStringList{"--embed-subs"}},
        {"sponsor segments, default categories", DownloadQuality::tenEighty(), std::nullopt, std::nullopt, false,
         SubtitleMode::embedded, true, SponsorBlockAction::remove, none, true,
         QStringList{"--sponsorblock-remove", "sponsor,selfpromo,interaction"}},
        {"sponsor segments marked", DownloadQuality::tenEighty(), std::nullopt, std::nullopt, false,
         SubtitleMode::embedded, true, SponsorBlockAction::mark, QList<SBC>{SBC::intro, SBC::musicOfftopic}, true,
         QStringList{"--sponsorblock-mark", "intro,music_offtopic"}},
        {"no ffprobe, no sponsor segments", DownloadQuality::tenEighty(), std::nullopt, std::nullopt, false,
         SubtitleMode::embedded, true, SponsorBlockAction::remove, none, false, QStringList{}},
        {"everything in order", DownloadQuality::tenEighty(), 0, 60, true, SubtitleMode::embedded, true,
         SponsorBlockAction::remove, QList<SBC>{SBC::sponsor}, true,
         QStringList{"--download-sections", "*0-60", "--downloader-args", kSection, "--sponsorblock-remove",
                     "sponsor"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AttemptOptions o = options(kDirect, c.quality);
        o.options.trimIn = c.trimIn;
        o.options.trimOut = c.trimOut;
        o.options.downloadSubtitles = c.subs;
        o.options.subtitleLanguage = QStringLiteral(" de ");
        o.options.subtitleMode = c.mode;
        o.options.enableSponsorBlock = c.sponsor;
        o.options.sponsorBlockAction = c.action;
        o.options.sponsorBlockCategories = c.categories;
        if (!c.ffprobe) o.ffprobePath = std::nullopt;
        // The same arguments are expected from both attempts, so a retry fetches the same section,
        // subtitles and segments.
        EXPECT_EQ(middle(primary(o)), c.expected);
        EXPECT_EQ(middle(fallback(o)), c.expected);
    }
    // An open end closes a second past the length the details tell.
    AttemptOptions known = options(kDirect, DownloadQuality::tenEighty());
    known.options.trimIn = 12.5;
    known.sourceLength = 100;
    // The start 12.5 is written with two decimals as 12.50, and the open end becomes 100 + 1 =
    // 101, a whole number without decimals.
    EXPECT_EQ(middle(primary(known)),
              QStringList({"--download-sections", "*12.50-101", "--downloader-args", kSection}));
    // Audio-only subtitles are always separate files.
    AttemptOptions audio = options(kDirect, DownloadQuality::audioOnly());
    audio.options.downloadSubtitles = true;
    audio.options.subtitleLanguage = "de";
    audio.options.subtitleMode = SubtitleMode::embedded;
    // The embedded mode is set but gives way, because the result is an audio file: the list asks
    // for converted srt files instead.
    EXPECT_EQ(middle(primary(audio)), subtitles + QStringList({"--convert-subs", "srt"}));
}

TEST(YtDlpCommandLines, OptionalToolsAndPrintFile) {
    AttemptOptions o = options(kDirect, DownloadQuality::sevenTwenty());
    // Empty and unset are not treated alike. An empty ffmpeg path drops its flag, while an empty
    // print file keeps the flag with an empty argument.
    o.ffmpegPath = QString();
    o.printFile = QString();
    const QStringList args = primary(o);
    EXPECT_FALSE(args.contains("--ffmpeg-location"));
    // Seven arguments: three for the print file, two for the output template, and the "--" with
    // the link.
    EXPECT_EQ(args.mid(args.size() - 7),
              QStringList({"--print-to-file", "after_move:filepath", "", "-o", kTemplate, "--", kDirect}));
    o.ffmpegPath = std::nullopt;
    o.printFile = std::nullopt;
    EXPECT_EQ(primary(o).mid(primary(o).size() - 4), QStringList({"-o", kTemplate, "--", kDirect}));
}

TEST(YtDlpCommandLines, LinksThatAreNotHttpWithAHostAreRefused) {
    // The rows cover text that starts like an option, other schemes, a missing host, an empty
    // link, an embedded NUL and a line break. The last one pads an http link to one character more
    // than the longest length allowed.
    const QString refused[] = {"--exec=touch /tmp/owned",
                               "-a/etc/passwd",
                               "ftp://host/a",
                               "https://",
                               "file:///x",
                               "",
                               QStringLiteral("https://host/a") + QChar(0) + QStringLiteral("b"),
                               "https://host/a\n--exec=x",
                               QStringLiteral("https://host/a?q=").leftJustified(WebLink::maxLength + 1, u'q')};
    for (const QString& link : refused) {
        AttemptOptions o = options(link, DownloadQuality::best());
        // Both attempts check the link for themselves, so neither depends on the other having run
        // first. The message is cut to 40 characters because one link is very long.
        EXPECT_EQ(primaryArgs(o).error(), YtDlpError::unsupportedLink()) << link.left(40).toStdString();
        EXPECT_EQ(fallbackArgs(o).error(), YtDlpError::unsupportedLink()) << link.left(40).toStdString();
    }
    // Every yt-dlp option of a hostile template or language still stands before "--".
    AttemptOptions o = options(QStringLiteral(" HTTPS://example.com/a "), DownloadQuality::best());
    o.options.subtitleLanguage = QStringLiteral("--exec=x");
    o.options.downloadSubtitles = true;
    const QStringList args = primary(o);
    // The link is accepted with blanks around it and an upper-case scheme, and is passed on
    // exactly as given, not in a tidied form.
    EXPECT_EQ(args.last(), QStringLiteral(" HTTPS://example.com/a "));
    // The first "--" in the list is the last but one argument, so only the link follows it.
    EXPECT_EQ(args.indexOf("--"), args.size() - 2);
}

TEST(YtDlpSections, FormatDownloadSection) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::optional<double> start, end;
        std::optional<QString> expected;
    };
    // A negative start counts as 0. A missing end is written as "inf", but an end given as
    // infinity is refused, as is a NaN bound. The end must lie after the start, so 30 to 30 gives
    // nothing. An end of 14400 is still accepted and 14401 is not; a start of 14400.5 is refused
    // as well. The number 1.005 is stored slightly below its decimal value, so two decimals give
    // 1.00.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, 90, QStringLiteral("*0-90")},
        {-5, 90, QStringLiteral("*0-90")},
        {30, std::nullopt, QStringLiteral("*30-inf")},
        {12.5, 90, QStringLiteral("*12.50-90")},
        {90, 30, std::nullopt},
        {30, 30, std::nullopt},
        {0, 14401, std::nullopt},
        {0, 14400, QStringLiteral("*0-14400")},
        {14400.5, std::nullopt, std::nullopt},
        {30, inf, std::nullopt},
        {nan, 30, std::nullopt},
        {std::nullopt, inf, std::nullopt},
        {std::nullopt, -3, std::nullopt},
        {1.005, 2.25, QStringLiteral("*1.00-2.25")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatDownloadSection(c.start, c.end), c.expected)
            << (c.start ? *c.start : -1) << " " << (c.end ? *c.end : -1);
        // Subtitles survive exactly when there is no section to cut. The two functions have to
        // agree, or subtitles would be fetched for a trimmed file.
        EXPECT_EQ(subtitlesSurviveTrim(c.start, c.end), !c.expected.has_value());
    }
}

TEST(YtDlpSections, TheEnginesSectionEndsWhereTheSourceEnds) {
    struct Case {
        std::optional<double> start, end, length;
        std::optional<QString> expected;
    };
    // An open end becomes the length plus one: 100 gives 101, and 20.5 gives 21.50. The sum stops
    // at 14400, so a length of 14400 does not become 14401. Without a usable length there is no
    // section at all, and a start of 150 lies past 101. An end that was given is kept even beyond
    // the length: 15 to 25 stays so for a length of 20.
    const Case cases[] = {
        {30, std::nullopt, 100, QStringLiteral("*30-101")},
        {15, std::nullopt, 20.5, QStringLiteral("*15-21.50")},
        {30, std::nullopt, std::nullopt, std::nullopt},
        {30, std::nullopt, 14400, QStringLiteral("*30-14400")},
        {30, std::nullopt, std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {150, std::nullopt, 100, std::nullopt},
        {15, 25, 20, QStringLiteral("*15-25")},
        {15, 25, std::nullopt, QStringLiteral("*15-25")},
        {std::nullopt, std::nullopt, 20, std::nullopt},
        {90, 30, 100, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(engineSection(c.start, c.end, c.length), c.expected)
            << c.start.value_or(-1) << " " << c.end.value_or(-1) << " " << c.length.value_or(-1);
}

TEST(YtDlpSections, SectionDuration) {
    // The open end is the exact length here, 100 - 30 = 70, without the extra second that the
    // engine's section gets.
    EXPECT_EQ(sectionDuration(30, std::nullopt, 100), 70);
    EXPECT_EQ(sectionDuration(30, std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(sectionDuration(std::nullopt, 90, std::nullopt), 90);
    // The negative start counts as 0, so the result is 90 and not 100.
    EXPECT_EQ(sectionDuration(-10, 90, 200), 90);
    // The start lies past the end of the media, so there is no duration rather than a negative
    // one.
    EXPECT_EQ(sectionDuration(30, std::nullopt, 20), std::nullopt);
    EXPECT_EQ(sectionDuration(30, std::nullopt, 20000), 19970);  // the media's end is not capped
    // With neither bound set nothing is trimmed, so there is no section length even though the
    // media's length is known.
    EXPECT_EQ(sectionDuration(std::nullopt, std::nullopt, 100), std::nullopt);
    EXPECT_EQ(sectionDuration(30, std::nullopt, std::numeric_limits<double>::infinity()), std::nullopt);
}

TEST(YtDlpSubtitles, LanguageSelector) {
    // Known languages grow into a list with their regional variants, which keep the case as typed:
    // EN gives EN-US. A code that already names a region, an unlisted language and a comma list
    // pass as they are. Dots and stars are escaped because the engine reads each entry as a
    // regular expression. A blank code asks for English.
    const std::pair<QString, QString> cases[] = {
        {"en", "en,en-US,en-GB,en-AU,en-IN,en-IE,en-NZ"},
        {"EN", "EN,EN-US,EN-GB,EN-AU,EN-IN,EN-IE,EN-NZ"},
        {"zh", "zh,zh-Hans,zh-Hant,zh-CN,zh-TW,zh-HK"},
        {"es", "es,es-419,es-ES,es-MX,es-US"},
        {"pt-BR", "pt-BR"},
        {"it", "it"},
        {"", "en,en-US,en-GB,en-AU,en-IN,en-IE,en-NZ"},
        {" \t\n", "en,en-US,en-GB,en-AU,en-IN,en-IE,en-NZ"},
        {"a.b*", "a\\.b\\*"},
        {" en,de ", "en,de"},
        // Codes with anything but letters, digits and , . _ * - ask for English.
        {"(x|y)", "en,en-US,en-GB,en-AU,en-IN,en-IE,en-NZ"},
        {"en de", "en,en-US,en-GB,en-AU,en-IN,en-IE,en-NZ"},
    };
    for (const auto& [language, selector] : cases)
        EXPECT_EQ(subtitleLanguageSelector(language), selector) << language.toStdString();
}

// A typed language code stays one argument, and one that is not a plain code is
// not handed over at all: the command line is the one for the default language.
TEST(YtDlpSubtitles, AnUnusableCodeNeverBecomesAnEngineOption) {
    // Each text holds at least one character that a language code may not contain, such as a blank
    // inside, an equals sign, a quote or a NUL.
    const QString hostile[] = {"--exec=touch /tmp/owned",
                               "en --exec touch /tmp/owned",
                               "de\n--exec=x",
                               "en;id",
                               "$(id)",
                               "en' -o '/tmp/x",
                               "en\t--load-info-json=/x",
                               QStringLiteral("en") + QChar(0) + "--exec=x"};
    AttemptOptions plain = options(kYouTube, DownloadQuality::tenEighty());
    plain.options.downloadSubtitles = true;
    // An empty code stands for the default language, so the lists built from these options are the
    // yardstick for the rows above.
    plain.options.subtitleLanguage = QString();
    for (const QString& code : hostile) {
        AttemptOptions o = plain;
        o.options.subtitleLanguage = code;
        EXPECT_FALSE(isUsableSubtitleLanguage(code)) << code.toStdString();
        // Comparing whole lists shows that no part of the code got through anywhere, not only that
        // the language argument is right.
        EXPECT_EQ(primary(o), primary(plain)) << code.toStdString();
        EXPECT_EQ(fallback(o), fallback(plain)) << code.toStdString();
    }
    const QStringList args = primary(plain);
    // Pins what the yardstick holds, so the comparisons above cannot pass merely because both
    // sides lack the subtitle arguments.
    EXPECT_EQ(args.at(args.indexOf(QStringLiteral("--sub-langs")) + 1), subtitleLanguageSelector(QStringLiteral("en")));
    // Blanks and line breaks around a code are trimmed before it is judged; inside a code they
    // make it unusable.
    EXPECT_TRUE(isUsableSubtitleLanguage(QStringLiteral(" pt-BR\n")));
}

/*
 * Feeds fixed lines of yt-dlp and ffmpeg output to the parsing functions and compares what they
 * return with expected values. Most tests walk a table in which an empty optional means that the
 * function must decline the line, and each entry is named in the trace so that a failure points to
 * its input. The functions are called directly on text, with no process started and no state
 * carried from one test to the next, so the tests can run in any order. The last test swaps exact
 * answers for bounds: it sends huge and malformed lines through the line readers and checks that
 * numbers stay finite and non-negative.
 */
#include "EngineTestPrinting.h"
#include "YtDlpOutputParsing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quorvel;
using namespace quorvel::YtDlpService;

namespace {

// The fields after "reading" are compared only when it is true. An empty optional then means that
// the line is still a reading but does not tell that value, as with "Unknown B/s".
struct ProgressCase {
    const char* line;
    bool reading;  // a reading at all
    double progress = 0;
    std::optional<qint64> totalBytes = {};
    std::optional<double> speedBps = {};
    std::optional<qint64> etaSeconds = {};
};

// Lines as Debian's yt-dlp 2023.03.04 printed them with "--newline" against a
// local server (a direct file, a DASH manifest, an HLS playlist), plus the
// forms the engine prints for remote sites.
const ProgressCase kProgressCases[] = {
    // direct file
    {"[download]   0.1% of    1.14MiB at  Unknown B/s ETA Unknown", true, 0.001, 1195376},
    {"[download]  43.8% of    1.14MiB at    1.41MiB/s ETA 00:00", true, 0.438, 1195376, 1.41 * 1048576, 0},
    {"[download] 100.0% of    1.14MiB at    1.26MiB/s ETA 00:00", true, 1.0, 1195376, 1.26 * 1048576, 0},
    {"[download] 100.0% of  131.78KiB at   65.55MiB/s ETA 00:00", true, 1.0, 134942, 65.55 * 1048576, 0},
    {"[download] 100% of    1.14MiB in 00:00:00 at 1.25MiB/s", true, 1.0, 1195376, 1.25 * 1048576},
    {"[download] 100% of    1.14MiB", true, 1.0, 1195376},  // after "has already been downloaded"
    // DASH with fragments: the estimate carries "~"
    {"[download]   9.1% of ~   8.97KiB at   44.84KiB/s ETA 00:00 (frag 0/11)", false},
    {"[download]   9.1% of ~   8.97KiB at   42.93KiB/s ETA 00:00 (frag 1/11)", true, 0.091, 9185, 42.93 * 1024, 0},
    {"[download]   0.3% of ~ 528.12KiB at  125.15KiB/s ETA 00:07 (frag 1/11)", true, 0.003, 540794, 125.15 * 1024, 7},
    {"[download]  33.2% of ~ 779.81KiB at  Unknown B/s ETA 00:00 (frag 4/11)", true, 0.332, 798525, {}, 0},
    {"[download] 100.0% of ~ 986.28KiB at   13.09MiB/s ETA 00:00 (frag 10/11)", false},
    {"[download] 100.0% of ~ 986.28KiB at   12.08MiB/s ETA 00:00 (frag 11/11)", true, 1.0, 1009950, 12.08 * 1048576, 0},
    // HLS reports its first media fragment as 0 as well: read with the HLS numbering only
    {"[download]   4.0% of ~ 780.27KiB at    1.46MiB/s ETA 00:00 (frag 0/10)", false},
    // remote-site forms
    {"[download]  50.0% of ~ 12.34MiB at  2.50MiB/s ETA 01:23", true, 0.5, 12939427, 2621440, 83},
    {"[download]  50.0% of 10.5GB at 1.5MB/s ETA 1:02:03", true, 0.5, 10500000000, 1500000, 3723},
    {"[download]  50.0% of 1.2PiB at 3.0EiB/s ETA 00:10", true, 0.5, {}, {}, 10},
    {"[download]  50.0% of 2.00GiB at ---b/s ETA --:--", true, 0.5, 2147483648},
    {"[download]  50.0% of 2.00GiB at Unknown speed", true, 0.5, 2147483648},
    {"[download]  99.5% of 100.00MiB at 1.00MiB/s ETA 00:00 (frag 3/120)", false},
    {"[download]  99.5% of 100.00MiB at 1.00MiB/s ETA 00:00 (frag 120/120)", true, 0.995, 104857600, 1048576, 0},
    {"[download]  98.9% of 100.00MiB (frag 3/120)", true, 0.989, 104857600},
    {"[download]  12.0% of 5.00MiB (Frag 0)", false},
    // not progress
    {"[download] Destination: out/clip.mp4", false},
    {"[info] manifest: Downloading 1 format(s): 0+1", false},
    {"[download] 50.0 % of 1.00MiB", false},
    {"download 50.0% of 1.00MiB", false},
    {"", false},
};

// Sizes are cut to whole bytes, not rounded: 131.78 KiB is 134942.72 bytes and reads as 134942. A
// unit without a multiplier loses just its own value, so "1.2PiB at 3.0EiB/s" still gives 0.5 and
// an ETA of 10 seconds. With fragments to come, a nearly finished percentage is refused: 99.5% at
// fragment 3 of 120 is no reading, while 98.9% there is, and 99.5% at fragment 120 of 120 is
// accepted.
TEST(YtDlpOutputParsing, progressLinesGiveTheirReading) {
    for (const ProgressCase& c : kProgressCases) {
        SCOPED_TRACE(c.line);
        const std::optional<ProgressDetail> detail = parseProgressDetail(QString::fromUtf8(c.line));
        // Asserted because the detail is dereferenced further down. A line that must be declined
        // leaves the loop at the "continue".
        ASSERT_EQ(detail.has_value(), c.reading);
        // The short form returns the progress alone and has to accept and refuse the same lines as
        // the detailed one.
        EXPECT_EQ(parseProgress(QString::fromUtf8(c.line)).has_value(), c.reading);
        if (!detail) continue;
        EXPECT_DOUBLE_EQ(detail->progress, c.progress);
        EXPECT_EQ(detail->totalBytes, c.totalBytes);
        ASSERT_EQ(detail->speedBps.has_value(), c.speedBps.has_value());
        // The expected speed is itself a product, such as 1.41 * 1048576, so a small tolerance
        // allows for floating-point rounding.
        if (c.speedBps) {
            EXPECT_NEAR(*detail->speedBps, *c.speedBps, 1e-6);
        }
        EXPECT_EQ(detail->etaSeconds, c.etaSeconds);
    }
}

// The match ignores letter case but needs the "[download]" tag. A fragment number too large for 64
// bits must not be mistaken for zero.
TEST(YtDlpOutputParsing, fragmentZeroIsTheInitialisationFragment) {
    EXPECT_TRUE(
        isFragmentInitLine(QStringLiteral("[download]   9.1% of ~   8.97KiB at   44.84KiB/s ETA 00:00 (frag 0/11)")));
    EXPECT_TRUE(isFragmentInitLine(QStringLiteral("[download] 1.0% (FRAG 0)")));
    EXPECT_FALSE(isFragmentInitLine(QStringLiteral("[download]   9.1% of ~ 8.97KiB (frag 1/11)")));
    EXPECT_FALSE(isFragmentInitLine(QStringLiteral("[hlsnative] 9.1% (frag 0/11)")));
    EXPECT_FALSE(isFragmentInitLine(QStringLiteral("[download] (frag 99999999999999999999/1)")));
}

// The same line gives two answers depending on the numbering passed in. By default fragment 0 is
// taken as initialisation and declined; with FirstFragment::media it counts, and 780.27 KiB
// becomes 798996 bytes.
TEST(YtDlpOutputParsing, theHlsDownloaderCountsFragmentZeroAsMedia) {
    const QString first = QStringLiteral("[download]   4.0% of ~ 780.27KiB at    1.46MiB/s ETA 00:00 (frag 0/10)");
    EXPECT_FALSE(parseProgressDetail(first));
    const auto media = parseProgressDetail(first, FirstFragment::media);
    ASSERT_TRUE(media);
    EXPECT_DOUBLE_EQ(media->progress, 0.04);
    EXPECT_EQ(media->totalBytes, 798996);
    // A finished percentage with fragments to come is still no reading.
    EXPECT_FALSE(
        parseProgressDetail(QStringLiteral("[download] 100.0% of ~ 98.41KiB (frag 3/4)"), FirstFragment::media));

    // The tag at the start of the line decides the numbering. The same tag inside a file name, or
    // "hls" in a format id, must decide nothing, or a download would be read with the wrong
    // numbering.
    EXPECT_EQ(parseFragmentDownloader(QStringLiteral("[hlsnative] Downloading m3u8 manifest")), FirstFragment::media);
    EXPECT_EQ(parseFragmentDownloader(QStringLiteral("[hlsnative] Total fragments: 4")), FirstFragment::media);
    EXPECT_EQ(parseFragmentDownloader(QStringLiteral("[dashsegments] Total fragments: 11")),
              FirstFragment::initialisation);
    EXPECT_EQ(parseFragmentDownloader(QStringLiteral("[download] Destination: [hlsnative].mp4")), std::nullopt);
    EXPECT_EQ(parseFragmentDownloader(QStringLiteral("[info] x: Downloading 1 format(s): hls-720")), std::nullopt);
}

// The tag is matched with its exact letter case, and the clean-up line that mentions the separate
// stream files is no merge.
TEST(YtDlpOutputParsing, mergeLines) {
    EXPECT_TRUE(isMergeLine(QStringLiteral("[Merger] Merging formats into \"out/manifest.mp4\"")));
    EXPECT_FALSE(isMergeLine(QStringLiteral("[merger] merging")));
    EXPECT_FALSE(isMergeLine(QStringLiteral("Deleting original file out/manifest.f1.m4a (pass -k to keep)")));
}

// ffmpeg's stats lines during a section download ("--download-sections"), split
// at their carriage returns, and the key=value lines of "-progress pipe:1".
TEST(YtDlpOutputParsing, sectionTimeAndSpeed) {
    // Time and speed are expected separately, since a line may carry one without the other.
    struct Case {
        const char* line;
        std::optional<double> time;
        std::optional<double> speed;
    };
    // Times need two digits in each field: "01:02:03.5" is 3600 + 120 + 3.5 = 3723.5 seconds,
    // while "1:2:3" is declined. Hours have no upper limit. A speed of "0x" is a reading of zero,
    // but "N/A" is none, and ".5x" is declined because no digit stands before the point.
    const Case cases[] = {
        {"frame=  206 fps=0.0 q=-1.0 size=     256kB time=00:00:07.14 bitrate= 293.6kbits/s speed=13.4x    ", 7.14,
         13.4},
        {"frame=    0 fps=0.0 q=-1.0 size=       0kB time=00:00:00.00 bitrate=N/A speed=N/A    ", 0.0, {}},
        {"frame=    0 fps=0.0 q=-1.0 Lsize=       0kB time=00:00:00.00 bitrate=N/A speed=   0x    ", 0.0, 0.0},
        {"size=1kB time=01:02:03.5 speed=2x", 3723.5, 2.0},
        {"time=12:34:56", 12 * 3600 + 34 * 60 + 56.0, {}},
        {"out_time=00:00:00.278639", {}, {}},  // "-progress" output: no blank before "time="
        {"speed=6.02x", {}, 6.02},
        {"time=1:2:3 speed=.5x", {}, {}},
        {"time=99999999999999999999999999:00:00", 99999999999999999999999999.0 * 3600, {}},
        {"", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const QString line = QString::fromUtf8(c.line);
        // Presence is asserted first because the value is dereferenced below.
        ASSERT_EQ(parseSectionTime(line).has_value(), c.time.has_value());
        if (c.time) {
            EXPECT_DOUBLE_EQ(*parseSectionTime(line), *c.time);
        }
        EXPECT_EQ(parseSectionSpeed(line), c.speed);
    }
}

// The ids are split at "+" and keep the order in which the line names them; an id may contain a
// hyphen, as "251-drc" does. A line with nothing between the plus signs gives no list at all
// instead of an empty one, and the "[info]" tag is required.
TEST(YtDlpOutputParsing, formatAnnouncements) {
    struct Case {
        const char* line;
        std::optional<QStringList> ids;
    };
    const Case cases[] = {
        {"[info] manifest: Downloading 1 format(s): 0+1", QStringList{"0", "1"}},
        {"[info] clip: Downloading 1 format(s): mp4", QStringList{"mp4"}},
        {"[info] dQw4w9WgXcQ: Downloading 1 format(s): 140+137", QStringList{"140", "137"}},
        {"[info] x: Downloading 1 format(s): 399+251-drc", QStringList{"399", "251-drc"}},
        {"[info] x: Downloading 1 format(s): +", std::nullopt},
        {"[info] x: Downloading 1 format(s):", std::nullopt},
        {"[info] clip: Downloading 1 time ranges: 5.0-15.0", std::nullopt},
        {"[youtube] x: Downloading 1 format(s): 137+140", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(parseFormatAnnouncement(QString::fromUtf8(c.line)), c.ids);
    }
}

// Each case joins pieces of one ffmpeg report to show which stream lines count: those under an
// "Output" heading. The input's own streams and the mapping lines must not.
TEST(YtDlpOutputParsing, whatFFmpegSetOutToWrite) {
    // As the engine passes ffmpeg's report on while it fetches a section.
    const QString input = QStringLiteral(
        "[download] Destination: clip.mp4\n"
        "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'http://127.0.0.1/clip.mp4':\n"
        "  Duration: 00:00:20.00, start: 0.000000, bitrate: 120 kb/s\n"
        "  Stream #0:0[0x1](und): Video: h264 (avc1 / 0x31637661), none, 320x240, 44 kb/s (default)\n"
        "  Stream #0:1[0x2](und): Audio: aac (mp4a / 0x6134706D), 44100 Hz, mono, fltp, 69 kb/s (default)\n");
    // Output stream lines look almost the same as the input's, so only their place after the
    // "Output" heading tells them apart.
    const QString videoOut = QStringLiteral(
        "  Stream #0:0(und): Video: h264 (avc1 / 0x31637661), none, 320x240 [SAR 1:1 DAR 4:3], q=2-31 (default)\n");
    const QString soundOut =
        QStringLiteral("  Stream #0:1(und): Audio: aac (mp4a / 0x6134706D), 44100 Hz, mono, fltp, 69 kb/s (default)\n");
    const QString output =
        QStringLiteral("Output #0, mp4, to 'file:clip.mp4.part':\n  Metadata:\n    encoder : Lavf59\n");
    const QString mapping = QStringLiteral(
        "Stream mapping:\n  Stream #0:0 -> #0:0 (copy)\n  Stream #0:1 -> #0:1 (copy)\n"
        "frame=  250 fps=0.0 q=-1.0 size=  166kB time=00:00:10.00\r");
    // An embedded cover is listed as a video stream; the "(attached pic)" mark is what separates
    // it from a real picture.
    const QString cover = QStringLiteral("  Stream #0:1: Video: mjpeg, yuvj420p, 300x300 (attached pic)\n");
    struct Case {
        const char* name;
        QString text;
        std::optional<AnnouncedStreams> announced;
    };
    // The two flags are picture, then sound. No "Output" heading gives an empty answer, whereas a
    // heading with no streams listed gives {false, false}. When the text holds two reports, the
    // second replaces the first: picture and sound followed by sound alone ends as {false, true}.
    const Case cases[] = {
        {"no report", input, std::nullopt},
        {"picture and sound", input + output + videoOut + soundOut + mapping, AnnouncedStreams{true, true}},
        {"sound alone", input + output + soundOut + mapping, AnnouncedStreams{false, true}},
        {"cover art is no picture", output + soundOut + cover + mapping, AnnouncedStreams{false, true}},
        {"the input's streams are not the output's", input + output + mapping, AnnouncedStreams{false, false}},
        {"the last report counts", output + videoOut + soundOut + mapping + output + soundOut,
         AnnouncedStreams{false, true}},
        {"carriage returns part lines too", QString(output + videoOut + soundOut).replace(u'\n', u'\r'),
         AnnouncedStreams{true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseAnnouncedStreams(c.text), c.announced);
    }
}

// Blanks around the path are trimmed and those inside it stay, so "  /tmp/a b/clip.mp4" followed
// by a tab gives "/tmp/a b/clip.mp4". The path may come from the "Destination:" form or from the
// "has already been downloaded" form; when either lacks a name, there is no path. Other tags are
// ignored.
TEST(YtDlpOutputParsing, destinations) {
    struct Case {
        const char* line;
        std::optional<QString> path;
    };
    const Case cases[] = {
        {"[download] Destination: out/manifest.f0.mp4", QStringLiteral("out/manifest.f0.mp4")},
        {"[download] Destination:   /tmp/a b/clip.mp4\t", QStringLiteral("/tmp/a b/clip.mp4")},
        {"[download] out/index.mp4 has already been downloaded", QStringLiteral("out/index.mp4")},
        {"[download] Destination: ", std::nullopt},
        {"[download] has already been downloaded", std::nullopt},
        {"[ExtractAudio] Destination: out/clip.mp3", std::nullopt},
        {"[download] 100% of    1.14MiB", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(parseDestinationPath(QString::fromUtf8(c.line)), c.path);
    }
}

// These checks sort files by name alone. The extension is compared without regard to letter case,
// so ".VTT" is a subtitle file, and a numbered fragment of an mp4 still counts as media.
TEST(YtDlpOutputParsing, destinationKinds) {
    EXPECT_TRUE(isNonMediaDestination(QStringLiteral("out/Title.en.VTT")));
    EXPECT_TRUE(isNonMediaDestination(QStringLiteral("out/Title.webp")));
    EXPECT_FALSE(isNonMediaDestination(QStringLiteral("out/Title.f137.mp4.part-Frag3")));
    EXPECT_TRUE(isNonMediaDestination(QStringLiteral("out/Title.mp4.part-frag")));
    EXPECT_FALSE(isNonMediaDestination(QStringLiteral("out/Title.mp4")));

    // An audio extension is enough by itself. A webm may hold picture or sound, so there the
    // format id decides: ".f251." marks sound, while a plain "Title.webm" is not taken for audio.
    EXPECT_TRUE(isAudioDestination(QStringLiteral("out/manifest.f1.M4A")));
    EXPECT_TRUE(isAudioDestination(QStringLiteral("out/Title.f251.webm")));
    EXPECT_FALSE(isAudioDestination(QStringLiteral("out/Title.f137.mp4")));
    EXPECT_FALSE(isAudioDestination(QStringLiteral("out/Title.webm")));

    // An intermediate stream carries ".f", an id and a further extension after the title.
    // "f137.mp4" has no title before the "f", so it passes as an ordinary file name.
    EXPECT_TRUE(isIntermediateStreamDestination(QStringLiteral("out/manifest.f0.mp4")));
    EXPECT_TRUE(isIntermediateStreamDestination(QStringLiteral("out/Title.fhls-1080p_x.mp4")));
    EXPECT_FALSE(isIntermediateStreamDestination(QStringLiteral("out/clip.mp4")));
    EXPECT_FALSE(isIntermediateStreamDestination(QStringLiteral("out/f137.mp4")));

    // Ids are compared whole and without regard to letter case: "251" is known, "251-drc" is not.
    EXPECT_TRUE(isKnownAudioFormatId(QStringLiteral("BestAudio")));
    EXPECT_TRUE(isKnownAudioFormatId(QStringLiteral("251")));
    EXPECT_FALSE(isKnownAudioFormatId(QStringLiteral("251-drc")));
    EXPECT_FALSE(isKnownAudioFormatId(QStringLiteral("137")));
}

TEST(YtDlpOutputParsing, sizesRatesAndTimes) {
    // Units with an "i" are powers of 1024 and the others powers of 1000, in either letter case.
    // The TiB value is 1024 to the fourth power; PiB has no multiplier, so sizes in it are dropped
    // instead of guessed.
    EXPECT_EQ(byteMultiplier(u"kib"), 1024.0);
    EXPECT_EQ(byteMultiplier(u"KB"), 1000.0);
    EXPECT_EQ(byteMultiplier(u"TiB"), 1099511627776.0);
    EXPECT_EQ(byteMultiplier(u"PiB"), std::nullopt);
    EXPECT_EQ(byteMultiplier(u"bytes"), std::nullopt);

    const auto count = splitCount(u"~ 12.5 MiB");
    EXPECT_FALSE(count);  // the "~" is removed by the caller, not here
    const auto plain = splitCount(u"12.5 MiB");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->number, 12.5);
    EXPECT_EQ(plain->unit, QStringLiteral("MiB"));
    // A second decimal point, or a point without digits, makes the number invalid as a whole; no
    // leading part is kept.
    EXPECT_FALSE(splitCount(u"1.2.3MiB"));
    EXPECT_FALSE(splitCount(u"."));

    // Surrounding blanks are ignored and 2.5 * 1048576 gives 2621440. A rate without a number or
    // with an unknown unit has no value, which differs from a rate of zero.
    EXPECT_EQ(parseByteRate(u" 2.50MiB/s "), 2621440.0);
    EXPECT_EQ(parseByteRate(u"512B/S"), 512.0);
    EXPECT_EQ(parseByteRate(u"Unknown B/s"), std::nullopt);
    EXPECT_EQ(parseByteRate(u"---b/s"), std::nullopt);
    EXPECT_EQ(parseByteRate(u"3PiB/s"), std::nullopt);

    // An ETA has two or three fields, read as minutes and seconds with optional hours: "1:02:03"
    // is 3600 + 120 + 3 = 3723. A single number or four fields are declined.
    EXPECT_EQ(parseETA(u"00:00"), 0);
    EXPECT_EQ(parseETA(u"1:02:03"), 3723);
    EXPECT_EQ(parseETA(u"5"), std::nullopt);
    EXPECT_EQ(parseETA(u"1:2:3:4"), std::nullopt);
    EXPECT_EQ(parseETA(u"Unknown"), std::nullopt);
    // Seconds that do not fit 64 bits are no ETA.
    EXPECT_EQ(parseETA(u"2562047788015215:30:08"), std::nullopt);
    EXPECT_EQ(parseETA(u"99999999999999999999:00:00"), std::nullopt);
    // The largest ETA that fits: 2562047788015215 hours are 9223372036854774000 seconds, and 30
    // minutes and 7 seconds add 1807 to reach exactly the 64-bit maximum. One second more, as
    // above, must be refused instead of wrapping to a negative number.
    EXPECT_EQ(parseETA(u"2562047788015215:30:07"), std::numeric_limits<qint64>::max());
}

// Whatever arrives on a pipe, every reader answers (or declines) promptly.
TEST(YtDlpOutputParsing, hostileLinesYieldAReadingOrNothing) {
    // About a million digits, far more than any number type holds, to reach overflow and slow
    // matching at once.
    const QString megabyteOfDigits(1 << 20, u'9');
    // Blanks between "of" and a size that never comes: every way of sharing them
    // out between the size pattern's two blank runs used to be tried.
    const QString blanksWithoutSize =
        QStringLiteral("[download] 1% of") + QString(1 << 22, u' ') + QStringLiteral("~ 1");
    // The checks after the loop pick entries 0, 2 and 6 by index, so new lines belong at the end
    // of the list; inserting one earlier would shift those checks onto other inputs.
    QList<QString> lines = {
        QStringLiteral("[download] ") + megabyteOfDigits + QStringLiteral("%"),
        QStringLiteral("[download] 50% of ") + QString(400, u'9') + QStringLiteral("MiB at ") + QString(400, u'9') +
            QStringLiteral("MiB/s ETA ") + QString(400, u'9') + QStringLiteral(":00"),
        QStringLiteral("[download] 50% of ") + QString(300, u'9') + QStringLiteral("TiB at ") + QString(300, u'9') +
            QStringLiteral("TiB/s"),
        QStringLiteral("[download] NaN% of NaNMiB at nanMiB/s ETA nan:nan"),
        QStringLiteral("[download] inf% of infMiB at infKiB/s ETA -1:-1"),
        QStringLiteral("[download] 1e308% of 1e308MiB"),
        QString::fromUtf8("[download]  42.0% of 1.00MiB \xff\xfe\xc3 at 1.00KiB/s \xe2\x82 ETA 00:01"),
        QStringLiteral("[download] 42.0% of 1.00MiB ") + QChar(0xD800) + QStringLiteral(" ETA 00:01"),
        QStringLiteral("[info]") + QString(1 << 20, u'x') + QStringLiteral("format(s):"),
        QStringLiteral("[info] x: Downloading 1 format(s): ") + QString(1 << 19, u'+') + QStringLiteral("1"),
        QString(1 << 18, u'[') + QStringLiteral("[info]") + QString(1 << 18, u'[') + QStringLiteral("format(s):"),
        QStringLiteral("[download] Destination: ") + QString(1 << 20, u'/'),
        QStringLiteral("[download] ") + QString(1 << 20, u' ') + QStringLiteral("has already been downloaded"),
        QStringLiteral(" time=") + QString(1 << 20, u'9') + QStringLiteral(":00:00 speed=") + megabyteOfDigits +
            QStringLiteral("x"),
        QString(1 << 20, QChar(0)),
        QStringLiteral("(frag ") + megabyteOfDigits + QStringLiteral("/") + megabyteOfDigits + QStringLiteral(")"),
        blanksWithoutSize,
    };
    // A megabyte of repeated fragments of every pattern.
    for (const char* piece : {"[download] ", "of ~ 1.", "at 1.", "ETA 1:", "time=1:", ".f1.", "[info] Downloading 1 "})
        lines.append(QString::fromLatin1(piece).repeated((1 << 20) / int(qstrlen(piece))));

    // What the lines mean is not compared here. The loop requires that each reader returns and
    // that whatever it returns can be used without a further range check.
    for (const QString& line : lines) {
        const std::optional<ProgressDetail> detail = parseProgressDetail(line);
        if (detail && detail->totalBytes) {
            EXPECT_GE(*detail->totalBytes, 0);
        }
        // Text such as "inf" or hundreds of digits could turn into infinity, which would spoil a
        // displayed rate or any sum made with it.
        if (detail && detail->speedBps) {
            EXPECT_TRUE(std::isfinite(*detail->speedBps));
        }
        if (detail && detail->etaSeconds) {
            EXPECT_GE(*detail->etaSeconds, 0);
        }
        // The results of these calls are dropped on purpose: coming back at all is the test.
        isFragmentInitLine(line);
        isMergeLine(line);
        parseSectionTime(line);
        parseSectionSpeed(line);
        if (const auto ids = parseFormatAnnouncement(line)) {
            EXPECT_FALSE(ids->isEmpty());
        }
        // The name checks get whatever path came out, so a path of a million slashes passes
        // through them as well.
        if (const auto path = parseDestinationPath(line)) {
            isNonMediaDestination(*path);
            isAudioDestination(*path);
            isIntermediateStreamDestination(*path);
        }
    }
    // Three hundred nines of TiB exceed what a double can hold. The total is capped at the largest
    // 64-bit number, while the speed, which would be infinite, is left out.
    const auto huge = parseProgressDetail(lines[2]);
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->totalBytes, std::numeric_limits<qint64>::max());
    EXPECT_FALSE(huge->speedBps);
    EXPECT_FALSE(parseProgressDetail(lines[0]));
    // Broken UTF-8 between the fields must not cost the line its reading: the percentage before
    // the damage and the ETA after it both survive.
    const auto mangled = parseProgressDetail(lines[6]);
    ASSERT_TRUE(mangled);
    EXPECT_DOUBLE_EQ(mangled->progress, 0.42);
    EXPECT_EQ(mangled->etaSeconds, 1);
    // When the size never arrives, the percentage still counts: 1% gives 0.01 with no total.
    const auto blanks = parseProgressDetail(blanksWithoutSize);
    ASSERT_TRUE(blanks);
    EXPECT_DOUBLE_EQ(blanks->progress, 0.01);
    EXPECT_FALSE(blanks->totalBytes);
}

}  // namespace

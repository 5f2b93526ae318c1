/*
 * Tests the logic that decides whether a media file can be opened by a video editor as it stands,
 * and how to convert it if not. Most tests run a table of rows through one or two functions and
 * name the row on failure; they share no state, so their order does not matter. The last test runs
 * the whole chain with real tools: probe arguments, parsed probe, conversion decision, ffmpeg
 * arguments, then a second probe of the result.
 */
#include "EditorCompatibility.h"
#include "EngineTestPrinting.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

using namespace quorvel;
using namespace quorvel::EditorCompatibility;

namespace {

using Action = StreamAction;

// Leaves the duration empty, so the conversion decisions tested with this helper never depend on
// it. Pixel format and height default to absent, the state parseProbe leaves when ffprobe does not
// report them.
Probe probe(std::optional<QString> video, std::optional<QString> audio, std::optional<QString> pixelFormat = {},
            std::optional<qint64> height = {}) {
    return Probe{video, audio, pixelFormat, height, std::nullopt};
}

TEST(EditorCompatibility, conversionDecisions) {
    struct Case {
        const char* name;
        Probe probe;
        const char* extension;
        // The values in a Conversion are, in order, the picture action, the sound action, the
        // ten-bit flag, the source height and the source video codec in lower case, so a probe of
        // "AV1" is expected back as "av1". A file without sound gets copy as its sound action.
        std::optional<Conversion> expected;
    };
    const Case cases[] = {
        {"ready, any letter case", probe("H264", "AAC"), "MOV", std::nullopt},
        {"ready without audio", probe("hevc", std::nullopt), "m4v", std::nullopt},
        {"ProRes with PCM", probe("prores", "pcm_s24le"), "mov", std::nullopt},
        {"every editable audio codec", probe("h264", "eac3"), "mp4", std::nullopt},
        {"audio only: never converted", probe(std::nullopt, "opus"), "webm", std::nullopt},
        {"HEVC with Opus in MP4", probe("hevc", "opus", "yuv420p", 1080), "mp4",
         Conversion{Action::copy, Action::convert, false, 1080, "hevc"}},
        {"VP9 ten-bit 2160 in WebM", probe("vp9", "opus", "yuv420p10le", 2160), "webm",
         Conversion{Action::convert, Action::convert, true, 2160, "vp9"}},
        {"ready streams in Matroska: a change of container", probe("h264", "aac", "yuv420p", 720), "mkv",
         Conversion{Action::copy, Action::copy, false, 720, "h264"}},
        {"AV1 p010 with FLAC", probe("AV1", "flac", "p010le"), "mp4",
         Conversion{Action::convert, Action::convert, true, std::nullopt, "av1"}},
        {"VP9 without a pixel format", probe("vp9", std::nullopt), "mp4",
         Conversion{Action::convert, Action::copy, false, std::nullopt, "vp9"}},
        {"no extension", probe("h264", "aac"), "", Conversion{Action::copy, Action::copy, false, std::nullopt, "h264"}},
    };
    for (const Case& c : cases) {
        // Expectations do not stop the loop, so the trace is what tells which row a failure
        // belongs to.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(conversion(c.probe, QString::fromUtf8(c.extension)), c.expected);
    }
    // Reads the codec list from the code under test, so a codec added there is covered without a
    // new row. Upper-casing each name also checks that matching ignores letter case for all of
    // them.
    for (const QString& audio : editableAudioCodecs())
        EXPECT_FALSE(conversion(probe("h264", audio.toUpper()), QStringLiteral("mp4"))) << audio.toStdString();
}

// Despite the name, twelve-bit formats count too, with either byte order or no suffix at all.
// Sixteen-bit formats do not. Unlike codec names, pixel format names are matched with regard to
// case, so "YUV420P10LE" is refused.
TEST(EditorCompatibility, tenBitPixelFormats) {
    for (const char* format : {"yuv420p10le", "p010le", "yuv422p12le", "gbrp10le", "x2rgb10le", "yuv444p12be", "p012"})
        EXPECT_TRUE(isTenBitPixelFormat(QString::fromUtf8(format))) << format;
    for (const char* format : {"yuv420p", "nv12", "yuv420p16le", "rgb24", "YUV420P10LE", "p016le", ""})
        EXPECT_FALSE(isTenBitPixelFormat(QString::fromUtf8(format))) << format;
    // A default Probe has no pixel format, and absent counts as not ten-bit. The same rule gives
    // VP9 without a pixel format an eight-bit conversion in the decisions above.
    EXPECT_FALSE(Probe{}.isTenBit());
}

// Compares complete lists because order matters to ffmpeg: options apply to the next file named,
// so the input options stand before -i, the codec options after it, and the output path comes
// last. Only the middle part varies with the Conversion.
TEST(EditorCompatibility, ffmpegArgumentLists) {
    // The capital V selects the first video stream that is not cover art, matching the stream
    // parseProbe reports. The question marks make sound and subtitles optional; without them, a
    // file lacking either would make ffmpeg fail.
    const QStringList head = {"-nostdin", "-hide_banner",  "-v",    "error",         "-y",   "-i",
                              "in.webm",  "-map",          "0:V:0", "-map",          "0:a?", "-map",
                              "0:s?",     "-map_metadata", "0",     "-map_chapters", "0"};
    // mov_text is the subtitle codec that MP4 can carry as text. Progress goes to standard output
    // and -nostats drops the usual status line, which leaves standard error for real errors only;
    // the conversion test at the end depends on that split.
    const QStringList tail = {"-c:s",      "mov_text", "-movflags", "+faststart",
                              "-progress", "pipe:1",   "-nostats",  "out.mp4"};
    struct Case {
        const char* name;
        Conversion conversion;
        QStringList middle;
    };
    // The hvc1 tag is expected whenever the output picture is HEVC, whether copied or encoded, and
    // is absent when H.264 is copied; this is why a Conversion carries the source codec. Only the
    // ten-bit row gets a pixel format and the main10 profile. x265 has its own logging, so it
    // needs a log level besides -v.
    const Case cases[] = {
        {"HEVC kept, tagged for editors; audio to AAC",
         {Action::copy, Action::convert, false, 1080, "hevc"},
         {"-c:v", "copy", "-tag:v", "hvc1", "-c:a", "aac", "-b:a", "192k"}},
        {"a change of container only",
         {Action::copy, Action::copy, false, 720, "h264"},
         {"-c:v", "copy", "-c:a", "copy"}},
        {"ten-bit VP9 at 2160",
         {Action::convert, Action::convert, true, 2160, "vp9"},
         {"-c:v", "libx265", "-preset", "fast", "-x265-params", "log-level=error", "-b:v", "40M", "-pix_fmt",
          "yuv420p10le", "-profile:v", "main10", "-tag:v", "hvc1", "-c:a", "aac", "-b:a", "192k"}},
        {"eight-bit VP9 at 1080",
         {Action::convert, Action::copy, false, 1080, "vp9"},
         {"-c:v", "libx265", "-preset", "fast", "-x265-params", "log-level=error", "-b:v", "10M", "-tag:v", "hvc1",
          "-c:a", "copy"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ffmpegArguments("in.webm", "out.mp4", c.conversion), head + c.middle + tail);
    }
}

// The heights sit on both sides of each threshold: 2000 and up gives 40M, 1300 to 1999 gives 20M,
// 1000 to 1299 gives 10M, and everything lower, zero and negative included, gives 6M. A height of
// 1440 therefore gets 20M. An unknown height is treated like 1080 and gets 10M, not the lowest
// rate.
TEST(EditorCompatibility, videoBitRateByHeight) {
    const std::pair<std::optional<qint64>, const char*> cases[] = {
        {4320, "40M"}, {2000, "40M"}, {1999, "20M"}, {1300, "20M"}, {1299, "10M"},
        {1000, "10M"}, {999, "6M"},   {0, "6M"},     {-5, "6M"},    {std::nullopt, "10M"},
    };
    for (const auto& [height, bitrate] : cases) {
        const QStringList args = ffmpegArguments("a", "b", {Action::convert, Action::copy, false, height, "vp9"});
        const qsizetype at = args.indexOf(QStringLiteral("-b:v"));
        // Must stop the test here: indexOf returns -1 for a missing flag, and the next line would
        // then compare the first argument of the list with the bit rate.
        ASSERT_GE(at, 0);
        EXPECT_EQ(args.at(at + 1), QString::fromUtf8(bitrate)) << (height ? *height : -1);
    }
}

// The path with a space stays a single element without quotes, since the list goes to the process
// directly and not through a shell. The entries asked for are the ones parseProbe reads, so the
// two have to change together.
TEST(EditorCompatibility, probeArguments) {
    EXPECT_EQ(
        probeArguments("/tmp/a b.mkv"),
        (QStringList{"-v", "error", "-show_entries",
                     "stream=codec_type,codec_name,pix_fmt,height:stream_disposition=attached_pic:format=duration",
                     "-of", "json", "/tmp/a b.mkv"}));
}

// Outputs of Debian's ffprobe with the arguments above, then damaged forms.
TEST(EditorCompatibility, parseProbeOutputs) {
    // An empty expected value means the output is declined as a whole. Probe{} means something
    // different: the output was well formed but held nothing usable.
    struct Case {
        const char* name;
        const char* json;
        std::optional<Probe> expected;
    };
    // The first video stream that has a codec name and is not an attached picture supplies codec,
    // pixel format and height together: with a nameless 120-line stream before H.264 at 240, the
    // height is 240. Types are strict even in unused streams, though null counts as absent.
    // Duration must be text; "N/A", zero and negative values merely leave it empty, while the
    // number 2.0 declines the whole output.
    const Case cases[] = {
        {"HEVC ten-bit from a conversion (real, pretty-printed)",
         "{\n    \"programs\": [\n\n    ],\n    \"streams\": [\n        {\n            \"codec_name\": \"hevc\",\n"
         "            \"codec_type\": \"video\",\n            \"height\": 360,\n            \"pix_fmt\": "
         "\"yuv420p10le\",\n            \"disposition\": {\n                \"attached_pic\": 0\n            }\n"
         "        },\n        {\n            \"codec_name\": \"aac\",\n            \"codec_type\": \"audio\",\n"
         "            \"disposition\": {\n                \"attached_pic\": 0\n            }\n        }\n    ],\n"
         "    \"format\": {\n        \"duration\": \"2.000000\"\n    }\n}\n",
         Probe{"hevc", "aac", "yuv420p10le", 360, 2.0}},
        {"MP3 whose only picture is cover art (real)",
         R"({"programs":[],"streams":[{"codec_name":"mp3","codec_type":"audio","disposition":{"attached_pic":0}},)"
         R"({"codec_name":"png","codec_type":"video","height":64,"pix_fmt":"rgb24","disposition":{"attached_pic":1}}],)"
         R"("format":{"duration":"20.062041"}})",
         Probe{std::nullopt, "mp3", std::nullopt, std::nullopt, 20.062041}},
        {"cover art before the real picture",
         R"({"streams":[{"codec_name":"mjpeg","codec_type":"video","height":64,"pix_fmt":"yuvj444p",)"
         R"("disposition":{"attached_pic":1}},{"codec_name":"h264","codec_type":"video","height":360,)"
         R"("pix_fmt":"yuv420p","disposition":{"attached_pic":0}},{"codec_name":"aac","codec_type":"audio"}],)"
         R"("format":{"duration":"20.000000"}})",
         Probe{"h264", "aac", "yuv420p", 360, 20.0}},
        {"VP9 and Opus in WebM (real)",
         R"({"programs":[],"streams":[{"codec_name":"vp9","codec_type":"video","height":240,"pix_fmt":"yuv420p10le",)"
         R"("disposition":{"attached_pic":0}},{"codec_name":"opus","codec_type":"audio","disposition":)"
         R"({"attached_pic":0}}],"format":{"duration":"2.008000"}})",
         Probe{"vp9", "opus", "yuv420p10le", 240, 2.008}},
        {"a stream without disposition, a second audio stream",
         R"({"streams":[{"codec_type":"video","codec_name":"h264"},{"codec_type":"audio","codec_name":"ac3"},)"
         R"({"codec_type":"audio","codec_name":"opus"},{"codec_type":"subtitle","codec_name":"subrip"}]})",
         Probe{"h264", "ac3", std::nullopt, std::nullopt, std::nullopt}},
        {"a picture and a sound ffprobe cannot name before playable ones",
         R"({"streams":[{"codec_type":"video","height":120,"disposition":{"attached_pic":0}},)"
         R"({"codec_type":"audio"},{"codec_name":"h264","codec_type":"video","height":240,"pix_fmt":"yuv420p",)"
         R"("disposition":{"attached_pic":0}},{"codec_name":"opus","codec_type":"audio"}],)"
         R"("format":{"duration":"10.000000"}})",
         Probe{"h264", "opus", "yuv420p", 240, 10.0}},
        {"zero duration", R"({"streams":[],"format":{"duration":"0.000000"}})", Probe{}},
        {"N/A duration", R"({"format":{"duration":"N/A"}})", Probe{}},
        {"negative and infinite durations", R"({"format":{"duration":"-1"}})", Probe{}},
        {"nulls are absent", R"({"streams":[{"codec_type":"video","codec_name":null,"height":null}],"format":null})",
         Probe{}},
        {"empty object", "{}", Probe{}},
        {"height as text", R"({"streams":[{"codec_type":"video","height":"360"}]})", std::nullopt},
        {"fractional height", R"({"streams":[{"codec_type":"video","height":360.5}]})", std::nullopt},
        {"height beyond 64 bits", R"({"streams":[{"codec_type":"video","height":1e30}]})", std::nullopt},
        {"codec name as number", R"({"streams":[{"codec_type":"audio","codec_name":7}]})", std::nullopt},
        {"a wrong type in a stream that is not used",
         R"({"streams":[{"codec_type":"video","codec_name":"h264"},{"codec_type":"data","pix_fmt":[]}]})",
         std::nullopt},
        {"disposition as number", R"({"streams":[{"codec_type":"video","disposition":1}]})", std::nullopt},
        {"duration as number", R"({"format":{"duration":2.0}})", std::nullopt},
        {"streams as object", R"({"streams":{}})", std::nullopt},
        {"a stream that is not an object", R"({"streams":[1]})", std::nullopt},
        {"top level array", "[]", std::nullopt},
        {"not JSON", "Invalid data found when processing input", std::nullopt},
        {"empty", "", std::nullopt},
        {"truncated", R"({"streams":[{"codec_type":"video")", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Probe> parsed = parseProbe(QByteArray(c.json));
        ASSERT_EQ(parsed.has_value(), c.expected.has_value());
        // The assertion above has shown that both sides agree, so checking parsed alone also
        // protects the uses of c.expected below.
        if (!parsed) continue;
        EXPECT_EQ(parsed->videoCodec, c.expected->videoCodec);
        EXPECT_EQ(parsed->audioCodec, c.expected->audioCodec);
        EXPECT_EQ(parsed->pixelFormat, c.expected->pixelFormat);
        EXPECT_EQ(parsed->height, c.expected->height);
        EXPECT_EQ(parsed->duration, c.expected->duration);
    }
    // Deep nesting and a huge document are declined or read, never fatal.
    EXPECT_FALSE(parseProbe(QByteArray(100000, '[') + QByteArray(100000, ']')));
    // The two leading bytes are not valid UTF-8, so the output is declined even though proper JSON
    // follows them.
    EXPECT_FALSE(parseProbe(QByteArray("\xff\xfe{\"streams\":[]}")));
    EXPECT_EQ(parseProbe(QStringLiteral("{\"streams\":[{\"codec_type\":\"video\",\"codec_name\":\"h\u00e9vc\"}]}"))
                  ->videoCodec,
              QStringLiteral("h\u00e9vc"));
}

// Codecs and containers share one lookup that ignores the letter case of its input. Simple
// upper-casing would not pass: "opus" becomes "Opus", "webm" becomes "WebM" and "H264" gains a
// dot.
TEST(EditorCompatibility, displayNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"vp9", "VP9"},       {"AV1", "AV1"},   {"vp8", "VP8"}, {"H264", "H.264"}, {"hevc", "HEVC"},   {"opus", "Opus"},
        {"Vorbis", "Vorbis"}, {"webm", "WebM"}, {"mkv", "MKV"}, {"flac", "FLAC"},  {"mpeg4", "MPEG4"}, {"", ""},
    };
    for (const auto& [name, shown] : cases) EXPECT_EQ(displayName(QString::fromUtf8(name)), QString::fromUtf8(shown));
}

// Sets only height and codec, the two values the notice, drop and preview tests vary.
VideoFormat format(std::optional<qint64> height, std::optional<QString> vcodec) {
    return VideoFormat{std::nullopt, height, vcodec, std::nullopt};
}

TEST(EditorCompatibility, noticesAndAV1ResolutionDrops) {
    // The list is built so that 2160 exists only in AV1, 1440 only in VP9, 1080 in both VP9 and
    // H.264, and 720 only in AV1. The entries with no codec name, with "none" or with height 0
    // must never be picked as a picture.
    const QList<VideoFormat> offered = {
        format(std::nullopt, "none"),  // audio only
        format(480, "none"),           // never a picture format
        format(2160, "av01.0.12M.08"), format(1440, "vp09.00.50.08"), format(1080, "vp09.00.40.08"),
        format(1080, "avc1.640028"),   format(720, "AV01.0.05M.08"),  format(0, "avc1.4d401e"),
        format(360, std::nullopt),
    };
    const QList<VideoFormat> onlyAV1 = {format(1080, "av01.0.08M.08"), format(720, "av01.0.05M.08")};
    const QList<VideoFormat> audioOnly = {format(std::nullopt, "none"), format(0, "none")};
    const QList<VideoFormat> h264Named = {format(1080, "h264"), format(2160, "vp9")};

    struct Case {
        const char* name;
        std::optional<QList<VideoFormat>> formats;
        DownloadQuality quality;
        bool setting;
        std::optional<Notice> notice;
        std::optional<ResolutionDrop> drop;
    };
    // With the setting on, 4K passes over AV1 at 2160 for VP9 at 1440, hence the drop {1440,
    // 2160}. With it off, 2160 stays and the notice names it beside 1080, the best H.264 height.
    // At 720 no usable picture lies below the AV1 one, so it is kept and no drop is reported. At
    // 1080, H.264 wins over VP9 and no notice is needed.
    const Case cases[] = {
        {"4K, setting on: AV1 skipped", offered, DownloadQuality::fourK(), true, Notice::willConvert(),
         ResolutionDrop{1440, 2160}},
        {"4K, setting off", offered, DownloadQuality::fourK(), false, Notice::wontOpen(2160, 1080), std::nullopt},
        {"best, setting on", offered, DownloadQuality::best(), true, Notice::willConvert(), ResolutionDrop{1440, 2160}},
        {"1080p has H.264", offered, DownloadQuality::tenEighty(), false, std::nullopt, std::nullopt},
        {"1080p has H.264, setting on", offered, DownloadQuality::tenEighty(), true, std::nullopt, std::nullopt},
        {"custom 1440", offered, DownloadQuality::custom(1440), false, Notice::wontOpen(1440, 1080), std::nullopt},
        {"720p only in AV1: kept", offered, DownloadQuality::sevenTwenty(), true, Notice::willConvert(), std::nullopt},
        {"720p only in AV1, setting off", offered, DownloadQuality::sevenTwenty(), false, Notice::wontOpen(720, 1080),
         std::nullopt},
        {"audio only", offered, DownloadQuality::audioOnly(), true, std::nullopt, std::nullopt},
        {"only AV1", onlyAV1, DownloadQuality::tenEighty(), true, Notice::willConvert(), std::nullopt},
        {"only AV1, setting off", onlyAV1, DownloadQuality::best(), false, Notice::wontOpen(1080, std::nullopt),
         std::nullopt},
        {"no picture formats", audioOnly, DownloadQuality::best(), false, std::nullopt, std::nullopt},
        {"no format list", std::nullopt, DownloadQuality::best(), true, std::nullopt, std::nullopt},
        {"below every format", offered, DownloadQuality::custom(144), true, std::nullopt, std::nullopt},
        {"codec named h264", h264Named, DownloadQuality::tenEighty(), false, std::nullopt, std::nullopt},
        {"codec named h264, 4K", h264Named, DownloadQuality::fourK(), false, Notice::wontOpen(2160, 1080),
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both functions get the same input, so each row also pins down how the notice and the
        // drop go together.
        EXPECT_EQ(notice(c.formats, c.quality, c.setting), c.notice);
        EXPECT_EQ(av1ResolutionDrop(c.formats, c.quality, c.setting), c.drop);
    }

    // The limit is inclusive, and the flag is true here because H.264 is offered at 1080. Without
    // a limit the pick is 2160, which has no H.264.
    EXPECT_EQ(previewPick(offered, 1080, false), (PreviewPick{1080, true}));
    EXPECT_EQ(previewPick(offered, std::nullopt, false), (PreviewPick{2160, false}));
    EXPECT_EQ(previewPick(offered, 719, false), std::nullopt);  // a format without a codec name is no picture
    EXPECT_EQ(highestH264Height(offered), 1080);
    EXPECT_EQ(highestH264Height(onlyAV1), std::nullopt);
    EXPECT_EQ(highestH264Height(std::nullopt), std::nullopt);
}

// The Linux conversion (libx265 in place of the platform encoder) against the
// real ffmpeg and ffprobe: a ten-bit VP9 file with Opus becomes a ten-bit HEVC
// file with AAC, and ffmpeg's error output stays empty.
TEST(EditorCompatibility, realConversionOfATenBitVp9File) {
    // The test runs the tools from the build directory and does not skip when they are missing; it
    // fails.
    const QString tools = test::buildDir() + QStringLiteral("/libexec/quorvel/");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("source.webm"));
    const QString destination = dir.filePath(QStringLiteral("editable.mp4"));

    // Uses an expectation because a fatal assertion cannot be used in a lambda that returns a
    // value. A timeout after two minutes or a failed start is therefore recorded, and the caller's
    // check of the exit code follows. The two output channels are kept apart for the checks on
    // progress and errors.
    auto run = [](const QString& program, const QStringList& args) {
        QProcess process;
        process.start(program, args);
        EXPECT_TRUE(process.waitForFinished(120000)) << program.toStdString();
        return std::tuple{process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
    };

    // Generates the source so that no media file has to be stored with the tests. The generated
    // picture and tone have no end of their own, so -t 1 is what lets the command finish. The
    // 320x240 size is where the height of 240 in the decision below comes from.
    const auto [made, madeOut, madeErr] =
        run(tools + QStringLiteral("ffmpeg"),
            {"-nostdin",   "-v",        "error",    "-f",       "lavfi",       "-i",   "testsrc=size=320x240:rate=25",
             "-f",         "lavfi",     "-i",       "sine",     "-t",          "1",    "-c:v",
             "libvpx-vp9", "-deadline", "realtime", "-pix_fmt", "yuv420p10le", "-c:a", "libopus",
             source});
    ASSERT_EQ(made, 0) << madeErr.toStdString();

    const auto [probed, probeOut, probeErr] = run(tools + QStringLiteral("ffprobe"), probeArguments(source));
    ASSERT_EQ(probed, 0) << probeErr.toStdString();
    const std::optional<Probe> before = parseProbe(probeOut);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->videoCodec, QStringLiteral("vp9"));
    EXPECT_TRUE(before->isTenBit());
    const std::optional<Conversion> decision = conversion(*before, QStringLiteral("webm"));
    // Fatal because the next step dereferences the decision. The extension was passed separately,
    // as a Probe does not record the container.
    ASSERT_EQ(decision, (Conversion{Action::convert, Action::convert, true, 240, "vp9"}));

    const auto [converted, progress, errors] =
        run(tools + QStringLiteral("ffmpeg"), ffmpegArguments(source, destination, *decision));
    // Not fatal, so that a failed conversion also reports the error text and progress output
    // checked next.
    EXPECT_EQ(converted, 0);
    EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
    EXPECT_TRUE(progress.contains("out_time_us=")) << progress.toStdString();

    const auto [reprobed, afterOut, afterErr] = run(tools + QStringLiteral("ffprobe"), probeArguments(destination));
    ASSERT_EQ(reprobed, 0) << afterErr.toStdString();
    const std::optional<Probe> after = parseProbe(afterOut);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->videoCodec, QStringLiteral("hevc"));
    EXPECT_EQ(after->audioCodec, QStringLiteral("aac"));
    EXPECT_TRUE(after->isTenBit());
    // The result, fed back into the decision, must need no further work; otherwise converted files
    // would be judged in need of conversion again.
    EXPECT_FALSE(conversion(*after, QStringLiteral("mp4")));
}

}  // namespace

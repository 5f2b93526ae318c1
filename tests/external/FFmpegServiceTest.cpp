/*
 * Checks how FFmpegService builds ffmpeg and ffprobe command lines, reads what they print and
 * turns their runs into results. Pure rules are tested on strings and numbers, while limits and
 * simple probes go through a ScriptedRunner that records calls and returns set replies. The
 * FFmpegRunTest cases start programs: the staged tools on generated clips, or shell scripts
 * standing in for ffmpeg. A trim finds and verifies its ffmpeg through a TrimContext, whereas
 * probes and conversions are handed their program paths. The real runs need the staged tools in
 * the build folder and write to a temporary one.
 */
#include "BinaryLocator.h"
#include "EngineTestPrinting.h"
#include "FFmpegService.h"
#include "MediaFixtures.h"
#include "ScriptedToolFolder.h"
#include "TestSupport.h"
#include "UnhurriedRunner.h"
#include "YtDlpTestDoubles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

using namespace quorvel;
using namespace std::chrono_literals;
using FFmpegService::ConversionResult;
using FFmpegService::FFmpegError;
using Kind = FFmpegError::Kind;
using test::FixedResolver;
using test::ScriptedRunner;

namespace {

// Builds the path without looking whether the tool is there.
QString stagedTool(const QString& name) {
    return test::buildDir() + QStringLiteral("/libexec/quorvel/") + name;
}

// A six-second H.264/AAC clip with a key frame every second, and a short
// VP9/Opus WebM that the editor conversion re-encodes whole.
QString mp4Clip() {
    return test::MediaFixtures::mp4({6, 320, 240, 25, 25});
}
QString webmClip() {
    return test::MediaFixtures::webm({2, 160, 120, 25, 25});
}

// A tool folder of our own whose ffmpeg is a script, with a manifest that
// trusts it (or, with `trusted` false, lists another digest).
struct ScriptedFFmpeg : test::ScriptedToolFolder {
    explicit ScriptedFFmpeg(const QByteArray& script, bool trusted = true) {
        add(QStringLiteral("ffmpeg"), script, trusted);
    }
    // Search folders and verifier both come from this object, so a trim given the context looks
    // for ffmpeg here and judges it by this folder's manifest instead of the app's. The runner
    // stays at its default unless a test sets one.
    FFmpegService::TrimContext context() const {
        FFmpegService::TrimContext context;
        context.makeVerifier = verifierFactory();
        context.locations = locations();
        return context;
    }
    QString path() const { return ScriptedToolFolder::path(QStringLiteral("ffmpeg")); }
};

class FFmpegRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty path means the fixture could not be made. A fatal failure in SetUp keeps the
        // test body from running without its clips.
        ASSERT_FALSE(mp4Clip().isEmpty());
        ASSERT_FALSE(webmClip().isEmpty());
    }
    QString out(const QString& name) const { return work_.filePath(name); }
    // Reads sources and results alike with the staged ffprobe, so what a trim or conversion wrote
    // is judged independently of what it reported.
    std::optional<EditorCompatibility::Probe> probe(const QString& path) {
        return FFmpegService::probeForEditing(path, stagedTool(QStringLiteral("ffprobe")), *runner_);
    }

    QTemporaryDir work_;
    // Serves the probes, readings and conversions of this fixture; its trims run through the
    // runner of their TrimContext.
    std::shared_ptr<ProcessRunning> runner_ = std::make_shared<test::UnhurriedRunner>();
};

}  // namespace

// Placed before -i, both -ss and -to are positions in the source. An end of 90 therefore means the
// source's ninetieth second, not ninety seconds after the start.
TEST(FFmpegTrimArguments, SeekOptionsStandBeforeTheInputAndOnlyWhenGiven) {
    const QString src = QStringLiteral("/w/in.mp4");
    const QString dst = QStringLiteral("/w/out (trimmed).mp4");
    // Shared by the cases below. The destination comes last, which the scripts further down rely
    // on to find their output file. As a list entry of its own, a name with spaces and brackets
    // needs no quoting.
    const QStringList tail{
        QStringLiteral("-i"),         src, QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-movflags"),
        QStringLiteral("+faststart"), dst};
    // The last argument is the overwrite choice. False gives -n, with which ffmpeg refuses an
    // existing file instead of asking.
    EXPECT_EQ(FFmpegService::trimArguments(src, dst, 12.5, std::nullopt, false),
              QStringList({QStringLiteral("-n"), QStringLiteral("-ss"), QStringLiteral("12.500")}) + tail);
    EXPECT_EQ(FFmpegService::trimArguments(src, dst, 12.5, std::nullopt, true),
              QStringList({QStringLiteral("-y"), QStringLiteral("-ss"), QStringLiteral("12.500")}) + tail);
    // Times are plain seconds rounded to three decimals: 3725.1239 becomes 3725.124, where cutting
    // off would give 3725.123. A start of 0.0004 prints as 0.000 but still counts as given, so -ss
    // stays.
    EXPECT_EQ(FFmpegService::trimArguments(src, dst, 0.0004, 3725.1239, true),
              QStringList({QStringLiteral("-y"), QStringLiteral("-ss"), QStringLiteral("0.000"), QStringLiteral("-to"),
                           QStringLiteral("3725.124")}) +
                  tail);
    EXPECT_EQ(FFmpegService::trimArguments(src, dst, std::nullopt, 90, false),
              QStringList({QStringLiteral("-n"), QStringLiteral("-to"), QStringLiteral("90.000")}) + tail);
    EXPECT_EQ(FFmpegService::trimArguments(src, dst, std::nullopt, std::nullopt, false),
              QStringList{QStringLiteral("-n")} + tail);
}

TEST(FFmpegError, DescriptionCarriesTheLastWordsOfFFmpeg) {
    EXPECT_EQ(FFmpegError::notTrusted(QStringLiteral("The ffmpeg engine is missing.")).description(),
              QStringLiteral("The ffmpeg engine is missing."));
    // The blank line, the spaces and the carriage return around ffmpeg's words are stripped.
    EXPECT_EQ(FFmpegError::trimFailed(QStringLiteral("\n  in.mp4: No such file or directory \r\n")).description(),
              QStringLiteral("Trim failed (stream copy). ffmpeg said: in.mp4: No such file or directory"));
    // The last 800 characters are kept, counted as a reader sees them: 800 pairs are 1600 code
    // units and survive whole, while "head" is dropped. Counting code units would keep 400
    // letters. The closing newline takes up no place in the count.
    const QString tail = QStringLiteral("\u00e9\u0301").repeated(800);  // one character, two code units
    const QString description =
        FFmpegError::trimFailed(QStringLiteral("head") + tail + QStringLiteral("\n")).description();
    EXPECT_EQ(description, QStringLiteral("Trim failed (stream copy). ffmpeg said: ") + tail);
}

TEST(FFmpegConversionRules, TimeOutGrowsWithTheDuration) {
    // The allowance is sixteen seconds per second of clip, with a floor of 900. So 30 × 16 = 480
    // is raised to 900, 56.25 × 16 meets the floor exactly, and 600 gives 9600. An absent, zero,
    // negative or non-finite duration gets 43200, twelve hours. That is a fallback, not a ceiling:
    // an hour-long clip gets 57600.
    const std::vector<std::pair<std::optional<double>, double>> cases = {
        {30.0, 900},  {56.25, 900},  {600.0, 9600},         {3600.0, 57600},  {std::nullopt, 43200},
        {0.0, 43200}, {-5.0, 43200}, {std::nan(""), 43200}, {INFINITY, 43200}};
    for (const auto& [duration, expected] : cases)
        EXPECT_EQ(FFmpegService::conversionTimeout(duration), expected) << (duration ? *duration : -1);
}

TEST(FFmpegConversionRules, ProgressComesOnlyFromOutTimeLines) {
    struct Case {
        const char* line;
        std::optional<double> duration;
        std::optional<double> expected;
    };
    // The figure is microseconds over the duration in seconds: 45000000 is 45 s, and 45 / 90 =
    // 0.5. Reaching or passing the end gives 0.99, so a progress line does not announce
    // completion. The key must match from the line's first character, which rules out out_time_ms
    // and the line with a leading space. Without a positive duration there is nothing to divide
    // by, and so no progress.
    const Case cases[] = {
        {"out_time_us=45000000", 90.0, 0.5},
        {"out_time_us=0", 90.0, 0.0},
        {"out_time_us=95000000", 90.0, 0.99},
        {"out_time_us=90000000", 90.0, 0.99},
        {"out_time_us=N/A", 90.0, std::nullopt},
        {"out_time_us=-23000", 90.0, std::nullopt},
        {"out_time_us=", 90.0, std::nullopt},
        {"out_time_us=45000000", std::nullopt, std::nullopt},
        {"out_time_us=45000000", 0.0, std::nullopt},
        {"out_time_ms=45000000", 90.0, std::nullopt},
        {"out_time=00:00:45.000000", 90.0, std::nullopt},
        {" out_time_us=45000000", 90.0, std::nullopt},
        {"progress=end", 90.0, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<double> got = FFmpegService::conversionProgress(QString::fromLatin1(c.line), c.duration);
        // Presence is compared first, so that both values may be dereferenced below.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.line;
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.expected) << c.line;
        }
    }
}

TEST(FFmpegRunLimits, EachRunHasItsTimeOutAndOutputCap) {
    // The scripted runner starts no program, but the trim verifies its ffmpeg before handing it
    // over. The file must therefore exist and match its manifest.
    const ScriptedFFmpeg tool("#!/bin/sh\nexit 0\n");
    QTemporaryDir work;
    const QString destination = work.filePath(QStringLiteral("out.mp4"));
    ProcessRunner::Result answer{0, {}, {}, false, false};
    // The lambda holds the answer by reference, so assigning to it later changes the replies that
    // follow.
    const auto runner = std::make_shared<ScriptedRunner>([&](const auto&) {
        return ScriptedRunner::Reply{{}, answer};
    });
    FFmpegService::TrimContext context = tool.context();
    context.runner = runner;
    EditorCompatibility::Conversion decision;
    decision.video = EditorCompatibility::StreamAction::convert;

    // Exit status 0 is not enough for a trim: nothing was written at the destination, so it fails.
    EXPECT_TRUE(FFmpegService::trimStreamCopy(QStringLiteral("/w/in.mp4"), destination, 1.0, 2.0, std::nullopt, true,
                                              {}, context)
                    .isFailure());
    // Exit status 0 with empty output is no probe either.
    EXPECT_FALSE(FFmpegService::probeForEditing(QStringLiteral("/w/in.mp4"), QStringLiteral("/t/ffprobe"), *runner));
    // ffmpeg "succeeds", and the check of its result probes the destination.
    EXPECT_EQ(FFmpegService::convertForEditing(QStringLiteral("/w/in.mp4"), destination, decision, 30.0,
                                               QStringLiteral("/t/ffmpeg"), QStringLiteral("/t/ffprobe"), *runner, {}),
              ConversionResult::failed(QStringLiteral("The converted file has no video stream.")));
    struct Expected {
        QString executable;
        double timeout;
        qint64 cap;
    };
    // In the order of the calls above: the trim, the probe, the conversion, and the conversion's
    // check of its own result. Timeouts are in seconds and caps in bytes. The conversion's 900 is
    // the floor, as 30 × 16 is only 480.
    const Expected expected[] = {{tool.path(), 600, 262144},
                                 {QStringLiteral("/t/ffprobe"), 30, 262144},
                                 {QStringLiteral("/t/ffmpeg"), 900, 65536},
                                 {QStringLiteral("/t/ffprobe"), 30, 262144}};
    const auto calls = runner->calls();
    // A wrong count must end the test here, because the loop indexes the expected rows by call.
    ASSERT_EQ(calls.size(), std::size(expected));
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i].executable, expected[i].executable);
        EXPECT_EQ(calls[i].timeoutSeconds, expected[i].timeout);
        EXPECT_EQ(calls[i].limit, ProcessRunner::OutputLimit::capped(expected[i].cap));
    }

    // A conversion stopped by its time-out says so and leaves no destination.
    ASSERT_TRUE(test::writeFile(destination, "partial"));
    // The time-out flag must win over the error output: "frame=  10" may not become the message.
    // No duration is passed this time, which leads to the 43200 checked below.
    answer = {ProcessRunner::timedOutExitCode, {}, QStringLiteral("frame=  10"), true, false};
    EXPECT_EQ(FFmpegService::convertForEditing(QStringLiteral("/w/in.mp4"), destination, decision, std::nullopt,
                                               QStringLiteral("/t/ffmpeg"), QStringLiteral("/t/ffprobe"), *runner, {}),
              ConversionResult::failed(QStringLiteral("The conversion took too long and was stopped.")));
    EXPECT_EQ(runner->calls().back().timeoutSeconds, 43200);
    // The file was written beforehand, so its absence shows that the conversion removed it.
    EXPECT_FALSE(QFileInfo::exists(destination));
}

TEST_F(FFmpegRunTest, ProbeReadsTheRealClipAndAnswersAbsentForWhatItCannotRead) {
    const std::optional<EditorCompatibility::Probe> clip = probe(mp4Clip());
    ASSERT_TRUE(clip.has_value());
    EXPECT_EQ(clip->videoCodec, QStringLiteral("h264"));
    EXPECT_EQ(clip->audioCodec, QStringLiteral("aac"));
    EXPECT_EQ(clip->pixelFormat, QStringLiteral("yuv420p"));
    EXPECT_EQ(clip->height, 240);
    ASSERT_TRUE(clip->duration.has_value());
    EXPECT_NEAR(*clip->duration, 6.0, 0.2);

    // A file that is not there gives an absent probe, the same answer as one that is not media.
    EXPECT_FALSE(probe(out(QStringLiteral("missing.mp4"))).has_value());
    ASSERT_TRUE(test::writeFile(out(QStringLiteral("notes.mp4")), "not a media file\n"));
    EXPECT_FALSE(probe(out(QStringLiteral("notes.mp4"))).has_value());

    // A probe that exits 0 but does not print ffprobe's JSON.
    ASSERT_TRUE(test::writeFile(out(QStringLiteral("ffprobe")), "#!/bin/sh\necho '[1,2]'\n", true));
    // The array is well-formed JSON, so it is the shape that is refused: a probe needs an object.
    EXPECT_FALSE(FFmpegService::probeForEditing(mp4Clip(), out(QStringLiteral("ffprobe")), *runner_));
}

// Feeds fixed ffprobe text to the reading, without running anything. Packets and frames come
// before the stream lines, so they have to be gathered by index before it is known which are
// picture, sound or cover art. Times that read N/A, a blank line and a trailing side_data section
// must do no harm.
TEST(FFmpegEnds, EachStreamIsReadForWhatItsPacketsHoldAndWhatDecodes) {
    using Stream = FFmpegService::StreamReading;
    using Reading = FFmpegService::MediaReading;
    // As the look prints them, in its order: packets and frames, then streams and container.
    const QString output = QStringLiteral(
        "packet|stream_index=1|pts_time=4.914000|duration_time=0.020000|flags=K_\n"
        "packet|stream_index=0|pts_time=5.014000|duration_time=0.040000|flags=K__\n"
        "frame|stream_index=1|best_effort_timestamp_time=4.921000|pkt_duration_time=0.013000\n"
        "frame|stream_index=0|best_effort_timestamp_time=5.014000|pkt_duration_time=0.040000|side_data|\n"
        "\n"
        "packet|stream_index=0|pts_time=6.014000|duration_time=0.040000|flags=__\n"
        "packet|stream_index=2|pts_time=5.000000|duration_time=0.040000|flags=K_\n"
        "packet|stream_index=0|pts_time=N/A|duration_time=0.040000|flags=K_\n"
        "packet|stream_index=0|pts_time=7.014000|duration_time=0.040000|flags=K_\n"
        "packet|stream_index=0|pts_time=10.134000|duration_time=0.040000|flags=__\n"
        "packet|stream_index=1|pts_time=9.974000|duration_time=0.020000|flags=K_\n"
        "packet|stream_index=3|pts_time=0.000000|duration_time=0.040000|flags=K_\n"
        "frame|stream_index=0|best_effort_timestamp_time=10.134000|pkt_duration_time=N/A|duration_time=0.040000\n"
        "frame|stream_index=1|best_effort_timestamp_time=9.974000|pkt_duration_time=0.020000\n"
        "frame|stream_index=3|best_effort_timestamp_time=0.000000|pkt_duration_time=0.040000\n"
        "stream|index=0|codec_name=h264|codec_type=video|height=240|pix_fmt=yuv420p|disposition:attached_pic=0\n"
        "stream|index=1|codec_name=opus|codec_type=audio|disposition:attached_pic=0\n"
        "stream|index=2|codec_name=unknown|codec_type=video|height=120|pix_fmt=unknown|disposition:attached_pic=0\n"
        "stream|index=3|codec_name=mjpeg|codec_type=video|height=300|pix_fmt=yuvj444p|disposition:attached_pic=1\n"
        "format|start_time=4.914000|duration=10.174000\n");
    // The second argument says whether the end of the file could be read; the same text is read
    // with false further down.
    const Reading reading = FFmpegService::readingOfEnds(output, true);
    ASSERT_EQ(reading.kind, Reading::Kind::read);
    ASSERT_TRUE(reading.streams.has_value());
    // An end is the last start plus its length. Stream 0's last packet gives 10.134 + 0.040 =
    // 10.174, and so does its last frame, whose N/A pkt_duration_time gives way to duration_time.
    // Its second key frame is 7.014: the packet at 6.014 lacks the K flag, and the flagged one
    // before 7.014 has no time. Stream 1's packets begin at 4.914 but its frames at 4.921, so the
    // two starts are kept apart.
    const QList<Stream> expected = {
        {Stream::Kind::picture, QStringLiteral("h264"), 5.014, 10.174, 5.014, 10.174, 5.014, 7.014},
        {Stream::Kind::sound, QStringLiteral("opus"), 4.914, 9.994, 4.921, 9.994, 4.914, 9.974},
        // Named "unknown": it has no name, and nothing of it decodes. Cover art is no stream here.
        {Stream::Kind::picture, std::nullopt, 5.0, 5.04, std::nullopt, std::nullopt, 5.0, std::nullopt},
    };
    ASSERT_EQ(reading.streams->size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const Stream& got = reading.streams->at(i);
        EXPECT_EQ(got.kind, expected[i].kind);
        EXPECT_EQ(got.codec, expected[i].codec);
        // The first pair names its type, which the braced ones after it then take.
        for (const auto& [value, want] : {std::pair{got.firstPacket, expected[i].firstPacket},
                                          {got.packetsEnd, expected[i].packetsEnd},
                                          {got.firstFrame, expected[i].firstFrame},
                                          {got.framesEnd, expected[i].framesEnd},
                                          {got.firstKeyFrame, expected[i].firstKeyFrame},
                                          {got.secondKeyFrame, expected[i].secondKeyFrame}}) {
            ASSERT_EQ(value.has_value(), want.has_value());
            if (value) {
                EXPECT_NEAR(*value, *want, 1e-9);
            }
        }
    }
    EXPECT_EQ(reading.startTime, 4.914);
    // The probe names the first picture that decodes; its length is what
    // decodes, for the container's 10.17 s is not borne out.
    ASSERT_TRUE(reading.probe.has_value());
    // Stream 2 is passed over because no frame of it decodes. Stream 3 does decode, but it is an
    // attached picture.
    EXPECT_EQ(reading.probe->videoCodec, QStringLiteral("h264"));
    EXPECT_EQ(reading.probe->pixelFormat, QStringLiteral("yuv420p"));
    EXPECT_EQ(reading.probe->height, 240);
    EXPECT_EQ(reading.probe->audioCodec, QStringLiteral("opus"));
    ASSERT_TRUE(reading.probe->duration.has_value());
    // Runs from the earliest frame of the streams, the sound's 4.921, to the latest frame end, the
    // picture's 10.174: 5.253 seconds. The container's duration is also written 10.174, but as a
    // length, which would be nearly twice as long.
    EXPECT_NEAR(*reading.probe->duration, 10.174 - 4.921, 1e-9);

    // Where the end could not be read, the container's end stands for it.
    const Reading unread = FFmpegService::readingOfEnds(output, false);
    ASSERT_TRUE(unread.streams.has_value());
    // The container's end is its start plus its duration: 4.914 + 10.174 = 15.088, in place of the
    // 10.174 that the frames reach.
    EXPECT_NEAR(unread.streams->at(0).framesEnd.value_or(0), 4.914 + 10.174, 1e-9);
    // The container's end is lent only to a stream that decodes; stream 2 has no frame and gets
    // none.
    EXPECT_FALSE(unread.streams->at(2).framesEnd.has_value());

    // A container whose figure what decodes bears out keeps it.
    const Reading whole = FFmpegService::readingOfEnds(
        QStringLiteral("frame|stream_index=0|best_effort_timestamp_time=0.000000|pkt_duration_time=0.040000\n"
                       "frame|stream_index=0|best_effort_timestamp_time=19.960000|pkt_duration_time=0.040000\n"
                       "stream|index=0|codec_name=aac|codec_type=audio\n"
                       "format|start_time=0.000000|duration=20.023000"),
        true);
    // The frames run from 0 to 19.960 + 0.040 = 20 seconds. The container's 20.023 is just 0.023
    // more, so its own figure is kept.
    EXPECT_EQ(whole.probe.value_or(EditorCompatibility::Probe{}).duration, 20.023);

    // Frames that tell no time of their own decode where their packets lie.
    const Reading untimed = FFmpegService::readingOfEnds(
        QStringLiteral("packet|stream_index=0|pts_time=0.000000|duration_time=0.023000|flags=K_\n"
                       "frame|stream_index=0|best_effort_timestamp_time=N/A|pkt_duration_time=N/A\n"
                       "packet|stream_index=0|pts_time=7.977000|duration_time=0.023000|flags=K_\n"
                       "stream|index=0|codec_name=aac|codec_type=audio\n"
                       "format|start_time=N/A|duration=8.000000"),
        true);
    ASSERT_TRUE(untimed.streams.has_value());
    ASSERT_EQ(untimed.streams->size(), 1);
    // The frame proves that the stream decodes, and the packets supply the times: from 0 to 7.977
    // + 0.023 = 8 seconds.
    EXPECT_NEAR(untimed.streams->at(0).decodedLength().value_or(0), 8, 1e-9);

    // Anything else is no answer of ffprobe's, and tells nothing.
    for (const QString& other : {QString(), QStringLiteral("240\n"), QStringLiteral("packet|stream_index=0")}) {
        SCOPED_TRACE(other.toStdString());
        // Unknown means the text could not be understood. It differs from unreadable, the answer
        // for a file that ffprobe cannot open as media.
        EXPECT_EQ(FFmpegService::readingOfEnds(other, true).kind, Reading::Kind::unknown);
    }
}

TEST_F(FFmpegRunTest, ADeliveredFileIsReadAtBothEndsForWhatDecodes) {
    using Reading = FFmpegService::MediaReading;
    // A WAV file refuses a seek past its end and MPEG-TS lands between key
    // frames there: both have their end read again from short of it.
    const QString wav = test::MediaFixtures::generate(QStringLiteral("tone"), QStringLiteral("wav"),
                                                      {"-f", "lavfi", "-i", "sine=duration=20:sample_rate=8000"});
    // Fifty frames at 25 a second put the key frames up to two seconds apart, so a seek close to
    // the end can land with no key frame after it.
    const QString ts = test::MediaFixtures::generate(
        QStringLiteral("h264-aac"), QStringLiteral("ts"),
        {"-f", "lavfi", "-i", "testsrc=duration=20:size=160x120:rate=25", "-f", "lavfi", "-i", "sine=duration=20",
         "-c:v", "libx264", "-preset", "ultrafast", "-g", "50", "-c:a", "aac", "-shortest"});
    const QString mkv = test::MediaFixtures::matroska({20, 160, 120, 25, 50});
    const QString mp3 = test::MediaFixtures::mp3WithCover(20);
    ASSERT_FALSE(wav.isEmpty() || ts.isEmpty() || mkv.isEmpty() || mp3.isEmpty());
    struct Case {
        QString file;
        int pictures, sounds;  // streams of each kind that decode
    };
    // The cover of the MP3 is not counted as a picture, so that file has one sound and no more.
    const Case cases[] = {{wav, 0, 1}, {ts, 1, 1}, {mkv, 1, 1}, {mp3, 0, 1}, {mp4Clip(), 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QFileInfo(c.file).suffix().toStdString());
        const Reading reading = FFmpegService::readMedia(c.file, stagedTool(QStringLiteral("ffprobe")), *runner_);
        ASSERT_EQ(reading.kind, Reading::Kind::read);
        ASSERT_TRUE(reading.streams.has_value());
        int pictures = 0;
        int sounds = 0;
        for (const FFmpegService::StreamReading& stream : *reading.streams) {
            // Asserted first because decodedLength() is dereferenced below.
            ASSERT_TRUE(stream.decodes());
            (stream.kind == FFmpegService::StreamReading::Kind::picture ? pictures : sounds) += 1;
            // Telling the six-second clip apart relies on mp4Clip() giving the same path at each
            // call.
            const double length = c.file == mp4Clip() ? 6 : 20;
            EXPECT_NEAR(*stream.decodedLength(), length, 0.2);
        }
        EXPECT_EQ(pictures, c.pictures);
        EXPECT_EQ(sounds, c.sounds);
    }

    // Not media at all, and a file that is not there: unreadable.
    ASSERT_TRUE(test::writeFile(out(QStringLiteral("notes.mp4")), "not a media file\n"));
    // ffprobe runs here but finds no media in the file, which is a definite answer about the file
    // and therefore not unknown.
    EXPECT_EQ(
        FFmpegService::readMedia(out(QStringLiteral("notes.mp4")), stagedTool(QStringLiteral("ffprobe")), *runner_)
            .kind,
        Reading::Kind::unreadable);
    EXPECT_EQ(
        FFmpegService::readMedia(out(QStringLiteral("gone.mp4")), stagedTool(QStringLiteral("ffprobe")), *runner_).kind,
        Reading::Kind::unreadable);
}

TEST_F(FFmpegRunTest, ACutOffFileLastsWhatDecodesNotWhatItsContainerDeclares) {
    using Reading = FFmpegService::MediaReading;
    // The first half of a twenty-second Matroska clip, by bytes: its header still
    // declares twenty seconds.
    const QString whole = test::MediaFixtures::matroska({20, 160, 120, 25, 50});
    ASSERT_FALSE(whole.isEmpty());
    const QByteArray bytes = test::readFile(whole);
    const QString cutOff = out(QStringLiteral("cut off.mkv"));
    ASSERT_TRUE(test::writeFile(cutOff, bytes.left(bytes.size() / 2)));
    // The plain probe repeats what the header declares, which is what makes it a contrast to the
    // reading below.
    const std::optional<EditorCompatibility::Probe> header = probe(cutOff);
    ASSERT_TRUE(header && header->duration);
    EXPECT_NEAR(*header->duration, 20, 0.5);

    const Reading reading = FFmpegService::readMedia(cutOff, stagedTool(QStringLiteral("ffprobe")), *runner_);
    ASSERT_EQ(reading.kind, Reading::Kind::read);
    ASSERT_TRUE(reading.streams.has_value());
    // With no streams the loop below would pass without checking anything.
    ASSERT_FALSE(reading.streams->isEmpty());
    for (const FFmpegService::StreamReading& stream : *reading.streams) {
        ASSERT_TRUE(stream.decodes());
        EXPECT_GT(*stream.decodedLength(), 2);
        // Half the bytes need not be half the playing time, so the bounds lie wide around ten
        // seconds. They still exclude both an almost empty reading and the declared twenty.
        EXPECT_LT(*stream.decodedLength(), 15);
    }
    ASSERT_TRUE(reading.probe && reading.probe->duration);
    // The declared twenty seconds are not borne out by the frames, so the reading's own probe
    // carries the decoded length instead.
    EXPECT_LT(*reading.probe->duration, 15);
}

TEST_F(FFmpegRunTest, StreamCopyTrimCutsARangeWithKeyFramesWithTheVerifiedFFmpeg) {
    const QString target = out(QStringLiteral("clip (trimmed).mp4"));
    // The empty optional is the preferred ffmpeg and the last argument allows overwriting. With no
    // context given, the app's own folders and manifest decide which ffmpeg runs.
    const auto cut = FFmpegService::trimStreamCopy(mp4Clip(), target, 1.5, 4.5, std::nullopt, true);
    ASSERT_TRUE(cut.isOk()) << (cut.isFailure() ? cut.error().description().toStdString() : "cancelled");
    EXPECT_EQ(cut.value(), target);
    const auto result = probe(target);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->videoCodec, QStringLiteral("h264"));
    EXPECT_EQ(result->audioCodec, QStringLiteral("aac"));
    ASSERT_TRUE(result->duration.has_value());
    // Stream copy starts at a key frame, so the cut may begin up to a second early.
    EXPECT_GT(*result->duration, 2.5);
    // Three seconds are asked for. The nearest key frame before 1.5 is at 1.0, so about 3.5
    // seconds may come out, and the bounds leave room on both sides for packet lengths.
    EXPECT_LT(*result->duration, 4.6);

    // Only the end: from the start of the clip.
    const auto head = FFmpegService::trimStreamCopy(mp4Clip(), out(QStringLiteral("head.mp4")), std::nullopt, 2.0,
                                                    std::nullopt, false);
    // Success is asserted first because value() is read below.
    ASSERT_TRUE(head.isOk());
    // The audio track runs on to its next packet boundary.
    EXPECT_NEAR(probe(head.value())->duration.value_or(0), 2.2, 0.4);
}

TEST_F(FFmpegRunTest, FailedTrimsCarryFFmpegsOwnWords) {
    // A missing input.
    const auto missing = FFmpegService::trimStreamCopy(out(QStringLiteral("gone.mp4")), out(QStringLiteral("a.mp4")),
                                                       1.0, 2.0, std::nullopt, true);
    ASSERT_TRUE(missing.isFailure());
    // A missing source is reported as a failed trim rather than as an error kind of its own; the
    // reason stands in ffmpeg's text.
    EXPECT_EQ(missing.error().kind, Kind::trimFailed);
    EXPECT_TRUE(missing.error().description().startsWith(QStringLiteral("Trim failed (stream copy). ffmpeg said: ")));
    EXPECT_TRUE(missing.error().description().contains(QStringLiteral("No such file or directory")))
        << missing.error().description().toStdString();

    // Without overwrite an existing destination is kept as it is.
    const QString taken = out(QStringLiteral("taken.mp4"));
    ASSERT_TRUE(test::writeFile(taken, "keep me"));
    const auto refused = FFmpegService::trimStreamCopy(mp4Clip(), taken, 1.0, 3.0, std::nullopt, false);
    ASSERT_TRUE(refused.isFailure());
    // With -n ffmpeg itself refuses the existing file, and its words reach the caller. The content
    // check below shows that the file was not truncated first.
    EXPECT_TRUE(refused.error().description().contains(QStringLiteral("already exists")));
    EXPECT_EQ(test::readFile(taken), "keep me");
}

// The script's empty loop leaves its last argument in $last, which is the destination, and the
// redirect then creates that file with no content. Neither exit status 0 nor the file's existence
// makes this a successful trim.
TEST_F(FFmpegRunTest, AnEmptyCutFailsWithTheStandardOutputWhenErrorOutputIsEmpty) {
    // Exits 0, says its piece on standard output, and leaves an empty file.
    const ScriptedFFmpeg tool("#!/bin/sh\nfor last; do :; done\n: > \"$last\"\necho 'wrote nothing useful'\n");
    const QString target = out(QStringLiteral("empty.mp4"));
    const auto cut = FFmpegService::trimStreamCopy(mp4Clip(), target, 1.0, 2.0, std::nullopt, true, {}, tool.context());
    ASSERT_TRUE(cut.isFailure());
    // The empty file stays where ffmpeg left it; unlike a failed conversion, a failed trim does
    // not remove its destination.
    EXPECT_TRUE(QFileInfo::exists(target));
    // The error keeps the raw text, newline included. Trimming takes place in description().
    EXPECT_EQ(cut.error(), FFmpegError::trimFailed(QStringLiteral("wrote nothing useful\n")));
}

TEST_F(FFmpegRunTest, AnUntrustedOrMissingFFmpegIsNeverRun) {
    // The script leaves a file named "ran" in its own folder, so the absence of that file shows
    // the script was not started.
    const QByteArray marker = "#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\nexit 0\n";
    const ScriptedFFmpeg tampered(marker, /*trusted=*/false);
    const auto refused = FFmpegService::trimStreamCopy(mp4Clip(), out(QStringLiteral("b.mp4")), 1.0, 2.0, std::nullopt,
                                                       true, {}, tampered.context());
    ASSERT_TRUE(refused.isFailure());
    EXPECT_EQ(refused.error().kind, Kind::notTrusted);
    EXPECT_TRUE(refused.error().description().contains(QStringLiteral("does not match")));
    EXPECT_FALSE(QFileInfo::exists(tampered.dir.filePath(QStringLiteral("ran"))));

    FFmpegService::TrimContext empty = tampered.context();
    QTemporaryDir nothing;
    // Same verifier, but the search now looks in an empty folder. This gives the message for a
    // missing engine instead of the one for a digest that does not match.
    empty.locations.bundledFolders = {nothing.path()};
    const auto absent =
        FFmpegService::trimStreamCopy(mp4Clip(), out(QStringLiteral("c.mp4")), 1.0, 2.0, std::nullopt, true, {}, empty);
    ASSERT_TRUE(absent.isFailure());
    EXPECT_EQ(absent.error(), FFmpegError::notTrusted(QStringLiteral(
                                  "The ffmpeg engine is missing from the app's installation. Reinstall the app.")));
}

TEST_F(FFmpegRunTest, APreferredFFmpegIsUsedOnlyWhenTrusted) {
    // An executable that the manifest does not vouch for is passed over for the
    // verified copy; an empty or non-executable one too.
    const ScriptedFFmpeg stranger("#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\nexit 0\n", /*trusted=*/false);
    ASSERT_TRUE(test::writeFile(out(QStringLiteral("plain")), "not a program"));
    for (const QString& preferred : {stranger.path(), QString(), out(QStringLiteral("plain"))}) {
        // Called without a context, so the app's manifest judges the preferred file. It does not
        // list the stranger, although that script is executable.
        const auto located = FFmpegService::locateFFmpeg(preferred);
        ASSERT_TRUE(located.isOk()) << preferred.toStdString();
        EXPECT_EQ(located.value(), stagedTool(QStringLiteral("ffmpeg")));
    }
    // The same rule through a whole trim: an unsuitable preference is no error, and the staged
    // ffmpeg does the work.
    const auto cut =
        FFmpegService::trimStreamCopy(mp4Clip(), out(QStringLiteral("d.mp4")), 1.0, 3.0, stranger.path(), true);
    EXPECT_TRUE(cut.isOk());
    EXPECT_FALSE(QFileInfo::exists(stranger.dir.filePath(QStringLiteral("ran"))));

    // A trusted preferred copy is taken as it is.
    const ScriptedFFmpeg own("#!/bin/sh\nexit 0\n");
    // The context matters here: it brings the manifest that lists this script's digest.
    EXPECT_EQ(FFmpegService::locateFFmpeg(own.path(), own.context()).value(), own.path());
}

TEST_F(FFmpegRunTest, ACancelledTrimEndsAsCancelled) {
    std::stop_source before;
    // Stopped before the call, so the trim must end as cancelled and not as a failure.
    before.request_stop();
    EXPECT_TRUE(FFmpegService::trimStreamCopy(mp4Clip(), out(QStringLiteral("e.mp4")), 1.0, 2.0, std::nullopt, true,
                                              before.get_token())
                    .isCancelled());

    const ScriptedFFmpeg slow("#!/bin/sh\nsleep 60\n");
    std::stop_source during;
    // The pause lets the script reach its sleep, so that the stop meets a running process. The
    // stopper is declared after the stop source it refers to and is therefore joined before that
    // source is destroyed.
    std::jthread stopper([&during] {
        std::this_thread::sleep_for(300ms);
        during.request_stop();
    });
    const auto cut = FFmpegService::trimStreamCopy(mp4Clip(), out(QStringLiteral("f.mp4")), 1.0, 2.0, std::nullopt,
                                                   true, during.get_token(), slow.context());
    EXPECT_TRUE(cut.isCancelled()) << "stopped, not waited for";
}

TEST_F(FFmpegRunTest, EditorConversionReencodesAWebmWithProgress) {
    const std::optional<EditorCompatibility::Probe> source = probe(webmClip());
    ASSERT_TRUE(source.has_value());
    const std::optional<EditorCompatibility::Conversion> decision =
        EditorCompatibility::conversion(*source, QStringLiteral("webm"));
    ASSERT_TRUE(decision.has_value());
    // A decision that merely copied the video would not exercise the encoding this test is about.
    ASSERT_TRUE(decision->reencodesVideo());

    // The reports are guarded because they may arrive on another thread than the one reading them
    // below.
    std::mutex mutex;
    std::vector<double> fractions;
    const QString target = out(QStringLiteral("editing/clip.mp4"));
    // ffmpeg does not create missing folders, so the destination's folder has to exist before the
    // conversion.
    ASSERT_TRUE(QDir().mkpath(out(QStringLiteral("editing"))));
    const ConversionResult result = FFmpegService::convertForEditing(
        webmClip(), target, *decision, source->duration, stagedTool(QStringLiteral("ffmpeg")),
        stagedTool(QStringLiteral("ffprobe")), *runner_, [&](double fraction) {
            std::lock_guard guard(mutex);
            fractions.push_back(fraction);
        });
    ASSERT_EQ(result, ConversionResult::converted()) << result.message.toStdString();
    const auto converted = probe(target);
    ASSERT_TRUE(converted.has_value());
    EXPECT_EQ(converted->videoCodec, QStringLiteral("hevc"));
    EXPECT_EQ(converted->audioCodec, QStringLiteral("aac"));

    std::lock_guard guard(mutex);
    ASSERT_FALSE(fractions.empty()) << "ffmpeg's -progress lines were not read";
    for (double f : fractions) {
        EXPECT_GE(f, 0.0);
        // The ceiling is the 0.99 of conversionProgress(). Success is told by the result, not by a
        // fraction of 1.
        EXPECT_LE(f, 0.99);
    }
    // For the two-second clip this means a report from beyond its first second, which needs the
    // source's duration to have been passed along.
    EXPECT_GT(fractions.back(), 0.5) << "the last report comes at the end of the clip";
}

TEST_F(FFmpegRunTest, FailedConversionsLeaveNoDestination) {
    EditorCompatibility::Conversion decision;
    decision.video = EditorCompatibility::StreamAction::convert;
    const QString ffprobe = stagedTool(QStringLiteral("ffprobe"));
    // Each conversion goes to the same out.mp4, so the checks below look at one path. The empty
    // braces after the runner leave out the progress callback.
    const auto convert = [&](const QString& source, const QString& ffmpeg, std::stop_token stop = {}) {
        return FFmpegService::convertForEditing(source, out(QStringLiteral("out.mp4")), decision, 10.0, ffmpeg, ffprobe,
                                                *runner_, {}, stop);
    };

    // The real ffmpeg without its input: its own error text.
    const ConversionResult missing = convert(out(QStringLiteral("gone.webm")), stagedTool(QStringLiteral("ffmpeg")));
    EXPECT_EQ(missing.kind, ConversionResult::Kind::failed);
    EXPECT_TRUE(missing.message.contains(QStringLiteral("No such file or directory"))) << missing.message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out(QStringLiteral("out.mp4"))));

    struct Case {
        const char* script;
        QString message;
    };
    // Each script writes to its last argument first, so there is something to remove. A silent
    // failure is told by its exit status. Error output takes precedence over the status and is
    // trimmed, so status 3 does not appear. The third exits 0, but the probe of its result finds
    // no video.
    const Case cases[] = {
        {"#!/bin/sh\nfor last; do :; done\necho partial > \"$last\"\nexit 1\n",
         QStringLiteral("ffmpeg exited with status 1.")},
        {"#!/bin/sh\nfor last; do :; done\necho partial > \"$last\"\necho '  Conversion failed!  ' >&2\nexit 3\n",
         QStringLiteral("Conversion failed!")},
        {"#!/bin/sh\nfor last; do :; done\necho 'not a video' > \"$last\"\nexit 0\n",
         QStringLiteral("The converted file has no video stream.")},
    };
    for (const Case& c : cases) {
        const QString fake = out(QStringLiteral("fake-ffmpeg"));
        // The script is rewritten under the same name each round; the last argument makes it
        // executable.
        ASSERT_TRUE(test::writeFile(fake, c.script, true));
        EXPECT_EQ(convert(webmClip(), fake), ConversionResult::failed(c.message)) << c.script;
        EXPECT_FALSE(QFileInfo::exists(out(QStringLiteral("out.mp4")))) << c.script;
    }

    // A stop while ffmpeg runs: cancelled, and what it wrote is the caller's.
    ASSERT_TRUE(test::writeFile(out(QStringLiteral("slow-ffmpeg")),
                                "#!/bin/sh\nfor last; do :; done\necho partial > \"$last\"\necho out_time_us=1000000\n"
                                "sleep 60\n",
                                true));
    std::stop_source stop;
    // The script sleeps for 60 seconds after writing, so the stop at 300 ms is meant to find it
    // running with a partial file on disk.
    std::jthread stopper([&stop] {
        std::this_thread::sleep_for(300ms);
        stop.request_stop();
    });
    EXPECT_EQ(convert(webmClip(), out(QStringLiteral("slow-ffmpeg")), stop.get_token()), ConversionResult::cancelled());
}

namespace {

// No program is started from these paths: the resolver and the runner below are test doubles.
const QString kProbeFFmpeg = QStringLiteral("/opt/quorvel/libexec/quorvel/ffmpeg");
const QString kProbeFFprobe = QStringLiteral("/opt/quorvel/libexec/quorvel/ffprobe");

}  // namespace

TEST(FFprobeBesideFFmpeg, OnlyAVerifiedFFprobeBesideFFmpeg) {
    // Only the ffprobe answer varies; an empty path stands for one that could not be resolved.
    const auto with = [](const QString& ffprobe) {
        return FixedResolver(FixedResolver::missing("yt-dlp"), FixedResolver::missing("ffmpeg"),
                             ffprobe.isEmpty() ? FixedResolver::missing("ffprobe")
                                               : SidecarResolution(FixedResolver::at(ffprobe, "ffprobe")));
    };
    FixedResolver beside = with(kProbeFFprobe);
    EXPECT_EQ(FFmpegService::ffprobePath(kProbeFFmpeg, beside), kProbeFFprobe);
    // Without an ffmpeg there is no folder to be beside, so a resolved ffprobe is not used on its
    // own.
    EXPECT_EQ(FFmpegService::ffprobePath(std::nullopt, beside), std::nullopt);
    EXPECT_EQ(FFmpegService::ffprobePath(QString(), beside), std::nullopt);
    FixedResolver elsewhere = with("/usr/bin/ffprobe");
    // This ffprobe resolves, yet it lies in another folder than ffmpeg and is refused for that.
    EXPECT_EQ(FFmpegService::ffprobePath(kProbeFFmpeg, elsewhere), std::nullopt);
    FixedResolver missing = with(QString());
    EXPECT_EQ(FFmpegService::ffprobePath(kProbeFFmpeg, missing), std::nullopt);
}

TEST(StreamProbes, ArgumentsAndReadings) {
    struct Case {
        ProcessRunner::Result result;
        std::optional<qint64> height;
        std::optional<bool> subtitles;
    };
    // One reply serves both probes. A height must be a positive whole number, so "+720" passes
    // while 0, -5 and N/A do not. For subtitles the content is not examined: text that is not
    // blank means yes, blank means no. A non-zero exit, a time-out or the last flag being set
    // makes both answers absent, even though "1080" was printed.
    const Case cases[] = {
        {{0, "1080\n", {}, false, false}, 1080, true},
        {{0, "+720", {}, false, false}, 720, true},
        {{0, "0\n", {}, false, false}, std::nullopt, true},
        {{0, "-5", {}, false, false}, std::nullopt, true},
        {{0, "N/A\n", {}, false, false}, std::nullopt, true},
        {{0, " \n", {}, false, false}, std::nullopt, false},
        {{1, "1080", "error", false, false}, std::nullopt, std::nullopt},
        {{124, "1080", {}, true, false}, std::nullopt, std::nullopt},
        {{0, "1080", {}, false, true}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result.standardOutput.toStdString());
        ScriptedRunner runner([&](const auto&) { return ScriptedRunner::Reply{{}, c.result}; });
        EXPECT_EQ(FFmpegService::probeHeight(kProbeFFprobe, "/media/a.mp4", runner), c.height);
        EXPECT_EQ(FFmpegService::probeHasSubtitleStream(kProbeFFprobe, "/media/a.mp4", runner), c.subtitles);
        const auto calls = runner.calls();
        // The runner is new for each case, so exactly these two calls are on record, in the order
        // they were made.
        ASSERT_EQ(calls.size(), 2u);
        // The capital V selects video streams that are not attached pictures, so cover art does
        // not supply the height. With p=0 the section name is left out and the number stands
        // alone.
        EXPECT_EQ(calls[0].arguments, QStringList({"-v", "error", "-select_streams", "V:0", "-show_entries",
                                                   "stream=height", "-of", "csv=p=0", "/media/a.mp4"}));
        // One index is printed per subtitle stream, which is why any text at all answers the
        // question.
        EXPECT_EQ(calls[1].arguments, QStringList({"-v", "error", "-select_streams", "s", "-show_entries",
                                                   "stream=index", "-of", "csv=p=0", "/media/a.mp4"}));
        for (const auto& call : calls) {
            EXPECT_EQ(call.executable, kProbeFFprobe);
            // These small questions get tighter limits than probeForEditing(): 20 seconds instead
            // of 30, and 65536 bytes instead of 262144.
            EXPECT_EQ(call.timeoutSeconds, 20);
            EXPECT_EQ(call.limit, ProcessRunner::OutputLimit::capped(65536));
        }
    }

    // A relative name that looks like an option reaches ffprobe as a path.
    ScriptedRunner runner([](const auto&) { return ScriptedRunner::exited(0, "720\n"); });
    // Made absolute against the current folder, the name no longer begins with a dash, so ffprobe
    // cannot take it for its -i option.
    EXPECT_EQ(FFmpegService::probeHeight(kProbeFFprobe, "-i.mp4", runner), 720);
    EXPECT_EQ(FFmpegService::probeHasSubtitleStream(kProbeFFprobe, "-i.mp4", runner), true);
    for (const auto& call : runner.calls())
        EXPECT_EQ(call.arguments.last(), QDir::current().absoluteFilePath("-i.mp4"));
}

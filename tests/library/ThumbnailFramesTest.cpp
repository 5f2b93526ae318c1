#include "MediaFixtures.h"
#include "TestSupport.h"
#include "ThumbnailFrames.h"
#include "ThumbnailImage.h"
#include "ThumbnailTestDoubles.h"

#include <QDir>
#include <QImageReader>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quorvel;
using test::RecordingRunner;

namespace {

QString audioOnly() {
    return test::MediaFixtures::generate(
        QStringLiteral("tone"), QStringLiteral("m4a"),
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("sine=frequency=440:duration=2"), QStringLiteral("-c:a"), QStringLiteral("aac")});
}

class ThumbnailFramesTest : public ::testing::Test {
protected:
    QString destination() const { return dir_.filePath(QStringLiteral("f-0123.jpg")); }
    QStringList files() const { return QDir(dir_.path()).entryList(QDir::Files); }

    QTemporaryDir dir_;
    const QString ffmpeg_ = test::MediaFixtures::ffmpeg();
};

}  // namespace

TEST(ThumbnailFrameTime, TenPercentUpToAMinuteAndTheStartOfShortClips) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<std::optional<double>, double> cases[] = {
        {std::nullopt, 1}, {4, 0}, {3, 0}, {5, 0.5}, {599, 59.9}, {600, 60}, {3600, 60}, {-1, 0}, {nan, 0}, {inf, 60},
    };
    for (const auto& [duration, expected] : cases)
        EXPECT_DOUBLE_EQ(ThumbnailFrames::frameTime(duration), expected) << duration.value_or(-99);
}

TEST(ThumbnailFrameArguments, SeekPairOnlyWhenGiven) {
    const QStringList tail{QStringLiteral("-i"),    QStringLiteral("/m/a b.mp4"),   QStringLiteral("-map"),
                           QStringLiteral("0:v:0"), QStringLiteral("-frames:v"),    QStringLiteral("1"),
                           QStringLiteral("-vf"),   QStringLiteral("scale=480:-2"), QStringLiteral("-q:v"),
                           QStringLiteral("4"),     QStringLiteral("-y"),           QStringLiteral("/c/f-1.tmp.jpg")};
    const QStringList head{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                           QStringLiteral("-nostdin")};
    EXPECT_EQ(ThumbnailFrames::ffmpegArguments(QStringLiteral("/m/a b.mp4"), 59.9, QStringLiteral("/c/f-1.tmp.jpg")),
              (head + QStringList{QStringLiteral("-ss"), QStringLiteral("59.90")} + tail));
    EXPECT_EQ(ThumbnailFrames::ffmpegArguments(QStringLiteral("/m/a b.mp4"), 0.5, QStringLiteral("/c/f-1.tmp.jpg"))[5],
              QStringLiteral("0.50"));
    EXPECT_EQ(
        ThumbnailFrames::ffmpegArguments(QStringLiteral("/m/a b.mp4"), std::nullopt, QStringLiteral("/c/f-1.tmp.jpg")),
        head + tail);
}

TEST_F(ThumbnailFramesTest, RealFfmpegTakesAFrameOfAShortClipAndOfACoverPicture) {
    const QString clip = test::MediaFixtures::mp4({3, 320, 240, 25, 25});
    const QString song = test::MediaFixtures::mp3WithCover(3);
    ASSERT_FALSE(clip.isEmpty());
    ASSERT_FALSE(song.isEmpty());
    // The cover is one picture at the start: seeking past it gives nothing, the run without the seek does.
    const struct {
        QString media;
        std::optional<double> duration;
        int runs;
    } cases[] = {{clip, 3.0, 1}, {song, std::nullopt, 2}};
    for (const auto& [media, duration, runs] : cases) {
        RecordingRunner runner;
        ASSERT_TRUE(ThumbnailFrames::extractFrame(media, duration, ffmpeg_, destination(), runner))
            << media.toStdString();
        EXPECT_EQ(runner.count(), runs);
        QImageReader reader(destination());
        EXPECT_EQ(reader.format(), "jpeg");
        EXPECT_EQ(reader.size().width(), 480);
        EXPECT_EQ(reader.size().height() % 2, 0);
        EXPECT_EQ(files(), QStringList{QStringLiteral("f-0123.jpg")}) << "no temporary file left";
        QFile::remove(destination());
    }
}

TEST_F(ThumbnailFramesTest, AFileWithoutVideoFailsTwiceWithRealFfmpegAndLeavesNothing) {
    const QString tone = audioOnly();
    ASSERT_FALSE(tone.isEmpty());
    RecordingRunner runner;
    EXPECT_FALSE(ThumbnailFrames::extractFrame(tone, 2.0, ffmpeg_, destination(), runner));
    const auto calls = runner.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[0].arguments.contains(QStringLiteral("-ss")));
    EXPECT_FALSE(calls[1].arguments.contains(QStringLiteral("-ss")));
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(ThumbnailFramesTest, SecondRunWithoutTheSeekOnlyWhenTheFirstFails) {
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir_.path());
    const auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });
    test::writeFile(dir_.filePath(QStringLiteral("clip.mp4")), "media");
    const QString absolute = dir_.filePath(QStringLiteral("clip.mp4"));
    struct Case {
        const char* name;
        std::function<ProcessRunner::Result(const RecordingRunner::Call&)> first;
        bool expected;
        int runs;
    };
    const auto timedOut = [](const RecordingRunner::Call& call) {
        test::writeOutput(call);
        ProcessRunner::Result result = test::exitWith(ProcessRunner::timedOutExitCode);
        result.timedOut = true;
        return result;
    };
    const Case cases[] = {
        {"first run works", [](const auto& call) { return test::writeOutput(call); }, true, 1},
        {"first exits non-zero", [](const auto&) { return test::exitWith(1); }, true, 2},
        {"first exits 0 without a file", [](const auto&) { return test::exitWith(0); }, true, 2},
        {"first times out", timedOut, true, 2},
    };
    for (const Case& c : cases) {
        int run = 0;
        RecordingRunner runner(
            [&](const RecordingRunner::Call& call) { return ++run == 1 ? c.first(call) : test::writeOutput(call); });
        EXPECT_EQ(ThumbnailFrames::extractFrame(QStringLiteral("clip.mp4"), 10.0, QStringLiteral("/opt/ffmpeg"),
                                                destination(), runner),
                  c.expected)
            << c.name;
        const auto calls = runner.calls();
        ASSERT_EQ(int(calls.size()), c.runs) << c.name;
        EXPECT_EQ(calls[0].executable, QStringLiteral("/opt/ffmpeg"));
        EXPECT_EQ(calls[0].arguments,
                  ThumbnailFrames::ffmpegArguments(absolute, 1.0, ThumbnailImage::temporaryPath(destination())))
            << "the path reaches ffmpeg absolute";
        EXPECT_EQ(test::readFile(destination()), "frame") << c.name;
        EXPECT_FALSE(QFile::exists(ThumbnailImage::temporaryPath(destination()))) << c.name;
        QFile::remove(destination());
    }

    RecordingRunner failing([](const RecordingRunner::Call& call) {
        test::writeOutput(call, "partial");
        return test::exitWith(1);
    });
    EXPECT_FALSE(ThumbnailFrames::extractFrame(absolute, 10.0, QStringLiteral("/opt/ffmpeg"), destination(), failing));
    EXPECT_EQ(failing.count(), 2);
    EXPECT_FALSE(QFile::exists(ThumbnailImage::temporaryPath(destination())));
    EXPECT_FALSE(QFile::exists(destination()));

    RecordingRunner unused;
    EXPECT_FALSE(ThumbnailFrames::extractFrame(absolute, 10.0, std::nullopt, destination(), unused));
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_FALSE(ThumbnailFrames::extractFrame(absolute, 10.0, QStringLiteral("/opt/ffmpeg"), destination(), unused,
                                               stopped.get_token()));
    EXPECT_EQ(unused.count(), 0);
}

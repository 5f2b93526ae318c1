/*
 * Makes the media fixtures with the real tools and checks them with ffprobe: streams, lengths, key
 * frames, sizes and caching. streamsOf() and durationOf() reduce ffprobe's JSON to values that
 * compare easily. The last test starts this same program several times, with an environment
 * variable telling the children to make a file instead of starting more children.
 */
#include "MediaFixtures.h"
#include "TestSupport.h"
#include "ToolRun.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QUuid>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

using namespace quorvel::test;

namespace {

// "codec_type:codec_name" of every stream, in file order.
QStringList streamsOf(const QJsonObject& probe) {
    QStringList streams;
    for (const QJsonValue& s : probe.value(QStringLiteral("streams")).toArray())
        streams << s[QStringLiteral("codec_type")].toString() + QLatin1Char(':') +
                       s[QStringLiteral("codec_name")].toString();
    return streams;
}

double durationOf(const QJsonObject& probe) {
    return probe.value(QStringLiteral("format"))[QStringLiteral("duration")].toString().toDouble();
}

}  // namespace

TEST(MediaFixtures, EachClipHasTheStreamsItPromises) {
    struct Case {
        const char* name;
        std::function<QString()> make;
        QStringList streams;
        double seconds;
    };
    // The recipes are functions, so a clip is made only when its turn comes and a failure is
    // reported under its name. The MP3's cover counts as a video stream.
    const std::vector<Case> cases = {
        {"mp4", [] { return MediaFixtures::mp4(); }, {"video:h264", "audio:aac"}, 4},
        {"webm", [] { return MediaFixtures::webm(); }, {"video:vp9", "audio:opus"}, 3},
        {"mp3", [] { return MediaFixtures::mp3WithCover(); }, {"audio:mp3", "video:mjpeg"}, 3},
        {"hls", [] { return MediaFixtures::hls() + QStringLiteral("/index.m3u8"); }, {"video:h264", "audio:aac"}, 4},
        {"hevc", [] { return MediaFixtures::hevc10Bit(); }, {"video:hevc"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.make();
        ASSERT_FALSE(path.isEmpty());
        // This also catches a failed HLS recipe: an empty folder name plus "/index.m3u8" is not
        // empty, but it doesn't start with the cache folder.
        EXPECT_TRUE(path.startsWith(MediaFixtures::cacheDirectory()));
        const QJsonObject probe = MediaFixtures::probe(path);
        EXPECT_EQ(streamsOf(probe), c.streams);
        // Containers round the length to whole audio or video frames, so an exact match can't be
        // expected.
        EXPECT_NEAR(durationOf(probe), c.seconds, 0.5);
    }

    const QJsonArray mp4 = MediaFixtures::probe(MediaFixtures::mp4()).value(QStringLiteral("streams")).toArray();
    EXPECT_EQ(mp4[0][QStringLiteral("width")].toInt(), 320);
    EXPECT_EQ(mp4[0][QStringLiteral("height")].toInt(), 240);
    EXPECT_EQ(mp4[0][QStringLiteral("pix_fmt")].toString(), QStringLiteral("yuv420p"));

    const QJsonObject mp3 = MediaFixtures::probe(MediaFixtures::mp3WithCover());
    // The cover is the second stream, after the audio, as the "mp3" case above establishes.
    const QJsonValue cover = mp3.value(QStringLiteral("streams")).toArray()[1];
    EXPECT_EQ(cover[QStringLiteral("disposition")][QStringLiteral("attached_pic")].toInt(), 1);
    EXPECT_EQ(mp3.value(QStringLiteral("format"))[QStringLiteral("tags")][QStringLiteral("title")].toString(),
              QStringLiteral("Quorvel Test Tone"));

    const QJsonArray hevc = MediaFixtures::probe(MediaFixtures::hevc10Bit()).value(QStringLiteral("streams")).toArray();
    EXPECT_EQ(hevc[0][QStringLiteral("pix_fmt")].toString(), QStringLiteral("yuv420p10le"));
    // Some players accept HEVC in MP4 only with the tag "hvc1" and not with "hev1", so the tag is
    // checked as well as the codec.
    EXPECT_EQ(hevc[0][QStringLiteral("codec_tag_string")].toString(), QStringLiteral("hvc1"));
}

TEST(MediaFixtures, Mp4HasAKeyFrameEverySecond) {
    // The interval is counted in frames, so 25 means one second only as long as the clip runs at
    // 25 frames per second. A change of the frame rate would move the times below.
    const QString path = MediaFixtures::mp4({.seconds = 4, .keyFrameInterval = 25});
    // "-skip_frame nokey" makes the decoder drop everything but key frames, so the frames listed
    // are the key frames.
    const ToolRun run = ToolRun::run(
        MediaFixtures::ffprobe(),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("v:0"),
         QStringLiteral("-skip_frame"), QStringLiteral("nokey"), QStringLiteral("-show_entries"),
         QStringLiteral("frame=pts_time"), QStringLiteral("-of"), QStringLiteral("json"), path});
    ASSERT_TRUE(run.succeeded()) << run.standardError.constData();
    QStringList keyFrames;
    for (const QJsonValue& frame :
         QJsonDocument::fromJson(run.standardOutput).object().value(QStringLiteral("frames")).toArray())
        keyFrames << frame[QStringLiteral("pts_time")].toString();
    // Compared as text, since ffprobe prints times with six decimals. There is none at 4 because
    // the last frame of a four-second clip starts before that.
    EXPECT_EQ(keyFrames, (QStringList{"0.000000", "1.000000", "2.000000", "3.000000"}));
}

TEST(MediaFixtures, CachesByParameters) {
    const QString first = MediaFixtures::mp4({.seconds = 2});
    ASSERT_FALSE(first.isEmpty());
    const QDateTime made = QFileInfo(first).lastModified();
    // The same path alone could also mean that the file was made again in place; the unchanged
    // modification time shows that it was reused.
    EXPECT_EQ(MediaFixtures::mp4({.seconds = 2}), first);
    EXPECT_EQ(QFileInfo(first).lastModified(), made);

    // Only the picture size differs, so the size has to be part of what tells cached files apart.
    const QString other = MediaFixtures::mp4({.seconds = 2, .width = 160, .height = 120});
    ASSERT_FALSE(other.isEmpty());
    EXPECT_NE(other, first);
    const QJsonArray streams = MediaFixtures::probe(other).value(QStringLiteral("streams")).toArray();
    EXPECT_EQ(streams[0][QStringLiteral("width")].toInt(), 160);

    // A failing recipe reports an empty path and leaves nothing behind.
    EXPECT_TRUE(MediaFixtures::generate(QStringLiteral("broken"), QStringLiteral("mp4"),
                                        {QStringLiteral("-f"), QStringLiteral("no-such-format")})
                    .isEmpty());
    // The pattern also covers a partly written file under the recipe's name.
    EXPECT_TRUE(QDir(MediaFixtures::cacheDirectory()).entryList({QStringLiteral("broken-*")}).isEmpty());
}

TEST(MediaFixtures, LargeVideoHasAboutTheAskedSize) {
    constexpr qint64 size = 6'000'000;
    const QString path = MediaFixtures::largeVideo(size);
    ASSERT_FALSE(path.isEmpty());
    // The asked size is a lower bound: 6,000,000 bytes may come out larger, but must stay under
    // 10,000,000.
    EXPECT_GE(QFileInfo(path).size(), size);
    EXPECT_LT(QFileInfo(path).size(), size + 4'000'000);
    EXPECT_EQ(streamsOf(MediaFixtures::probe(path)), (QStringList{"video:h264", "audio:aac"}));
}

// Two makings of one Matroska recipe differ (the file carries a random segment
// id), so a copy published over another would change a file that a test is
// already serving.
TEST(MediaFixtures, ProcessesMakingOneRecipeAtOnceAllGetTheFirstCopy) {
    // Set only in the children. The same test body is thus both the parent, which starts and
    // compares, and the child, which makes one copy and reports it.
    const QByteArray childToken = qgetenv("QUORVEL_FIXTURE_RACE");
    if (!childToken.isEmpty()) {
        // The token in the name is new for each run of the parent, so no child can find a finished
        // copy from an earlier run.
        const QString path =
            MediaFixtures::generate(QStringLiteral("race-") + QString::fromLatin1(childToken), QStringLiteral("mkv"),
                                    {"-f", "lavfi", "-i", "testsrc=duration=2:size=160x120:rate=10", "-c:v", "mpeg4"});
        ASSERT_FALSE(path.isEmpty());
        // The path comes last because it may contain spaces; the parent joins everything after the
        // third part again.
        std::cout << "copy " << readFile(path).size() << ' '
                  << QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha1).toHex().constData() << ' '
                  << path.toStdString() << std::endl;
        return;
    }

    const QString token = QUuid::createUuid().toString(QUuid::Id128).left(12);
    // QProcess can be neither copied nor moved, so the vector holds pointers.
    std::vector<std::unique_ptr<QProcess>> children;
    // Starts all six before waiting for any. Waiting inside this loop would run them one after
    // another, and they would never compete.
    for (int i = 0; i < 6; ++i) {
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUORVEL_FIXTURE_RACE"), token);
        child->setProcessEnvironment(environment);
        // The filter limits the child to this one test.
        child->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_filter=MediaFixtures.ProcessesMakingOneRecipeAtOnceAllGetTheFirstCopy")});
        children.push_back(std::move(child));
    }
    QStringList seen;
    QString path;
    for (auto& child : children) {
        ASSERT_TRUE(child->waitForFinished(120'000));
        EXPECT_EQ(child->exitCode(), 0) << child->readAllStandardError().toStdString();
        // The child's output also has the test framework's own lines, so only those starting with
        // "copy " are taken.
        for (const QString& line : QString::fromUtf8(child->readAllStandardOutput()).split(QLatin1Char('\n')))
            if (line.startsWith(QStringLiteral("copy "))) {
                const QStringList parts = line.split(QLatin1Char(' '));
                seen << parts.mid(0, 3).join(QLatin1Char(' '));
                path = parts.mid(3).join(QLatin1Char(' '));
            }
    }
    ASSERT_EQ(seen.size(), 6);
    // Read after the last child has ended, so a copy published late would show up here as
    // different from what an earlier child saw.
    const QByteArray final = readFile(path);
    // Removed before the comparisons, so the file does not stay in the cache when one of them
    // fails. The pattern at the end then finds anything else left under this token.
    QFile::remove(path);
    const QString finalCopy =
        QStringLiteral("copy %1 %2")
            .arg(final.size())
            .arg(QString::fromLatin1(QCryptographicHash::hash(final, QCryptographicHash::Sha1).toHex()));
    for (const QString& copy : seen) EXPECT_EQ(copy, finalCopy);
    EXPECT_TRUE(QDir(MediaFixtures::cacheDirectory()).entryList({QStringLiteral("race-") + token + "*"}).isEmpty());
}

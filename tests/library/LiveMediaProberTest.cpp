/*
 * Checks the media prober in two ways: on real files, most of them made by MediaFixtures, and on
 * hand-written probe values given to its static result function, which needs no file. An answer of
 * std::nullopt means that the input is not usable media.
 */
#include "LibraryTestSupport.h"
#include "LiveMediaProber.h"
#include "MediaFixtures.h"

#include <QFile>

#include <gtest/gtest.h>

#include <limits>

using namespace quorvel;
using namespace quorvel::test;

namespace {

std::optional<MediaProbeResult> probeFile(const QString& path) {
    LiveMediaProber prober;
    return prober.probe(QUrl::fromLocalFile(path), {});
}

}  // namespace

TEST(LiveMediaProber, ProbesGeneratedMedia) {
    // The numbers are seconds, width and height, and the expectations below rely on them.
    const QString mp4 = MediaFixtures::mp4({4, 320, 240});
    const QString webm = MediaFixtures::webm({3, 160, 90});
    const QString mp3 = MediaFixtures::mp3WithCover(3);
    ASSERT_FALSE(mp4.isEmpty() || webm.isEmpty() || mp3.isEmpty());

    const auto video = probeFile(mp4);
    ASSERT_TRUE(video.has_value());
    EXPECT_EQ(video->kind, LibraryMediaKind::video);
    EXPECT_EQ(video->height, 240);
    ASSERT_TRUE(video->duration.has_value());
    // Durations are compared with a margin because a stream ends on a whole frame; MP3 encoders
    // also add padding, hence the wider one below.
    EXPECT_NEAR(*video->duration, 4.0, 0.1);

    const auto vp9 = probeFile(webm);
    ASSERT_TRUE(vp9.has_value());
    EXPECT_EQ(vp9->kind, LibraryMediaKind::video);
    EXPECT_EQ(vp9->height, 90);

    // The cover is a picture stream, not a video.
    const auto audio = probeFile(mp3);
    ASSERT_TRUE(audio.has_value());
    EXPECT_EQ(audio->kind, LibraryMediaKind::audio);
    EXPECT_EQ(audio->height, std::nullopt);
    ASSERT_TRUE(audio->duration.has_value());
    EXPECT_NEAR(*audio->duration, 3.0, 0.2);
}

TEST(LiveMediaProber, NotMediaAndAwkwardNames) {
    DiskTempDir dir;
    ASSERT_TRUE(dir.isValid());
    // The name promises a video, but the content is plain text: the prober goes by what is inside.
    const QString text = dir.filePath(QStringLiteral("notes.mp4"));
    ASSERT_TRUE(writeFile(text, "this is not a video\n"));
    EXPECT_EQ(probeFile(text), std::nullopt);
    EXPECT_EQ(probeFile(dir.filePath(QStringLiteral("missing.mp4"))), std::nullopt);

    const QString mp4 = MediaFixtures::mp4({2, 160, 120});
    ASSERT_FALSE(mp4.isEmpty());
    // Copies of one good clip, so a failure can only come from the name: a leading "-" could pass
    // for an option, and the part before a colon for a protocol.
    for (const QString& name : {QStringLiteral("line\nbreak.mp4"), QStringLiteral("x:y.mp4"), QStringLiteral("-i.mp4"),
                                QStringLiteral("file:clip.mp4")}) {
        const QString copy = dir.filePath(name);
        ASSERT_TRUE(QFile::copy(mp4, copy));
        const auto result = probeFile(copy);
        ASSERT_TRUE(result.has_value()) << name.toStdString();
        EXPECT_EQ(result->height, 120) << name.toStdString();
    }
}

// A video codec makes it video and an audio codec alone makes it audio; with neither there is no
// result, even with a duration. The limit is inclusive: 14400.0 is kept, while 14400.5 loses only
// the duration.
TEST(LiveMediaProber, ReadsKindHeightAndDurationFromTheProbe) {
    using Probe = EditorCompatibility::Probe;
    struct Case {
        const char* what;
        Probe probe;
        std::optional<MediaProbeResult> expected;
    };
    const QString h264 = QStringLiteral("h264"), aac = QStringLiteral("aac");
    const Case cases[] = {
        {"video with audio", Probe{h264, aac, {}, 1080, 12.5}, MediaProbeResult{LibraryMediaKind::video, 12.5, 1080}},
        {"audio only", Probe{{}, aac, {}, {}, 3.0}, MediaProbeResult{LibraryMediaKind::audio, 3.0, {}}},
        {"neither", Probe{{}, {}, {}, {}, 3.0}, std::nullopt},
        {"longest duration kept", Probe{h264, {}, {}, 720, 14400.0},
         MediaProbeResult{LibraryMediaKind::video, 14400.0, 720}},
        {"too long: no duration, still video", Probe{h264, {}, {}, 720, 14400.5},
         MediaProbeResult{LibraryMediaKind::video, {}, 720}},
        {"height 0 is none", Probe{h264, {}, {}, 0, {}}, MediaProbeResult{LibraryMediaKind::video, {}, {}}},
    };
    for (const Case& c : cases) EXPECT_EQ(LiveMediaProber::result(c.probe), c.expected) << c.what;
}

// Whether a job's file holds what was asked of it: the streams of the choice
// and of the video, and the stretch of a cut.

#include "DeliveredMedia.h"

#include <gtest/gtest.h>

using namespace quorvel;
using Reading = FFmpegService::MediaReading;

namespace {

Reading read(const QString& video, const QString& audio, std::optional<double> seconds = 10) {
    EditorCompatibility::Probe probe;
    if (!video.isEmpty()) probe.videoCodec = video;
    if (!audio.isEmpty()) probe.audioCodec = audio;
    probe.duration = seconds;
    return {Reading::Kind::read, probe};
}

VideoFormat format(std::optional<QString> vcodec, std::optional<QString> acodec) {
    VideoFormat f;
    f.vcodec = std::move(vcodec);
    f.acodec = std::move(acodec);
    return f;
}

}  // namespace

TEST(DeliveredMedia, AFileHoldsTheStreamsOfTheChoiceAndOfTheVideoAndLastsTheAskedStretch) {
    using Source = DeliveredMedia::SourceStreams;
    const Source both{true, true};
    struct Case {
        const char* name;
        bool audioOnly;
        Source source;
        Reading reading;
        std::optional<double> length;
        QString problem;  // empty: the file is what was asked
    };
    const QString file = QStringLiteral("The downloaded file");
    const Case cases[] = {
        {"picture and sound", false, both, read("h264", "aac"), {}, {}},
        {"sound alone from a video with a picture", false, both, read({}, "aac"), {}, file + " has no picture."},
        {"a picture alone from a video with sound", false, both, read("h264", {}), {}, file + " has no sound."},
        {"a silent video", false, {true, false}, read("h264", {}), {}, {}},
        {"sound alone where nothing tells of a picture", false, {}, read({}, "aac"), {}, {}},
        {"nothing in it", false, {}, read({}, {}), {}, file + " holds neither picture nor sound."},
        {"sound for an audio choice", true, both, read({}, "mp3"), {}, {}},
        {"an audio choice without sound", true, {}, read("h264", {}), {}, file + " has no sound."},
        {"not media at all",
         false,
         {},
         {Reading::Kind::unreadable, {}},
         {},
         file + " could not be read as audio or video."},
        {"not read in time: nothing told", false, both, {Reading::Kind::unknown, {}}, 10, {}},
        {"as long as asked", false, both, read("h264", "aac", 10.2), 10, {}},
        {"a second short", false, both, read("h264", "aac", 9), 10, {}},
        {"more than a second short", false, both, read("h264", "aac", 8.9), 10,
         file + " lasts 0:08, not the 0:10 asked for."},
        {"1% short of an hour", false, both, read("h264", "aac", 3564), 3600, {}},
        {"a key frame's lead", false, both, read("h264", "aac", 39), 10, {}},
        {"the whole video for a section", false, both, read("h264", "aac", 3600), 10,
         file + " lasts 1:00:00, not the 0:10 asked for."},
        {"a length that cannot be told", false, both, read("h264", "aac", std::nullopt), 10, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DownloadOptions options;
        if (c.audioOnly) options.quality = DownloadQuality::audioOnly();
        const DeliveredMedia::Expectation expected = DeliveredMedia::expected(options, c.source, c.length);
        EXPECT_EQ(DeliveredMedia::problem(c.reading, expected, file).value_or(QString()), c.problem);
    }
}

TEST(DeliveredMedia, WhatTheVideoHasIsToldByItsFormatsOrByWhatFFmpegSetOutToWrite) {
    using Source = DeliveredMedia::SourceStreams;
    using Announced = YtDlpService::AnnouncedStreams;
    struct Case {
        const char* name;
        std::optional<QList<VideoFormat>> formats;
        std::optional<Announced> announced;
        Source expected;
    };
    const QString none = QStringLiteral("none");
    const Case cases[] = {
        {"no details", std::nullopt, {}, {}},
        {"picture and sound in one format", QList{format("avc1", "mp4a")}, {}, {true, true}},
        {"apart, as a site serves them", QList{format("vp9", none), format(none, "opus")}, {}, {true, true}},
        {"a site of sound alone", QList{format(none, "opus"), format(none, "mp4a")}, {}, {false, true}},
        {"a direct link tells nothing", QList{format({}, {})}, {}, {}},
        {"a direct link to sound", QList{format(none, {})}, {}, {false, {}}},
        {"what ffmpeg set out to write", QList{format({}, {})}, Announced{true, true}, {true, true}},
        {"ffmpeg wrote sound alone", QList{format(none, "opus")}, Announced{false, true}, {false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<VideoMetadata> details;
        if (c.formats) {
            details.emplace();
            details->formats = c.formats;
        }
        EXPECT_EQ(DeliveredMedia::withAnnounced(DeliveredMedia::ofDetails(details), c.announced), c.expected);
    }

    struct Stretch {
        std::optional<double> trimIn, trimOut, source;
        std::optional<double> asked;
    };
    const Stretch stretches[] = {
        {5, 15, {}, 10}, {{}, 30, 20, 20}, {5, {}, 20, 15}, {5, {}, {}, {}}, {15, 5, {}, {}}, {0, 0, {}, {}},
    };
    for (const Stretch& s : stretches)
        EXPECT_EQ(DeliveredMedia::askedLength(s.trimIn, s.trimOut, s.source), s.asked)
            << s.trimIn.value_or(-1) << " " << s.trimOut.value_or(-1) << " " << s.source.value_or(-1);
}

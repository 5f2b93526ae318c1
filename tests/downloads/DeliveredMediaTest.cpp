// Whether a job's file holds what was asked of it: the streams of the choice
// and of the video, and the stretch of a cut.

#include "DeliveredMedia.h"

#include <gtest/gtest.h>

using namespace quorvel;
using Reading = FFmpegService::MediaReading;

namespace {

// An empty codec name leaves that codec unset, which stands for a file without such a stream. The
// result carries only what the header says, with no stream list, so a verdict on it can rest on
// nothing else. Passing `std::nullopt` for the seconds gives a file whose length cannot be told.
Reading read(const QString& video, const QString& audio, std::optional<double> seconds = 10) {
    EditorCompatibility::Probe probe;
    if (!video.isEmpty()) probe.videoCodec = video;
    if (!audio.isEmpty()) probe.audioCodec = audio;
    probe.duration = seconds;
    return {Reading::Kind::read, probe};
}

using Stream = FFmpegService::StreamReading;

// A stream that decodes from `first` to `end`, with key frames where given.
Stream decoding(Stream::Kind kind, double first, double end, std::optional<double> firstKey = std::nullopt,
                std::optional<double> secondKey = std::nullopt) {
    // The first pair of times is the extent of the packets, the second the extent of what decoded.
    // They are equal here, while the hand-built streams in the tests below leave the second pair
    // empty to get packets that do not decode.
    return {kind,     kind == Stream::Kind::picture ? QStringLiteral("h264") : QStringLiteral("opus"),
            first,    end,
            first,    end,
            firstKey, secondKey};
}

// What the two ends of a file showed, with the container's own figure.
Reading ends(QList<Stream> streams, double declared = 10) {
    // No codec is put in the probe, so what a file holds must be told from `streams`. `declared`
    // may differ from what the streams show, which lets a case set the container's claim against
    // what decodes.
    EditorCompatibility::Probe probe;
    probe.duration = declared;
    return {Reading::Kind::read, probe, std::move(streams), 0.0};
}

// An unset codec means the format does not tell, while the text "none" means it tells of no such
// stream. The two lead to different expectations, unknown and false.
VideoFormat format(std::optional<QString> vcodec, std::optional<QString> acodec) {
    VideoFormat f;
    f.vcodec = std::move(vcodec);
    f.acodec = std::move(acodec);
    return f;
}

}  // namespace

// Each row passes through `expected`, `cutLead` and `problem`, with readings that mostly come from
// the header alone. A stream is missed only if the choice calls for it and the video is not known
// to lack it.
TEST(DeliveredMedia, AFileHoldsTheStreamsOfTheChoiceAndOfTheVideoAndLastsTheAskedStretch) {
    using Source = DeliveredMedia::SourceStreams;
    const Source both{true, true};
    struct Case {
        const char* name;
        bool audioOnly;
        Source source;
        Reading reading;
        // Unset when no stretch was asked for, and then the file's length is not held against it.
        std::optional<double> length;
        QString problem;  // empty: the file is what was asked
        // Where the cut starts in the video. It bounds how much earlier the file may begin, since
        // there is no more than this much video before the start.
        double trimIn = 0;
    };
    const QString file = QStringLiteral("The downloaded file");
    // Up to a second short passes: 9 of 10 does, 8.9 does not, and is shown as 0:08 because the
    // fraction is dropped. For long stretches the allowance grows: 3564 of 3600 is 36 seconds
    // short, just 1%, and passes. Too long fails as well, except for a lead: with a start at 30, a
    // file of 39 seconds for 10 has 29 extra, which fits before the start.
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
        {"a key frame's lead", false, both, read("h264", "aac", 39), 10, {}, 30},
        {"the whole video for a section", false, both, read("h264", "aac", 3600), 10,
         file + " lasts 1:00:00, not the 0:10 asked for."},
        {"a length that cannot be told", false, both, read("h264", "aac", std::nullopt), 10, {}},
        {"five hours for a section", false, both, read("h264", "aac", 18000), 10,
         file + " lasts 5:00:00, not the 0:10 asked for."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DownloadOptions options;
        if (c.audioOnly) options.quality = DownloadQuality::audioOnly();
        DeliveredMedia::Expectation expected = DeliveredMedia::expected(options, c.source, c.length);
        // `expected` is not given the start of the cut, so the lead has to be added before
        // judging.
        expected.lead = DeliveredMedia::cutLead(options, c.trimIn);
        // No problem becomes an empty string, so it compares equal to the rows that leave
        // `problem` empty.
        EXPECT_EQ(DeliveredMedia::problem(c.reading, expected, file).value_or(QString()), c.problem);
    }
}

// `ofDetails` reads the formats and `withAnnounced` then completes the answer. Each of the two
// streams ends as present, absent or unknown, and unknown must not turn into absent, or a missing
// stream would go unreported.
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
    // One format with a codec is enough to make a stream present, so separate picture and sound
    // formats add up to both. Absent needs a told "none": `format(none, {})` gives no picture but
    // leaves sound unknown. In the seventh row the formats tell nothing and the announcement
    // supplies both answers.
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
        // Without formats the details themselves stay unset, which is the "no details" row; a list
        // whose formats have unset codecs is a different case.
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
    // A missing start counts as 0 and a missing end as the end of the video. An end beyond the
    // video is pulled back: nothing to 30 in a video of 20 asks for 20. With neither an end nor
    // the video's length, the stretch cannot be told, and an end that is not after the start gives
    // none either.
    const Stretch stretches[] = {
        {5, 15, {}, 10}, {{}, 30, 20, 20}, {5, {}, 20, 15}, {5, {}, {}, {}}, {15, 5, {}, {}}, {0, 0, {}, {}},
    };
    for (const Stretch& s : stretches)
        EXPECT_EQ(DeliveredMedia::askedLength(s.trimIn, s.trimOut, s.source), s.asked)
            << s.trimIn.value_or(-1) << " " << s.trimOut.value_or(-1) << " " << s.source.value_or(-1);
}

// Here the readings list their streams, so the times that decode outweigh both the codec names and
// the container's declared length. `judge` also tells a file that is too long from one that is
// otherwise wrong, as the former may still contain the stretch.
TEST(DeliveredMedia, WhatDecodesAtBothEndsDecidesAndACutMayBeginAtTheKeyFrameBeforeItsStart) {
    using Verdict = DeliveredMedia::Verdict;
    const Stream::Kind picture = Stream::Kind::picture;
    const Stream::Kind sound = Stream::Kind::sound;
    // Has packets from 0 to 10, but neither a codec name nor any decoded time, so it must not
    // count as a picture.
    Stream unnamed{picture, std::nullopt, 0.0, 10.0, std::nullopt, std::nullopt, 0.0, std::nullopt};
    // The same for sound, except that its codec is named: a name alone does not make a stream
    // playable.
    Stream silent{sound, QStringLiteral("opus"), 0.0, 10.0, std::nullopt, std::nullopt, 0.0, std::nullopt};
    struct Case {
        const char* name;
        Reading reading;
        bool picture, sound;           // what the choice asks for
        std::optional<double> length;  // the stretch asked
        double lead;                   // how much earlier it may begin
        Verdict::Kind kind;
        QString problem;
    };
    const QString file = QStringLiteral("The downloaded file");
    // The kind that decodes for the shorter time sets the length: 10.17 - 5.01 and 9.99 - 4.92
    // both show as 0:05, whatever the container declares. A lead is granted to a picture, which
    // can only begin at a key frame: 65 seconds for 5 fit with a lead of 60 but not with 30. Sound
    // alone gets none, so the same 65 seconds are too long even with a lead of 60.
    const Case cases[] = {
        {"a picture ffprobe cannot name before a playable one",
         ends({unnamed, decoding(picture, 0, 10), decoding(sound, 0, 10)}),
         true,
         true,
         {},
         {},
         Verdict::Kind::fit,
         {}},
        {"a picture that does not decode",
         ends({unnamed, decoding(sound, 0, 10)}),
         true,
         true,
         {},
         {},
         Verdict::Kind::wrong,
         file + " has no picture."},
        {"sound whose packets do not decode",
         ends({silent}),
         false,
         true,
         {},
         {},
         Verdict::Kind::wrong,
         file + " could not be read as audio or video."},
        {"no stream at all",
         ends({}),
         false,
         false,
         {},
         {},
         Verdict::Kind::wrong,
         file + " holds neither picture nor sound."},
        {"ten seconds declared, five decode",
         ends({decoding(picture, 5.01, 10.17, 5.01, 7.01), decoding(sound, 4.92, 9.99)}, 10.17), true, true, 10, 5,
         Verdict::Kind::wrong, file + " lasts 0:05, not the 0:10 asked for."},
        {"the shorter kind decides", ends({decoding(picture, 0, 10), decoding(sound, 0, 5)}), true, true, 10, 5,
         Verdict::Kind::wrong, file + " lasts 0:05, not the 0:10 asked for."},
        {"begun at the key frame before the start",
         ends({decoding(picture, 0.07, 11.23, 0.07, 2.07), decoding(sound, -0.01, 11.05)}, 11.23),
         true,
         true,
         10,
         5,
         Verdict::Kind::fit,
         {}},
        {"the whole video for a section", ends({decoding(picture, 0, 20, 0, 2), decoding(sound, 0, 20)}, 20), true,
         true, 10, 5, Verdict::Kind::longer, file + " lasts 0:20, not the 0:10 asked for."},
        {"one key frame, a minute before the start",
         ends({decoding(picture, 0, 65.09, 0), decoding(sound, 0, 65)}),
         true,
         true,
         5,
         60,
         Verdict::Kind::fit,
         {}},
        {"not earlier than the start itself", ends({decoding(picture, 0, 65.09, 0), decoding(sound, 0, 65)}), true,
         true, 5, 30, Verdict::Kind::longer, file + " lasts 1:05, not the 0:05 asked for."},
        {"sound begun a minute early", ends({decoding(sound, 0, 65.04)}), false, true, 5, 60, Verdict::Kind::longer,
         file + " lasts 1:05, not the 0:05 asked for."},
        {"sound cut where asked", ends({decoding(sound, 0, 10.02)}), false, true, 10, 0, Verdict::Kind::fit, {}},
        {"a picture cut exactly",
         ends({decoding(picture, 0, 10.04, 0, 0.04)}),
         true,
         false,
         10,
         5,
         Verdict::Kind::fit,
         {}},
        {"five hours decode", ends({decoding(sound, 0, 18000)}, 18000), false, true, 10, 0, Verdict::Kind::longer,
         file + " lasts 5:00:00, not the 0:10 asked for."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // `Expectation` takes sound before picture, the reverse of the order in `Case`. Both are
        // bools, so a swap would compile unnoticed.
        const DeliveredMedia::Expectation expected{c.sound, c.picture, c.length, c.lead};
        const Verdict verdict = DeliveredMedia::judge(c.reading, expected, file);
        EXPECT_EQ(verdict.kind, c.kind);
        EXPECT_EQ(verdict.problem, c.problem);
    }
}

// The two streams without decoded times differ only in the codec name, and both are refused, so
// the name has no say once streams are listed. One decoding picture beside them is enough.
TEST(DeliveredMedia, APictureCountsOnlyWhenItDecodes) {
    const Stream unnamed{Stream::Kind::picture, std::nullopt, 0.0, 10.0, std::nullopt, std::nullopt, 0.0, std::nullopt};
    const Stream named{Stream::Kind::picture, QStringLiteral("h264"), 0.0, 10.0,
                       std::nullopt,          std::nullopt,           0.0, std::nullopt};
    const Stream sound = decoding(Stream::Kind::sound, 0, 10);
    EXPECT_FALSE(DeliveredMedia::decodesPicture(ends({unnamed, sound})));
    EXPECT_FALSE(DeliveredMedia::decodesPicture(ends({named, sound})));
    EXPECT_TRUE(DeliveredMedia::decodesPicture(ends({named, decoding(Stream::Kind::picture, 0, 10), sound})));
    // The header alone is taken at its word.
    EXPECT_TRUE(DeliveredMedia::decodesPicture(read("h264", "aac")));
    EXPECT_FALSE(DeliveredMedia::decodesPicture(read({}, "aac")));
    // A reading that did not come about proves no picture, so the answer is false rather than a
    // guess.
    EXPECT_FALSE(DeliveredMedia::decodesPicture({Reading::Kind::unknown, {}}));
}

TEST(DeliveredMedia, AFileHoldingMoreThanTheStretchHoldsItAtItsEndOrWhereTheVideoDoes) {
    using Verdict = DeliveredMedia::Verdict;
    using Stretch = DeliveredMedia::Stretch;
    const QString subject = QStringLiteral("The downloaded file");
    struct Case {
        const char* name;
        Reading reading;
        // Times in the video, whereas `expected` is in the file's own times.
        double askedStart, askedEnd;
        std::optional<Stretch> expected;
    };
    Reading section = ends({decoding(Stream::Kind::sound, 0.02, 65.04)}, 65.04);
    // `ends` sets a start of 0, but this file's clock begins at 0.02. The stretch found must be
    // shifted by that much: 60 to 65 becomes 60.02 to 65.02.
    section.startTime = 0.02;
    const Case cases[] = {
        // Sound from the key frame at 0 to the asked end: its last five seconds.
        {"a section begun early", section, 60, 65, Stretch{60.02, 65.02}},
        // Past the asked end: the whole video, which holds it where the video does.
        {"the whole video", ends({decoding(Stream::Kind::sound, 0, 20)}, 20), 5, 15, Stretch{5, 15}},
        {"what was asked", ends({decoding(Stream::Kind::sound, 0, 10)}), 5, 15, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The arguments ask for sound without a picture, with no lead. Of the rows, 65 seconds for
        // 5 and 20 for 10 are therefore too long, while 10 for 10 is fit and yields no stretch to
        // look for.
        const Verdict verdict = DeliveredMedia::judge(c.reading, {true, false, c.askedEnd - c.askedStart, 0}, subject);
        const std::optional<Stretch> held = DeliveredMedia::stretchWithin(c.reading, verdict, c.askedStart, c.askedEnd);
        ASSERT_EQ(held.has_value(), c.expected.has_value());
        // The assertion above has made sure that both are set or both are unset, so past this line
        // both can be dereferenced.
        if (!held) continue;
        // Sums such as 60 + 0.02 are not exact in binary, hence a tolerance instead of equality.
        EXPECT_NEAR(held->start, c.expected->start, 1e-9);
        EXPECT_NEAR(held->end, c.expected->end, 1e-9);
    }
}

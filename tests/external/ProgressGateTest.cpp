/*
 * Feeds lines of downloader and ffmpeg output to a ProgressGate and compares each optional reading
 * with worked numbers. A gate is built from an expected stream count, an optional section length
 * in seconds and a clock, and everything later depends on the lines it has already taken, so their
 * order matters: announcements and destinations choose the stream to which the following
 * percentages belong. Most tests push a list through feed() and look at the result by line index,
 * while the pacing test moves the fake clock by hand. The expected values share one scheme: a lone
 * stream fills the bar to 0.99, and several streams divide the range up to 0.98.
 */
#include "ProgressGate.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

// A steady clock that moves only when told to.
struct FakeClock {
    std::chrono::steady_clock::time_point now{std::chrono::hours(1000)};
    ProgressGate::Clock function() {
        // The returned function holds a pointer to this object, so a FakeClock must outlive the
        // gates that use it and stay at its address. The tests declare the clock before the gate
        // for that reason, since locals are destroyed in reverse order.
        return [this] { return now; };
    }
};

// Feeds `lines` one per simulated second, so that pacing never hides a reading,
// and collects what the gate reports (absent readings included).
std::vector<std::optional<ProgressDetail>> feed(ProgressGate& gate, FakeClock& clock, const QStringList& lines) {
    std::vector<std::optional<ProgressDetail>> out;
    for (const QString& line : lines) {
        // The clock moves before the line is handed over, so even the first line of a second
        // feed() on the same clock comes a full second after the previous one.
        clock.now += 1s;
        // An entry is pushed for absent readings as well, which keeps out[i] matched to lines[i].
        // The indices in the tests rely on this.
        out.push_back(gate.processLine(line));
    }
    return out;
}

double progressOf(const std::optional<ProgressDetail>& reading) {
    // -1.0 lies outside the range of the bar, so a missing reading fails a numeric comparison
    // instead of dereferencing an empty optional.
    return reading ? reading->progress : -1.0;
}

QString percentLine(double percent, const char* total = "10.00MiB") {
    // The number is padded to six characters with two decimals, so 50 becomes " 50.00". Each such
    // line also carries a speed of 1048576 bytes per second and an ETA of 5 seconds, which the
    // pacing test expects to see carried over.
    return QStringLiteral("[download] %1% of %2 at  1.00MiB/s ETA 00:05").arg(percent, 6, 'f', 2).arg(total);
}

TEST(ProgressGate, streamRangesFollowTheAnnouncedOrder) {
    struct Case {
        const char* announcement;
        const char* first;
        const char* second;
        double split;
    };
    // The same two files are fed in both orders. The larger share of 0.85 goes with the mp4 file
    // and 0.15 with the m4a file, so split, the point where the first stream ends, depends on
    // which one comes first.
    const Case cases[] = {
        {"[info] abc: Downloading 1 format(s): 137+140", "out/T.f137.mp4", "out/T.f140.m4a", 0.85},
        {"[info] abc: Downloading 1 format(s): 140+137", "out/T.f140.m4a", "out/T.f137.mp4", 0.15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.announcement + std::string(" / ") + c.first);
        FakeClock clock;
        ProgressGate gate(2, std::nullopt, clock.function());
        const auto r = feed(
            gate, clock,
            {QString::fromUtf8(c.announcement), QStringLiteral("[download] Destination: ") + QString::fromUtf8(c.first),
             percentLine(0), percentLine(50), percentLine(100),
             QStringLiteral("[download] Destination: ") + QString::fromUtf8(c.second), percentLine(0), percentLine(50),
             percentLine(100)});
        // Announcements and destinations only change the state of the gate and give no reading of
        // their own.
        EXPECT_FALSE(r[0]);
        EXPECT_FALSE(r[1]);
        EXPECT_DOUBLE_EQ(progressOf(r[2]), 0.0);
        EXPECT_DOUBLE_EQ(progressOf(r[3]), c.split / 2);
        EXPECT_DOUBLE_EQ(progressOf(r[4]), c.split);
        EXPECT_FALSE(r[5]);
        // The second stream at 0% starts exactly where the first one ended, so the bar does not
        // jump at the change of file.
        EXPECT_DOUBLE_EQ(progressOf(r[6]), c.split);
        // The second stream covers what is left up to 0.98. With a split of 0.85, half of it gives
        // 0.85 + 0.13 / 2 = 0.915; with 0.15 it gives 0.15 + 0.83 / 2 = 0.565.
        EXPECT_DOUBLE_EQ(progressOf(r[7]), c.split + (0.98 - c.split) / 2);
        EXPECT_DOUBLE_EQ(progressOf(r[8]), 0.98);
        // Both streams' sizes are added up.
        EXPECT_EQ(r[8]->totalBytes, 2 * 10485760);
    }
}

TEST(ProgressGate, threeAnnouncedStreamsShareTheBarEqually) {
    FakeClock clock;
    ProgressGate gate(2, std::nullopt, clock.function());
    const auto r = feed(
        gate, clock,
        {QStringLiteral("[info] x: Downloading 1 format(s): 1+2+3"), QStringLiteral("[download] Destination: a.f1.mp4"),
         percentLine(100), QStringLiteral("[download] Destination: a.f2.mp4"), percentLine(50),
         QStringLiteral("[download] Destination: a.f3.m4a"), percentLine(100),
         // a fourth destination has no stream of its own
         QStringLiteral("[download] Destination: a.f4.m4a"), percentLine(100)});
    // Each stream is worth 0.98 / 3, about 0.3267. Thirds have no exact binary form, hence the
    // tolerance.
    EXPECT_NEAR(progressOf(r[2]), 0.98 / 3, 1e-12);
    // One whole share plus half of the next: 0.3267 * 1.5 = 0.49.
    EXPECT_NEAR(progressOf(r[4]), 0.98 / 3 * 1.5, 1e-12);
    // The second stream was left at 50%, yet the third destination moves on to the last share, so
    // its 100% reaches 0.98.
    EXPECT_NEAR(progressOf(r[6]), 0.98, 1e-12);
    EXPECT_NEAR(progressOf(r[8]), 0.98, 1e-12);
}

// The real run of the engine on a direct file link: the final file is written
// directly, so nothing is merged and the one stream gets the whole bar.
TEST(ProgressGate, aDirectFileIsOneStream) {
    FakeClock clock;
    // The gate is told to expect two streams, but the destination clip.mp4 has no format tag such
    // as ".f137" and no announcement came, so the expected values are those of a single stream.
    ProgressGate gate(2, std::nullopt, clock.function());
    const auto r = feed(gate, clock,
                        {
                            QStringLiteral("[generic] Extracting URL: http://127.0.0.1:18765/clip.mp4"),
                            QStringLiteral("[generic] clip: Downloading webpage"),
                            QStringLiteral("[download] Destination: out/clip.mp4"),
                            QStringLiteral("[download]   0.1% of    1.14MiB at  Unknown B/s ETA Unknown"),
                            QStringLiteral("[download]  43.8% of    1.14MiB at    1.41MiB/s ETA 00:00"),
                            QStringLiteral("[download] 100.0% of    1.14MiB at    1.26MiB/s ETA 00:00"),
                            QStringLiteral("[download] 100% of    1.14MiB in 00:00:00 at 1.25MiB/s"),
                        });
    // 0.1% of the single-stream range: 0.001 * 0.99 = 0.00099.
    EXPECT_NEAR(progressOf(r[3]), 0.00099, 1e-12);
    // "Unknown" must come out as an absent value and not as zero. No valid speed or ETA has been
    // seen yet that could be carried over.
    EXPECT_FALSE(r[3]->speedBps);
    EXPECT_FALSE(r[3]->etaSeconds);
    EXPECT_NEAR(progressOf(r[4]), 0.438 * 0.99, 1e-12);
    // 1.14 * 1048576 is 1195376.64, and the fraction is dropped.
    EXPECT_EQ(r[4]->totalBytes, 1195376);
    EXPECT_DOUBLE_EQ(progressOf(r[5]), 0.99);
    // Reported again after a quarter second even though nothing moved.
    EXPECT_DOUBLE_EQ(progressOf(r[6]), 0.99);
    EXPECT_EQ(r[6]->etaSeconds, 0);  // the last valid ETA
}

// An excerpt of the real run on a DASH manifest: "0+1" announced, fragments
// downloaded five at a time so that percentages jump back, the init fragment
// and an unfinished "100.0%" of fragment 10 of 11.
TEST(ProgressGate, aCapturedDashRunNeverGoesBackwards) {
    const QStringList lines = {
        "[info] manifest: Downloading 1 format(s): 0+1",
        "[dashsegments] Total fragments: 11",
        "[download] Destination: out/manifest.f0.mp4",
        "[download]   9.1% of ~   8.97KiB at   44.84KiB/s ETA 00:00 (frag 0/11)",
        "[download]   9.1% of ~   8.97KiB at   42.93KiB/s ETA 00:00 (frag 1/11)",
        "[download]   0.3% of ~ 528.12KiB at  125.15KiB/s ETA 00:07 (frag 1/11)",
        "[download]   0.6% of ~ 293.58KiB at  109.59KiB/s ETA 00:04 (frag 1/11)",
        "[download]  18.2% of ~ 293.58KiB at    1.77MiB/s ETA 00:03 (frag 2/11)",
        "[download]  11.9% of ~ 576.64KiB at    9.30MiB/s ETA 00:00 (frag 2/11)",
        "[download]  45.5% of ~ 781.88KiB at    6.88MiB/s ETA 00:00 (frag 5/11)",
        "[download]  42.3% of ~ 847.44KiB at  Unknown B/s ETA 00:00 (frag 5/11)",
        "[download] 100.0% of ~ 986.28KiB at   13.09MiB/s ETA 00:00 (frag 10/11)",
        "[download] 100.0% of ~ 986.28KiB at   12.08MiB/s ETA 00:00 (frag 11/11)",
        "[download] 100% of  986.28KiB in 00:00:00 at 5.48MiB/s",
        "[dashsegments] Total fragments: 11",
        "[download] Destination: out/manifest.f1.m4a",
        "[download]  15.8% of ~  99.69KiB at  Unknown B/s ETA 00:00 (frag 1/11)",
        "[download] 100.0% of ~ 175.05KiB at    1.69MiB/s ETA 00:00 (frag 11/11)",
        "[download] 100% of  175.05KiB in 00:00:00 at 2.22MiB/s",
    };
    FakeClock clock;
    ProgressGate gate(2, std::nullopt, clock.function());
    const auto r = feed(gate, clock, lines);
    double last = 0;
    for (size_t i = 0; i < r.size(); ++i) {
        // Lines without a reading are skipped and leave last as it is, so the comparison runs
        // across them to the next real reading. Equal values pass, because a held bar may be
        // reported again.
        if (!r[i]) continue;
        EXPECT_GE(r[i]->progress, last) << lines[int(i)].toStdString();
        last = r[i]->progress;
    }
    EXPECT_FALSE(r[3]);   // init fragment
    EXPECT_FALSE(r[11]);  // 100.0% with a fragment still to come
    // Fragment 1 of 11 is the first to count. The video's share is 0.85, so 9.1% shows as 0.07735.
    EXPECT_NEAR(progressOf(r[4]), 0.091 * 0.85, 1e-12);
    EXPECT_EQ(r[4]->totalBytes, 9185);                   // not recorded, passed through
    EXPECT_NEAR(progressOf(r[8]), 0.182 * 0.85, 1e-12);  // 11.9% is below the high-water mark
    // This line says "Unknown B/s", so the speed comes from the line before it.
    EXPECT_EQ(r[10]->speedBps, 6.88 * 1048576);          // last valid speed carried
    EXPECT_DOUBLE_EQ(progressOf(r[12]), 0.85);
    EXPECT_DOUBLE_EQ(progressOf(r[18]), 0.98);
    // The two rounded sizes are 986.28 * 1024 = 1009950 and 175.05 * 1024 = 179251 bytes.
    EXPECT_EQ(r[18]->totalBytes, 1009950 + 179251);
}

TEST(ProgressGate, aFinishedFirstStreamWithoutSignsOfASecondCollapsesToOne) {
    const QString intermediate = QStringLiteral("[download] Destination: out/T.f137.mp4");
    {
        FakeClock clock;
        ProgressGate gate(2, std::nullopt, clock.function());
        const auto r = feed(gate, clock, {intermediate, percentLine(50), percentLine(100)});
        // While the first file is under way a second stream is still expected, so 50% is half of
        // 0.85.
        EXPECT_DOUBLE_EQ(progressOf(r[1]), 0.425);
        // At 100% of a 10 MiB file with no announcement the gate settles for one stream, and the
        // bar goes to 0.99 instead of stopping at 0.85.
        EXPECT_DOUBLE_EQ(progressOf(r[2]), 0.99);
        EXPECT_EQ(r[2]->totalBytes, 10485760);
    }
    {
        // A 40 KB first stream is a header or a list: no collapse, no total.
        FakeClock clock;
        ProgressGate gate(2, std::nullopt, clock.function());
        const auto r =
            feed(gate, clock,
                 {intermediate, percentLine(100, "40.00KiB"), QStringLiteral("[download] Destination: out/T.f140.m4a"),
                  percentLine(0, "5.00MiB"), percentLine(50, "5.00MiB")});
        EXPECT_DOUBLE_EQ(progressOf(r[1]), 0.85);
        EXPECT_EQ(r[1]->totalBytes, 40960);
        EXPECT_DOUBLE_EQ(progressOf(r[3]), 0.85);
        EXPECT_DOUBLE_EQ(progressOf(r[4]), 0.85 + 0.13 / 2);
        // Only the 5 MiB of the second file are reported. The 40960 bytes of the small first one
        // are left out of the sum.
        EXPECT_EQ(r[4]->totalBytes, 5242880);
    }
    {
        // An announcement settles the count: no collapse.
        FakeClock clock;
        ProgressGate gate(2, std::nullopt, clock.function());
        const auto r =
            feed(gate, clock,
                 {QStringLiteral("[info] x: Downloading 1 format(s): 137+140"), intermediate, percentLine(100)});
        EXPECT_DOUBLE_EQ(progressOf(r[2]), 0.85);
    }
}

TEST(ProgressGate, neverBackwardsAndNeverBeyondTheCap) {
    FakeClock clock;
    ProgressGate gate(1, std::nullopt, clock.function());
    const auto r = feed(gate, clock,
                        {percentLine(60), percentLine(20), percentLine(-5), percentLine(100),
                         QStringLiteral("[download] 250.0% of 1.00MiB"), percentLine(10)});
    // With one stream 60% gives 0.6 * 0.99 = 0.594. The 20% that follows would be 0.198, so the
    // earlier value is held.
    EXPECT_DOUBLE_EQ(progressOf(r[0]), 0.594);
    EXPECT_DOUBLE_EQ(progressOf(r[1]), 0.594);
    EXPECT_FALSE(r[2]);  // a negative percentage is no progress line
    EXPECT_DOUBLE_EQ(progressOf(r[3]), 0.99);
    // 250% is still a progress line, unlike the negative one, but its value is limited to the cap.
    EXPECT_DOUBLE_EQ(progressOf(r[4]), 0.99);
    EXPECT_DOUBLE_EQ(progressOf(r[5]), 0.99);

    // A later correction of the stream model keeps what was shown.
    ProgressGate corrected(2, std::nullopt, clock.function());
    const auto c = feed(corrected, clock,
                        {QStringLiteral("[download] Destination: out/T.f137.mp4"), percentLine(60),
                         QStringLiteral("[info] x: Downloading 1 format(s): 22"), percentLine(10), percentLine(70)});
    // The first of two expected streams: 0.6 * 0.85 = 0.51.
    EXPECT_DOUBLE_EQ(progressOf(c[1]), 0.51);
    // The announcement of the single format 22 gives the stream the whole bar, where 10% is only
    // 0.099, so 0.51 stays until the new scale passes it.
    EXPECT_DOUBLE_EQ(progressOf(c[3]), 0.51);
    // 70% on the new scale is 0.7 * 0.99 = 0.693, above the held value, so the bar moves again.
    EXPECT_DOUBLE_EQ(progressOf(c[4]), 0.693);
}

TEST(ProgressGate, pacing) {
    FakeClock clock;
    ProgressGate gate(1, std::nullopt, clock.function());
    // Advances the clock by step and then feeds one line. Calls build on each other, so the steps
    // add up and their order cannot be changed.
    auto at = [&](std::chrono::milliseconds step, const QString& line) {
        clock.now += step;
        return gate.processLine(line);
    };
    EXPECT_TRUE(at(0ms, percentLine(50.0)));    // the first reading always
    // The bar would go from 0.495 to 0.49698, too small a step for a reading this soon.
    EXPECT_FALSE(at(10ms, percentLine(50.2)));  // 0.002 later, within 0.25 s
    // The step is measured on the bar, not in percentage points: 0.5049 - 0.495 = 0.0099.
    EXPECT_TRUE(at(10ms, percentLine(51.0)));   // 0.005 or more
    EXPECT_FALSE(at(100ms, QStringLiteral("[download]  51.0% of 10.00MiB")));
    // 300 ms have passed since the last reported reading but only 200 ms since the suppressed one.
    // A reading here shows that suppressed lines do not restart the interval.
    const auto repeated = at(200ms, QStringLiteral("[download]  51.0% of 10.00MiB"));
    ASSERT_TRUE(repeated);                     // due again after 0.25 s
    EXPECT_EQ(repeated->speedBps, 1048576.0);  // the last valid speed and ETA
    EXPECT_EQ(repeated->etaSeconds, 5);
    EXPECT_TRUE(at(300ms, percentLine(99.7)));
    // 99.7% and 99.95% are 0.98703 and 0.989505 on the bar, a step of about 0.0025 that would be
    // held back in the middle of the bar.
    EXPECT_TRUE(at(1ms, percentLine(99.95)));   // at the end, 0.002 is enough
    // The step is now 0.989901 - 0.989505, about 0.0004.
    EXPECT_FALSE(at(1ms, percentLine(99.99)));  // but not less than 0.001
}

TEST(ProgressGate, sectionModeReadsFfmpegTime) {
    FakeClock clock;
    // A section length of 60 seconds makes the time= field the measure of progress. The two
    // announced formats do not split the bar in this mode.
    ProgressGate gate(2, 60.0, clock.function());
    const auto r = feed(gate, clock,
                        {
                            QStringLiteral("[info] clip: Downloading 1 format(s): 137+140"),
                            QStringLiteral("[download] Destination: out/sec.mp4"),
                            QStringLiteral("frame=    0 fps=0.0 q=-1.0 size=       0kB time=00:00:00.00 "
                                           "bitrate=N/A speed=N/A    "),
                            QStringLiteral("frame=  750 fps=0.0 q=-1.0 size=     256kB time=00:00:30.00 "
                                           "bitrate= 293.6kbits/s speed=2.0x    "),
                            QStringLiteral("frame=  800 fps=0.0 q=-1.0 Lsize=     686kB time=00:00:40.00 "
                                           "bitrate= 562.2kbits/s speed=   0x    "),
                            QStringLiteral("frame= 9000 fps=0.0 q=-1.0 size=     686kB time=00:06:00.00 "
                                           "bitrate= 562.2kbits/s speed=15.7x    "),
                            QStringLiteral("[download] 100% of  686.32KiB in 00:00:00 at 794.68KiB/s"),
                        });
    EXPECT_DOUBLE_EQ(progressOf(r[2]), 0.0);
    EXPECT_DOUBLE_EQ(progressOf(r[3]), 0.5 * 0.99);  // one stream: the whole bar
    EXPECT_EQ(r[3]->etaSeconds, 15);                 // 30 s left at 2x
    // The size= field is what has been written so far and not a total, and speed=2.0x is a rate of
    // playback time and not bytes per second, so both values stay absent.
    EXPECT_FALSE(r[3]->totalBytes);
    EXPECT_FALSE(r[3]->speedBps);
    EXPECT_NEAR(progressOf(r[4]), 40.0 / 60 * 0.99, 1e-12);
    EXPECT_EQ(r[4]->etaSeconds, 15);  // speed 0 gives none; the last one is carried
    // 00:06:00 is 360 seconds, far past the 60 of the section. Progress stops at the cap and the
    // remaining time at zero, not below it.
    EXPECT_DOUBLE_EQ(progressOf(r[5]), 0.99);
    EXPECT_EQ(r[5]->etaSeconds, 0);
    EXPECT_DOUBLE_EQ(progressOf(r[6]), 0.99);

    // Without a usable section length the time lines mean nothing.
    for (double bad : {0.0, -3.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        ProgressGate plain(1, bad, clock.function());
        // A new gate always reports its first reading, so an absent one here means that the line
        // was rejected and not merely held back by pacing.
        EXPECT_FALSE(plain.processLine(QStringLiteral("size=1kB time=00:00:30.00 speed=2.0x")));
    }
}

TEST(ProgressGate, nonMediaDestinationsAreNotStreams) {
    FakeClock clock;
    ProgressGate gate(2, std::nullopt, clock.function());
    const auto r = feed(gate, clock,
                        {QStringLiteral("[info] x: Downloading 1 format(s): 137+140"),
                         QStringLiteral("[info] Writing video subtitles to: out/T.en.vtt"),
                         QStringLiteral("[download] Destination: out/T.en.vtt"), percentLine(100, "2.00KiB"),
                         QStringLiteral("[download] Destination: out/T.webp"),
                         QStringLiteral("[download] Destination: out/T.info.json"),
                         QStringLiteral("[download] Destination: out/T.f137.mp4"), percentLine(50), percentLine(100)});
    EXPECT_FALSE(r[3]);  // the subtitle's own percentage says nothing about the streams
    // Had the subtitle, the image or the JSON file used up a stream, the video would have started
    // further along: as stream 1 its 50% would show 0.915 instead of 0.425.
    EXPECT_DOUBLE_EQ(progressOf(r[7]), 0.425);
    EXPECT_DOUBLE_EQ(progressOf(r[8]), 0.85);  // the video is stream 0, not 1
}

// The real run of the engine on a page with a video and an English subtitle
// track, subtitles requested: the subtitle file comes first.
TEST(ProgressGate, subtitlePercentagesNeverMoveTheBar) {
    const QStringList lines = {
        "[info] page-1: Downloading subtitles: en",
        "[info] page-1: Downloading 1 format(s): 0",
        "[info] Writing video subtitles to: Page (1).en.vtt",
        "[download] Destination: Page (1).en.vtt",
        "[download] 100.0% of     38.00B at   14.84KiB/s ETA 00:00",
        "[download] 100% of     38.00B in 00:00:00 at 459.54B/s",
        "[download] Destination: Page (1).mp4",
        "[download]   3.9% of   25.62KiB at  Unknown B/s ETA Unknown",
        "[download]  58.5% of   25.62KiB at    3.76MiB/s ETA 00:00",
        "[download] 100.0% of   25.62KiB at    4.88MiB/s ETA 00:00",
    };
    // The result must be the same for both expected counts, because the announcement of the single
    // format 0 overrides what the constructor was given.
    for (const qint64 streams : {1, 2}) {
        SCOPED_TRACE(streams);
        FakeClock clock;
        ProgressGate gate(streams, std::nullopt, clock.function());
        const auto r = feed(gate, clock, lines);
        // The subtitle reaches 100% before the video starts. Since the bar does not go back,
        // counting it would pin the bar at its end for the whole video.
        EXPECT_FALSE(r[4]);
        EXPECT_FALSE(r[5]);
        EXPECT_NEAR(progressOf(r[7]), 0.039 * 0.99, 1e-12);
        // 25.62 * 1024 is 26234.88, cut to whole bytes. The 38 bytes of the subtitle are not
        // added.
        EXPECT_EQ(r[7]->totalBytes, 26234);
        EXPECT_NEAR(progressOf(r[8]), 0.585 * 0.99, 1e-12);
        EXPECT_DOUBLE_EQ(progressOf(r[9]), 0.99);
    }
    // A subtitle that was already there ends at the next media destination too.
    FakeClock clock;
    ProgressGate gate(1, std::nullopt, clock.function());
    const auto r = feed(gate, clock,
                        {"[download] Page.en.vtt has already been downloaded", percentLine(100, "38.00B"),
                         "[download] Destination: Page.mp4", percentLine(50)});
    // The "has already been downloaded" line names a file just as a destination line does, so the
    // percentage after it is also ignored as the subtitle's.
    EXPECT_FALSE(r[1]);
    EXPECT_DOUBLE_EQ(progressOf(r[3]), 0.495);
}

// The real run of the engine on an HLS master playlist with a separate audio
// rendition: "(frag 0/N)" is the first media fragment under way.
TEST(ProgressGate, hlsCountsFragmentZeroAsMedia) {
    QString captured =
        QString::fromUtf8(test::readFile(test::sourceDir() + "/tests/fixtures/captured/ytdlp-merge-hls.stdout.txt"));
    // Splits at carriage returns as well as newlines, and drops the empty pieces, so each progress
    // update becomes a line of its own.
    const QStringList lines = captured.split(QRegularExpression("[\r\n]+"), Qt::SkipEmptyParts);
    ASSERT_GT(lines.size(), 30);
    FakeClock clock;
    ProgressGate gate(2, std::nullopt, clock.function());
    const auto r = feed(gate, clock, lines);
    // Finds a captured line by its exact text and returns the reading with the same index, the
    // first one if the text is repeated. A line that is not there fails the test and gives an
    // empty reading, which avoids indexing with -1.
    const auto at = [&](const char* text) {
        const qsizetype i = lines.indexOf(QString::fromUtf8(text));
        EXPECT_GE(i, 0) << text;
        return i < 0 ? std::optional<ProgressDetail>() : r[size_t(i)];
    };
    // Fragment 0 counts here, unlike in the DASH run: 0.071 * 0.85 = 0.06035.
    EXPECT_NEAR(progressOf(at("[download]   7.1% of ~  98.41KiB at    2.16MiB/s ETA 00:00 (frag 0/4)")), 0.071 * 0.85,
                1e-12);
    EXPECT_NEAR(progressOf(at("[download]  25.0% of ~  98.41KiB at    6.18MiB/s ETA 00:00 (frag 0/4)")), 0.25 * 0.85,
                1e-12);
    // The audio is the second stream, so 15% of its 0.13 is added to the finished video: 0.85 +
    // 0.0195 = 0.8695.
    EXPECT_NEAR(progressOf(at("[download]  15.0% of ~  46.82KiB at    2.46MiB/s ETA 00:00 (frag 0/5)")),
                0.85 + 0.15 * 0.13, 1e-12);
    double last = 0;
    for (const auto& reading : r) {
        if (!reading) continue;
        EXPECT_GE(reading->progress, last);
        last = reading->progress;
    }
    EXPECT_DOUBLE_EQ(last, 0.98);

    // After a DASH stream's announcement, fragment 0 is its initialisation again.
    clock.now += 1s;
    EXPECT_FALSE(gate.processLine("[dashsegments] Total fragments: 11"));
    clock.now += 1s;
    EXPECT_FALSE(gate.processLine("[download]  99.0% of ~ 8.97KiB at 44.84KiB/s ETA 00:00 (frag 0/11)"));
}

TEST(ProgressGate, fragmentInitLinesAndNoiseReportNothing) {
    FakeClock clock;
    ProgressGate gate(2, std::nullopt, clock.function());
    for (const char* line :
         {"[download]   9.1% of ~   8.97KiB at   44.84KiB/s ETA 00:00 (frag 0/11)",
          "[Merger] Merging formats into \"x\"", "Deleting original file out/manifest.f1.m4a (pass -k to keep)", "",
          "ERROR: unable to download video data"}) {
        clock.now += 1s;
        EXPECT_FALSE(gate.processLine(QString::fromUtf8(line))) << line;
    }
}

TEST(ProgressGate, hostileAnnouncementsAndSizes) {
    FakeClock clock;
    // A huge stream count, from construction or from a line, costs nothing.
    ProgressGate gate(std::numeric_limits<qint64>::max(), std::nullopt, clock.function());
    clock.now += 1s;
    // The share of one stream is so small that the result is practically zero. The check still
    // tells it from a missing reading, which would be -1.
    EXPECT_NEAR(progressOf(gate.processLine(percentLine(50))), 0.49 / 9.223372036854775807e18, 1e-12);
    // 300000 entries make a line of more than 600000 characters, which must be taken in without a
    // reading.
    const QString many = QStringLiteral("[info] x: Downloading 1 format(s): ") + QStringLiteral("1+").repeated(300000);
    EXPECT_FALSE(gate.processLine(many));

    // 300 nines times 2^40 is about 1.1e312, beyond even the range of a double, so the size has to
    // be limited before it is turned into an integer.
    const QString maxSize = QStringLiteral("[download]  50.0% of ") + QString(300, u'9') + QStringLiteral("TiB");
    ProgressGate two(2, std::nullopt, clock.function());
    feed(two, clock,
         {QStringLiteral("[info] x: Downloading 1 format(s): 137+140"),
          QStringLiteral("[download] Destination: T.f137.mp4"), maxSize,
          QStringLiteral("[download] Destination: T.f140.m4a")});
    clock.now += 1s;
    // Both streams have now named such a size, and adding two values at the qint64 limit would
    // overflow without a check.
    const auto reading = two.processLine(maxSize);
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->totalBytes, std::numeric_limits<qint64>::max());  // saturated, not wrapped
}

// Lines of both pipes arrive on two threads at once.
TEST(ProgressGate, concurrentReadersSeeMonotonicReadings) {
    // No fake clock here: FakeClock has no locking, and both threads would have to move it.
    ProgressGate gate(2);
    std::atomic<bool> backwards{false};
    std::atomic<bool> overCap{false};
    auto reader = [&](int offset) {
        // Each thread compares only its own readings. Between the threads the order in which calls
        // return is not fixed, so a shared maximum could report a step back that never happened.
        double last = -1;
        for (int i = 0; i < 20000; ++i) {
            // 7 has no common factor with 1000, so each thread runs through all values from 0.0 to
            // 99.9 and keeps dropping back. The offset of 500 holds the two threads 50 points
            // apart at equal i.
            const double percent = ((i * 7 + offset) % 1000) / 10.0;
            QString line = percentLine(percent);
            // Now and then the percentage gives way to a line that changes the shared state: a new
            // media file, a subtitle, or the kind of fragments. Later conditions win, so i = 0
            // ends up as the dashsegments line.
            if (i % 997 == 0) line = QStringLiteral("[download] Destination: out/T.f%1.mp4").arg(i);
            if (i % 991 == 0) line = QStringLiteral("[download] Destination: out/T.en.vtt");
            if (i % 983 == 0)
                line = i % 2 ? QStringLiteral("[hlsnative] Total fragments: 4") : QStringLiteral("[dashsegments] x");
            if (i % 13 == 0) line += QStringLiteral(" (frag 0/4)");
            if (const auto r = gate.processLine(line)) {
                if (r->progress < last) backwards = true;
                if (r->progress > 0.99) overCap = true;
                last = r->progress;
            }
        }
    };
    std::thread a(reader, 0);
    std::thread b(reader, 500);
    // The flags are read only after both threads have ended, so no late reading can be missed.
    a.join();
    b.join();
    EXPECT_FALSE(backwards);
    EXPECT_FALSE(overCap);
}

}  // namespace

/*
 * Checks the short texts that show sizes, speeds, remaining time, time codes and trim ranges, and
 * the summary line that joins them. The tables lean on rounding edges, unit limits and numbers
 * that are negative, infinite or not a number, since progress values must never overflow or print
 * nonsense. Tests run under a fixed English locale unless they set another, and the texts are
 * compared as UTF-8.
 */
#include "DownloadFormat.h"
#include "ProgressDetail.h"
#include "TestSupport.h"
#include "Utf8Text.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <limits>

using namespace quorvel;
using quorvel::test::u8;

namespace {

// NaN fails every ordered comparison, so a clamp made of two comparisons lets it through; the
// tables therefore test it apart from the infinities.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Puts US English in place before each test body, because the expected texts use its comma for
// grouping and its point for decimals.
class DownloadFormatTest : public ::testing::Test {
    test::DefaultLocale english_{QLocale(QLocale::English, QLocale::UnitedStates)};
};

}  // namespace

// TB is the largest unit, so 2^50 bytes show as 1,024 TB. Negative counts show as 0 B, including
// the smallest qint64, which cannot be negated without overflow.
TEST_F(DownloadFormatTest, BytesScaleInStepsOf1024) {
    const struct {
        qint64 count;
        const char* text;
    } cases[] = {
        {0, "0 B"},
        {-5, "0 B"},
        {std::numeric_limits<qint64>::min(), "0 B"},
        {1000, "1,000 B"},
        {1023, "1,023 B"},
        {1024, "1 KB"},
        {1536, "1.5 KB"},
        {5000000, "4.8 MB"},
        {1048575, "1,024 KB"},  // the unit is chosen before rounding
        {1048576, "1 MB"},
        {qint64(1) << 30, "1 GB"},
        {qint64(1) << 40, "1 TB"},
        {qint64(1) << 50, "1,024 TB"},
        {std::numeric_limits<qint64>::max(), "8,388,608 TB"},
        {1075, "1 KB"},  // 1.0498 rounds to 1.0: no trailing ".0"
        {1076, "1.1 KB"},
        // Exact halves round away from zero (1.25 and 3.25 KB), never to even.
        {1280, "1.3 KB"},
        {3328, "3.3 KB"},
    };
    for (const auto& c : cases) EXPECT_EQ(u8(DownloadFormat::bytes(c.count)), c.text) << c.count;
}

// Fractions of a byte are cut, not rounded: 512.9 gives 512. A speed of 0.4 is still positive, so
// it shows 0 B/s and not the dash. 1e30 lies beyond the qint64 range, so it cannot pass through a
// whole byte count.
TEST_F(DownloadFormatTest, SpeedShowsADashUnlessFiniteAndPositive) {
    const struct {
        double bps;
        const char* text;
    } cases[] = {
        {512.9, "512 B/s"}, {2621440.0, "2.5 MB/s"},
        {1024.0, "1 KB/s"}, {1e30, "909,494,701,772,928,256 TB/s"},
        {0.0, "–"},         {-1.0, "–"},
        {kInf, "–"},        {-kInf, "–"},
        {kNaN, "–"},        {0.4, "0 B/s"},
    };
    for (const auto& c : cases) EXPECT_EQ(u8(DownloadFormat::speed(c.bps)), c.text) << c.bps;
}

// The locale changes twice within one test, so the formatter must look it up on each call and not
// keep the first one.
TEST_F(DownloadFormatTest, NumbersFollowTheLocale) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(u8(DownloadFormat::bytes(1023)), "1.023 B");
    EXPECT_EQ(u8(DownloadFormat::bytes(1536)), "1,5 KB");
    EXPECT_EQ(u8(DownloadFormat::speed(2621440.0)), "2,5 MB/s");
    // The percent is plain digits as written; the sizes beside it follow the locale.
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    EXPECT_EQ(u8(DownloadFormat::summary(0.5, 1536, std::nullopt, std::nullopt)), "50% · ٧٦٨ B of ١٫٥ KB");
}

TEST_F(DownloadFormatTest, EtaAndTimecode) {
    // Minutes never turn into hours. From 100 minutes on the seconds are dropped, so 6059, which
    // is 100 minutes and 59 seconds, shows as 100m.
    const struct {
        qint64 seconds;
        const char* text;
    } etas[] = {
        {45, "45s"},       {0, "0s"},
        {-5, "0s"},        {59, "59s"},
        {60, "1m 0s"},     {125, "2m 5s"},
        {5999, "99m 59s"}, {6000, "100m"},
        {6059, "100m"},    {std::numeric_limits<qint64>::max(), "153722867280912930m"},
    };
    for (const auto& c : etas) EXPECT_EQ(u8(DownloadFormat::eta(c.seconds)), c.text) << c.seconds;

    // timecode() cuts fractions and stops at four hours, or 14400 seconds: both 20000 and infinity
    // give 4:00:00. Negative values and NaN give 0:00.
    const struct {
        double seconds;
        const char* text;
    } codes[] = {
        {61, "1:01"}, {3725, "1:02:05"}, {59.9, "0:59"},    {3599, "59:59"}, {3600, "1:00:00"}, {20000, "4:00:00"},
        {-3, "0:00"}, {kNaN, "0:00"},    {kInf, "4:00:00"}, {0, "0:00"},     {600, "10:00"},
    };
    for (const auto& c : codes) EXPECT_EQ(u8(DownloadFormat::timecode(c.seconds)), c.text) << c.seconds;

    // A length measured in a file is shown as it is, past four hours too.
    const struct {
        double seconds;
        const char* text;
    } lengths[] = {
        {61, "1:01"},          {3725, "1:02:05"}, {14400, "4:00:00"}, {14401, "4:00:01"}, {20000, "5:33:20"},
        {360000, "100:00:00"}, {59.9, "0:59"},    {-3, "0:00"},       {kNaN, "0:00"},
    };
    // No four-hour limit here: 20000 is 5 hours, 33 minutes and 20 seconds and shows as 5:33:20.
    for (const auto& c : lengths) EXPECT_EQ(u8(DownloadFormat::lengthTimecode(c.seconds)), c.text) << c.seconds;
}

// The start must lie strictly before the end. Equal, reversed, missing or NaN offsets give no text
// at all, not an empty one.
TEST_F(DownloadFormatTest, TrimRangeNeedsAnOrderedPair) {
    EXPECT_EQ(u8(DownloadFormat::trimRange(30.0, 105.0)), "0:30–1:45");
    EXPECT_EQ(u8(DownloadFormat::trimRange(0.0, 3600.0)), "0:00–1:00:00");
    EXPECT_EQ(u8(DownloadFormat::trimRange(30.0, 30.0)), std::nullopt);
    EXPECT_EQ(u8(DownloadFormat::trimRange(105.0, 30.0)), std::nullopt);
    EXPECT_EQ(u8(DownloadFormat::trimRange(std::nullopt, 30.0)), std::nullopt);
    EXPECT_EQ(u8(DownloadFormat::trimRange(30.0, std::nullopt)), std::nullopt);
    EXPECT_EQ(u8(DownloadFormat::trimRange(kNaN, 30.0)), std::nullopt);
}

// The time shown is the smaller of the engine's estimate and the remaining bytes divided by the
// speed. Half of 10485760 bytes at 1048576 per second leaves 5 seconds, which beats an estimate of
// 7 but not one of 3. In the last row the division by 1e-300 is far out of range, so the estimate
// stands.
TEST_F(DownloadFormatTest, SummaryJoinsThePartsPresent) {
    const struct {
        ProgressDetail detail;
        const char* text;
    } cases[] = {
        {ProgressDetail(0.425), "43%"},
        {ProgressDetail(0.2), "20%"},
        {ProgressDetail(1.2), "100%"},
        {ProgressDetail(-0.5), "0%"},
        {ProgressDetail(0.996), "100%"},
        {ProgressDetail(kNaN, 1024), "0% · 0 B of 1 KB"},
        {ProgressDetail(0.5, 10485760, 1048576.0, 7), "50% · 5 MB of 10 MB · 1 MB/s · ETA 5s"},
        {ProgressDetail(0.25, std::nullopt, 0.0, 90), "25% · – · ETA 1m 30s"},
        // Without a speed the engine's estimate stands.
        {ProgressDetail(0.5, 10485760, std::nullopt, 90), "50% · 5 MB of 10 MB · ETA 1m 30s"},
        // The engine's estimate wins when it is the shorter one.
        {ProgressDetail(0.5, 10485760, 1048576.0, 3), "50% · 5 MB of 10 MB · 1 MB/s · ETA 3s"},
        // Remaining bytes round up to a whole second.
        {ProgressDetail(0.5, 1000, 300.0, 60), "50% · 500 B of 1,000 B · 300 B/s · ETA 2s"},
        // Nothing remains: the engine's value is kept.
        {ProgressDetail(1.0, 1000, 300.0, 4), "100% · 1,000 B of 1,000 B · 300 B/s · ETA 4s"},
        // Hostile numbers clamp rather than overflow.
        {ProgressDetail(kInf, -10, kNaN, -3), "100% · 0 B of 0 B · – · ETA 0s"},
        {ProgressDetail(2.0, 1024), "100% · 1 KB of 1 KB"},
        {ProgressDetail(0.5, std::numeric_limits<qint64>::max(), 1e-300, std::numeric_limits<qint64>::max()),
         "50% · 4,194,304 TB of 8,388,608 TB · 0 B/s · ETA 153722867280912930m"},
    };
    for (const auto& c : cases) {
        const auto& d = c.detail;
        // The overload with separate values and the one taking the whole detail must give the same
        // text.
        EXPECT_EQ(u8(DownloadFormat::summary(d.progress, d.totalBytes, d.speedBps, d.etaSeconds)), c.text);
        EXPECT_EQ(u8(DownloadFormat::summary(d)), c.text);
    }
}

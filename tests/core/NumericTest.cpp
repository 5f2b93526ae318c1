/*
 * Covers the conversions that turn untrusted doubles into usable numbers, and the progress record
 * built from such numbers. Offsets and durations outside the range are refused with nullopt,
 * whereas integers and percentages are clamped into it. Tables of edge values go through each
 * function, and whole percentages are also compared with the text of DownloadFormat::summary, so
 * the two displays cannot drift apart.
 */
#include "DownloadFormat.h"
#include "Numeric.h"
#include "ProgressDetail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quorvel;

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();
}  // namespace

TEST(Numeric, TimeOffsetAndDurationAcceptOnlyFiniteValuesUpToFourHours) {
    // The limit of 14400 seconds is inclusive. NaN fails too, although it compares false with both
    // ends of the range.
    const struct {
        double x;
        std::optional<double> expected;
    } cases[] = {
        {0.0, 0.0},           {12.5, 12.5},         {14400.0, 14400.0},    {14400.5, std::nullopt},
        {-0.1, std::nullopt}, {kInf, std::nullopt}, {-kInf, std::nullopt}, {kNaN, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Numeric::timeOffset(c.x), c.expected) << c.x;
        EXPECT_EQ(Numeric::mediaDuration(c.x), c.expected) << c.x;
    }
}

TEST(Numeric, IntClampsAndTruncatesTowardZero) {
    // NaN becomes the lower bound, while an infinity goes to the bound on its side. The double
    // 9223372036854775808.0 is 2^63, one more than kMax. Since kMax itself rounds up to 2^63 as a
    // double, a check that merely asks whether x is greater than the limit would let this value
    // through to an overflowing cast.
    const struct {
        double x;
        qint64 lower, upper, expected;
    } cases[] = {
        {kNaN, 3, 9, 3},
        {-kInf, 3, 9, 3},
        {kInf, 3, 9, 9},
        {2.9, 3, 9, 3},
        {9.9, 3, 9, 9},
        {5.99, 3, 9, 5},
        {-5.99, -10, 10, -5},
        {-0.5, 0, 14400, 0},
        {59.9, 0, 14400, 59},
        {20000.0, 0, 14400, 14400},
        // Doubles at and beyond the 64-bit limits must clamp, not overflow.
        {9223372036854775808.0, 0, kMax, kMax},
        {1e300, kMin, kMax, kMax},
        {-9223372036854775808.0, kMin, kMax, kMin},
        {-1e300, kMin, kMax, kMin},
        {kInf, 0, kMax, kMax},
        {1e18, 0, kMax, 1000000000000000000},
        // A reversed range falls back to its lower bound.
        {5.0, 9, 3, 9},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Numeric::toInt(c.x, c.lower, c.upper), c.expected) << c.x << " in " << c.lower << "..." << c.upper;
        EXPECT_EQ(Numeric::int64(c.x, c.lower, c.upper), c.expected) << c.x;
    }
}

TEST(Numeric, PercentTruncatesAndClamps) {
    const struct {
        double fraction;
        int expected;
    } cases[] = {
        {0.0, 0}, {0.999, 99}, {0.5, 50}, {1.0, 100}, {1.2, 100}, {-0.3, 0}, {kNaN, 0}, {kInf, 100}, {-kInf, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Numeric::percent(c.fraction), c.expected) << c.fraction;

    // The engine reports "57.0%" as 0.57, whose product with 100 falls a hair
    // short of 57; every whole percentage reads as itself, as the rounded summary has it.
    for (int whole = 0; whole <= 100; ++whole) {
        EXPECT_EQ(Numeric::percent(whole / 100.0), whole) << whole;
        EXPECT_TRUE(DownloadFormat::summary(whole / 100.0, std::nullopt, std::nullopt, std::nullopt)
                        .startsWith(QString::number(whole) + u'%'))
            << whole;
    }
    // The product is 56.99, so whatever makes up for rounding errors must stay well below a
    // hundredth of a percent.
    EXPECT_EQ(Numeric::percent(0.5699), 56) << "a real fraction below still cuts toward zero";
}

TEST(ProgressDetail, OptionalPartsDefaultToAbsent) {
    const ProgressDetail detail(0.25);
    EXPECT_EQ(detail.progress, 0.25);
    EXPECT_FALSE(detail.totalBytes);
    EXPECT_FALSE(detail.speedBps);
    EXPECT_FALSE(detail.etaSeconds);
    EXPECT_EQ(ProgressDetail(0.5, 10, 2.0, 7), ProgressDetail(0.5, 10, 2.0, 7));
    // An absent remaining time differs from a given one, so equality takes the optional parts into
    // account.
    EXPECT_NE(ProgressDetail(0.5, 10, 2.0, 7), ProgressDetail(0.5, 10, 2.0));
}

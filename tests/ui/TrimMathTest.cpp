// The trim editor's arithmetic: the duration it accepts, where the track draws
// the bounds, and what taps, the three drags and the four steppers make of the
// bounds, snaps and gaps included, down to not-a-number inputs.

#include "TrimMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quorvel;
using TrimMath::Bounds;
using TrimMath::Stepper;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::nullopt_t none = std::nullopt;

// A track 214 points wide: 200 points of time axis, 7 points in from each edge.
constexpr double kTrack = 214;
constexpr double kUsable = 200;

// The x position of second `t` on that track of a video of `duration` seconds.
double xAt(double t, double duration = 100) {
    return TrimMath::handleVisualWidth / 2 + t / duration * kUsable;
}
// The translation that moves a bound by `seconds`.
double travel(double seconds, double duration = 100) {
    return seconds / duration * kUsable;
}

std::string show(const std::optional<double>& v) {
    return v ? std::to_string(*v) : std::string("none");
}
std::string show(const Bounds& b) {
    return "{" + show(b.trimIn) + ", " + show(b.trimOut) + "}";
}

// Equal within a millisecond: steps like 1.3 − 1 are not exact in binary.
::testing::AssertionResult near(const Bounds& actual, const Bounds& expected) {
    const auto same = [](const std::optional<double>& a, const std::optional<double>& e) {
        if (a.has_value() != e.has_value()) return false;
        return !a || std::abs(*a - *e) < 1e-3 || (std::isnan(*a) && std::isnan(*e));
    };
    if (same(actual.trimIn, expected.trimIn) && same(actual.trimOut, expected.trimOut))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << show(actual) << ", expected " << show(expected);
}

}  // namespace

TEST(TrimMath, DurationIsCappedAndNeverBelowOneSecond) {
    const struct {
        double given, expected;
    } cases[] = {
        {100, 100},     {0, 1},      {-0.0, 1},     {0.5, 1},       {1, 1},        {14400, 14400},
        {20000, 14400}, {-5, 14400}, {kInf, 14400}, {-kInf, 14400}, {kNaN, 14400},
    };
    for (const auto& c : cases) EXPECT_EQ(TrimMath::normalizedDuration(c.given), c.expected) << c.given;
}

TEST(TrimMath, WithNoTrimTheWholeVideoIsSelectedAndOnlyTheInnerSteppersWork) {
    const Bounds untrimmed;
    EXPECT_FALSE(TrimMath::hasTrim(untrimmed));
    EXPECT_EQ(TrimMath::selectedDuration(untrimmed, 100), 100);
    EXPECT_TRUE(TrimMath::hasTrim({5.0, none}));
    EXPECT_TRUE(TrimMath::hasTrim({none, 5.0}));

    const struct {
        Stepper stepper;
        bool enabled;
        const char* help;
        const char* name;
    } cases[] = {
        {Stepper::startMinus, false, "At beginning of video", "Subtract 1 second from trim start"},
        {Stepper::startPlus, true, "Add 1s to start", "Add 1 second to trim start"},
        {Stepper::endMinus, true, "Subtract 1s from end", "Subtract 1 second from trim end"},
        {Stepper::endPlus, false, "At end of video", "Add 1 second to trim end"},
    };
    for (const auto& c : cases) {
        const bool enabled = TrimMath::isEnabled(c.stepper, untrimmed, 100);
        EXPECT_EQ(enabled, c.enabled) << c.help;
        EXPECT_EQ(TrimMath::help(c.stepper, enabled), c.help);
        EXPECT_EQ(TrimMath::accessibleName(c.stepper), c.name);
    }
    EXPECT_EQ(TrimMath::help(Stepper::startPlus, false), "Cannot exceed trim end");
    EXPECT_EQ(TrimMath::help(Stepper::endMinus, false), "Cannot precede trim start");
    EXPECT_EQ(TrimMath::help(Stepper::startMinus, true), "Subtract 1s from start");
    EXPECT_EQ(TrimMath::help(Stepper::endPlus, true), "Add 1s to end");
}

TEST(TrimMath, SteppersAreDisabledAtTheGapAndAtTheEnds) {
    const struct {
        Bounds bounds;
        bool startMinus, startPlus, endMinus, endPlus;
    } cases[] = {
        {{30.0, 60.0}, true, true, true, true},    {{59.0, 60.0}, true, false, false, true},  // exactly the gap apart
        {{59.5, 60.0}, true, false, false, true},  // closer than the gap (written by others)
        {{none, 1.0}, false, false, false, true},  {{99.0, none}, true, false, false, false},
        {{-3.0, 120.0}, false, true, true, false},  // outside the video
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(show(c.bounds));
        EXPECT_EQ(TrimMath::isEnabled(Stepper::startMinus, c.bounds, 100), c.startMinus);
        EXPECT_EQ(TrimMath::isEnabled(Stepper::startPlus, c.bounds, 100), c.startPlus);
        EXPECT_EQ(TrimMath::isEnabled(Stepper::endMinus, c.bounds, 100), c.endMinus);
        EXPECT_EQ(TrimMath::isEnabled(Stepper::endPlus, c.bounds, 100), c.endPlus);
    }
}

TEST(TrimMath, AOneSecondVideoCannotBeTrimmed) {
    const double d = TrimMath::normalizedDuration(1);
    for (Stepper s : {Stepper::startMinus, Stepper::startPlus, Stepper::endMinus, Stepper::endPlus})
        EXPECT_FALSE(TrimMath::isEnabled(s, {}, d));
    // Wherever the tap lands, a start would have to stay at or below 0 and an end at or above 1.
    for (double t : {0.0, 0.1, 0.3, 0.5, 0.7, 0.9, 1.0})
        EXPECT_TRUE(near(TrimMath::tap({}, d, xAt(t, d), kUsable), {})) << t;
    EXPECT_TRUE(near(TrimMath::adjustIn({}, d, 1), {}));
    EXPECT_TRUE(near(TrimMath::adjustOut({}, d, -1), {}));
}

TEST(TrimMath, ATapMovesTheNearerBound) {
    const struct {
        const char* what;
        Bounds before;
        double seconds;
        Bounds after;
    } cases[] = {
        {"start nearer", {}, 30, {30.0, none}},
        {"end nearer", {}, 60, {none, 60.0}},
        {"exactly between moves the end", {20.0, 80.0}, 50, {20.0, 50.0}},
        {"just before the middle moves the start", {20.0, 80.0}, 49, {49.0, 80.0}},
        {"start at the beginning clears it", {10.0, 90.0}, 0.1, {none, 90.0}},
        {"start below the snap distance clears it", {10.0, 90.0}, 0.15, {none, 90.0}},
        {"start past the snap distance stays", {10.0, 90.0}, 0.3, {0.3, 90.0}},
        {"end near the video's end clears it", {10.0, 90.0}, 99.9, {10.0, none}},
        {"end past duration − snap clears it", {10.0, 90.0}, 99.85, {10.0, none}},
        {"end before duration − snap stays", {10.0, 90.0}, 99.7, {10.0, 99.7}},
        {"start stops a second before the end", {30.0, 31.5}, 30.7, {30.5, 31.5}},
        {"end moves to the tap", {30.0, 90.0}, 60.5, {30.0, 60.5}},
        {"end stops a second after the start", {30.0, 31.5}, 30.8, {30.0, 31.0}},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(near(TrimMath::tap(c.before, 100, xAt(c.seconds), kUsable), c.after)) << c.what;

    // Taps beyond the time axis land on its ends.
    EXPECT_TRUE(near(TrimMath::tap({}, 100, -50, kUsable), {}));
    EXPECT_TRUE(near(TrimMath::tap({10.0, 90.0}, 100, kTrack + 50, kUsable), {10.0, none}));
}

TEST(TrimMath, SteppersMoveOneSecondAndSnap) {
    const struct {
        const char* what;
        Bounds before;
        bool start;
        double delta;
        Bounds after;
    } cases[] = {
        {"start down from 1.1 clears it", {1.1, none}, true, -1, {}},
        {"start down from 1.3 keeps 0.3", {1.3, none}, true, -1, {0.3, none}},
        {"start up from none", {none, 50.0}, true, 1, {1.0, 50.0}},
        {"start up with an end of 2 s", {none, 2.0}, true, 1, {1.0, 2.0}},
        {"start up stops a second before the end", {48.5, 50.0}, true, 1, {49.0, 50.0}},
        {"start down from none stays none", {}, true, -1, {}},
        {"start up to 1.2 snaps at 0.2 only", {0.2, none}, true, 1, {1.2, none}},
        {"end up from 99.5 clears it", {none, 99.5}, false, 1, {}},
        {"end down from none", {}, false, -1, {none, 99.0}},
        {"end down stops a second after the start", {50.0, 51.5}, false, -1, {50.0, 51.0}},
        {"end up from none stays none", {}, false, 1, {}},
    };
    for (const auto& c : cases) {
        const Bounds after =
            c.start ? TrimMath::adjustIn(c.before, 100, c.delta) : TrimMath::adjustOut(c.before, 100, c.delta);
        EXPECT_TRUE(near(after, c.after)) << c.what;
    }
}

TEST(TrimMath, AStepThatADisabledButtonStandsForChangesNothing) {
    // The handles' accessibility actions step whether or not the buttons are enabled.
    const struct {
        Bounds bounds;
        Stepper stepper;
    } cases[] = {
        {{}, Stepper::startMinus},          {{}, Stepper::endPlus},
        {{59.0, 60.0}, Stepper::startPlus}, {{59.0, 60.0}, Stepper::endMinus},
        {{none, 1.0}, Stepper::startPlus},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(TrimMath::isEnabled(c.stepper, c.bounds, 100)) << show(c.bounds);
        const double delta = TrimMath::delta(c.stepper);
        const Bounds after = TrimMath::movesStart(c.stepper) ? TrimMath::adjustIn(c.bounds, 100, delta)
                                                             : TrimMath::adjustOut(c.bounds, 100, delta);
        EXPECT_TRUE(near(after, c.bounds)) << show(c.bounds);
    }
}

TEST(TrimMath, HandleDragsFollowTheTranslationAndKeepTheGap) {
    // From the bound captured at the drag's first change.
    EXPECT_TRUE(near(TrimMath::dragIn({20.0, 60.0}, 100, 20, travel(15), kUsable), {35.0, 60.0}));
    EXPECT_TRUE(near(TrimMath::dragIn({20.0, 60.0}, 100, 20, travel(-30), kUsable), {none, 60.0}));
    EXPECT_TRUE(near(TrimMath::dragIn({20.0, 60.0}, 100, 20, travel(-19.7), kUsable), {0.3, 60.0}));
    // Beyond the end: stops a second before it.
    EXPECT_TRUE(near(TrimMath::dragIn({20.0, 60.0}, 100, 20, travel(70), kUsable), {59.0, 60.0}));
    EXPECT_TRUE(near(TrimMath::dragIn({}, 100, 0, travel(500), kUsable), {99.0, none}));

    EXPECT_TRUE(near(TrimMath::dragOut({20.0, 60.0}, 100, 60, travel(-10), kUsable), {20.0, 50.0}));
    // Before the start: stops a second after it.
    EXPECT_TRUE(near(TrimMath::dragOut({20.0, 60.0}, 100, 60, travel(-70), kUsable), {20.0, 21.0}));
    EXPECT_TRUE(near(TrimMath::dragOut({}, 100, 100, travel(-200), kUsable), {none, 1.0}));
    EXPECT_TRUE(near(TrimMath::dragOut({20.0, 60.0}, 100, 60, travel(39.7), kUsable), {20.0, 99.7}));
}

TEST(TrimMath, ABoundExactlyAtTheSnapDistanceIsNone) {
    EXPECT_TRUE(near(TrimMath::dragIn({}, 100, 0.2, 0, kUsable), {}));
    EXPECT_TRUE(near(TrimMath::dragOut({}, 100, 99.8, 0, kUsable), {}));
    EXPECT_TRUE(near(TrimMath::dragRange(100, 0.2, 99.8, 0, kUsable), {}));
    EXPECT_TRUE(near(TrimMath::adjustOut({none, 100.8}, 100, -1), {}));
    // Just inside, both stay.
    EXPECT_TRUE(near(TrimMath::dragRange(100, 0.25, 99.75, 0, kUsable), {0.25, 99.75}));
}

TEST(TrimMath, TheStretchKeepsItsLengthOnTheTrack) {
    const struct {
        const char* what;
        double initialIn, initialOut, seconds;
        Bounds after;
    } cases[] = {
        {"a little right", 10, 20, 5, {15.0, 25.0}},
        {"left past the beginning", 10, 20, -15, {none, 10.0}},
        {"right past the end", 10, 20, 85, {90.0, none}},
        {"no trim cannot move left", 0, 100, -30, {}},
        {"no trim cannot move right", 0, 100, 30, {}},
        // The end comes from the start before it snaps: 0.15 + 10.
        {"start snaps, end keeps the length", 10, 20, -9.85, {none, 10.15}},
        {"end snaps past duration − snap", 10, 20, 79.85, {89.85, none}},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(near(TrimMath::dragRange(100, c.initialIn, c.initialOut, travel(c.seconds), kUsable), c.after))
            << c.what;
}

TEST(TrimMath, TheTrackDrawsBoundsClampedToIt) {
    const struct {
        const char* what;
        double width;
        Bounds bounds;
        TrimMath::Geometry expected;
    } cases[] = {
        {"no trim spans the axis", kTrack, {}, {200, 7, 207, 200}},
        {"a stretch", kTrack, {25.0, 75.0}, {200, 57, 157, 100}},
        {"bounds outside the video sit at the ends", kTrack, {-20.0, 250.0}, {200, 7, 207, 200}},
        {"a start after the end draws no stretch", kTrack, {80.0, 20.0}, {200, 167, 47, 0}},
        {"a track narrower than the handles keeps one point", 10, {50.0, none}, {1, 7.5, 8, 0.5}},
        {"no width yet", 0, {}, {1, 7, 8, 1}},
        // Not-a-number clamps to the end of the axis.
        {"an unknown start", kTrack, {kNaN, none}, {200, 207, 207, 0}},
    };
    for (const auto& c : cases) {
        const TrimMath::Geometry g = TrimMath::geometry(c.width, c.bounds, 100);
        EXPECT_EQ(g, c.expected) << c.what << ": " << g.usableWidth << " " << g.startX << " " << g.endX << " "
                                 << g.stretchWidth;
    }
}

TEST(TrimMath, NotANumberFollowsTheComparisons) {
    // A tap at an unknown place counts as the end of the axis.
    EXPECT_TRUE(near(TrimMath::tap({}, 100, kNaN, kUsable), {}));
    EXPECT_TRUE(near(TrimMath::tap({10.0, 50.0}, 100, kNaN, kUsable), {10.0, none}));
    // An unknown start is neither at the beginning nor a gap before the end.
    EXPECT_TRUE(TrimMath::isEnabled(Stepper::startMinus, {kNaN, none}, 100));
    EXPECT_TRUE(TrimMath::isEnabled(Stepper::startPlus, {kNaN, none}, 100));
    // With an unknown end, the step's max(v, 0) gives 0 and clears the start,
    // where the tap's max(0, v) keeps the unknown value.
    EXPECT_TRUE(near(TrimMath::adjustIn({5.0, kNaN}, 100, 1), {none, kNaN}));
    EXPECT_TRUE(near(TrimMath::dragIn({5.0, kNaN}, 100, 5, travel(1), kUsable), {kNaN, kNaN}));
    // An unknown distance to the end is not greater: the end moves.
    EXPECT_TRUE(near(TrimMath::tap({30.0, kNaN}, 100, xAt(40), kUsable), {30.0, 40.0}));
    // An unknown start: min(NaN, end − 1) is end − 1.
    EXPECT_TRUE(near(TrimMath::adjustIn({kNaN, 50.0}, 100, 1), {49.0, 50.0}));
}

/*
 * Turns pointer positions, translations and steps into trim bounds in seconds, and bounds into
 * track positions, keeping no state of its own. A new bound is first kept a gap from the other one
 * and on the track, and snapped to none last, so the snap sees the final position. Callers pass a
 * duration that went through normalizedDuration and a usable width that came from geometry: both
 * are at least 1, and the code here divides by them without a check.
 */
#include "TrimMath.h"

#include "Numeric.h"
#include "TranslationContext.h"

#include <cmath>

namespace quorvel::TrimMath {

namespace {

// Comparison-based on purpose: see the header.
double lesser(double a, double b) {
    // A failed comparison picks b, so the argument order matters for not-a-number: lesser(NaN, 5)
    // is 5, but lesser(5, NaN) is NaN.
    return a < b ? a : b;
}
double greater(double a, double b) {
    return a > b ? a : b;
}
// 1 for anything not below 1 (not-a-number included), 0 below 0.
double clampUnit(double v) {
    if (!(v < 1)) return 1;
    if (v < 0) return 0;
    return v;
}

std::optional<double> snappedStart(double v) {
    if (v <= snapDistance) return std::nullopt;
    return v;
}
std::optional<double> snappedEnd(double v, double duration) {
    if (v >= duration - snapDistance) return std::nullopt;
    return v;
}

double half() {
    return handleVisualWidth / 2;
}

// An end candidate kept a gap after the start and on the track.
std::optional<double> placedEnd(double candidate, const Bounds& bounds, double duration) {
    // The cap at the duration comes last, so the track's end wins over the gap: with a start at
    // 99.5 of 100, a candidate of 80 becomes 100.5, then 100, and is stored as none.
    const double v = lesser(greater(candidate, start(bounds) + minimumGap), duration);
    return snappedEnd(v, duration);
}
// A start candidate kept a gap before the end and on the track.
std::optional<double> placedStart(double candidate, const Bounds& bounds, double duration) {
    // With a duration of 1 and no end set, the upper limit is 0, so the start stays none wherever
    // it is moved.
    const double v = greater(0, lesser(candidate, end(bounds, duration) - minimumGap));
    return snappedStart(v);
}

constexpr TranslationContext trimText{"TrimSectionView"};

}  // namespace

double normalizedDuration(double seconds) {
    double d = Numeric::maximumMediaDuration;
    // −0 counts as 0; a negative, infinite or missing number is no length at all.
    if (std::isfinite(seconds) && !(seconds < 0)) d = lesser(seconds, Numeric::maximumMediaDuration);
    // Lengths such as 0 or 0.4 become 1, which keeps the divisions by the duration in geometry
    // away from zero.
    return greater(d, 1);
}

double start(const Bounds& bounds) {
    return bounds.trimIn.value_or(0);
}

double end(const Bounds& bounds, double duration) {
    return bounds.trimOut.value_or(duration);
}

bool hasTrim(const Bounds& bounds) {
    return bounds.trimIn.has_value() || bounds.trimOut.has_value();
}

double selectedDuration(const Bounds& bounds, double duration) {
    return greater(0, end(bounds, duration) - start(bounds));
}

double shownSelectedDuration(const Bounds& bounds, double duration) {
    const auto shown = [](double seconds) {
        // Each bound is turned into whole seconds before the subtraction; subtracting first could
        // give a length that the two shown bounds contradict.
        return double(Numeric::toInt(seconds, 0, qint64(Numeric::maximumMediaDuration)));
    };
    return greater(0, shown(end(bounds, duration)) - shown(start(bounds)));
}

Geometry geometry(double trackWidth, const Bounds& bounds, double duration) {
    Geometry g;
    // A track 254 wide leaves 240 for the time axis. With a duration of 120, a start at 30 is
    // drawn at 7 + 0.25 * 240 = 67 and an end at 90 at 187, a stretch of 120. A width of 0, as
    // before layout, still gives 1.
    g.usableWidth = greater(1, greater(1, trackWidth) - 2 * half());
    g.startX = half() + clampUnit(start(bounds) / duration) * g.usableWidth;
    g.endX = half() + clampUnit(end(bounds, duration) / duration) * g.usableWidth;
    g.stretchWidth = greater(0, g.endX - g.startX);
    return g;
}

Bounds tap(const Bounds& bounds, double duration, double x, double usableWidth) {
    // The inverse of the mapping in geometry: x = 67 with a usable width of 240 and a duration of
    // 120 gives 30 seconds. Taps in the inset at either end clamp to 0 or to the duration.
    const double t = clampUnit((x - half()) / usableWidth) * duration;
    const double toStart = std::abs(t - start(bounds));
    const double toEnd = std::abs(t - end(bounds, duration));
    Bounds result = bounds;
    // With no trim on 120 seconds, a tap at 50 is nearer the start and sets it to 50, while one at
    // 70 sets the end to 70.
    if (toEnd > toStart)
        result.trimIn = placedStart(t, bounds, duration);
    else
        result.trimOut = placedEnd(t, bounds, duration);
    return result;
}

bool tapReachesTrack(const Geometry& geometry, const Bounds& bounds, double x) {
    const double reach = handleHitWidth / 2;
    // The reach is 14 on each side of a handle's centre, edges included. On a track 254 wide with
    // no trim the handles sit at 7 and 247, so only taps between 21 and 233 pass.
    if (std::abs(x - geometry.startX) <= reach || std::abs(x - geometry.endX) <= reach) return false;
    return !(hasTrim(bounds) && x > geometry.startX && x < geometry.endX);
}

Bounds dragIn(const Bounds& bounds, double duration, double initialIn, double translation, double usableWidth) {
    Bounds result = bounds;
    // Only the end is read from `bounds` here; the start comes from `initialIn`. A translation of
    // 60 on a usable width of 240 and a duration of 120 adds 30 seconds.
    result.trimIn = placedStart(translation / usableWidth * duration + initialIn, bounds, duration);
    return result;
}

Bounds dragOut(const Bounds& bounds, double duration, double initialOut, double translation, double usableWidth) {
    Bounds result = bounds;
    result.trimOut = placedEnd(translation / usableWidth * duration + initialOut, bounds, duration);
    return result;
}

Bounds dragRange(double duration, double initialIn, double initialOut, double translation, double usableWidth) {
    const double length = initialOut - initialIn;
    double s = greater(0, translation / usableWidth * duration + initialIn);
    // Pushing past the end moves the start back instead of shortening the stretch: 20 to 50
    // dragged to 110 on 120 seconds becomes 90 to 120, and that end is then stored as none.
    if (s + length > duration) s = duration - length;
    // The end comes from the start before it snaps, so the length holds.
    const double e = s + length;
    return {snappedStart(s), snappedEnd(e, duration)};
}

Bounds adjustIn(const Bounds& bounds, double duration, double delta) {
    // max(v, 0) here, max(0, v) for taps and drags: they differ only for not-a-number.
    const double v = greater(lesser(start(bounds) + delta, end(bounds, duration) - minimumGap), 0);
    Bounds result = bounds;
    // A start of 1.1 stepped by −1 lands near 0.1, within the snap distance, and is stored as
    // none.
    result.trimIn = snappedStart(v);
    return result;
}

Bounds adjustOut(const Bounds& bounds, double duration, double delta) {
    Bounds result = bounds;
    // An end of none steps from the duration: on 120 seconds, a step of −1 stores 119.
    result.trimOut = placedEnd(end(bounds, duration) + delta, bounds, duration);
    return result;
}

bool isEnabled(Stepper stepper, const Bounds& bounds, double duration) {
    const double s = start(bounds);
    const double e = end(bounds, duration);
    switch (stepper) {
        case Stepper::startMinus:
            // The tests are written as negations, so a not-a-number bound leaves the button
            // enabled.
            return !(s <= 0);
        case Stepper::startPlus:
            // Less than a full step of room is enough: with 8.5 and 10 the button is enabled, and
            // adjustIn caps the resulting 9.5 at 9.
            return !(s >= e - minimumGap);
        case Stepper::endMinus:
            return !(e <= s + minimumGap);
        case Stepper::endPlus:
            return !(e >= duration);
    }
    // Reached only by a value outside the four enumerators.
    return false;
}

QString help(Stepper stepper, bool enabled) {
    switch (stepper) {
        case Stepper::startMinus:
            return enabled ? trimText("Subtract 1s from start") : trimText("At beginning of video");
        case Stepper::startPlus:
            return enabled ? trimText("Add 1s to start") : trimText("Cannot exceed trim end");
        case Stepper::endMinus:
            return enabled ? trimText("Subtract 1s from end") : trimText("Cannot precede trim start");
        case Stepper::endPlus:
            return enabled ? trimText("Add 1s to end") : trimText("At end of video");
    }
    return {};
}

QString accessibleName(Stepper stepper) {
    switch (stepper) {
        case Stepper::startMinus:
            return trimText("Subtract 1 second from trim start");
        case Stepper::startPlus:
            return trimText("Add 1 second to trim start");
        case Stepper::endMinus:
            return trimText("Subtract 1 second from trim end");
        case Stepper::endPlus:
            return trimText("Add 1 second to trim end");
    }
    return {};
}

double delta(Stepper stepper) {
    return stepper == Stepper::startMinus || stepper == Stepper::endMinus ? -step : step;
}

bool movesStart(Stepper stepper) {
    return stepper == Stepper::startMinus || stepper == Stepper::startPlus;
}

}  // namespace quorvel::TrimMath

#pragma once

#include <QString>

#include <optional>

namespace quorvel {

// Every number of the trim editor: the duration it works with, where the two
// bounds and the selected stretch are drawn, and what a tap, a drag or a step
// makes of the bounds. The view forwards pointer positions and translations and
// draws what comes back.
//
// Bounds are optional seconds: no start means from the beginning, no end means
// to the end. The editor keeps a stored start above the snap distance and at
// most end − 1, and a stored end at least start + 1 and below duration − snap;
// bounds that others wrote are drawn clamped to the track and only the bound an
// operation moves is brought into these relations.
//
// Minimum and maximum here are plain comparisons (min(a, b) is a when a < b,
// else b), so a not-a-number input lands where those comparisons put it, not
// where std::min or std::clamp would.
namespace TrimMath {

// A start at or below it, or an end at or above duration minus it, is stored as none.
inline constexpr double snapDistance = 0.2;
// Least distance between start and end.
inline constexpr double minimumGap = 1.0;
// The stepper buttons' and the arrow keys' step.
inline constexpr double step = 1.0;
// Drawn width of a handle's bar; half of it insets the time axis at each end.
inline constexpr double handleVisualWidth = 14.0;
// Width of a handle's hit area.
inline constexpr double handleHitWidth = 28.0;
// Pointer travel before the selected stretch starts to move; the handles move at once.
inline constexpr double rangeDragThreshold = 1.0;
inline constexpr double handleDragThreshold = 0.0;
inline constexpr int stripSegments = 24;

struct Bounds {
    std::optional<double> trimIn;
    std::optional<double> trimOut;

    bool operator==(const Bounds&) const = default;
};

// The argument capped at 14,400 when finite and not negative, 14,400 when it is
// negative, infinite or not a number, and then at least 1.
double normalizedDuration(double seconds);

// trimIn, else 0.
double start(const Bounds& bounds);
// trimOut, else the duration.
double end(const Bounds& bounds, double duration);
bool hasTrim(const Bounds& bounds);
// end − start, at least 0.
double selectedDuration(const Bounds& bounds, double duration);
// The selection as the labels show it: the shown end less the shown start, each
// counted in whole seconds as its time code counts them, so that the three
// labels agree.
double shownSelectedDuration(const Bounds& bounds, double duration);

// Where the track draws things, for a track `trackWidth` wide.
struct Geometry {
    double usableWidth = 1;  // the time axis' length; taps and drags are measured against it
    double startX = 0;
    double endX = 0;
    double stretchWidth = 0;  // endX − startX, at least 0

    bool operator==(const Geometry&) const = default;
};
Geometry geometry(double trackWidth, const Bounds& bounds, double duration);

// A tap at `x` on the track moves the nearer bound there; a tap exactly between
// the two moves the end.
Bounds tap(const Bounds& bounds, double duration, double x, double usableWidth);
// Whether a tap at `x` is the track's own. The handles' frames take their own
// clicks, and so does the selected stretch once a trim is set; with none set the
// stretch is the whole video, where a tap places the first bound.
bool tapReachesTrack(const Geometry& geometry, const Bounds& bounds, double x);

// The start handle's drag: the start captured at the drag's first change plus
// the drag's whole translation.
Bounds dragIn(const Bounds& bounds, double duration, double initialIn, double translation, double usableWidth);
// The end handle's drag, likewise from the end captured at its first change.
Bounds dragOut(const Bounds& bounds, double duration, double initialOut, double translation, double usableWidth);
// The selected stretch's drag: keeps its length, stays on the track, and its
// end follows the start before that start is snapped.
Bounds dragRange(double duration, double initialIn, double initialOut, double translation, double usableWidth);

// One step of `delta` seconds of the start or of the end.
Bounds adjustIn(const Bounds& bounds, double duration, double delta);
Bounds adjustOut(const Bounds& bounds, double duration, double delta);

// The four stepper buttons, in the order of the controls row.
enum class Stepper { startMinus, startPlus, endMinus, endPlus };

bool isEnabled(Stepper stepper, const Bounds& bounds, double duration);
// The hover help: why it is disabled, else what it does.
QString help(Stepper stepper, bool enabled);
QString accessibleName(Stepper stepper);
// The step the button takes: −1 or +1 seconds.
double delta(Stepper stepper);
bool movesStart(Stepper stepper);

}  // namespace TrimMath
}  // namespace quorvel

/*
 * Builds the named animations as a duration paired with an easing curve. The two springs are
 * sampled through custom easing functions, which turn progress back into seconds with the same
 * response and damping that set the duration; both must come from one pair of constants, or the
 * curve would be cut short or stretched. The others are cubic Bézier curves with fixed durations.
 */
#include "AppMotion.h"

#include <QPointF>

#include <cmath>
#include <numbers>

namespace quorvel::AppMotion {

namespace {

constexpr double interactiveResponse = 0.26, interactiveDamping = 0.72;
constexpr double revealResponse = 0.36, revealDamping = 0.82;

QEasingCurve bezier(QPointF c1, QPointF c2) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
    return curve;
}

// Easing functions are plain function pointers, one per spring.
qreal interactiveCurve(qreal progress) {
    const double seconds = progress * springDurationMs(interactiveResponse, interactiveDamping) / 1000.0;
    // At the end the spring is still slightly off its target, so the last step is pinned to
    // exactly 1.
    return progress >= 1.0 ? 1.0 : springPosition(seconds, interactiveResponse, interactiveDamping);
}

qreal revealCurve(qreal progress) {
    const double seconds = progress * springDurationMs(revealResponse, revealDamping) / 1000.0;
    return progress >= 1.0 ? 1.0 : springPosition(seconds, revealResponse, revealDamping);
}

Motion spring(double response, double damping, QEasingCurve::EasingFunction function) {
    QEasingCurve curve;
    curve.setCustomType(function);
    return {springDurationMs(response, damping), curve};
}

}  // namespace

double springPosition(double seconds, double response, double damping) {
    const double omega = 2.0 * std::numbers::pi / response;
    const double decay = std::exp(-damping * omega * seconds);
    // Critical damping needs its own form: the one below divides by omegaDamped, which is zero at
    // damping 1.
    if (damping >= 1.0) return 1.0 - decay * (1.0 + omega * seconds);
    const double omegaDamped = omega * std::sqrt(1.0 - damping * damping);
    return 1.0 -
           decay * (std::cos(omegaDamped * seconds) + damping * omega / omegaDamped * std::sin(omegaDamped * seconds));
}

int springDurationMs(double response, double damping) {
    const double omega = 2.0 * std::numbers::pi / response;
    // The time at which the decay factor has fallen to 1/1000: response 0.26 and damping 0.72 give
    // 397 ms.
    return static_cast<int>(std::lround(1000.0 * std::log(1000.0) / (damping * omega)));
}

// The CSS ease-out and ease-in-out curves.
Motion tactile() {
    return {120, bezier(QPointF(0.0, 0.0), QPointF(0.58, 1.0))};
}
Motion interactive() {
    return spring(interactiveResponse, interactiveDamping, interactiveCurve);
}
Motion reveal() {
    return spring(revealResponse, revealDamping, revealCurve);
}
Motion smooth() {
    return {200, bezier(QPointF(0.42, 0.0), QPointF(0.58, 1.0))};
}
Motion fade() {
    // Borrows only the curve, so a new tactile easing changes this one too.
    return {150, tactile().easing};
}
Motion handleHover() {
    return {100, tactile().easing};
}

}  // namespace quorvel::AppMotion

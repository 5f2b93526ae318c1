#pragma once

#include <QEasingCurve>

namespace quorvel {

// One named animation: how long it runs and how it moves.
struct Motion {
    int durationMs = 0;
    QEasingCurve easing;
};

// The named animations of every screen. They never look at the reduce-motion
// setting themselves: the views that use them attach no animation when it is on.
namespace AppMotion {

// Hover and press feedback: ease-out over 0.12 s.
Motion tactile();
// Selection changes of chips: a spring of response 0.26 s, damping 0.72.
Motion interactive();
// Content appearing: a spring of response 0.36 s, damping 0.82.
Motion reveal();
// Quiet colour changes: ease-in-out over 0.2 s.
Motion smooth();
// A thumbnail's picture coming and going over its placeholder: ease-out over 0.15 s.
Motion fade();
// A trim handle taking and losing the pointer: ease-out over 0.1 s.
Motion handleHover();

// A spring released from 0 towards 1: its position `seconds` later. `response`
// is the period of the undamped spring, `damping` the fraction of critical
// damping (0 < damping <= 1).
double springPosition(double seconds, double response, double damping);
// How long the spring takes until it stays within 0.1 % of its target.
int springDurationMs(double response, double damping);

}  // namespace AppMotion
}  // namespace quorvel

/*
 * Turns a position and a span into a whole-pixel offset and a slide time. setPosition() measures
 * the gap since the previous changed position and may slide, while setSpan() places the fill at
 * once. Both end in place(), which stays silent if the target pixel is unchanged.
 */
#include "ProgressFillMotion.h"

#include "AppMotion.h"
#include "AppMotionObject.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace quorvel {

int ProgressFillMotion::slideDurationMs(const Move& move) {
    if (move.reduceMotion || !move.sinceLastReportMs) return 0;
    const int distance = std::abs(move.toPx - move.fromPx);
    // On a 300 px bar the threshold is max(12, 30), so a 29 px move is drawn at once. For longer
    // moves, reports 150 ms apart leave at most 75 ms, under the 80 ms minimum, which also gives
    // 0.
    if (distance < std::max(jumpPx, move.spanPx / 10)) return 0;
    const auto duration = std::min<qint64>(AppMotion::smooth().durationMs, *move.sinceLastReportMs / 2);
    return duration < shortestSlideMs ? 0 : int(duration);
}

ProgressFillMotion::ProgressFillMotion(QObject* parent) : QObject(parent) {}

void ProgressFillMotion::setPosition(double position) {
    if (position == position_) return;
    position_ = position;
    emit positionChanged();
    std::optional<qint64> since;
    if (sinceReport_.isValid())
        since = sinceReport_.restart();
    else
        sinceReport_.start();
    place(slideDurationMs(
        {offset_, targetOffset(), int(std::lround(span_)), AppMotionObject::instance()->reduceMotion(), since}));
}

void ProgressFillMotion::setSpan(double span) {
    if (span == span_) return;
    span_ = span;
    emit spanChanged();
    // A bar that changes width (the window resized) is redrawn as it stands.
    place(0);
}

int ProgressFillMotion::targetOffset() const {
    // Zero when full, negative otherwise: position 0.25 on a 200 px bar gives -150. Clamping keeps
    // the fill within one bar width.
    return int(std::lround((std::clamp(position_, 0.0, 1.0) - 1.0) * span_));
}

void ProgressFillMotion::place(int duration) {
    const int target = targetOffset();
    if (target == offset_) return;
    // The duration first: the view's animation reads it as the offset changes.
    if (duration != slideDuration_) {
        slideDuration_ = duration;
        emit slideDurationChanged();
    }
    offset_ = target;
    emit offsetChanged();
}

}  // namespace quorvel

/*
 * Funnels each change of a trim handle's state through one setter, which settles `animated` before
 * the field and its `changed` signal, and works out the name and scale from the stored flags on
 * each read.
 */
#include "TrimHandleLook.h"

namespace quorvel {

TrimHandleLook::TrimHandleLook(QObject* parent) : QObject(parent) {}

void TrimHandleLook::set(bool& field, bool value, bool animate) {
    // An unchanged value leaves `animated` as the last real change set it.
    if (field == value) return;
    const bool animated = animate && !reduceMotion_;
    if (animated != animated_) {
        animated_ = animated;
        emit animatedChanged();
    }
    field = value;
    emit changed();
}

void TrimHandleLook::setIsStart(bool isStart) {
    set(isStart_, isStart, false);
}

void TrimHandleLook::setActive(bool active) {
    set(active_, active, false);
}

void TrimHandleLook::setHovering(bool hovering) {
    set(hovering_, hovering, true);
}

void TrimHandleLook::setReduceMotion(bool reduce) {
    set(reduceMotion_, reduce, false);
}

QString TrimHandleLook::accessibleName() const {
    return isStart_ ? tr("Trim start handle") : tr("Trim end handle");
}

qreal TrimHandleLook::scale() const {
    if (reduceMotion_) return 1.0;
    if (active_) return 1.06;
    return hovering_ ? 1.03 : 1.0;
}

}  // namespace quorvel

/*
 * Keeps the pill's inputs and its derived look in step for QML. Each setter drops unchanged
 * values, then `refresh()` recomputes `look_` and emits `changed`; colours are resolved from the
 * theme when read.
 */
#include "StatusPillState.h"

#include "AppMotionObject.h"
#include "AppThemeObject.h"
#include "RawEnum.h"

namespace quorvel {

StatusPillState::StatusPillState(QObject* parent) : QObject(parent) {
    inputs_.health = EngineHealth::ready();
    connect(AppThemeObject::instance(), &AppThemeObject::changed, this, &StatusPillState::changed);
    // Unlike a theme change, this goes through `refresh()`, because the dot's scale is stored in
    // `look_`.
    connect(AppMotionObject::instance(), &AppMotionObject::reduceMotionChanged, this, &StatusPillState::refresh);
    refresh();
}

void StatusPillState::setHealthLevel(const QString& level) {
    if (level == healthLevel_) return;
    healthLevel_ = level;
    // An unknown level counts as healthy, though the getter still returns the given string.
    inputs_.health.level = fromRawValue<EngineHealthLevel>(level).value_or(EngineHealthLevel::healthy);
    refresh();
}

void StatusPillState::setHealthCopy(const QString& copy) {
    if (copy == inputs_.health.copy) return;
    inputs_.health.copy = copy;
    refresh();
}

void StatusPillState::setRefreshing(bool refreshing) {
    if (refreshing == inputs_.isRefreshing) return;
    inputs_.isRefreshing = refreshing;
    refresh();
}

void StatusPillState::setCanRefresh(bool canRefresh) {
    if (canRefresh == inputs_.canRefresh) return;
    inputs_.canRefresh = canRefresh;
    refresh();
}

void StatusPillState::setHovering(bool hovering) {
    if (hovering == inputs_.isHovering) return;
    inputs_.isHovering = hovering;
    refresh();
}

void StatusPillState::refresh() {
    // The motion setting is pulled on each refresh, so the constructor's call picks up its initial
    // value too.
    const bool reduce = AppMotionObject::instance()->reduceMotion();
    if (reduce != inputs_.reduceMotion) {
        inputs_.reduceMotion = reduce;
        emit animatedChanged();
    }
    look_ = statusPillLook(inputs_);
    emit changed();
}

QColor StatusPillState::dotColor() const {
    return AppThemeObject::instance()->color(look_.dotColor);
}

QColor StatusPillState::textColor() const {
    return AppThemeObject::instance()->color(look_.textColor);
}

void StatusPillState::activate() {
    // Uses the computed look, so a click during a refresh emits nothing.
    if (look_.clickRefreshes) emit refreshRequested();
}

}  // namespace quorvel

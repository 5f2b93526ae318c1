/*
 * Turns the inputs of a QML button into a look and resolves that look against the live theme. Each
 * setter ignores an unchanged value, stores a new one, emits inputChanged() and calls refresh(),
 * which recomputes look_ and emits lookChanged(). Colours are resolved when read, not when the
 * look is computed.
 */
#include "ButtonStyleState.h"

#include "AppMotionObject.h"
#include "AppThemeObject.h"

namespace quorvel {

ButtonStyleState::ButtonStyleState(QObject* parent) : QObject(parent) {
    // A theme change needs no refresh(): look_ holds colour names, so telling bindings to read
    // again is enough.
    connect(AppThemeObject::instance(), &AppThemeObject::changed, this, &ButtonStyleState::lookChanged);
    connect(AppMotionObject::instance(), &AppMotionObject::reduceMotionChanged, this, [this] { refresh(); });
    refresh();
}

void ButtonStyleState::setKind(Kind kind) {
    if (kind == kind_) return;
    kind_ = kind;
    // Goes out before refresh(), as in the other setters, so a handler of inputChanged() still
    // reads the previous look.
    emit inputChanged();
    refresh();
}

void ButtonStyleState::setEnabled(bool enabled) {
    if (enabled == state_.enabled) return;
    state_.enabled = enabled;
    emit inputChanged();
    refresh();
}

void ButtonStyleState::setPointerInside(bool inside) {
    if (inside == pointerInside_) return;
    pointerInside_ = inside;
    // A disabled button ignores the pointer coming and going.
    if (state_.enabled) state_.hovering = inside;
    emit inputChanged();
    refresh();
}

void ButtonStyleState::setPressed(bool pressed) {
    if (pressed == state_.pressed) return;
    state_.pressed = pressed;
    emit inputChanged();
    refresh();
}

void ButtonStyleState::setSelected(bool selected) {
    if (selected == state_.selected) return;
    state_.selected = selected;
    emit inputChanged();
    // The one caller that passes true, which lets a chip use the selection motion for this change.
    refresh(true);
}

void ButtonStyleState::setTint(const QColor& tint) {
    if (tint == tint_) return;
    tint_ = tint;
    emit inputChanged();
    refresh();
}

void ButtonStyleState::refresh(bool selectionChanged) {
    const bool reduce = AppMotionObject::instance()->reduceMotion();
    if (reduce != state_.reduceMotion) {
        state_.reduceMotion = reduce;
        emit animatedChanged();
    }
    const bool chip = kind_ == QualityToggle || kind_ == EnhancementToggle;
    // Reset on each refresh, so a press right after a selection goes back to the tactile motion.
    selectionMotion_ = chip && selectionChanged;
    // The cast relies on Kind and ButtonStyleKind listing the same styles in the same order; a
    // change to one must be made in the other.
    look_ = buttonLook(static_cast<ButtonStyleKind>(kind_), state_);
    emit lookChanged();
}

qreal ButtonStyleState::fontSize() const {
    const AppThemeObject* theme = AppThemeObject::instance();
    switch (look_.text) {
        case TextRole::body:
            return theme->bodySize();
        case TextRole::callout:
            return theme->calloutSize();
        case TextRole::glyph:
            // Fixed, unlike the text sizes, which follow the desktop font.
            return glyphSize;
    }
    return theme->bodySize();
}

AppMotionObject::Kind ButtonStyleState::motion() const {
    return selectionMotion_ ? AppMotionObject::Interactive : AppMotionObject::Tactile;
}

QColor ButtonStyleState::effectiveTint() const {
    // An invalid colour means no tint, so setting one brings the accent back.
    return tint_.isValid() ? tint_ : AppThemeObject::instance()->accent();
}

QColor ButtonStyleState::resolve(const StyleColor& color) const {
    const AppThemeObject* theme = AppThemeObject::instance();
    QColor base;
    switch (color.source) {
        case StyleColor::Source::theme:
            base = theme->color(color.theme);
            break;
        case StyleColor::Source::tint:
            base = effectiveTint();
            break;
        case StyleColor::Source::legibleTint:
            base = theme->legible(effectiveTint());
            break;
        case StyleColor::Source::clear:
            return QColor(Qt::transparent);
    }
    // Opacity multiplies the base's own alpha: a tint of alpha 0.5 named at 0.1 comes out at 0.05.
    return theme->withOpacity(base, color.opacity);
}

}  // namespace quorvel

#pragma once

#include "AppTheme.h"

#include <QFont>

#include <optional>

namespace quorvel {

// The five looks of the application's buttons.
enum class ButtonStyleKind {
    accent,             // the primary action
    secondary,          // a tinted secondary action
    icon,               // a square glyph button
    qualityToggle,      // one chip of a single-choice row
    enhancementToggle,  // an on/off option chip
};

// A colour a style names: a theme colour, the button's tint (as it is or made
// legible as text), or nothing; at an opacity.
struct StyleColor {
    enum class Source { theme, tint, legibleTint, clear };
    Source source = Source::clear;
    ThemeColor theme = ThemeColor::canvas;
    double opacity = 1.0;

    static StyleColor of(ThemeColor color, double opacity = 1.0) { return {Source::theme, color, opacity}; }
    static StyleColor tint(double opacity = 1.0) { return {Source::tint, ThemeColor::canvas, opacity}; }
    static StyleColor legibleTint() { return {Source::legibleTint, ThemeColor::canvas, 1.0}; }
    static StyleColor none() { return {}; }
    friend bool operator==(const StyleColor&, const StyleColor&) = default;
};

enum class TextRole { body, callout, glyph };

struct ButtonState {
    bool enabled = true;
    bool hovering = false;  // as last seen while enabled
    bool pressed = false;
    bool selected = false;  // the chips: selected or active
    bool reduceMotion = false;
};

// How a button of a style looks in a state.
struct ButtonLook {
    TextRole text = TextRole::body;
    QFont::Weight weight = QFont::Normal;
    StyleColor label;
    StyleColor fill;
    std::optional<StyleColor> stroke;  // none: no border
    double strokeWidth = 0;
    double scale = 1.0;  // around the centre
    double opacity = 1.0;
};

ButtonLook buttonLook(ButtonStyleKind kind, const ButtonState& state);

}  // namespace quorvel

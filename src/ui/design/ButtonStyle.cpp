/*
 * Maps a button's kind and state to a complete look, without reading the theme or keeping any
 * state. buttonLook() picks the helper for the kind, which starts from a default ButtonLook and
 * sets text, colours and opacity, and then adds the scale, which is worked out separately. Colours
 * stay symbolic (a theme name or the button's tint, with an opacity), so a look remains valid when
 * the theme changes and whoever draws it must resolve them.
 */
#include "ButtonStyle.h"

namespace quorvel {

namespace {

using C = StyleColor;

// Scales apply only to an enabled button without reduced motion; the first
// case that holds wins.
double scale(ButtonStyleKind kind, const ButtonState& s) {
    if (!s.enabled || s.reduceMotion) return 1.0;
    switch (kind) {
        case ButtonStyleKind::accent:
            // Pressed is tested before hovering, since a pressed button is usually hovered too:
            // with both set the scale is 0.97, not 1.01.
            return s.pressed ? 0.97 : s.hovering ? 1.01 : 1.0;
        case ButtonStyleKind::secondary:
            return s.pressed ? 0.97 : 1.0;
        case ButtonStyleKind::icon:
            return s.pressed ? 0.92 : s.hovering ? 1.04 : 1.0;
        case ButtonStyleKind::qualityToggle:
        case ButtonStyleKind::enhancementToggle:
            // Unselected chips sit very slightly smaller.
            return s.pressed ? 0.96 : s.selected ? 1.0 : 0.99;
    }
    return 1.0;
}

ButtonLook accent(const ButtonState& s) {
    ButtonLook look;
    look.text = TextRole::body;
    look.weight = QFont::DemiBold;
    if (s.enabled) {
        look.label = C::of(ThemeColor::accentContrastingText);
        look.fill = C::of(ThemeColor::accent);
        look.stroke = C::of(ThemeColor::accentContrastingText, s.hovering ? 0.55 : 0.25);
    } else {
        look.label = C::of(ThemeColor::secondary);
        look.fill = C::of(ThemeColor::border, 0.2);
        look.stroke = C::of(ThemeColor::border);
    }
    look.strokeWidth = 0.5;
    look.opacity = s.enabled ? 1.0 : 0.55;
    return look;
}

ButtonLook secondary(const ButtonState& s) {
    ButtonLook look;
    look.text = TextRole::callout;
    look.weight = QFont::Medium;
    // Disabled is tested before hovering because ButtonState keeps the last hover seen while
    // enabled; in the other order a disabled button could still show its tint.
    if (!s.enabled) {
        look.label = C::of(ThemeColor::supportText);
        look.fill = C::of(ThemeColor::surface, 0.4);
        look.stroke = C::of(ThemeColor::border, 0.3);
    } else if (s.hovering) {
        // The label takes the legible form of the tint because it is read as text, while fill and
        // border use the tint as given, at low opacity.
        look.label = C::legibleTint();
        look.fill = C::tint(0.1);
        look.stroke = C::tint(0.45);
    } else {
        look.label = C::of(ThemeColor::secondary);
        look.fill = C::of(ThemeColor::surface);
        look.stroke = C::of(ThemeColor::border);
    }
    look.strokeWidth = 0.5;
    look.opacity = s.enabled ? 1.0 : 0.5;
    return look;
}

// The stroke is left unset, which means no border, and the fill is clear except while an enabled
// button is hovered.
ButtonLook icon(const ButtonState& s) {
    ButtonLook look;
    look.text = TextRole::glyph;
    look.weight = QFont::Medium;
    look.label = !s.enabled   ? C::of(ThemeColor::supportText)
                 : s.hovering ? C::legibleTint()
                              : C::of(ThemeColor::secondary);
    look.fill = s.enabled && s.hovering ? C::tint(0.12) : C::none();
    look.opacity = s.enabled ? 1.0 : 0.45;
    return look;
}

// The chips' colours follow selection and hover only; disabling acts through
// the opacity.
ButtonLook qualityToggle(const ButtonState& s) {
    ButtonLook look;
    look.text = TextRole::callout;
    look.weight = s.selected ? QFont::DemiBold : QFont::Normal;
    // Selection is tested first, so hovering changes nothing on a selected chip. The border goes
    // from 0.5 to 1.0 wide with selection, and the weight from normal to demi-bold.
    if (s.selected) {
        look.label = C::of(ThemeColor::accentContrastingText);
        look.fill = C::of(ThemeColor::accent);
        look.stroke = C::of(ThemeColor::accent);
        look.strokeWidth = 1.0;
    } else {
        look.label = s.hovering ? C::of(ThemeColor::accentText) : C::of(ThemeColor::secondary);
        look.fill = s.hovering ? C::of(ThemeColor::accent, 0.1) : C::of(ThemeColor::surface);
        look.stroke = C::of(ThemeColor::border);
        look.strokeWidth = 0.5;
    }
    look.opacity = s.enabled ? 1.0 : 0.5;
    return look;
}

ButtonLook enhancementToggle(const ButtonState& s) {
    ButtonLook look;
    look.text = TextRole::callout;
    look.weight = s.selected ? QFont::DemiBold : QFont::Normal;
    if (s.selected) {
        look.label = C::of(ThemeColor::accentText);
        // The selected fill is only a 12% wash of the accent, so the label uses accentText; the
        // solid accent fill of qualityToggle() needs accentContrastingText instead.
        look.fill = C::of(ThemeColor::accent, 0.12);
        look.stroke = C::of(ThemeColor::accent, 0.6);
        look.strokeWidth = 1.0;
    } else {
        look.label = s.hovering ? C::of(ThemeColor::primaryText) : C::of(ThemeColor::secondary);
        // Hovering lifts an unselected chip with the neutral raised colour, so the accent appears
        // on this kind only when it is selected.
        look.fill = s.hovering ? C::of(ThemeColor::raised) : C::of(ThemeColor::surface);
        look.stroke = C::of(ThemeColor::border);
        look.strokeWidth = 0.5;
    }
    look.opacity = s.enabled ? 1.0 : 0.5;
    return look;
}

}  // namespace

ButtonLook buttonLook(ButtonStyleKind kind, const ButtonState& state) {
    ButtonLook look;
    switch (kind) {
        case ButtonStyleKind::accent:
            look = accent(state);
            break;
        case ButtonStyleKind::secondary:
            look = secondary(state);
            break;
        case ButtonStyleKind::icon:
            look = icon(state);
            break;
        case ButtonStyleKind::qualityToggle:
            look = qualityToggle(state);
            break;
        case ButtonStyleKind::enhancementToggle:
            look = enhancementToggle(state);
            break;
    }
    // Must follow the switch: each helper returns a whole new look, whose default scale of 1.0
    // would overwrite one set earlier.
    look.scale = scale(kind, state);
    return look;
}

}  // namespace quorvel

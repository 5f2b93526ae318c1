/*
 * Maps the theme's colour roles to concrete colours for a given system palette, and builds the
 * control palette from the same roles. Plain roles pass a system colour through, while text roles
 * go through legibleText, adaptiveStatus or accentPlateLabel, which work against the backgrounds
 * of that appearance. Nothing here remembers an appearance, so callers ask again with the new one
 * when it changes.
 */
#include "AppTheme.h"

#include "ColorMath.h"
#include "SystemPalette.h"

#include <algorithm>
#include <initializer_list>
#include <limits>

namespace quorvel::AppTheme {

const QList<double>& accentPlateOpacities() {
    static const QList<double> opacities{1.0};
    return opacities;
}

// Judges each candidate label by its lowest contrast over the listed opacities, then takes the one
// whose lowest is higher. If white's worst were 4.0 and black's 5.2, black would win, even if
// white did better at some other opacity.
QColor accentPlateLabel(const QColor& plate, const SystemPalette& appearance) {
    const QColor resolvedPlate = ColorMath::resolved(plate);
    const QColor background = ColorMath::resolved(appearance.windowBackground);
    auto worstContrast = [&](const QColor& label) {
        // Starts at infinity so that the first opacity always replaces it.
        double worst = std::numeric_limits<double>::infinity();
        for (double opacity : accentPlateOpacities())
            worst = std::min(worst,
                             ColorMath::contrastRatio(label, ColorMath::composite(resolvedPlate, opacity, background)));
        return worst;
    };
    return worstContrast(Qt::white) >= worstContrast(Qt::black) ? QColor(Qt::white) : QColor(Qt::black);
}

QColor legibleText(const QColor& color, const SystemPalette& appearance) {
    // The window first, as the plain rule has it; then each other background,
    // each blend only adding to the contrast already reached on the others.
    QColor result = ColorMath::adjustedForLegibility(color, legibleRatio, appearance);
    for (const QColor& under :
         {appearance.windowBackground, appearance.controlBackground, appearance.underPageBackground}) {
        // Tint 0 stands for the bare background and the ceiling for the strongest tint, which
        // makes six blends over the three backgrounds. Each pass starts from the previous result;
        // starting from the original colour again would leave only the last background accounted
        // for.
        for (const double tint : {0.0, accentTintCeiling})
            result = ColorMath::adjustedForLegibility(result, legibleRatio, appearance.isDark,
                                                      ColorMath::composite(appearance.controlAccent, tint, under));
    }
    return result;
}

QColor adaptiveStatus(const QColor& dark, const QColor& light, const SystemPalette& appearance) {
    if (appearance.isDark) return legibleText(dark, appearance);
    return light;
}

// Every role has its own case and there is no default, so a compiler that checks enum switches can
// point out a role added without a colour.
QColor color(ThemeColor name, const SystemPalette& appearance) {
    switch (name) {
        case ThemeColor::canvas:
            return appearance.windowBackground;
        case ThemeColor::surface:
            return appearance.controlBackground;
        case ThemeColor::raised:
            return appearance.underPageBackground;
        case ThemeColor::border:
            return appearance.separator;
        case ThemeColor::accent:
            return appearance.controlAccent;
        case ThemeColor::download:
            return appearance.blue;
        case ThemeColor::warning:
            return appearance.orange;
        case ThemeColor::danger:
            return appearance.red;
        case ThemeColor::secondary:
        case ThemeColor::supportText:
            return appearance.secondaryLabel;
        case ThemeColor::tertiary:
            return appearance.tertiaryLabel;
        case ThemeColor::primaryText:
            return appearance.label;
        case ThemeColor::placeholderText:
            return appearance.placeholder;
        case ThemeColor::successText:
            return adaptiveStatus(appearance.green, QColor::fromRgbF(0.13f, 0.46f, 0.30f), appearance);
        case ThemeColor::warningText:
            return adaptiveStatus(appearance.orange, QColor::fromRgbF(0.55f, 0.34f, 0.0f), appearance);
        case ThemeColor::dangerText:
            return adaptiveStatus(appearance.red, QColor::fromRgbF(0.68f, 0.13f, 0.13f), appearance);
        case ThemeColor::downloadText:
            return adaptiveStatus(appearance.blue, QColor::fromRgbF(0.0f, 0.35f, 0.68f), appearance);
        case ThemeColor::accentText:
            return legibleText(appearance.controlAccent, appearance);
        case ThemeColor::accentContrastingText:
            return accentPlateLabel(appearance.controlAccent, appearance);
    }
    // Reached only by a value outside the enum; the result is an invalid QColor.
    return {};
}

QColor entryText(const QColor& own, bool highlighted, const SystemPalette& appearance) {
    // The highlighted label comes from the same role as HighlightedText in controlPalette, so
    // entries that draw themselves match the standard controls.
    return highlighted ? color(ThemeColor::accentContrastingText, appearance) : own;
}

QPalette controlPalette(const QPalette& desktop, const SystemPalette& appearance) {
    // Starts from a copy of the desktop's palette, so roles not set below, such as the bevel
    // shades, keep the desktop's colours.
    QPalette palette = desktop;
    const QColor label = appearance.label;
    const QColor accentText = color(ThemeColor::accentText, appearance);
    // Text on the desktop's button and tooltip colours keeps them only where
    // the label reads on them; otherwise the window's colour takes their place.
    auto legibleUnder = [&](const QColor& background) {
        // A background with a contrast of exactly 4.5 against the label is kept; one at 4.4 gives
        // way to the window's colour.
        return ColorMath::contrastRatio(label, background) >= legibleRatio ? background : appearance.windowBackground;
    };
    // The Active colour is the one tested, and the result then serves all three groups, so the
    // desktop's own inactive and disabled button colours are not used.
    const QColor button = legibleUnder(desktop.color(QPalette::Active, QPalette::Button));
    const QColor toolTip = legibleUnder(desktop.color(QPalette::Active, QPalette::ToolTipBase));
    // Disabled text is faded, as controls that can't be used show it.
    const QColor disabledText = ColorMath::composite(label, 0.45, appearance.windowBackground);
    // QPalette stores each group separately. If Inactive were left out, controls would fall back
    // to the desktop's colours whenever their window lost focus.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor text = disabled ? disabledText : label;
        palette.setColor(group, QPalette::Window, appearance.windowBackground);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Base, appearance.controlBackground);
        palette.setColor(group, QPalette::AlternateBase, appearance.underPageBackground);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Button, button);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::ToolTipBase, toolTip);
        // Stays the full label in the disabled group too, since the tooltip background was tested
        // against that colour.
        palette.setColor(group, QPalette::ToolTipText, label);
        palette.setColor(group, QPalette::PlaceholderText, disabled ? disabledText : appearance.placeholder);
        palette.setColor(group, QPalette::Highlight, appearance.controlAccent);
        palette.setColor(group, QPalette::HighlightedText, color(ThemeColor::accentContrastingText, appearance));
        // Links use the legible accent rather than the raw one because they are drawn as text on
        // the window and fields; visited links look the same.
        palette.setColor(group, QPalette::Link, accentText);
        palette.setColor(group, QPalette::LinkVisited, accentText);
    }
    return palette;
}

}  // namespace quorvel::AppTheme

#pragma once

#include <QColor>
#include <QList>
#include <QPalette>

namespace quorvel {

struct SystemPalette;

// The named colours of every screen.
enum class ThemeColor {
    canvas,   // window background
    surface,  // surfaces and idle controls
    raised,   // thumbnail placeholder, hovered option chips
    border,   // every hairline
    accent,   // primary and selected controls
    download,
    warning,
    danger,
    secondary,    // idle control labels
    tertiary,     // placeholder symbols
    supportText,  // disabled control labels; the same colour as secondary
    primaryText,
    placeholderText,  // hints in empty fields
    // Status texts that stay legible on the window background.
    successText,
    warningText,
    dangerText,
    downloadText,
    accentText,             // accent-coloured text and symbols
    accentContrastingText,  // labels on accent fills
};

namespace AppTheme {

// The steps of space between and around views, in points.
inline constexpr qreal spacingXXSmall = 2;
inline constexpr qreal spacingXSmall = 4;
inline constexpr qreal spacingSmall = 6;
inline constexpr qreal spacingMedium = 8;
inline constexpr qreal spacingLarge = 12;
inline constexpr qreal spacingXLarge = 16;
inline constexpr qreal spacingXXLarge = 24;

// Corner radii: badges; glyph buttons and list rows; buttons, chips and
// pictures; cards.
inline constexpr qreal radiusSmall = 4;
inline constexpr qreal radiusMedium = 6;
inline constexpr qreal radiusLarge = 8;
inline constexpr qreal radiusXLarge = 12;

// The stroke of plates and cards, and the line between areas of a window.
inline constexpr qreal hairline = 0.5;
inline constexpr qreal divider = 1;

// Title sizes relative to the body size (the body text is 13 of these steps).
inline constexpr qreal title1Scale = 22.0 / 13.0;
inline constexpr qreal title2Scale = 17.0 / 13.0;
inline constexpr qreal title3Scale = 15.0 / 13.0;

// The contrast that coloured text keeps against the window background.
inline constexpr double legibleRatio = 4.5;

// The strongest accent tint that text is drawn on (a badge on a selected row):
// coloured text stays legible on it too.
inline constexpr double accentTintCeiling = 0.3;

// The opacities of an accent plate over which its label is judged.
const QList<double>& accentPlateOpacities();

// The named colour as drawn in the appearance.
QColor color(ThemeColor name, const SystemPalette& appearance);

// White or black, whichever reads better on the plate at every plate opacity
// over the window background (a tie gives white).
QColor accentPlateLabel(const QColor& plate, const SystemPalette& appearance);

// Any colour made legible as text on every background the theme draws text on:
// the window, fields and set-off areas, and the accent's tints over them.
QColor legibleText(const QColor& color, const SystemPalette& appearance);

// The text of an entry of a menu or a drop-down list in its own colour: on the
// highlight, an accent plate, the plate's label instead, so a highlighted
// entry reads as well as the others.
QColor entryText(const QColor& own, bool highlighted, const SystemPalette& appearance);

// The palette every Qt Quick control, menu and dialog draws with: the desktop's,
// its colours replaced by the theme's wherever the theme names one (windows,
// fields, text, placeholders, selection, links), so controls and the screens'
// own drawing agree, and text stays legible where the desktop's does not.
QPalette controlPalette(const QPalette& desktop, const SystemPalette& appearance);

// The status colours: in a dark appearance the system colour made legible; in a
// light one the fixed sRGB colour, unchanged.
QColor adaptiveStatus(const QColor& dark, const QColor& light, const SystemPalette& appearance);

}  // namespace AppTheme
}  // namespace quorvel

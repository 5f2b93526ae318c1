#pragma once

#include <QColor>
#include <QList>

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
    // Status texts that stay legible on the window background.
    successText,
    warningText,
    dangerText,
    downloadText,
    accentText,             // accent-coloured text and symbols
    accentContrastingText,  // labels on accent fills
};

namespace AppTheme {

// The contrast that coloured text keeps against the window background.
inline constexpr double legibleRatio = 4.5;

// The opacities of an accent plate over which its label is judged.
const QList<double>& accentPlateOpacities();

// The named colour as drawn in the appearance.
QColor color(ThemeColor name, const SystemPalette& appearance);

// White or black, whichever reads better on the plate at every plate opacity
// over the window background (a tie gives white).
QColor accentPlateLabel(const QColor& plate, const SystemPalette& appearance);

// Any colour made legible as text on the window background.
QColor legibleText(const QColor& color, const SystemPalette& appearance);

// The status colours: in a dark appearance the system colour made legible; in a
// light one the fixed sRGB colour, unchanged.
QColor adaptiveStatus(const QColor& dark, const QColor& light, const SystemPalette& appearance);

}  // namespace AppTheme
}  // namespace quorvel

#pragma once

#include <QColor>

class QPalette;

namespace quorvel {

// The platform colours of one appearance, the stand-ins for the desktop's
// semantic colours. Linux desktops publish only a palette: darkness is judged
// from the window colour, the accent is the highlight colour, and the signal
// colours (blue, orange, red, green) are fixed per appearance.
struct SystemPalette {
    bool isDark = false;
    QColor windowBackground;
    QColor controlBackground;    // fields, lists, idle controls
    QColor underPageBackground;  // a shade set off from the window
    QColor separator;
    QColor controlAccent;
    QColor blue;
    QColor orange;
    QColor red;
    QColor green;
    QColor label;
    QColor secondaryLabel;  // opaque, legible on the window, fields and set-off areas
    QColor tertiaryLabel;   // symbols only: too faint for text
    QColor placeholder;     // a field's hint, legible like the secondary label

    static SystemPalette fromPalette(const QPalette& palette);
    // Fixed palettes for a light and a dark desktop.
    static SystemPalette light();
    static SystemPalette dark();
};

}  // namespace quorvel

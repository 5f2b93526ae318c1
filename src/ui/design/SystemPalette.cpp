#include "SystemPalette.h"

#include "AppTheme.h"
#include "ColorMath.h"

#include <QList>
#include <QPalette>

#include <initializer_list>

namespace quorvel {

namespace {

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

QColor mix(const QColor& from, const QColor& to, double amount) {
    return ColorMath::composite(to, amount, from);
}

// A background text is drawn on, and the contrast text must reach there.
struct Under {
    QColor background;
    double ratio;
};

// Text one step quieter than the label: the label faded into the window as far
// as it still reaches its ratio on every background it is drawn on, found to
// within 1/1024 by bisection. A faded label with an alpha would fall below
// that on the lighter of them.
QColor quieterLabel(const QColor& label, const QColor& window, const QList<Under>& backgrounds) {
    auto reaches = [&](const QColor& candidate) {
        for (const Under& under : backgrounds)
            if (ColorMath::contrastRatio(candidate, under.background) < under.ratio) return false;
        return true;
    };
    QColor best = label;
    double low = 0.0, high = 1.0;  // the share of the window
    for (int step = 0; step < 10; ++step) {
        const double mid = (low + high) / 2.0;
        const QColor candidate = mix(label, window, mid);
        if (reaches(candidate)) {
            best = candidate;
            low = mid;
        } else {
            high = mid;
        }
    }
    return best;
}

// The window, fields and set-off areas at `ratio`; and the accent's tints
// over them (a selected or highlighted row) at the legible ratio, as much
// as the strongest tint text is drawn on takes.
QList<Under> textBackgrounds(const SystemPalette& palette, double ratio) {
    QList<Under> backgrounds;
    for (const QColor& plain : {palette.windowBackground, palette.controlBackground, palette.underPageBackground}) {
        backgrounds.append({plain, ratio});
        backgrounds.append(
            {ColorMath::composite(palette.controlAccent, AppTheme::accentTintCeiling, plain), AppTheme::legibleRatio});
    }
    return backgrounds;
}

// The signal colours of the GNOME palette, a lighter step for dark windows.
void setSignalColours(SystemPalette& palette) {
    if (palette.isDark) {
        palette.blue = QColor(0x78, 0xae, 0xed);
        palette.orange = QColor(0xff, 0xa3, 0x48);
        palette.red = QColor(0xf6, 0x61, 0x51);
        palette.green = QColor(0x8f, 0xf0, 0xa4);
    } else {
        palette.blue = QColor(0x35, 0x84, 0xe4);
        palette.orange = QColor(0xff, 0x78, 0x00);
        palette.red = QColor(0xe0, 0x1b, 0x24);
        palette.green = QColor(0x2e, 0xc2, 0x7e);
    }
}

SystemPalette build(const QColor& window, const QColor& base, const QColor& text, const QColor& highlight) {
    SystemPalette palette;
    palette.windowBackground = ColorMath::resolved(window);
    palette.isDark = ColorMath::isDarkBackground(palette.windowBackground);
    palette.controlBackground = ColorMath::resolved(base);
    const QColor label = ColorMath::resolved(text);
    // Set off towards the text colour: darker on light windows, lighter on dark ones.
    palette.underPageBackground = mix(palette.windowBackground, label, 0.08);
    palette.separator = withAlpha(label, 0.15);
    palette.controlAccent = ColorMath::resolved(highlight);
    palette.label = label;
    // A margin above 4.5 on plain backgrounds: secondary text also sits on hover tints.
    palette.secondaryLabel = quieterLabel(label, palette.windowBackground, textBackgrounds(palette, 5.0));
    palette.placeholder = quieterLabel(label, palette.windowBackground, textBackgrounds(palette, 4.6));
    palette.tertiaryLabel = withAlpha(label, 0.26);
    setSignalColours(palette);
    return palette;
}

}  // namespace

SystemPalette SystemPalette::fromPalette(const QPalette& palette) {
    const auto group = QPalette::Active;
    return build(palette.color(group, QPalette::Window), palette.color(group, QPalette::Base),
                 palette.color(group, QPalette::WindowText), palette.color(group, QPalette::Highlight));
}

SystemPalette SystemPalette::light() {
    return build(QColor(0xef, 0xef, 0xef), Qt::white, Qt::black, QColor(0x30, 0x8c, 0xc6));
}

SystemPalette SystemPalette::dark() {
    return build(QColor(0x35, 0x35, 0x35), QColor(0x2a, 0x2a, 0x2a), QColor(0xf0, 0xf0, 0xf0),
                 QColor(0x2a, 0x82, 0xda));
}

}  // namespace quorvel

/*
 * Measures contrast between colours and moves a colour towards white or black until it is readable
 * on a background. The contrast functions build on relativeLuminance(), which ignores alpha and
 * counts an invalid colour as white.
 */
#include "ColorMath.h"

#include "SystemPalette.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace quorvel::ColorMath {

namespace {

// Undoes the sRGB gamma curve, since luminance weights apply to linear light.
double linear(double component) {
    return component <= 0.04045 ? component / 12.92 : std::pow((component + 0.055) / 1.055, 2.4);
}

// Bisection steps of the legibility search: the blend is then known to 1/16384.
constexpr int searchSteps = 14;

}  // namespace

QColor resolved(const QColor& color) {
    if (!color.isValid()) return color;
    return color.toRgb();
}

double relativeLuminance(const QColor& color) {
    if (!color.isValid()) return 1.0;
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // The lighter colour goes on top, so argument order does not matter: equal colours give 1,
    // white and black give 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool isDarkBackground(const QColor& background) {
    // The switch lies near luminance 0.18, not at half: mid grey, about 0.21, counts as light.
    return contrastRatio(Qt::white, background) > contrastRatio(Qt::black, background);
}

QColor adjustedForLegibility(const QColor& color, double ratio, const SystemPalette& appearance) {
    return adjustedForLegibility(color, ratio, appearance.isDark, appearance.windowBackground);
}

QColor adjustedForLegibility(const QColor& color, double ratio, bool towardsWhite, const QColor& on) {
    const QColor base = resolved(color);
    const QColor background = resolved(on);
    if (contrastRatio(base, background) >= ratio) return base;

    const double target = towardsWhite ? 1.0 : 0.0;
    const QColor rgb = base.isValid() ? base : QColor(Qt::white);
    const double r = rgb.redF(), g = rgb.greenF(), b = rgb.blueF();
    std::optional<QColor> best;
    double low = 0.0, high = 1.0;
    // Low is a blend that failed or the start, high one that passed or the untested end. For black
    // on black at ratio 4.5 towards white, 0.5 passes (about 5.3) and 0.25 fails (about 2.0), so
    // the search goes on between them.
    for (int step = 0; step < searchSteps; ++step) {
        const double mid = (low + high) / 2.0;
        const QColor candidate =
            QColor::fromRgbF(static_cast<float>(r + (target - r) * mid), static_cast<float>(g + (target - g) * mid),
                             static_cast<float>(b + (target - b) * mid));
        if (contrastRatio(candidate, background) >= ratio) {
            best = candidate;
            high = mid;
        } else {
            low = mid;
        }
    }
    // No blend tried reached the ratio, so the colour comes back unchanged.
    if (!best) return base;
    QColor result = *best;
    result.setAlphaF(rgb.alphaF());
    return result;
}

QColor composite(const QColor& top, double opacity, const QColor& bottom) {
    const QColor t = resolved(top).isValid() ? resolved(top) : QColor(Qt::white);
    const QColor u = resolved(bottom).isValid() ? resolved(bottom) : QColor(Qt::white);
    auto blend = [opacity](float a, float b) { return static_cast<float>(a * opacity + b * (1.0 - opacity)); };
    // The result is opaque and the inputs' own alpha is ignored: black at 0.25 over white gives
    // 0.75 per channel.
    return QColor::fromRgbF(blend(t.redF(), u.redF()), blend(t.greenF(), u.greenF()), blend(t.blueF(), u.blueF()));
}

}  // namespace quorvel::ColorMath

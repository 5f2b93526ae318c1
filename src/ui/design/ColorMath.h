#pragma once

#include <QColor>

namespace quorvel {

struct SystemPalette;

// Luminance and contrast as WCAG 2 defines them for sRGB (threshold 0.04045),
// and the search that makes a colour legible on the window background.
namespace ColorMath {

// The colour as drawn: converted to sRGB; a colour that can't be converted
// (an invalid one) is kept as it is.
QColor resolved(const QColor& color);

// 0 (black) to 1 (white). Alpha is ignored; a colour that can't be converted
// to sRGB counts as white.
double relativeLuminance(const QColor& color);

// 1 to 21, symmetric.
double contrastRatio(const QColor& a, const QColor& b);

// Whether light text reads better than dark text on this background: the
// window colour's luminance is below about 0.18.
bool isDarkBackground(const QColor& background);

// The colour, in sRGB, changed as little as a 14-step bisection allows to reach
// `ratio` against the palette's window background: blended towards white in a
// dark appearance, towards black in a light one. A colour that already reaches
// the ratio, or one that no blend can make reach it, comes back unchanged.
// Alpha is always the colour's own.
QColor adjustedForLegibility(const QColor& color, double ratio, const SystemPalette& appearance);
// The same against any background, blended towards white when `towardsWhite`.
QColor adjustedForLegibility(const QColor& color, double ratio, bool towardsWhite, const QColor& background);

// Each component of `top` at `opacity` over `bottom`, with alpha 1.
QColor composite(const QColor& top, double opacity, const QColor& bottom);

}  // namespace ColorMath
}  // namespace quorvel

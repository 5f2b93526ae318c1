#include "Numeric.h"

#include <cmath>
#include <limits>

namespace quorvel::Numeric {

namespace {

// 2^63: the first double that no longer fits into a signed 64-bit integer.
// (double)INT64_MAX rounds up to this value, so comparing against the upper bound
// as a double would let it through and overflow the conversion.
constexpr double kTwoTo63 = 9223372036854775808.0;

std::optional<double> withinMediaLimit(double x) {
    if (!std::isfinite(x) || x < 0.0 || x > maximumMediaDuration) return std::nullopt;
    return x;
}

}  // namespace

std::optional<double> timeOffset(double x) {
    return withinMediaLimit(x);
}

std::optional<double> mediaDuration(double x) {
    return withinMediaLimit(x);
}

qint64 toInt(double x, qint64 lower, qint64 upper) {
    if (std::isnan(x) || lower > upper) return lower;
    const double t = std::trunc(x);
    if (t >= kTwoTo63) return upper;
    if (t < -kTwoTo63) return lower;
    // The bounds are whole numbers, so clamping the truncated value equals
    // clamping first and truncating after.
    const auto v = static_cast<qint64>(t);
    if (v < lower) return lower;
    if (v > upper) return upper;
    return v;
}

qint64 int64(double x, qint64 lower, qint64 upper) {
    return toInt(x, lower, upper);
}

int percent(double fraction) {
    const double p = 100.0 * fraction;
    if (std::isnan(p) || p < 0.0) return 0;
    if (p > 100.0) return 100;
    // The engine's whole percentages arrive as fractions that come back a hair
    // below (0.57 * 100 is 56.99999999999999); a hair is no lower percentage.
    const double whole = std::round(p);
    if (std::abs(p - whole) < 1e-9) return static_cast<int>(whole);
    return static_cast<int>(p);
}

}  // namespace quorvel::Numeric

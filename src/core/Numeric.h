#pragma once

#include <QtGlobal>

#include <optional>

namespace quorvel {

// Clamped conversions of floating-point values from outside (engine output, stored
// files, user input) into the ranges the system works with. Never traps or
// overflows: not-a-number and infinities land on a bound or are dropped.
namespace Numeric {

// The upper bound, in seconds, of every duration and time offset the system accepts.
inline constexpr double maximumMediaDuration = 14400.0;

// `x` when finite and within 0...maximumMediaDuration, otherwise absent.
std::optional<double> timeOffset(double x);
std::optional<double> mediaDuration(double x);

// `x` truncated toward zero and clamped to lower...upper; not-a-number gives
// `lower`. A reversed range (lower > upper) gives `lower`.
qint64 toInt(double x, qint64 lower, qint64 upper);
qint64 int64(double x, qint64 lower, qint64 upper);

// 100·fraction truncated toward zero, clamped to 0...100 (not-a-number gives 0).
// A whole percentage divided by 100 gives that percentage back.
int percent(double fraction);

}  // namespace Numeric
}  // namespace quorvel

/*
 * Converts between the system clock, QDateTime and seconds since 2001, going through Unix seconds
 * each time.
 */
#include "Timestamp.h"

#include <QTimeZone>

#include <chrono>
#include <cmath>

namespace quorvel {

Timestamp Timestamp::now() {
    using namespace std::chrono;
    // For present-day dates the microsecond count is below 2^53, so the cast to double is exact.
    const auto micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return fromUnixSeconds(static_cast<double>(micros) / 1e6);
}

Timestamp Timestamp::fromDateTime(const QDateTime& dateTime) {
    if (!dateTime.isValid()) return {};
    return fromUnixSeconds(static_cast<double>(dateTime.toMSecsSinceEpoch()) / 1000.0);
}

QDateTime Timestamp::toDateTime() const {
    // Rounding absorbs the small errors of the offset and the division; truncating could lose a
    // millisecond.
    const double millis = std::round(unixSeconds() * 1000.0);
    // Out of QDateTime's range (or not finite): an invalid date rather than overflow.
    if (!std::isfinite(millis) || std::fabs(millis) > 8.0e15) return {};
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(millis), QTimeZone::utc());
}

}  // namespace quorvel

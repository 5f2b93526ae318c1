#pragma once

#include <QDateTime>

#include <compare>

namespace quorvel {

// A moment in time as seconds since 2001-01-01 00:00:00 UTC, the form the state
// files store. Kept as the double itself (not QDateTime, which only holds
// milliseconds) so a stored date reads and writes back to the same value.
struct Timestamp {
    // Unix time of 2001-01-01 00:00:00 UTC.
    static constexpr double unixOffset = 978307200.0;

    double secondsSinceReferenceDate = 0.0;

    static Timestamp now();
    static Timestamp fromUnixSeconds(double seconds) { return {seconds - unixOffset}; }
    // An invalid QDateTime gives the reference date itself.
    static Timestamp fromDateTime(const QDateTime& dateTime);
    // Earlier than any date the system deals with.
    static Timestamp distantPast() { return {-63114076800.0}; }

    double unixSeconds() const { return secondsSinceReferenceDate + unixOffset; }
    // In UTC, rounded to the millisecond.
    QDateTime toDateTime() const;
    Timestamp addingSeconds(double seconds) const { return {secondsSinceReferenceDate + seconds}; }

    friend auto operator<=>(const Timestamp&, const Timestamp&) = default;
};

}  // namespace quorvel

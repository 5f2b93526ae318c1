#pragma once

#include "StatusFeed.h"

#include <QtGlobal>

#include <deque>
#include <mutex>

namespace quorvel {

// Remembers how the last engine runs went and whether the engine could not be
// started at all, and turns that into a health level. Several models record
// into it, so it has a lock of its own.
class HealthTracker {
public:
    HealthTracker(qint64 windowSize, double degradedThreshold, qint64 minimumSampleSize);
    // The application's values: 20 outcomes, degraded from 35 % failures, 3 to judge.
    static HealthTracker makeDefault() { return HealthTracker(20, 0.35, 3); }

    void record(bool success);
    void recordBinaryLaunchFailure(bool failed);
    void reset();

    double errorRate() const;
    qint64 sampleCount() const;
    bool isBinaryDown() const;
    // Judged from one reading of the window and the flag.
    EngineHealthLevel computedLevel() const;

    const qint64 windowSize;
    const double degradedThreshold;
    const qint64 minimumSampleSize;

private:
    static double rateOf(const std::deque<bool>& attempts);

    mutable std::mutex mutex_;
    std::deque<bool> attempts_;  // oldest first; true = success
    bool binaryLaunchFailed_ = false;
};

}  // namespace quorvel

/*
 * Keeps a sliding window of recent run outcomes and a flag for an engine that would not start, and
 * derives a health level from both. One mutex guards the two, so a level comes from one consistent
 * state.
 */
#include "HealthTracker.h"

#include <algorithm>

namespace quorvel {

HealthTracker::HealthTracker(qint64 windowSize, double degradedThreshold, qint64 minimumSampleSize)
    : windowSize(std::max<qint64>(0, windowSize)),
      degradedThreshold(degradedThreshold),
      minimumSampleSize(minimumSampleSize) {}

void HealthTracker::record(bool success) {
    std::lock_guard lock(mutex_);
    // Added before trimming, so a window of 0 ends up empty.
    attempts_.push_back(success);
    while (static_cast<qint64>(attempts_.size()) > windowSize) attempts_.pop_front();
}

void HealthTracker::recordBinaryLaunchFailure(bool failed) {
    std::lock_guard lock(mutex_);
    binaryLaunchFailed_ = failed;
}

void HealthTracker::reset() {
    std::lock_guard lock(mutex_);
    attempts_.clear();
    binaryLaunchFailed_ = false;
}

// Takes no lock, as its callers already hold the mutex, which is not recursive.
double HealthTracker::rateOf(const std::deque<bool>& attempts) {
    if (attempts.empty()) return 0;
    const auto failures = std::count(attempts.begin(), attempts.end(), false);
    return static_cast<double>(failures) / static_cast<double>(attempts.size());
}

double HealthTracker::errorRate() const {
    std::lock_guard lock(mutex_);
    return rateOf(attempts_);
}

qint64 HealthTracker::sampleCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<qint64>(attempts_.size());
}

bool HealthTracker::isBinaryDown() const {
    std::lock_guard lock(mutex_);
    return binaryLaunchFailed_;
}

EngineHealthLevel HealthTracker::computedLevel() const {
    std::lock_guard lock(mutex_);
    if (binaryLaunchFailed_) return EngineHealthLevel::down;
    // With the default values two failures out of two still read healthy; two out of three give
    // 0.67 and read degraded.
    if (static_cast<qint64>(attempts_.size()) < minimumSampleSize) return EngineHealthLevel::healthy;
    return rateOf(attempts_) >= degradedThreshold ? EngineHealthLevel::degraded : EngineHealthLevel::healthy;
}

}  // namespace quorvel

/*
 * Checks how recorded outcomes become a health level: the share of failures in a bounded window
 * decides it, unless a separate launch-failure flag overrides it. Each test builds its own
 * tracker, feeds it through record() and reads the level, rate and count back, so no state passes
 * between tests. The last test shares one tracker among threads and checks bounds that hold in
 * whatever order the calls fall.
 */
#include "HealthTracker.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace quorvel;

TEST(HealthTracker, LevelFollowsThresholdAndSampleSize) {
    struct Case {
        int failures;
        int successes;
        EngineHealthLevel level;
    };
    const Case cases[] = {
        {0, 0, EngineHealthLevel::healthy},   {2, 0, EngineHealthLevel::healthy},  // below the sample size
        {3, 0, EngineHealthLevel::degraded},  {1, 2, EngineHealthLevel::healthy},  // 0.333
        {2, 3, EngineHealthLevel::degraded},                                       // 0.4
        {7, 13, EngineHealthLevel::degraded},                                      // exactly the threshold counts
        {6, 14, EngineHealthLevel::healthy},
    };
    // Failures go in first. The longest rows hold 20 outcomes, just filling the window, so 7 of 20
    // stays 0.35 and 6 of 20 stays 0.30.
    for (const auto& c : cases) {
        auto tracker = HealthTracker::makeDefault();
        for (int i = 0; i < c.failures; ++i) tracker.record(false);
        for (int i = 0; i < c.successes; ++i) tracker.record(true);
        EXPECT_EQ(tracker.computedLevel(), c.level) << c.failures << " failures, " << c.successes << " successes";
    }
}

TEST(HealthTracker, WindowKeepsOnlyTheNewestOutcomes) {
    auto tracker = HealthTracker::makeDefault();
    for (int i = 0; i < 5; ++i) tracker.record(false);
    // Twenty successes push out all five failures; if the old ones still counted, the rate would
    // be 5 of 25, or 0.2.
    for (int i = 0; i < 20; ++i) tracker.record(true);
    EXPECT_EQ(tracker.sampleCount(), 20);
    EXPECT_DOUBLE_EQ(tracker.errorRate(), 0.0);

    HealthTracker empty(0, 0.35, 3);
    empty.record(false);
    EXPECT_EQ(empty.sampleCount(), 0);
    EXPECT_EQ(empty.computedLevel(), EngineHealthLevel::healthy);
}

TEST(HealthTracker, LaunchFailureOverridesTheWindowUntilClearedOrReset) {
    auto tracker = HealthTracker::makeDefault();
    for (int i = 0; i < 3; ++i) tracker.record(true);
    tracker.recordBinaryLaunchFailure(true);
    EXPECT_TRUE(tracker.isBinaryDown());
    EXPECT_EQ(tracker.computedLevel(), EngineHealthLevel::down);
    tracker.record(true);  // outcomes never clear the flag
    EXPECT_EQ(tracker.computedLevel(), EngineHealthLevel::down);
    tracker.recordBinaryLaunchFailure(false);
    EXPECT_EQ(tracker.computedLevel(), EngineHealthLevel::healthy);

    // By now four outcomes are held and the flag is set again, so reset() has to clear both.
    tracker.recordBinaryLaunchFailure(true);
    tracker.reset();
    EXPECT_FALSE(tracker.isBinaryDown());
    EXPECT_EQ(tracker.sampleCount(), 0);
}

TEST(HealthTracker, ConcurrentRecordersKeepTheWindowBounded) {
    auto tracker = HealthTracker::makeDefault();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&tracker, t] {
            for (int i = 0; i < 5000; ++i) {
                tracker.record((i + t) % 3 != 0);
                (void)tracker.computedLevel();
                if (i % 1000 == 0) tracker.recordBinaryLaunchFailure(t % 2 == 0);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // With 20,000 outcomes recorded the window must be full, whatever the interleaving. The flag's
    // last value depends on timing, so it is not checked.
    EXPECT_EQ(tracker.sampleCount(), 20);
    EXPECT_GE(tracker.errorRate(), 0.0);
    EXPECT_LE(tracker.errorRate(), 1.0);
}

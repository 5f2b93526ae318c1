/*
 * Pins down how a LifetimeWatch follows its LifetimeToken and how runInBackground relies on that
 * watch. A watch expires for good once its token is destroyed, ended or renewed. The second test
 * queues main-thread work in a manual executor, so a test can remove an owner between the end of
 * the work and its delivery.
 */
#include "BackgroundWork.h"
#include "Lifetime.h"
#include "ManualMainThreadExecutor.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using namespace quorvel;

TEST(Lifetime, WatchesExpireWhenTheTokenGoesEndsOrRenews) {
    EXPECT_TRUE(LifetimeWatch().expired());

    auto token = std::make_unique<LifetimeToken>();
    const LifetimeWatch first = token->watch();
    const LifetimeWatch copy = first;
    EXPECT_FALSE(first.expired());

    token->renew();
    const LifetimeWatch second = token->watch();
    EXPECT_TRUE(first.expired()) << "work of the last life reports nowhere";
    EXPECT_TRUE(copy.expired());
    EXPECT_FALSE(second.expired());

    token.reset();
    EXPECT_TRUE(second.expired());

    LifetimeToken ended;
    const LifetimeWatch early = ended.watch();
    ended.end();
    EXPECT_TRUE(early.expired());
    EXPECT_TRUE(ended.watch().expired());
    ended.renew();
    EXPECT_FALSE(ended.watch().expired());
}

// A result that comes back after its owner went is dropped on the main thread;
// one that comes back while it lives is delivered there.
TEST(Lifetime, BackgroundResultsReachOnlyAnOwnerStillThere) {
    auto executor = std::make_shared<ManualMainThreadExecutor>();
    std::vector<int> delivered;
    auto gone = std::make_unique<LifetimeToken>();
    LifetimeToken kept;
    runInBackground(
        executor, gone->watch(), [] { return 1; }, [&](int value) { delivered.push_back(value); });
    runInBackground(
        executor, kept.watch(), [] { return 2; }, [&](int value) { delivered.push_back(value); });
    BackgroundWork::waitForAll();
    // The owner goes after both results are computed but before the queue runs, so the watch has
    // to be asked at delivery, not at the start.
    gone.reset();

    // Both queued tasks run, the dropped one included.
    EXPECT_EQ(executor->runPending(), 2);
    EXPECT_EQ(delivered, std::vector<int>{2});
}

// Many later starts at once against one instance, with the messages handed to
// this thread through the manual executor, so that the threads meet only where
// ThreadSanitizer can see it (also built as app_tsan_tests).
#include "ManualMainThreadExecutor.h"
#include "SingleInstance.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace quorvel;
using namespace std::chrono_literals;

// More newcomers at once than may be connected together, while this thread is
// now and then held up: every one is answered, every message arrives once.
TEST(SingleInstanceStress, ConcurrentNewcomersAreEachAnsweredAndReceivedOnce) {
    QTemporaryDir dir;
    SingleInstance::Timing timing;
    timing.retryBudget = 120s;  // room for a busy machine; the outcome is what counts
    timing.retryInterval = 5ms;
    auto executor = std::make_shared<ManualMainThreadExecutor>();
    SingleInstance primary(dir.path(), timing, executor);
    ASSERT_EQ(primary.claim({}), SingleInstance::Claim::primary);
    QStringList received;
    QObject::connect(&primary, &SingleInstance::messageReceived, [&](const InstanceMessage& message) {
        received += message.arguments;
        if (received.size() % 5 == 0) QThread::msleep(20);
    });

    constexpr int threads = 6, perThread = 8;
    std::atomic<int> forwarded{0}, finished{0};
    std::vector<std::thread> newcomers;
    for (int t = 0; t < threads; ++t) {
        newcomers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                SingleInstance newcomer(dir.path(), timing);
                const QString link = QStringLiteral("https://example.com/%1/%2").arg(t).arg(i);
                if (newcomer.claim({QStringLiteral("/"), {}, {link}}) == SingleInstance::Claim::forwarded) ++forwarded;
            }
            ++finished;
        });
    }
    while (finished < threads) {
        executor->runPending();
        std::this_thread::sleep_for(1ms);
    }
    for (std::thread& newcomer : newcomers) newcomer.join();
    executor->runPending();
    EXPECT_EQ(forwarded, threads * perThread);
    received.sort();
    EXPECT_EQ(received.size(), threads * perThread);
    EXPECT_EQ(received.removeDuplicates(), 0);

    // Told "OK" means on its way: nothing arrives after the answers.
    primary.stopAccepting();
    EXPECT_EQ(executor->runPending(), 0);
}

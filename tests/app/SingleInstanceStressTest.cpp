// Many later starts at once against one instance, with the messages handed to
// this thread through the manual executor, so that the threads meet only where
// ThreadSanitizer can see it (also built as app_tsan_tests).
#include "HandOverJournal.h"
#include "ManualMainThreadExecutor.h"
#include "SingleInstance.h"
#include "TestSupport.h"

#include <QDir>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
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

// The journal written by the socket's thread (hand-overs it answers) and by other
// starts (hand-overs nobody answered), while another thread reads and trims it:
// each left hand-over is read once, none the socket took, and nothing is lost.
TEST(SingleInstanceStress, TheJournalIsWrittenReadAndTrimmedFromSeveralThreads) {
    QTemporaryDir dir;
    SingleInstance::Timing timing;
    timing.retryBudget = 120s;
    timing.retryInterval = 5ms;
    auto executor = std::make_shared<ManualMainThreadExecutor>();
    SingleInstance primary(dir.path(), timing, executor);
    ASSERT_EQ(primary.claim({}), SingleInstance::Claim::primary);
    const std::shared_ptr<HandOverJournal> journal = primary.journal();
    QSet<QUuid> answered;
    QObject::connect(&primary, &SingleInstance::messageReceived,
                     [&](const InstanceMessage& message) { answered.insert(message.handOver); });

    constexpr int threads = 4, perThread = 8;
    std::mutex leftMutex;
    QSet<QUuid> left;
    std::atomic<int> finished{0};
    std::vector<std::thread> starts;
    for (int t = 0; t < threads; ++t) {
        starts.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                const InstanceMessage message{QStringLiteral("/"),
                                              {},
                                              {QStringLiteral("https://example.com/%1/%2").arg(t).arg(i)},
                                              QUuid::createUuid()};
                if (i % 2 == 0) {
                    SingleInstance newcomer(dir.path(), timing);
                    EXPECT_EQ(newcomer.claim(message), SingleInstance::Claim::forwarded);
                } else {
                    HandOverJournal elsewhere(journal->directory());
                    EXPECT_TRUE(elsewhere.write(message));
                    const std::lock_guard lock(leftMutex);
                    left.insert(message.handOver);
                }
            }
            ++finished;
        });
    }
    QList<QUuid> read;
    std::atomic<bool> stopReading{false};
    std::thread reader([&] {
        for (bool last = false; !last;) {
            last = stopReading.load();
            for (const InstanceMessage& message : journal->readNew().messages) {
                read.append(message.handOver);
                journal->remove(message.handOver);
            }
        }
    });
    while (finished < threads) {
        executor->runPending();
        std::this_thread::sleep_for(1ms);
    }
    for (std::thread& start : starts) start.join();
    stopReading = true;
    reader.join();
    executor->runPending();

    EXPECT_EQ(answered.size(), threads * perThread / 2);
    EXPECT_EQ(read.size(), left.size());
    EXPECT_EQ(QSet<QUuid>(read.begin(), read.end()), left);
    QSet<QUuid> kept;
    for (const QString& name : QDir(journal->directory()).entryList(QDir::Files))
        kept.insert(QUuid::fromString(name.first(36)));
    EXPECT_EQ(kept, answered) << "what the socket took waits for the instance to be done with it";
}

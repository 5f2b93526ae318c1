#include "ManualMainThreadExecutor.h"
#include "QuitController.h"
#include "QuitRequests.h"
#include "TerminationSignals.h"
#include "TestSupport.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>
#include <vector>

using namespace quorvel;
using namespace std::chrono_literals;
using Document = QuitController::Document;
using Ending = QuitController::Ending;

namespace {

constexpr Document kAllDocuments[] = {Document::queue, Document::library, Document::channels, Document::settings};

// A quit sequence whose steps record themselves and complete only when the test
// says so (or at once, when `autoComplete` is set).
struct Harness {
    explicit Harness(bool autoComplete = false, std::chrono::milliseconds grace = QuitController::defaultGracePeriod)
        : autoComplete(autoComplete),
          controller(
              executor, [this](Ending ending) { endings.push_back(ending); }, grace) {}

    QuitController::Step step(const QString& name) {
        return [this, name](QuitController::Done done) {
            log << name;
            if (autoComplete)
                done();
            else
                pending.push_back(std::move(done));
        };
    }
    void installSteps() {
        controller.setSteps({step(QStringLiteral("cancel")), [this] { log << QStringLiteral("stop"); },
                             step(QStringLiteral("queue")), step(QStringLiteral("library")),
                             step(QStringLiteral("channels")), step(QStringLiteral("settings"))});
    }
    void loadAll() {
        for (Document document : kAllDocuments) controller.markLoaded(document);
    }
    // Completes the oldest unfinished step and lets the main thread go on.
    void completeNext() {
        ASSERT_FALSE(pending.empty());
        auto done = std::move(pending.front());
        pending.erase(pending.begin());
        done();
        executor->runPending();
    }

    const bool autoComplete;
    std::shared_ptr<ManualMainThreadExecutor> executor = std::make_shared<ManualMainThreadExecutor>();
    QuitController controller;
    QStringList log;
    std::vector<QuitController::Done> pending;
    std::vector<Ending> endings;
};

const QStringList kFullSequence{QStringLiteral("cancel"),  QStringLiteral("stop"),     QStringLiteral("queue"),
                                QStringLiteral("library"), QStringLiteral("channels"), QStringLiteral("settings")};

}  // namespace

TEST(QuitController, RunsEveryStepInOrderOnceAndThenEnds) {
    Harness h;
    h.installSteps();
    h.loadAll();
    int started = 0;
    QObject::connect(&h.controller, &QuitController::terminationStarted, [&] { ++started; });

    h.controller.requestQuit();
    EXPECT_EQ(h.log, QStringList{QStringLiteral("cancel")});
    h.controller.requestQuit();  // a second request starts nothing
    // Each step waits for the one before it, also across the hop back.
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(h.pending.size(), 1u) << i;
        h.completeNext();
    }
    EXPECT_EQ(h.log, kFullSequence);
    EXPECT_TRUE(h.endings.empty());
    h.completeNext();
    EXPECT_EQ(h.endings, std::vector<Ending>{Ending::completed});
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(h.controller.hasEnded());

    // The watchdog of a finished sequence stays quiet.
    h.executor->advance(10s);
    EXPECT_EQ(h.endings.size(), 1u);
}

TEST(QuitController, EndsAtOnceWithoutSteps) {
    Harness h;
    h.controller.requestQuit();
    EXPECT_EQ(h.endings, std::vector<Ending>{Ending::immediate});
    EXPECT_TRUE(h.log.isEmpty());
}

TEST(QuitController, WatchdogEndsAHangingSequenceAfterTheGracePeriod) {
    Harness h;
    h.installSteps();
    h.loadAll();
    test::LogCapture log("app.quorvel.job");
    h.controller.requestQuit();
    h.completeNext();  // cancel done; "queue" now hangs
    h.executor->advance(4999ms);
    EXPECT_TRUE(h.endings.empty());
    h.executor->advance(1ms);
    EXPECT_EQ(h.endings, std::vector<Ending>{Ending::timedOut});
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0].first, QtCriticalMsg);
    EXPECT_EQ(log.messages()[0].second, QStringLiteral("Graceful shutdown exceeded 5.000000s; forcing termination"));

    // The hanging step finishing late changes nothing.
    h.completeNext();
    EXPECT_EQ(h.log.size(), 3);
    EXPECT_EQ(h.endings.size(), 1u);
}

TEST(QuitController, ADocumentIsWrittenOnlyAfterItsLoad) {
    // The load finishes during the quit: its flush waits for it, then the rest follows.
    Harness waiting(true);
    waiting.installSteps();
    waiting.controller.markLoaded(Document::queue);
    waiting.controller.requestQuit();
    waiting.executor->runPending();
    EXPECT_EQ(waiting.log, kFullSequence.mid(0, 3));
    waiting.controller.markLoaded(Document::library);
    waiting.executor->runPending();
    EXPECT_EQ(waiting.log, kFullSequence.mid(0, 4));
    waiting.controller.markLoaded(Document::channels);
    waiting.controller.markLoaded(Document::settings);
    waiting.executor->runPending();
    EXPECT_EQ(waiting.log, kFullSequence);
    EXPECT_EQ(waiting.endings, std::vector<Ending>{Ending::completed});

    // The load never finishes: nothing from that document on is written.
    Harness stuck(true);
    stuck.installSteps();
    stuck.controller.markLoaded(Document::queue);
    stuck.controller.requestQuit();
    stuck.executor->advance(5s);
    EXPECT_EQ(stuck.log, kFullSequence.mid(0, 3));
    EXPECT_EQ(stuck.endings, std::vector<Ending>{Ending::timedOut});
    stuck.controller.markLoaded(Document::library);  // too late
    stuck.executor->runPending();
    EXPECT_EQ(stuck.log.size(), 3);
}

TEST(QuitController, MissingStepsAreSkippedAndDoneCountsOnce) {
    Harness h;
    QuitController::Done kept;
    h.controller.setSteps({[&](QuitController::Done done) {
                               done();
                               done();  // a second call must not skip a step
                               kept = done;
                           },
                           {},
                           h.step(QStringLiteral("queue")),
                           {},
                           {},
                           h.step(QStringLiteral("settings"))});
    h.loadAll();
    h.controller.requestQuit();
    h.executor->runPending();
    kept();
    h.executor->runPending();
    EXPECT_EQ(h.log, QStringList{QStringLiteral("queue")});
    h.completeNext();
    EXPECT_EQ(h.log, (QStringList{QStringLiteral("queue"), QStringLiteral("settings")}));
    h.completeNext();
    EXPECT_EQ(h.endings, std::vector<Ending>{Ending::completed});
}

// Steps finish on worker threads, each calling its Done several times at once,
// while the main thread runs; the sequence still runs every step once, in order.
TEST(QuitController, StressDoneFromManyThreads) {
    for (int round = 0; round < 50; ++round) {
        auto executor = std::make_shared<ManualMainThreadExecutor>();
        std::vector<Ending> endings;
        QStringList log;
        std::vector<std::jthread> workers;
        auto threaded = [&](const QString& name) {
            return [&, name](QuitController::Done done) {
                log << name;
                for (int t = 0; t < 3; ++t) workers.emplace_back([done] { done(); });
            };
        };
        QuitController controller(executor, [&](Ending ending) { endings.push_back(ending); });
        controller.setSteps({threaded(QStringLiteral("cancel")),
                             {},
                             threaded(QStringLiteral("queue")),
                             threaded(QStringLiteral("library")),
                             threaded(QStringLiteral("channels")),
                             threaded(QStringLiteral("settings"))});
        for (Document document : kAllDocuments) controller.markLoaded(document);
        controller.requestQuit();
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (endings.empty() && std::chrono::steady_clock::now() < deadline) {
            executor->runPending();
            std::this_thread::yield();
        }
        ASSERT_FALSE(endings.empty());
        for (auto& worker : workers) worker.join();
        executor->runPending();
        EXPECT_EQ(endings, std::vector<Ending>{Ending::completed});
        EXPECT_EQ(log.size(), 5);
    }
}

TEST(TerminationSignals, EachSignalReachesTheEventLoopAndQuitsOnce) {
    Harness h(true);
    h.installSteps();
    h.loadAll();
    TerminationSignals watcher;
    ASSERT_TRUE(watcher.isActive());
    // Only one watcher per process.
    TerminationSignals second;
    EXPECT_FALSE(second.isActive());

    connectQuitRequests(h.controller, watcher, *qApp);
    std::vector<int> received;
    QObject::connect(&watcher, &TerminationSignals::received, [&](int number) { received.push_back(number); });
    for (int number : {SIGTERM, SIGINT, SIGHUP}) ASSERT_EQ(::raise(number), 0);
    ASSERT_TRUE(test::waitUntil([&] { return received.size() == 3; }));
    EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGINT, SIGHUP}));

    // A storm of signals from several threads: every one lands in the pipe or is
    // dropped with a full pipe; the sequence still runs once.
    std::vector<std::jthread> senders;
    for (int t = 0; t < 4; ++t)
        senders.emplace_back([] {
            for (int i = 0; i < 500; ++i) ::kill(::getpid(), SIGTERM);
        });
    senders.clear();
    ASSERT_TRUE(test::waitUntil([&] {
        h.executor->runPending();
        return !h.endings.empty();
    }));
    EXPECT_EQ(h.endings, std::vector<Ending>{Ending::completed});
    EXPECT_EQ(h.log, kFullSequence);
    // Let any signal still on its way land while the handler is installed.
    test::waitUntil([] { return false; }, 50ms);
}

// The engine's version, asked by jobs on their own threads: one query per file
// at a time, its answer shared and kept. Also built with ThreadSanitizer.

#include "EngineVersionCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using namespace quorvel;
using namespace std::chrono_literals;
using Answer = EngineVersionCache::Answer;

namespace {

// An engine file whose identity the test changes, and a query that counts its
// runs and answers only when let go (or stopped).
class Engine {
public:
    // The size is the part that replace() changes, so a new size is what makes the cache see
    // another file; the path is ignored. The lock is needed because jobs ask from their own
    // threads.
    EngineVersionCache::Identity identity(const QString&) const {
        std::lock_guard lock(mutex_);
        return {1, 1, size_, 0};
    }
    void replace() {
        std::lock_guard lock(mutex_);
        ++size_;
    }

    // The callable holds this engine by pointer, so the engine must outlive it. The run is counted
    // before the wait, which lets waitForRuns() return while the query is still held.
    std::function<Answer()> query(std::stop_token stop, Answer answer = Answer(QStringLiteral("2023.03.04"))) {
        return [this, stop, answer] {
            std::unique_lock lock(mutex_);
            ++runs_;
            changed_.notify_all();
            // The wait returns its condition's value, so false means stopped while still closed.
            // An open engine answers even when the stop has already been requested.
            if (!changed_.wait(lock, stop, [this] { return open_; })) return Answer::cancelled();
            return answer;
        };
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void close() {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    // The count runs over the engine's whole life: after two queries, the next one is awaited with
    // 3. The ten seconds turn a query that does not come into a failed assertion.
    bool waitForRuns(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return runs_ >= count; });
    }
    int runs() const {
        std::lock_guard lock(mutex_);
        return runs_;
    }

private:
    mutable std::mutex mutex_;
    // The plain condition_variable has no wait that takes a stop token.
    std::condition_variable_any changed_;
    qint64 size_ = 100;
    int runs_ = 0;
    bool open_ = false;
};

// The cache keeps a reference to the engine, so a test must declare the engine first.
EngineVersionCache cacheOver(const Engine& engine) {
    return EngineVersionCache([&engine](const QString& path) { return engine.identity(path); });
}

const QString kEngine = QStringLiteral("/tools/yt-dlp");

}  // namespace

TEST(EngineVersionCache, JobsAskingTogetherShareOneQueryAndItsAnswerIsKept) {
    Engine engine;
    EngineVersionCache cache = cacheOver(engine);
    // Starting as cancelled, a job that stored nothing fails the comparison below.
    std::vector<Answer> answers(6, Answer::cancelled());
    std::vector<std::jthread> jobs;
    jobs.emplace_back([&] { answers[0] = cache.versionOf(kEngine, engine.query({})); });
    ASSERT_TRUE(engine.waitForRuns(1));
    for (size_t i = 1; i < answers.size(); ++i)
        jobs.emplace_back([&, i] { answers[i] = cache.versionOf(kEngine, engine.query({})); });
    engine.open();
    // Destroying a jthread joins it, so the answers are complete before they are read. Its stop
    // request changes nothing here, as the lambdas take no token.
    jobs.clear();

    EXPECT_EQ(engine.runs(), 1);
    for (const Answer& answer : answers) EXPECT_EQ(answer, Answer(QStringLiteral("2023.03.04")));
    EXPECT_EQ(cache.versionOf(kEngine, engine.query({})), Answer(QStringLiteral("2023.03.04")));
    EXPECT_EQ(engine.runs(), 1);

    // Another engine file is asked anew.
    engine.replace();
    EXPECT_TRUE(cache.versionOf(kEngine, engine.query({})).isOk());
    EXPECT_EQ(engine.runs(), 2);
}

TEST(EngineVersionCache, AStoppedAskerLeavesTheQueryToTheOthers) {
    Engine engine;
    EngineVersionCache cache = cacheOver(engine);

    // The job running the query is paused: one still waiting runs it again.
    std::stop_source pausedJob;
    // Both start as the opposite of what is expected, so an unwritten value cannot pass.
    Answer first = Answer(QString()), second = Answer::cancelled();
    std::jthread owner(
        [&] { first = cache.versionOf(kEngine, engine.query(pausedJob.get_token()), pausedJob.get_token()); });
    ASSERT_TRUE(engine.waitForRuns(1));
    std::jthread waiter([&] { second = cache.versionOf(kEngine, engine.query({})); });
    // The waiter may not have asked yet when this stop comes. Either way it starts run 2, because
    // a cancelled query leaves no answer behind.
    pausedJob.request_stop();
    owner.join();
    EXPECT_TRUE(first.isCancelled());
    ASSERT_TRUE(engine.waitForRuns(2));
    engine.open();
    waiter.join();
    EXPECT_EQ(second, Answer(QStringLiteral("2023.03.04")));

    // A waiter that is stopped stops waiting; the query goes on for the others.
    engine.replace();
    // The engine was opened above; without closing it the third query would end at once and leave
    // nothing to wait for.
    engine.close();
    std::stop_source stoppedWaiter;
    Answer kept = Answer::cancelled(), waited = Answer(QString());
    std::jthread asker([&] { kept = cache.versionOf(kEngine, engine.query({})); });
    ASSERT_TRUE(engine.waitForRuns(3));
    std::jthread stopped([&] { waited = cache.versionOf(kEngine, engine.query({}), stoppedWaiter.get_token()); });
    stoppedWaiter.request_stop();
    // The engine is still closed, so this join can return only because the waiter's own token
    // ended its wait.
    stopped.join();
    EXPECT_TRUE(waited.isCancelled());
    engine.open();
    asker.join();
    EXPECT_TRUE(kept.isOk());
    // Owner, waiter and asker ran one query each; the stopped waiter added none.
    EXPECT_EQ(engine.runs(), 3);
}

TEST(EngineVersionCache, AFailureIsSharedWithThoseWaitingButNotKept) {
    Engine engine;
    EngineVersionCache cache = cacheOver(engine);
    const Answer failed = Answer::failure({YtDlpService::YtDlpError::Kind::launchFailed, QStringLiteral("boom")});
    Answer shared = Answer::cancelled();
    // This query fails while the waiter's would succeed, so the shared answer tells which of the
    // two served it.
    std::jthread owner([&] { EXPECT_EQ(cache.versionOf(kEngine, engine.query({}, failed)), failed); });
    ASSERT_TRUE(engine.waitForRuns(1));
    std::jthread waiter([&] { shared = cache.versionOf(kEngine, engine.query({})); });
    engine.open();
    owner.join();
    waiter.join();
    // Either it waited for the failed query, or it came after and asked itself.
    EXPECT_TRUE(shared == failed || (shared.isOk() && engine.runs() == 2));
    EXPECT_TRUE(cache.versionOf(kEngine, engine.query({})).isOk()) << "a failure is asked again";
}

// The launch's check and a job that starts beside it run one engine between
// them, whichever asks first; a read that may not wait finds the answer later.
TEST(EngineVersionCache, ACheckAndAJobAskingTogetherRunOneQuery) {
    for (const bool checkFirst : {true, false}) {
        SCOPED_TRACE(checkFirst ? "check first" : "job first");
        Engine engine;
        EngineVersionCache cache = cacheOver(engine);
        EXPECT_EQ(cache.known(kEngine), std::nullopt);
        Answer checked = Answer::cancelled(), job = Answer::cancelled();
        const auto check = [&] { checked = cache.askAfresh(kEngine, engine.query({})); };
        const auto ask = [&] { job = cache.versionOf(kEngine, engine.query({})); };
        std::jthread first(checkFirst ? std::function<void()>(check) : ask);
        ASSERT_TRUE(engine.waitForRuns(1));
        std::jthread second(checkFirst ? std::function<void()>(ask) : check);
        const auto until = std::chrono::steady_clock::now() + 10s;
        // The second asker must be counted as waiting before the engine opens. A check that came
        // after the answer would run the engine again and make two runs.
        while (cache.waitingFor(kEngine) < 1 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(1ms);
        const bool waited = cache.waitingFor(kEngine) == 1;
        EXPECT_EQ(cache.known(kEngine), std::nullopt) << "nothing known while the query runs";
        engine.open();
        // Asserted after open() on purpose: a failed ASSERT leaves the test, and joining the
        // threads would hang on a closed engine.
        ASSERT_TRUE(waited);
        first.join();
        second.join();
        EXPECT_EQ(engine.runs(), 1);
        EXPECT_EQ(checked, Answer(QStringLiteral("2023.03.04")));
        EXPECT_EQ(job, checked);
        EXPECT_EQ(cache.known(kEngine), QStringLiteral("2023.03.04"));

        // Once nothing runs, a check asks the engine itself; another file is unknown.
        EXPECT_TRUE(cache.askAfresh(kEngine, engine.query({})).isOk());
        // The answer kept from the first run does not satisfy askAfresh(), so the count goes from
        // 1 to 2.
        EXPECT_EQ(engine.runs(), 2);
        engine.replace();
        EXPECT_EQ(cache.known(kEngine), std::nullopt);
    }
}

TEST(EngineVersionCacheStress, JobsStoppedAtRandomNeverHangAndOnlyTheStoppedGoWithoutAnAnswer) {
    Engine engine;
    engine.open();
    EngineVersionCache cache = cacheOver(engine);
    std::atomic<int> answered{0}, cancelled{0};
    std::vector<std::jthread> jobs;
    for (int t = 0; t < 8; ++t) {
        jobs.emplace_back([&, t] {
            std::mt19937 random(t);
            for (int i = 0; i < 200; ++i) {
                std::stop_source stop;
                if (random() % 4 == 0) stop.request_stop();
                // Thread 0 replaces the file at 0, 20, up to 180, ten times in all, so that kept
                // answers go stale while others ask.
                if (t == 0 && i % 20 == 0) engine.replace();
                const Answer answer = cache.versionOf(kEngine, engine.query(stop.get_token()), stop.get_token());
                if (answer.isOk()) {
                    ++answered;
                } else {
                    EXPECT_TRUE(answer.isCancelled());
                    // A cancelled answer must come from the asker's own stop, not from that of the
                    // job whose query it shared. The reverse is not demanded: a stopped asker may
                    // still be given an answer.
                    EXPECT_TRUE(stop.stop_requested());
                    ++cancelled;
                }
            }
        });
    }
    jobs.clear();
    EXPECT_EQ(answered + cancelled, 8 * 200);
    EXPECT_GT(answered.load(), 0);
    EXPECT_LE(engine.runs(), 8 * 200);
}

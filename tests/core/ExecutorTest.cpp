/*
 * Exercises the executors that tasks are posted to, the debouncer that schedules on them, and the
 * three-state Result. The manual executor keeps its own clock, so tests built on it step through
 * time with advance() and compare exact milliseconds. The live executor needs a Qt application and
 * a turning event loop, so its tests really wait. The serial executor runs tasks on a worker
 * thread, and its tests read what the tasks wrote only after drain(), a future or destruction has
 * ordered those writes first.
 */
#include "Debouncer.h"
#include "LiveMainThreadExecutor.h"
#include "ManualMainThreadExecutor.h"
#include "Result.h"
#include "SerialExecutor.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace quorvel;
using namespace std::chrono_literals;

TEST(ManualMainThreadExecutor, RunsDueTasksInOrderAndOnlyWhenTimeAdvances) {
    ManualMainThreadExecutor exec;
    std::vector<std::string> log;
    // Posted first but due last: the order of running follows the due time, and posting order only
    // decides between tasks due together.
    exec.postAfter(300ms, [&] { log.push_back("debounce"); });
    exec.post([&] { log.push_back("a"); });
    exec.postAfter(100ms, [&] { log.push_back("b100"); });
    exec.post([&] { log.push_back("c"); });
    EXPECT_TRUE(log.empty());

    EXPECT_EQ(exec.runPending(), 2);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "c"}));
    // At 99 ms the 100 ms task is still one short; the next step lands exactly on its due time,
    // which already counts as due.
    EXPECT_EQ(exec.advance(99ms), 0);
    EXPECT_EQ(exec.advance(1ms), 1);
    EXPECT_EQ(exec.advance(1s), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "c", "b100", "debounce"}));
    EXPECT_EQ(exec.pendingCount(), 0);
}

TEST(ManualMainThreadExecutor, AdvanceRunsTasksScheduledOnTheWayAtTheirOwnTime) {
    ManualMainThreadExecutor exec;
    const auto start = exec.now();
    std::vector<std::chrono::milliseconds> seen;
    // A repeating 900 ms interval that re-arms itself, as a poll timer does.
    std::function<void()> tick = [&] {
        // Inside a task now() is that task's due time, not the end of the advance. The runs
        // therefore read 900, 1800 and 2700 ms, and the next, at 3600 ms, lies beyond the 3 s
        // step.
        seen.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(exec.now() - start));
        exec.postAfter(900ms, tick);
    };
    exec.postAfter(900ms, tick);
    exec.advance(3s);
    EXPECT_EQ(seen, (std::vector<std::chrono::milliseconds>{900ms, 1800ms, 2700ms}));
    // After the last due task the clock still moves on to the full 3 s.
    EXPECT_EQ(exec.now() - start, 3s);
}

TEST(ManualMainThreadExecutor, CancelledTaskNeverRunsAndRestartedDebounceRunsOnce) {
    ManualMainThreadExecutor exec;
    int saves = 0;
    DelayedTask pending;
    for (int i = 0; i < 5; ++i) {  // a burst of changes, 100 ms apart
        // The first pass cancels a default handle, later ones the task of the pass before.
        pending.cancel();
        pending = exec.postAfter(300ms, [&] { ++saves; });
        exec.advance(100ms);
    }
    EXPECT_EQ(saves, 0);
    EXPECT_TRUE(pending.isValid());
    EXPECT_FALSE(pending.isCancelled());
    // The last task was posted at 400 ms and is due at 700 ms. The clock stands at 500 ms, so 200
    // ms more just reach it.
    exec.advance(200ms);
    EXPECT_EQ(saves, 1);
    DelayedTask none;
    none.cancel();  // a default handle is harmless
    EXPECT_FALSE(none.isValid());
}

TEST(Debouncer, WaitsForAPauseButNeverLongerThanTheMaximumFromTheFirstChange) {
    auto exec = std::make_shared<ManualMainThreadExecutor>();
    const auto start = exec->now();
    Debouncer debounce(exec, 300ms, 1s);
    std::vector<std::pair<int, std::chrono::milliseconds>> runs;  // the value run, and when
    // The value is captured by copy, so each run reports the change it was scheduled for.
    const auto change = [&](int value) {
        debounce.schedule([&, value] {
            runs.emplace_back(value, std::chrono::duration_cast<std::chrono::milliseconds>(exec->now() - start));
        });
    };

    // A burst with a pause: once, 0.3 s after the last change, with the last value.
    change(1);
    exec->advance(200ms);
    change(2);
    exec->advance(1s);
    // A change every 0.25 s: the first of each wait is run at most 1 s later.
    for (int value = 3; value <= 10; ++value) {
        change(value);
        exec->advance(250ms);
    }
    exec->advance(1s);
    using Run = std::pair<int, std::chrono::milliseconds>;
    // Change 2 comes at 200 ms and runs at 500 ms. Change 3 opens a new wait at 1200 ms, whose
    // limit of 1 s falls at 2200 ms, when 6 is the newest. Change 7 opens the next at 2200 ms, so
    // 10, made at 2950 ms, runs at the limit of 3200 ms and not at 3250 ms.
    EXPECT_EQ(runs, (std::vector<Run>{{2, 500ms}, {6, 2200ms}, {10, 3200ms}}));
    EXPECT_FALSE(debounce.isPending());
    EXPECT_EQ(exec->pendingCount(), 0);
}

TEST(Debouncer, OnlyTheNewestTaskIsHeldAndCancelReleasesIt) {
    auto exec = std::make_shared<ManualMainThreadExecutor>();
    int ran = 0;
    // Its use count shows how many scheduled tasks are still held: one for this variable plus one
    // for each living copy of a task.
    auto snapshot = std::make_shared<int>(0);
    {
        Debouncer debounce(exec, 300ms);
        for (int i = 0; i < 5; ++i) debounce.schedule([&ran, snapshot] { ++ran; });
        EXPECT_EQ(snapshot.use_count(), 2) << "replaced tasks are released at once";
        EXPECT_EQ(exec->pendingCount(), 1) << "one timer for the whole burst";
        debounce.cancel();
        EXPECT_EQ(snapshot.use_count(), 1);
        EXPECT_FALSE(debounce.isPending());
        exec->advance(1s);
        EXPECT_EQ(ran, 0);

        // Left waiting on purpose, so that the end of the scope destroys a debouncer with a
        // pending task.
        debounce.schedule([&ran, snapshot] { ++ran; });
    }
    EXPECT_EQ(snapshot.use_count(), 1) << "a destroyed debouncer runs nothing and holds nothing";
    exec->advance(1s);
    EXPECT_EQ(ran, 0);
}

TEST(Debouncer, AWaitingTimerDoesNotKeepTheExecutorAlive) {
    auto exec = std::make_shared<ManualMainThreadExecutor>();
    const std::weak_ptr<ManualMainThreadExecutor> watched = exec;
    auto debounce = std::make_unique<Debouncer>(exec, 300ms);
    debounce->schedule([] {});
    // Proves that a timer is really waiting; without one the check below would pass for no reason.
    ASSERT_EQ(exec->pendingCount(), 1);
    debounce.reset();
    // This drops the last outside owner. The executor can only go away if the timer stored inside
    // it holds no owning pointer back to it.
    exec.reset();
    EXPECT_TRUE(watched.expired()) << "the executor and the timer it holds keep each other alive";
}

TEST(LiveMainThreadExecutor, PostFromWorkerRunsOnMainThreadInOrder) {
    LiveMainThreadExecutor exec;
    std::vector<int> order;
    std::atomic<bool> onMain{true};
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i)
            exec.post([&, i] {
                if (QThread::currentThread() != QCoreApplication::instance()->thread()) onMain = false;
                // No lock is needed: the tasks and the test body both run on the main thread, and
                // the worker only posts.
                order.push_back(i);
            });
    });
    worker.join();
    // Joining the worker only means that everything is queued; the tasks run while this wait turns
    // the event loop. It is fatal because the loop below reads 50 elements.
    ASSERT_TRUE(test::waitUntil([&] { return order.size() == 50; }));
    EXPECT_TRUE(onMain);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
}

TEST(LiveMainThreadExecutor, DelayedTaskRunsAfterDelayUnlessCancelled) {
    LiveMainThreadExecutor exec;
    bool ran = false, cancelledRan = false;
    const auto start = exec.now();
    MainThreadExecutor::Clock::time_point ranAt;
    exec.postAfter(30ms, [&] {
        ran = true;
        ranAt = exec.now();
    });
    DelayedTask handle = exec.postAfter(10ms, [&] { cancelledRan = true; });
    // The event loop has not turned since the task was posted, so it cannot have run yet.
    handle.cancel();
    ASSERT_TRUE(test::waitUntil([&] { return ran; }));
    // Allows one millisecond less than the delay asked for.
    EXPECT_GE(ranAt - start, 29ms);
    // The cancelled task's 10 ms are long over by now, so one more turn of the loop would bring it
    // out if it were still alive.
    QCoreApplication::processEvents();
    EXPECT_FALSE(cancelledRan);
}

TEST(LiveMainThreadExecutor, TasksForADestroyedContextAreDropped) {
    auto* context = new QObject;
    LiveMainThreadExecutor exec(context);
    bool ran = false;
    exec.post([&] { ran = true; });
    // Covers both orders: the first task is already queued when its context goes, the second is
    // posted when the context no longer exists.
    delete context;
    exec.post([&] { ran = true; });
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

TEST(SerialExecutor, RunsTasksOneAtATimeInPostingOrderOnOneThread) {
    SerialExecutor exec;
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::set<std::thread::id> threads;
    std::vector<std::thread> posters;
    // Posts from one thread keep their order; several posting threads interleave.
    for (int i = 0; i < 200; ++i)
        exec.post([&, i] {
            // fetch_add returns the count before the addition, so anything but 0 means another
            // task is inside at that moment.
            if (running.fetch_add(1) != 0) overlapped = true;
            // The vector and the set have no lock and rely on the executor running one task at a
            // time.
            order.push_back(i);
            threads.insert(std::this_thread::get_id());
            running.fetch_sub(1);
        });
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([&] {
            for (int i = 0; i < 100; ++i)
                exec.post([&] {
                    if (running.fetch_add(1) != 0) overlapped = true;
                    running.fetch_sub(1);
                });
        });
    for (auto& p : posters) p.join();
    // All posting threads are joined first, so drain() covers every one of the 600 tasks.
    exec.drain();
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
}

TEST(SerialExecutor, SubmitReturnsResultsAndExceptionsAndDestructionRunsWhatWasPosted) {
    std::atomic<int> ran{0};
    {
        SerialExecutor exec;
        EXPECT_EQ(exec.submit([] { return 42; }).get(), 42);
        // The exception must not end the worker: it is kept in the future and thrown again by
        // get().
        auto failing = exec.submit([]() -> int { throw std::runtime_error("boom"); });
        EXPECT_THROW(failing.get(), std::runtime_error);
        EXPECT_TRUE(exec.submit([&] { return exec.isCurrent(); }).get());
        EXPECT_FALSE(exec.isCurrent());
        // Most of these sleeping tasks are still queued when the scope closes, so the count
        // reaches 10 only if the destructor runs them before it returns.
        for (int i = 0; i < 10; ++i)
            exec.post([&] {
                std::this_thread::sleep_for(1ms);
                ++ran;
            });
    }
    EXPECT_EQ(ran.load(), 10);
}

// A store whose last owner is a task on the store's own worker ends there:
// the executor cannot join its own thread, and what was posted still runs.
TEST(SerialExecutor, ALastOwnerReleasedByItsOwnTaskEndsTheExecutorOnItsWorker) {
    auto exec = std::make_shared<SerialExecutor>();
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::promise<bool> later;
    std::future<bool> laterRan = later.get_future();
    // This task owns the executor and is held at the gate. Once the test gives up its own pointer,
    // the task's copy is the last one, and it is released on the worker.
    exec->post([keep = exec, opened] { opened.wait(); });
    // Holds only a weak pointer, since an owning one would keep the executor alive. It sees
    // expired() as true because the first task and its copy are gone before this one starts.
    exec->post([&later, weak = std::weak_ptr<SerialExecutor>(exec)] { later.set_value(weak.expired()); });
    exec.reset();
    gate.set_value();
    // The wait is bounded, so a task that is never run shows up as a failure here.
    ASSERT_EQ(laterRan.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(laterRan.get());
}

TEST(Result, HoldsExactlyOneOfValueErrorOrCancelled) {
    using R = Result<int, std::string>;
    R ok = 7;
    R failed = R::failure("no network");
    R stopped = R::cancelled();
    EXPECT_TRUE(ok.isOk());
    EXPECT_TRUE(static_cast<bool>(ok));
    EXPECT_EQ(ok.value(), 7);
    EXPECT_TRUE(failed.isFailure());
    // Failure and cancellation are separate states, although both convert to false.
    EXPECT_FALSE(failed.isCancelled());
    EXPECT_EQ(failed.error(), "no network");
    EXPECT_TRUE(stopped.isCancelled());
    EXPECT_FALSE(static_cast<bool>(stopped));
    EXPECT_EQ(stopped, R::cancelled());
    EXPECT_NE(ok, stopped);
}

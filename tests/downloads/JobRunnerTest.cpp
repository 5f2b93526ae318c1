// The job runner's slots, generations and stops, over a stand-in engine and a
// manual GUI executor, so every hand-over to the GUI thread is explicit.

#include "DownloadQueueCoordinator.h"
#include "JobTestSupport.h"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

class JobRunner : public ::testing::Test {
protected:
    std::unique_ptr<DownloadQueueCoordinator> make(qint64 limit) {
        return std::make_unique<DownloadQueueCoordinator>(limit, engine,
                                                          std::make_shared<LiveArtifactStore>(folders.workspaces()),
                                                          toolsAt(QStringLiteral("/opt/quorvel/tools")), executor);
    }

    // A refused start gives no result and no event, so tests check isRunning() or an empty log to
    // see whether it was accepted.
    void start(const QUuid& id, EventLog& log, const QString& link = QStringLiteral("https://example.com/v.mp4")) {
        runner->start(requestFor(link, id), folders.downloads(), OutputPathTemplate(), log.handler());
    }
    bool pump(const std::function<bool()>& done) { return pumpUntil(*executor, done); }
    // Until `count` downloads are printing progress.
    bool pumpUntilDownloading(int count) {
        // Runs the executor while it waits, and is satisfied by more than the asked number. It
        // returns false when the time is up, so callers assert it.
        return pump([&] { return engine->running() >= count; });
    }

    std::shared_ptr<ManualMainThreadExecutor> executor = std::make_shared<ManualMainThreadExecutor>();
    std::shared_ptr<StubEngine> engine = std::make_shared<StubEngine>();
    JobFolders folders;
    // Has to come after the executor, engine and folders, since make() uses all three during
    // member initialisation. Two slots let two jobs run side by side and make a third start fail.
    std::unique_ptr<DownloadQueueCoordinator> runner = make(2);
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    const QUuid c = QUuid::createUuid();
};

}  // namespace

TEST_F(JobRunner, LimitIsAtLeastOneAndOnlyLaterStartsSeeIt) {
    // Zero and negative limits both become 1, so a runner can always take at least one job.
    EXPECT_EQ(make(0)->maxConcurrentLimit(), 1);
    EXPECT_EQ(make(-4)->availableSlots(), 1);

    EventLog logA, logB, logC;
    start(a, logA);
    start(b, logB);
    EXPECT_EQ(runner->runningCount(), 2);
    EXPECT_EQ(runner->availableSlots(), 0);
    // With both slots taken this start is dropped, not queued: its log is still empty at the end,
    // after the slots have become free.
    start(c, logC);
    EXPECT_FALSE(runner->isRunning(c));

    // Two jobs under a limit of 1 would leave 1 - 2 = -1 slots, which is reported as 0. Lowering
    // the limit doesn't stop either job.
    runner->setMaxConcurrent(1);
    EXPECT_EQ(runner->availableSlots(), 0);  // never below zero
    runner->setMaxConcurrent(-1);
    EXPECT_EQ(runner->maxConcurrentLimit(), 1);
    ASSERT_TRUE(pumpUntilDownloading(2));  // both keep running
    engine->release(2);
    ASSERT_TRUE(pump([&] { return logA.finished() && logB.finished(); }));
    EXPECT_EQ(runner->availableSlots(), 1);
    EXPECT_TRUE(logC.events.empty());
}

TEST_F(JobRunner, ASecondStartOfARunningIdIsIgnored) {
    EventLog first, second;
    start(a, first);
    // The id decides, not the link: even a different address is ignored while the id is running,
    // and the engine sees a single download.
    start(a, second, QStringLiteral("https://example.com/other.mp4"));
    ASSERT_TRUE(pumpUntilDownloading(1));
    engine->release();
    ASSERT_TRUE(pump([&] { return first.finished(); }));
    EXPECT_EQ(engine->downloads(), 1);
    EXPECT_TRUE(second.events.empty());
}

TEST_F(JobRunner, FinishedComesLastWithTheSlotAlreadyFree) {
    EventLog log;
    // Starts as true, so the check below fails if the finished event doesn't arrive, and not only
    // if the slot is still taken.
    bool runningAtFinished = true;
    runner->start(requestFor(QStringLiteral("https://example.com/v.mp4"), a), folders.downloads(), OutputPathTemplate(),
                  [&](const JobEvent& event) {
                      // The test fills the log itself because it has to ask the runner for its
                      // state inside the callback, at the moment the event is delivered.
                      log.events.push_back(event);
                      if (std::holds_alternative<JobEvents::Finished>(event)) runningAtFinished = runner->isRunning(a);
                  });
    ASSERT_TRUE(pumpUntilDownloading(1));
    engine->release();
    ASSERT_TRUE(pump([&] { return log.finished(); }));
    // Runs whatever is still queued, so that an event after the finished one would appear in the
    // phases.
    executor->runPending();
    EXPECT_FALSE(runningAtFinished);
    EXPECT_EQ(log.phases(), QStringList({"downloading", "completed", "finished"}));
    EXPECT_EQ(folders.leftIn(a), QStringList{"delivered.json"});
}

TEST_F(JobRunner, PauseSilencesTheRunAndHoldsTheSlotUntilItsThreadHasEnded) {
    EventLog log;
    start(a, log);
    ASSERT_TRUE(pumpUntilDownloading(1));
    ASSERT_TRUE(pump([&] { return log.trace().size() >= 3; }));  // progress is flowing
    // From here on a stopped download doesn't end until letGo(), which keeps the job in its
    // stopping state for as long as the checks need.
    engine->holdStops();

    bool paused = false;
    runner->pause(a, [&] { paused = true; });
    // Any event applied after pause() has returned changes this count, both while the thread is
    // still stopping and after it has ended.
    const size_t eventsAtPause = log.events.size();
    executor->advance(std::chrono::milliseconds(50));
    EXPECT_FALSE(paused);
    EXPECT_TRUE(runner->isRunning(a));
    EventLog other;
    // Accepting this start would put two runs into one workspace, so the id stays taken until the
    // first thread has ended.
    start(a, other);  // the id still holds its slot
    EXPECT_EQ(engine->downloads(), 1);

    engine->letGo();
    ASSERT_TRUE(pump([&] { return paused; }));
    EXPECT_FALSE(runner->isRunning(a));
    executor->advance(std::chrono::milliseconds(50));
    EXPECT_EQ(log.events.size(), eventsAtPause);
    EXPECT_TRUE(other.events.empty());
    // A pause keeps the workspace, which a later start needs to resume.
    EXPECT_TRUE(QFileInfo(folders.workspaceOf(a)).isDir());
}

// Readings the run posted before its pause never arrive, although its thread
// still holds the slot: a run that is stopping is no longer the current run.
TEST_F(JobRunner, ReadingsPostedBeforeAPauseAreDroppedWhileTheRunStops) {
    EventLog log;
    start(a, log);
    ASSERT_TRUE(pumpUntilDownloading(1));
    engine->holdStops();
    // At least one posted task has to be waiting, or running the queue after the pause would show
    // nothing about dropped readings.
    ASSERT_TRUE(waitForPending(*executor));
    const size_t before = log.events.size();

    bool paused = false;
    runner->pause(a, [&] { paused = true; });
    ASSERT_TRUE(runner->isRunning(a));
    // Hands over the readings that were queued before the pause. They belong to a run that is
    // stopping, so the log must not grow.
    executor->runPending();
    EXPECT_EQ(log.events.size(), before) << log.trace().join(' ').toStdString();

    engine->letGo();
    ASSERT_TRUE(pump([&] { return paused; }));
    EXPECT_EQ(log.events.size(), before);
}

TEST_F(JobRunner, AnIdWhoseWorkspaceACancelRemovedStartsAgain) {
    bool cancelled = false;
    // The id has not run yet, so the cancel only concerns its workspace. The start that follows
    // shows that the cancel doesn't bar the id from later use.
    runner->cancel(a, [&] { cancelled = true; });
    ASSERT_TRUE(pump([&] { return cancelled; }));

    EventLog log;
    start(a, log);
    EXPECT_TRUE(runner->isRunning(a));
    ASSERT_TRUE(pumpUntilDownloading(1));
    engine->release();
    ASSERT_TRUE(pump([&] { return log.finished(); }));
    EXPECT_TRUE(log.first<JobEvents::Completed>().has_value());
}

TEST_F(JobRunner, StopsOfIdsThatNeverRanCompleteAtOnceAndCancelStillRemovesTheWorkspace) {
    // Leaves a partial file as an earlier session might, without a job of this runner behind it.
    ASSERT_TRUE(writeFile(folders.workspaceOf(a) + "/clip.mp4.part", "partial"));
    bool paused = false, cancelled = false;
    runner->pause(b, [&] { paused = true; });
    runner->cancel(a, [&] { cancelled = true; });
    ASSERT_TRUE(pump([&] { return paused && cancelled; }));
    EXPECT_FALSE(QFileInfo::exists(folders.workspaceOf(a)));
}

TEST_F(JobRunner, CancelDuringAPendingPauseWaitsForItAndThenRemovesTheWorkspace) {
    EventLog log;
    start(a, log);
    ASSERT_TRUE(pumpUntilDownloading(1));
    engine->holdStops();
    bool paused = false, cancelled = false, pausedAgain = false;
    // Three stops of one job: the first pause waits for the thread, the cancel waits too because
    // it has to remove the folder afterwards, and the second pause has nothing left to do and
    // calls back early.
    runner->pause(a, [&] { paused = true; });
    runner->cancel(a, [&] { cancelled = true; });
    runner->pause(a, [&] { pausedAgain = true; });  // a second stop of a stopping job does not wait
    executor->advance(std::chrono::milliseconds(50));
    EXPECT_TRUE(pausedAgain);
    EXPECT_FALSE(cancelled);
    // The folder must stay while the thread is still running, since the engine may be writing into
    // it.
    EXPECT_TRUE(QFileInfo(folders.workspaceOf(a)).isDir());

    engine->letGo();
    ASSERT_TRUE(pump([&] { return paused && cancelled; }));
    EXPECT_FALSE(QFileInfo::exists(folders.workspaceOf(a)));
    EXPECT_FALSE(runner->isRunning(a));
    // Neither the pause nor the cancel lets a finished event through; the callbacks are the only
    // sign that the job has ended.
    EXPECT_FALSE(log.finished());
}

TEST_F(JobRunner, CancelAllRefusesStartsUntilEveryJobHasEnded) {
    EventLog logA, logB, logC;
    start(a, logA);
    start(b, logB);
    ASSERT_TRUE(pumpUntilDownloading(2));
    engine->holdStops();
    bool done = false;
    // The callback waits for the last job's thread. With stops held back it can't come yet, which
    // the check after the 20 ms advance confirms.
    runner->cancelAll([&] { done = true; });
    start(c, logC);
    EXPECT_FALSE(runner->isRunning(c));
    executor->advance(std::chrono::milliseconds(20));
    EXPECT_FALSE(done);

    engine->letGo();
    ASSERT_TRUE(pump([&] { return done; }));
    EXPECT_EQ(runner->runningCount(), 0);
    // Workspaces are kept for the next launch to judge.
    EXPECT_TRUE(QFileInfo(folders.workspaceOf(a)).isDir());
    EXPECT_FALSE(logA.ended());

    // The refusal ends with the callback: the same id is accepted now and runs to its finish.
    start(c, logC);
    EXPECT_TRUE(runner->isRunning(c));
    ASSERT_TRUE(pumpUntilDownloading(1));
    engine->release();
    ASSERT_TRUE(pump([&] { return logC.finished(); }));
}

TEST_F(JobRunner, DestructionStopsAndJoinsRunningJobs) {
    EventLog log;
    start(a, log);
    // Both jobs share one log, because the test only asks that no outcome at all is recorded.
    start(b, log);
    ASSERT_TRUE(pumpUntilDownloading(2));
    runner.reset();  // must not hang: both threads stop and are joined
    // The executor outlives the runner and may still hold its tasks. Running them now must neither
    // reach the destroyed runner nor deliver an event.
    executor->runPending();
    EXPECT_FALSE(log.ended());
    EXPECT_FALSE(log.finished());
}

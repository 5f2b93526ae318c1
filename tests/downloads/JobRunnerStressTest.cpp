// Starts, pauses, cancels and cancel-alls at random against the stand-in engine,
// with the GUI thread driven by hand. Also built with ThreadSanitizer.

#include "DownloadQueueCoordinator.h"
#include "JobTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

using namespace quorvel;
using namespace quorvel::test;

namespace {

int liveThreads() {
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// What the GUI thread saw of one accepted start.
struct RunRecord {
    bool stopped = false;          // a pause, cancel or cancel-all reached it while it held its slot
    bool endedBeforeStop = false;  // its terminal event was applied before the stop
    bool terminal = false;
    int finished = 0;
    QStringList lateEvents;  // events applied after the stop that must not be
};

}  // namespace

TEST(JobRunnerStress, RandomStopsLeakNoSlotNoEventAndNoThread) {
    // A thread started and ended first: runtimes that start a helper thread with
    // the program's first thread (ThreadSanitizer does) have it in the count.
    std::thread([] {}).join();
    const int threadsBefore = liveThreads();
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const auto chance = [&](int percent) { return int(random() % 100) < percent; };

    auto executor = std::make_shared<ManualMainThreadExecutor>();
    auto engine = std::make_shared<StubEngine>();
    JobFolders folders;
    std::vector<std::shared_ptr<RunRecord>> records;
    int pendingStops = 0;
    {
        DownloadQueueCoordinator runner(3, engine, std::make_shared<LiveArtifactStore>(folders.workspaces()),
                                        toolsAt(QStringLiteral("/opt/tools")), executor);
        std::vector<QUuid> ids(6);
        for (QUuid& id : ids) id = QUuid::createUuid();
        QHash<QUuid, std::shared_ptr<RunRecord>> current;  // the latest accepted run of each id

        const auto markStopped = [&](const QUuid& id) {
            if (!runner.isRunning(id) || !current.contains(id)) return;
            RunRecord& record = *current[id];
            if (!record.stopped) record.endedBeforeStop = record.terminal;
            record.stopped = true;
        };
        const auto stopDone = [&] { --pendingStops; };

        for (int round = 0; round < 4000; ++round) {
            const QUuid id = ids[random() % ids.size()];
            const int action = int(random() % 100);
            if (action < 55) {
                auto record = std::make_shared<RunRecord>();
                const bool wasRunning = runner.isRunning(id);
                // Short runs end by themselves; some fail, a few wait long enough to be stopped.
                const QString link = QStringLiteral("https://example.com/%1?lines=%2")
                                         .arg(chance(20) ? QStringLiteral("fail") : QStringLiteral("ok"))
                                         .arg(chance(10) ? 100 : int(random() % 4));
                runner.start(requestFor(link, id), folders.downloads(), OutputPathTemplate(),
                             [record](const JobEvent& event) {
                                 const bool completed = std::holds_alternative<JobEvents::Completed>(event);
                                 const bool finished = std::holds_alternative<JobEvents::Finished>(event);
                                 if (finished) {
                                     ++record->finished;
                                     if (record->stopped && !record->endedBeforeStop)
                                         record->lateEvents << EventLog::word(event);
                                     return;
                                 }
                                 // A delivered file's outcome is the one event allowed after a stop.
                                 if (record->stopped && !completed) record->lateEvents << EventLog::word(event);
                                 if (completed || std::holds_alternative<JobEvents::Failed>(event))
                                     record->terminal = true;
                             });
                if (!wasRunning && runner.isRunning(id)) {
                    current[id] = record;
                    records.push_back(record);
                }
            } else if (action < 68) {
                markStopped(id);
                ++pendingStops;
                runner.pause(id, stopDone);
            } else if (action < 80) {
                markStopped(id);
                ++pendingStops;
                runner.cancel(id, stopDone);
            } else if (action < 81) {
                for (const QUuid& each : ids) markStopped(each);
                ++pendingStops;
                runner.cancelAll(stopDone);
            } else if (action < 85) {
                runner.setMaxConcurrent(qint64(random() % 5));
            }
            if (chance(60)) executor->runPending();
            if (chance(25)) QThread::usleep(random() % 1500);
        }

        // Everything settles: stops answered, every run ended.
        ASSERT_TRUE(pumpUntil(
            *executor, [&] { return pendingStops == 0 && runner.runningCount() == 0; }, std::chrono::seconds(60)))
            << "stops pending: " << pendingStops << ", running: " << runner.runningCount();
        executor->runPending();
        EXPECT_EQ(runner.availableSlots(), runner.maxConcurrentLimit());
    }
    executor->runPending();  // tasks of the destroyed runner are dropped

    for (const auto& record : records) {
        EXPECT_TRUE(record->lateEvents.isEmpty()) << record->lateEvents.join(' ').toStdString();
        EXPECT_LE(record->finished, 1);
    }
    EXPECT_EQ(pendingStops, 0);
    EXPECT_EQ(liveThreads(), threadsBefore);
}

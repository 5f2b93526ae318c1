#include "EngineHarness.h"
#include "SerialExecutor.h"

#include <gtest/gtest.h>

#include <random>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// The engine's answers come from the file store's worker and the thread pool
// while the GUI thread keeps changing the queue: nothing may be lost or torn.
class EngineStress : public EngineHarness {
protected:
    SerialExecutor worker;
    SerialExecutor slowWorker;

    void settleAll() {
        for (int round = 0; round < 50; ++round) {
            worker.drain();
            slowWorker.drain();
            files->lastWriteFailed().get();
            if (executor->runPending() == 0) return;
        }
    }
};

TEST_F(EngineStress, ChangesRacingSavesSizesAndSweepsEndInOneConsistentQueue) {
    std::mt19937 random(7);
    for (int i = 0; i < 8; ++i) writeFile(downloads() + QStringLiteral("/f%1.mp4").arg(i), QByteArray(100 + i, 'x'));

    DownloadEngine::Setup s = setup({}, settings());
    // Two worker threads whose hand-over the race detector can follow (the
    // application's pool hands over through Qt's own locks, which it cannot).
    s.background = [this](std::function<void()> work, DownloadEngine::BackgroundPriority priority) {
        (priority == DownloadEngine::BackgroundPriority::low ? slowWorker : worker).post(std::move(work));
    };
    s.timing = {.saveDebounce = 1ms, .progressSaveInterval = 2ms};
    engine = std::make_unique<DownloadEngine>(std::move(s));
    engine->loadPersistedState();
    engine->resumePendingWork();

    QList<QUuid> ids;
    for (int step = 0; step < 1000; ++step) {
        const int action = int(random() % 10);
        const QList<QUuid> started = runner->startedIds();
        const QUuid any = ids.isEmpty() ? QUuid() : ids[qsizetype(random() % ids.size())];
        const QUuid job = started.isEmpty() ? QUuid() : started[qsizetype(random() % started.size())];
        switch (action) {
            case 0:
            case 1:
                ids.append(engine->enqueue({.url = QStringLiteral("https://video.example/%1").arg(step)}));
                break;
            case 2:
                if (!job.isNull())
                    runner->send(JobEvents::StatusChanged{job, DownloadStatus::downloading(step / 1000.0)});
                break;
            case 3:
                if (!job.isNull())
                    runner->send(JobEvents::Completed{
                        job, downloads() + QStringLiteral("/f%1.mp4").arg(step % 8), false, false, {}, {}, false});
                break;
            case 4:
                if (!job.isNull()) runner->finish(job);
                break;
            case 5:
                if (!any.isNull()) engine->retry(any);
                break;
            case 6:
                if (!any.isNull()) engine->remove(any);
                break;
            case 7:
                if (!any.isNull()) engine->pause(any);
                break;
            case 8:
                if (step % 10 == 0) engine->flushPersist();
                break;
            default:
                executor->advance(1ms);
                break;
        }
        executor->runPending();
    }

    bool flushed = false;
    settleAll();
    engine->flushPersist([&](bool) { flushed = true; });
    settleAll();
    ASSERT_TRUE(flushed);
    // Every row of the file is the engine's row, with the engine's status and size.
    const QList<DownloadItem> stored = storedQueue();
    ASSERT_EQ(idsOf(stored), idsOf(engine->items()));
    for (qsizetype row = 0; row < stored.size(); ++row) {
        EXPECT_EQ(stored[row].status, engine->items()[row].status) << row;
        EXPECT_EQ(stored[row].totalBytes, engine->items()[row].totalBytes) << row;
    }

    // Work still in flight when the engine goes finds nothing to touch.
    engine->enqueue({.url = "https://video.example/last"});
    engine->retry(engine->items()[0].id);
    engine.reset();
    settleAll();
}

}  // namespace

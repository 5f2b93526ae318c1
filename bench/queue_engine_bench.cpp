#include "BenchMode.h"
#include "DownloadEngine.h"
#include "EngineDoubles.h"
#include "FileStore.h"
#include "LiveQueueStore.h"
#include "ManualMainThreadExecutor.h"

#include <benchmark/benchmark.h>

#include <QLoggingCategory>
#include <QTemporaryDir>

#include <algorithm>
#include <ctime>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// A queue of `size` (500 unless given): five running jobs at the front, then
// waiting ones up to the 200th, the rest finished; the real file store in a
// temporary folder (behind a double that counts the saves and keeps each list
// saved, unless `countSaves` is false), a fake clock and a runner the benchmark
// speaks for.
struct QueueOf500 {
    QTemporaryDir temp;
    std::shared_ptr<ManualMainThreadExecutor> executor = std::make_shared<ManualMainThreadExecutor>();
    std::shared_ptr<FileStore> files =
        std::make_shared<FileStore>(temp.path() + "/data", std::make_shared<LiveArtifactStore>(temp.path() + "/jobs"));
    std::shared_ptr<CountingQueueStore> store = std::make_shared<CountingQueueStore>(files);
    std::shared_ptr<ScriptedJobRunner> runner = std::make_shared<ScriptedJobRunner>(executor, temp.path() + "/jobs");
    std::unique_ptr<DownloadEngine> engine;
    QList<QUuid> running;
    int repaints = 0;

    explicit QueueOf500(int size = 500, bool countSaves = true) {
        QList<DownloadItem> items;
        for (int i = 0; i < size; ++i) {
            DownloadItem item;
            item.url = QStringLiteral("https://video.example/watch?v=%1").arg(i);
            item.title = QStringLiteral("A video with a title of ordinary length, number %1").arg(i);
            item.status = i < 200 ? DownloadStatus::queued() : DownloadStatus::completed();
            if (i >= 200) item.filePath = temp.path() + QStringLiteral("/downloads/video %1.mp4").arg(i);
            items.append(item);
        }
        AppSettings settings = AppSettings::defaults();
        settings.downloadDirectory = temp.path() + "/downloads";
        DownloadEngine::Setup setup;
        setup.store = countSaves ? std::shared_ptr<QueueStoring>(store) : std::make_shared<LiveQueueStore>(files);
        setup.executor = executor;
        setup.coordinator = runner;
        setup.background = [](std::function<void()> work, DownloadEngine::BackgroundPriority) { work(); };
        setup.initialItems = items;
        setup.initialSettings = settings;
        engine = std::make_unique<DownloadEngine>(std::move(setup));
        // What a list model over the queue would repaint.
        QObject::connect(engine.get(), &DownloadEngine::itemChanged, [this](int) { ++repaints; });
        engine->loadPersistedState();
        settle();
        engine->updateCachedSettings(settings);
        settle();
        running = runner->startedIds();
    }
    ~QueueOf500() { files->lastWriteFailed().get(); }

    void settle() {
        for (int round = 0; round < 20; ++round) {
            files->lastWriteFailed().get();
            if (executor->runPending() == 0) return;
        }
    }
};

// One iteration is one second of events: each of the five jobs reports its
// progress ten times. The figure that matters is the GUI thread's busy share of
// that second; queue saves run on the store's own thread.
void BM_GuiThreadPerSecondOfProgress(benchmark::State& state) {
    QueueOf500 queue;
    if (queue.running.size() != 5) {
        state.SkipWithError("expected five running jobs");
        return;
    }
    const int savesBefore = queue.store->saveCount();
    double progress = 0;
    double busy = 0;
    for (auto _ : state) {
        const double start = threadCpuSeconds();
        for (int round = 0; round < 10; ++round) {
            progress = std::min(0.99, progress + 0.0001);
            for (const QUuid& id : queue.running)
                queue.runner->send(
                    JobEvents::StatusChanged{id, DownloadStatus::downloading(progress, qint64(1) << 30, 4.2e6, 240)});
            queue.executor->advance(100ms);
        }
        busy += threadCpuSeconds() - start;
    }
    const double seconds = double(state.iterations());
    state.counters["gui_busy_percent"] = 100.0 * busy / seconds;
    state.counters["saves_per_minute"] = (queue.store->saveCount() - savesBefore) * 60.0 / seconds;
    state.counters["repaints_per_second"] = queue.repaints / seconds;
}
BENCHMARK(BM_GuiThreadPerSecondOfProgress)->Unit(benchmark::kMicrosecond)->Iterations(bench::brief(600, 5));

// What one of those saves costs the store's thread: the 500 items written to
// "queue.json" (encoded, written, synced, renamed), with the given number of
// items changed since the save before (5: the progress of the running jobs;
// 500: every record). CPU time is the whole process's, so it counts the
// store's thread.
void BM_QueueSaveOf500(benchmark::State& state) {
    QueueOf500 queue;
    QList<DownloadItem> items = queue.engine->items();
    const qsizetype changed = state.range(0);
    double progress = 0;
    for (auto _ : state) {
        state.PauseTiming();
        progress += 0.0001;
        for (qsizetype row = 0; row < changed; ++row)
            items[row].status = DownloadStatus::downloading(progress, qint64(1) << 30, 4.2e6, 240);
        state.ResumeTiming();
        benchmark::DoNotOptimize(queue.files->saveItems(items).get());
    }
}
BENCHMARK(BM_QueueSaveOf500)
    ->ArgName("changed")
    ->Arg(5)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(bench::brief(50, 2));

// One link enqueued into a queue of 10 or of 1,000 (its five jobs running, so
// no new one starts), then the scheduling pass and a tenth of a second of the
// fake clock (a save each tenth link): the GUI thread's CPU per link, over 200
// links in a row.
void BM_EnqueueOneLink(benchmark::State& state) {
    QueueOf500 queue(int(state.range(0)), false);
    int serial = 0;
    double busy = 0;
    for (auto _ : state) {
        const double start = threadCpuSeconds();
        queue.engine->enqueue({.url = QStringLiteral("https://video.example/new?n=%1").arg(++serial)});
        queue.executor->runPending();
        queue.executor->advance(100ms);
        busy += threadCpuSeconds() - start;
        // In real time a save has long been written a tenth of a second later;
        // one still being written would make the next change copy the list.
        queue.files->lastWriteFailed().get();
    }
    queue.settle();
    state.counters["gui_us_per_link"] = 1e6 * busy / double(state.iterations());
}
// A thousand links handed over together into the queue of 500: one batch,
// then its scheduling pass. The GUI thread's CPU for the whole batch.
void BM_EnqueueBatchOf1000(benchmark::State& state) {
    int serial = 0;
    double busy = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QueueOf500 queue(500, false);
        QList<DownloadItem> batch;
        for (int i = 0; i < 1000; ++i) {
            DownloadEngine::EnqueueRequest request;
            request.url = QStringLiteral("https://video.example/new?n=%1").arg(++serial);
            batch.append(DownloadEngine::itemFor(request));
        }
        state.ResumeTiming();
        const double start = threadCpuSeconds();
        queue.engine->enqueueBatch(batch);
        queue.executor->runPending();
        busy += threadCpuSeconds() - start;
        state.PauseTiming();
        queue.settle();
        state.ResumeTiming();
    }
    state.counters["gui_ms_per_batch"] = 1e3 * busy / double(state.iterations());
}
BENCHMARK(BM_EnqueueBatchOf1000)->Unit(benchmark::kMillisecond)->Iterations(bench::brief(10, 1));

BENCHMARK(BM_EnqueueOneLink)
    ->ArgName("queue")
    ->Arg(10)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(bench::brief(200, 5));

}  // namespace

int main(int argc, char** argv) {
    // The engine's and the store's information lines (a line per job started or
    // saved) would bury the figures; warnings still show.
    QLoggingCategory::setFilterRules(QStringLiteral("app.quorvel.*.debug=false\napp.quorvel.*.info=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

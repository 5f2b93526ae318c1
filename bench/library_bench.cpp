#include "ArtifactStoring.h"
#include "FileStore.h"
#include "LibraryService.h"
#include "LibrarySort.h"
#include "LiveLibraryFileSystem.h"
#include "ManualMainThreadExecutor.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>
#include <thread>

using namespace quorvel;

namespace {

constexpr int kEntries = 10000;

// A library of 10,000 entries whose files exist on the disk (one in ten missing),
// a quarter of them tagged, written through the file store.
struct LibraryFixture {
    QTemporaryDir dir{QDir::currentPath() + QStringLiteral("/library-bench-XXXXXX")};
    std::shared_ptr<FileStore> store;
    QList<LibraryEntry> entries;

    LibraryFixture() {
        QDir().mkpath(dir.filePath(QStringLiteral("media")));
        std::mt19937 random(42);
        const QStringList channels{QStringLiteral("Morning Show"), QStringLiteral("Caf\u00e9 Sessions"),
                                   QStringLiteral("Tech Talks"), QString()};
        LiveLibraryFileSystem fs;
        for (int i = 0; i < kEntries; ++i) {
            LibraryEntry e;
            e.id = QUuid::createUuid();
            e.title = QStringLiteral("Episode %1 of the series %2").arg(random() % 5000).arg(i % 37);
            if (const QString c = channels[i % channels.size()]; !c.isEmpty()) e.channel = c;
            if (i % 3) e.site = QStringLiteral("example.com");
            e.duration = double(random() % 7200);
            e.fileSize = qint64(random());
            e.kind = i % 5 ? LibraryMediaKind::video : LibraryMediaKind::audio;
            e.addedAt = Timestamp{double(random() % 100000000)};
            e.filePath = dir.filePath(QStringLiteral("media/%1.mp4").arg(i));
            if (i % 10) {
                QFile file(e.filePath);
                file.open(QIODevice::WriteOnly);
                file.close();
                if (i % 4 == 0) fs.setTags({QStringLiteral("watch"), QStringLiteral("tag%1").arg(i % 7)}, e.filePath);
            }
            entries.append(e);
        }
        store = std::make_shared<FileStore>(dir.filePath(QStringLiteral("state")),
                                            std::make_shared<DefaultArtifactStore>(dir.filePath(QStringLiteral("ws"))));
        store->saveLibrary(entries).get();
    }
};

LibraryFixture& fixture() {
    static LibraryFixture f;
    return f;
}

void pump(ManualMainThreadExecutor& main, const bool& done) {
    while (!done)
        if (main.runPending() == 0) std::this_thread::yield();
}

// A service loaded from the fixture's file, with its file state refreshed.
struct LoadedService {
    std::shared_ptr<ManualMainThreadExecutor> main = std::make_shared<ManualMainThreadExecutor>();
    LibraryService service{fixture().store, std::make_shared<LiveLibraryFileSystem>(), std::shared_ptr<MediaProbing>(),
                           main};
    LoadedService() {
        bool done = false;
        service.load({}, [&] { done = true; });
        pump(*main, done);
    }
};

LoadedService& loaded() {
    static LoadedService s;
    return s;
}

}  // namespace

static void BM_LoadThroughFileStore(benchmark::State& state) {
    fixture();
    for (auto _ : state) benchmark::DoNotOptimize(fixture().store->loadLibrary().get());
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_LoadThroughFileStore)->Unit(benchmark::kMillisecond);

static void BM_SortByColumn(benchmark::State& state) {
    const auto column = static_cast<LibrarySort::Column>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        QList<LibraryEntry> rows = fixture().entries;
        rows.detach();
        state.ResumeTiming();
        LibrarySort::sort(rows, {LibrarySort(column, LibrarySort::Order::forward)});
        benchmark::DoNotOptimize(rows);
    }
    static const char* names[] = {"title", "channel", "site", "length", "size", "added"};
    state.SetLabel(names[state.range(0)]);
}
BENCHMARK(BM_SortByColumn)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

static void BM_FilterByQuery(benchmark::State& state) {
    LibraryService& service = loaded().service;
    for (auto _ : state)
        benchmark::DoNotOptimize(service.entries(LibraryFilter::all, QStringLiteral("cafe"), std::nullopt));
}
BENCHMARK(BM_FilterByQuery)->Unit(benchmark::kMillisecond);

static void BM_FilterByKindAndTag(benchmark::State& state) {
    LibraryService& service = loaded().service;
    for (auto _ : state)
        benchmark::DoNotOptimize(service.entries(LibraryFilter::video, QString(), QStringLiteral("tag3")));
}
BENCHMARK(BM_FilterByKindAndTag)->Unit(benchmark::kMillisecond);

// Existence and tag reads of 10,000 real files on the service's worker, with the
// result published on the (fake) main thread.
static void BM_RefreshFileState(benchmark::State& state) {
    LoadedService& s = loaded();
    for (auto _ : state) {
        bool done = false;
        s.service.refreshFileState([&] { done = true; });
        pump(*s.main, done);
    }
    state.counters["missing"] = double(s.service.missingIDs().size());
    state.counters["tagged"] = double(s.service.tagsByID().size());
}
BENCHMARK(BM_RefreshFileState)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();

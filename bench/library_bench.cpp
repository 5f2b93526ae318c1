#include "ArtifactStoring.h"
#include "BenchMode.h"
#include "BenchSupport.h"
#include "FileStore.h"
#include "LibraryService.h"
#include "LibrarySort.h"
#include "LiveLibraryFileSystem.h"
#include "ManualMainThreadExecutor.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <thread>

using namespace quorvel;
using quorvel::bench::threadCpuMs;

namespace {

// Also scales the largest recording case, which is ten times this: 100,000 entries, or 5,000 in
// the short mode.
const int kEntries = bench::brief(10000, 500);

// The (fake) main thread, timing each task it runs: the CPU time of one slice of
// the GUI thread's work.
class TimedMainThread final : public MainThreadExecutor {
public:
    // Tasks are wrapped as they are queued, here and in postAfter, so delayed work is measured
    // like the rest when it finally runs.
    void post(std::function<void()> task) override { inner_.post(timed(std::move(task))); }
    DelayedTask postAfter(Duration delay, std::function<void()> task) override {
        return inner_.postAfter(delay, timed(std::move(task)));
    }
    Clock::time_point now() const override { return inner_.now(); }

    int runPending() { return inner_.runPending(); }
    // Counts a call made directly on the main thread as one slice.
    template <class Fn>
    void slice(Fn&& fn) {
        const double start = threadCpuMs();
        fn();
        note(threadCpuMs() - start);
    }
    // Forgets earlier slices, so that set-up work does not show in the figures of a later
    // measurement.
    void reset() { longest_ = total_ = 0; }
    double longest() const { return longest_; }
    double total() const { return total_; }

private:
    // The wrapper keeps a bare pointer to this object, which works because the queue holding the
    // wrapped tasks is a member of it. Slices should not nest: the inner one's time would be
    // counted again in the outer one.
    std::function<void()> timed(std::function<void()> task) {
        return [this, task = std::move(task)] { slice(task); };
    }
    // Slices of 2, 5 and 3 ms leave a longest of 5 and a total of 10.
    void note(double ms) {
        longest_ = std::max(longest_, ms);
        total_ += ms;
    }
    ManualMainThreadExecutor inner_;
    double longest_ = 0;
    double total_ = 0;
};

// Runs queued tasks on the calling thread until one of them sets done, which is why a plain bool
// will do. When the queue is empty it yields to let the worker get on. It has no timeout, so a
// callback that never arrives hangs the benchmark.
void pump(TimedMainThread& main, const bool& done) {
    while (!done)
        if (main.runPending() == 0) std::this_thread::yield();
}

// Realistic titles, channels and sites: numbers, accents, a few languages.
LibraryEntry makeEntry(std::mt19937& random, int i, const QString& path) {
    static const QStringList channels{QStringLiteral("Morning Show"), QStringLiteral("Caf\u00e9 Sessions"),
                                      QStringLiteral("Tech Talks"),   QStringLiteral("\u00c9cole du Jazz"),
                                      QStringLiteral("Kochstudio"),   QString()};
    static const QStringList words{QStringLiteral("Episode"),   QStringLiteral("Live at"), QStringLiteral("Review:"),
                                   QStringLiteral("\u00dcber"), QStringLiteral("The"),     QStringLiteral("na\u00efve"),
                                   QStringLiteral("Part"),      QStringLiteral("Mix"),     QStringLiteral("Interview")};
    LibraryEntry e;
    e.id = QUuid::createUuid();
    e.title = QStringLiteral("%1 %2 %3 — %4 (%5)")
                  .arg(words[random() % words.size()], QString::number(random() % 5000), words[random() % words.size()],
                       channels[i % 5], QString::number(2000 + i % 25));
    if (const QString c = channels[i % channels.size()]; !c.isEmpty()) e.channel = c;
    if (i % 3) e.site = i % 2 ? QStringLiteral("www.example.com") : QStringLiteral("videos.example.org");
    e.duration = double(random() % 7200);
    // A made-up size below 4 GiB, since the generator yields 32 bits. It has no relation to the
    // file on disk, which the fixture leaves empty.
    e.fileSize = qint64(random());
    e.kind = i % 5 ? LibraryMediaKind::video : LibraryMediaKind::audio;
    e.addedAt = Timestamp{double(random() % 100000000)};
    e.filePath = path;
    return e;
}

// A library of 10,000 entries whose files exist on the disk (one in ten missing),
// a quarter of them tagged, written through the file store.
struct LibraryFixture {
    // Declared first so that it is destroyed last, after the store that writes inside it.
    QTemporaryDir dir{QDir::currentPath() + QStringLiteral("/library-bench-XXXXXX")};
    std::shared_ptr<FileStore> store;
    QList<LibraryEntry> entries;

    LibraryFixture() {
        QDir().mkpath(dir.filePath(QStringLiteral("media")));
        // The fixed seed keeps the random numbers the same from run to run; the entry ids are
        // still new each time.
        std::mt19937 random(42);
        LiveLibraryFileSystem fs;
        for (int i = 0; i < kEntries; ++i) {
            LibraryEntry e = makeEntry(random, i, dir.filePath(QStringLiteral("media/%1.mp4").arg(i)));
            // Entries 0, 10, 20 and so on get no file and therefore no tags. Of 10,000 entries,
            // 1,000 are missing; 2,500 are multiples of 4, and taking away the 500 that are also
            // multiples of 10 leaves 2,000 to tag.
            if (i % 10) {
                QFile file(e.filePath);
                file.open(QIODevice::WriteOnly);
                file.close();
                if (i % 4 == 0) fs.setTags({QStringLiteral("watch"), QStringLiteral("tag%1").arg(i % 7)}, e.filePath);
            }
            entries.append(e);
        }
        store = std::make_shared<FileStore>(dir.filePath(QStringLiteral("state")),
                                            std::make_shared<LiveArtifactStore>(dir.filePath(QStringLiteral("ws"))));
        // Waits for the save to finish, so that the first load finds the complete library.
        store->saveLibrary(entries).get();
    }
};

// Benchmarks call this before their timed loop, because the first call creates thousands of files.
LibraryFixture& fixture() {
    static LibraryFixture f;
    return f;
}

// A service loaded from the fixture's file, with its file state refreshed.
struct LoadedService {
    // Has to stay above service, whose initializer passes it on. That initializer also calls
    // fixture(), so the fixture is complete before this object is and, as a static, is destroyed
    // after it.
    std::shared_ptr<TimedMainThread> main = std::make_shared<TimedMainThread>();
    LibraryService service{fixture().store, std::make_shared<LiveLibraryFileSystem>(), std::shared_ptr<MediaProbing>(),
                           main};
    LoadedService() {
        bool done = false;
        // The queue is empty, so the entries come from the saved library.
        service.load({}, [&] { done = true; });
        pump(*main, done);
    }
};

LoadedService& loaded() {
    static LoadedService s;
    return s;
}

// The creation time also goes into the link and the title: 3 gives "Finished download 3".
DownloadItem completedDownload(const QString& path, double createdAt) {
    DownloadItem item;
    item.url = QStringLiteral("https://www.example.com/watch?v=%1").arg(createdAt);
    item.title = QStringLiteral("Finished download %1").arg(createdAt);
    item.status = DownloadStatus::completed();
    item.filePath = path;
    item.totalBytes = 1000;
    item.createdAt = Timestamp{createdAt};
    return item;
}

}  // namespace

static void BM_LoadThroughFileStore(benchmark::State& state) {
    fixture();
    for (auto _ : state) benchmark::DoNotOptimize(fixture().store->loadLibrary().get());
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_LoadThroughFileStore)->Unit(benchmark::kMillisecond);

// The GUI thread's share of loading 10,000 entries: every slice from load()
// until its file-state refresh has been published.
static void BM_LoadGuiSlices(benchmark::State& state) {
    fixture();
    double longest = 0, total = 0;
    for (auto _ : state) {
        // A new thread and service for each iteration, so that each load starts from nothing and
        // the slice figures start at zero.
        auto main = std::make_shared<TimedMainThread>();
        LibraryService service(fixture().store, std::make_shared<LiveLibraryFileSystem>(),
                               std::shared_ptr<MediaProbing>(), main);
        bool done = false;
        // load() is called directly, not through the queue, so its own part on this thread has to
        // be wrapped as a slice to be counted.
        main->slice([&] { service.load({}, [&] { done = true; }); });
        pump(*main, done);
        // The longest slice is the worst over all iterations, while the total is averaged per
        // iteration below.
        longest = std::max(longest, main->longest());
        total += main->total();
    }
    state.counters["gui_longest_ms"] = longest;
    state.counters["gui_total_ms"] = total / double(state.iterations());
}
BENCHMARK(BM_LoadGuiSlices)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::brief(5, 1));

// Recording one completed download into a library of 10, 10,000 or 100,000
// entries (seeded from a finished queue): the GUI thread's CPU per record,
// including the hop back once its save is written.
static void BM_RecordOneDownload(benchmark::State& state) {
    const int size = int(state.range(0));
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/library-bench-XXXXXX"));
    auto store = std::make_shared<FileStore>(dir.filePath(QStringLiteral("state")),
                                             std::make_shared<LiveArtifactStore>(dir.filePath(QStringLiteral("ws"))));
    auto main = std::make_shared<TimedMainThread>();
    // No file system work: only the list is measured.
    class NoDisk final : public LibraryFileSystem {
    public:
        bool fileExists(const QString&) override { return true; }
        std::optional<qint64> fileSize(const QString&) override { return 1; }
        QStringList tags(const QString&) override { return {}; }
        FileOperationOutcome setTags(const QStringList&, const QString&) override { return std::nullopt; }
        FileOperationOutcome moveToTrash(const QUrl&) override { return std::nullopt; }
        QList<QUrl> mediaFiles(const QUrl&) override { return {}; }
    };
    LibraryService service(store, std::make_shared<NoDisk>(), std::shared_ptr<MediaProbing>(), main);
    {
        QList<DownloadItem> queue;
        queue.reserve(size);
        // Seeded items are created at times 0 to size - 1, and the recorded ones from 1e9 on, so a
        // new record is always the latest.
        for (int i = 0; i < size; ++i) queue.append(completedDownload(QStringLiteral("/media/%1.mp4").arg(i), i));
        bool done = false;
        service.load(queue, [&] { done = true; });
        pump(*main, done);
    }
    // Drops the slices of the seeding load, which would otherwise dominate hop_longest_ms.
    main->reset();
    int n = 0;
    double cpu = 0;
    for (auto _ : state) {
        const DownloadItem item = completedDownload(QStringLiteral("/media/new%1.mp4").arg(n), 1e9 + n);
        ++n;
        const double start = threadCpuMs();
        service.record(item);
        const double spent = threadCpuMs() - start;
        cpu += spent;
        // The clock reads milliseconds and the library wants seconds: 0.05 ms is passed as 0.00005
        // and reported as 50 microseconds.
        state.SetIterationTime(spent / 1e3);
        // Runs whatever has come back so far, without waiting for this record's save. It lies
        // outside the iteration time, and its cost shows in hop_longest_ms instead.
        main->runPending();
    }
    // Lets the outstanding saves finish and runs their callbacks before the counters are read and
    // the temporary directory goes away.
    bool flushed = false;
    service.flushSaves([&] { flushed = true; });
    pump(*main, flushed);
    state.counters["gui_us_per_record"] = 1e3 * cpu / double(state.iterations());
    state.counters["hop_longest_ms"] = main->longest();
    state.counters["entries"] = double(service.entries().size());
}
BENCHMARK(BM_RecordOneDownload)
    ->Arg(10)
    ->Arg(kEntries)
    ->Arg(10 * kEntries)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(bench::brief(100, 5));

// The report's name of each column the library sorts by.
static std::string columnName(int column) {
    static const char* names[] = {"title", "channel", "site", "length", "size", "added"};
    return column < int(std::size(names)) ? names[column] : "column " + std::to_string(column);
}

static void BM_SortByColumn(benchmark::State& state) {
    const auto column = static_cast<LibrarySort::Column>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        QList<LibraryEntry> rows = fixture().entries;
        // The list shares its data until it is written to. Detaching makes the copy here, while
        // the clock is stopped; otherwise the sort would pay for it.
        rows.detach();
        state.ResumeTiming();
        LibrarySort::sort(rows, {LibrarySort(column, LibrarySort::Order::forward)});
        benchmark::DoNotOptimize(rows);
    }
    state.SetLabel(columnName(int(state.range(0))));
}
BENCHMARK(BM_SortByColumn)->DenseRange(0, LibrarySort::columnCount() - 1)->Unit(benchmark::kMillisecond);

// The same over the library's own entries, whose keys were built when it loaded.
static void BM_SortByColumnWithKeys(benchmark::State& state) {
    const auto column = static_cast<LibrarySort::Column>(state.range(0));
    const LibraryService& service = loaded().service;
    // These point at entries the service holds, so the service must not change its library while
    // they are in use.
    std::vector<const IndexedEntry*> all;
    for (const LibraryEntry& entry : service.entries()) all.push_back(service.find(entry.id));
    for (auto _ : state) {
        // Starts each iteration from the unsorted order again. The copy is timed, but it moves
        // pointers and not whole entries.
        std::vector<const IndexedEntry*> rows = all;
        LibrarySort::sort(rows, {LibrarySort(column, LibrarySort::Order::forward)});
        benchmark::DoNotOptimize(rows);
    }
    state.SetLabel(columnName(int(state.range(0))));
}
BENCHMARK(BM_SortByColumnWithKeys)->DenseRange(0, LibrarySort::columnCount() - 1)->Unit(benchmark::kMillisecond);

// The first search after loading, on the GUI thread.
static void BM_FirstSearchAfterLoad(benchmark::State& state) {
    fixture();
    for (auto _ : state) {
        state.PauseTiming();
        // A service that has already been searched would no longer show the cost of a first
        // search, so each iteration loads a new one while the clock is stopped.
        auto main = std::make_shared<TimedMainThread>();
        auto service = std::make_unique<LibraryService>(fixture().store, std::make_shared<LiveLibraryFileSystem>(),
                                                        std::shared_ptr<MediaProbing>(), main);
        bool done = false;
        service->load({}, [&] { done = true; });
        pump(*main, done);
        state.ResumeTiming();
        benchmark::DoNotOptimize(service->entries(LibraryFilter::all, QStringLiteral("cafe"), std::nullopt));
        state.PauseTiming();
        // Destroyed with the clock stopped, so that tearing down the library does not count as
        // searching.
        service.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstSearchAfterLoad)->Unit(benchmark::kMillisecond)->Iterations(bench::brief(5, 1));

// Repeats the same query on the shared service, where the benchmark above pays for a first search
// each time.
static void BM_FilterByQuery(benchmark::State& state) {
    LibraryService& service = loaded().service;
    for (auto _ : state)
        benchmark::DoNotOptimize(service.entries(LibraryFilter::all, QStringLiteral("cafe"), std::nullopt));
}
BENCHMARK(BM_FilterByQuery)->Unit(benchmark::kMillisecond);

// Entry 24 meets both conditions: it has a file, 24 % 4 = 0 gives it tags, 24 % 7 = 3 makes one of
// them tag3, and 24 % 5 = 4 makes it a video. Entry 80 would fit too, but it has no file and so no
// tags.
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
    // The service is shared, so slices left from its load have to be cleared before gui_longest_ms
    // can describe the refresh.
    s.main->reset();
    for (auto _ : state) {
        bool done = false;
        s.service.refreshFileState([&] { done = true; });
        pump(*s.main, done);
    }
    // With 10,000 entries the fixture sets up 1,000 missing files and 2,000 tagged ones, so a
    // lower tag count points to a disk that did not keep the tags.
    state.counters["missing"] = double(s.service.missingIDs().size());
    state.counters["tagged"] = double(s.service.tagsByID().size());
    state.counters["gui_longest_ms"] = s.main->longest();
}
// Wall time, because the reading happens on the worker while this thread mostly waits.
BENCHMARK(BM_RefreshFileState)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();

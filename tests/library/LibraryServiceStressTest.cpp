/*
 * Loads the library service with overlapping work, the test thread playing the main thread:
 * results from the workers are delivered when it runs the manual executor. pumpUntil() keeps that
 * executor going until a condition holds, and callback counts tell when everything issued has
 * ended. One test mixes operations with a thread that changes the fake disk, one destroys the
 * service in the middle of its probes, and one cancels imports at random moments. Where the
 * service survives, its list is compared with the file written by the store only after things have
 * settled and the saves are flushed.
 */
#include "LibraryService.h"
#include "LibraryTestSupport.h"
#include "ManualMainThreadExecutor.h"
#include "ParallelImport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Keeps running the fake main thread until `done` or a generous deadline.
bool pumpUntil(ManualMainThreadExecutor& main, const std::function<bool()>& done) {
    // After a minute the function returns false, so a callback that never comes fails the caller's
    // assertion instead of blocking the test run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Yields only when nothing was queued, which gives the workers time to produce the next
        // result without a fixed sleep.
        if (main.runPending() == 0) std::this_thread::yield();
    }
    return true;
}

}  // namespace

// Operations of every kind issued while the workers are busy and another thread
// changes the disk underneath; run under ThreadSanitizer too. The main thread is
// the test thread driving a manual executor, so no Qt event loop is involved.
TEST(LibraryServiceStress, ConcurrentOperationsKeepTheStateConsistent) {
    DiskTempDir dir;
    ASSERT_TRUE(dir.isValid());
    auto store = makeStore(dir);
    auto fs = std::make_shared<FakeFileSystem>();
    auto prober = std::make_shared<FakeProber>();
    auto main = std::make_shared<ManualMainThreadExecutor>();
    LibraryService service(store, fs, prober, main);

    constexpr int kFiles = 60;
    auto pathOf = [](int i) { return QStringLiteral("/disk/file%1.mp4").arg(i); };
    QList<QUrl> all;
    for (int i = 0; i < kFiles; ++i) {
        fs->addFile(pathOf(i), i);
        prober->set(pathOf(i), {LibraryMediaKind::video, double(i), 720});
        all.append(QUrl::fromLocalFile(pathOf(i)));
    }
    fs->setFolder(QUrl::fromLocalFile(QStringLiteral("/disk")), all);

    // A plain int is enough because the callbacks run on this thread, from runPending() or inside
    // the call itself. The disk thread does not touch it.
    int pending = 0;
    auto finished = [&](auto&&...) { --pending; };
    ++pending;
    service.load({}, finished);

    // Written by the test thread and read by the disk thread at the same time, so it has to be
    // atomic.
    std::atomic<bool> stop{false};
    std::thread disk([&] {
        // The disk thread has a generator of its own, since one std::mt19937 may not be used from
        // two threads without a lock.
        std::mt19937 random(1);
        while (!stop) {
            const int i = int(random() % kFiles);
            if (random() % 2)
                fs->removeFile(pathOf(i));
            else
                fs->addFile(pathOf(i), i);
            std::this_thread::yield();
        }
    });

    std::mt19937 random(2);
    for (int round = 0; round < 300; ++round) {
        QSet<QUuid> some;
        for (const LibraryEntry& e : service.entries())
            if (random() % 4 == 0) some.insert(e.id);
        switch (random() % 8) {
            case 0:
                ++pending;
                // The folder holds the single file as well, so one file reaches the same import
                // twice and must still be added at most once.
                service.importFiles({QUrl::fromLocalFile(QStringLiteral("/disk")), all[random() % kFiles]}, finished);
                break;
            case 1:
                // record() and remove() take no callback, so these cases leave the pending count
                // alone.
                service.record(completedItem(pathOf(int(random() % kFiles))));
                break;
            // Two of the eight numbers lead here, so tag changes are drawn twice as often as any
            // other operation.
            case 2:
            case 3:
                ++pending;
                service.setTag(QStringLiteral("t%1").arg(random() % 3), random() % 2, some, finished);
                break;
            case 4:
                ++pending;
                service.refreshFileState(finished);
                break;
            case 5:
                ++pending;
                service.moveToTrash(some, finished);
                break;
            case 6:
                service.remove(some);
                break;
            case 7:
                if (!service.entries().isEmpty()) {
                    ++pending;
                    service.relink(service.entries()[random() % service.entries().size()].id, all[random() % kFiles],
                                   finished);
                }
                break;
        }
        // Delivers what is ready and moves on without waiting. The next round is therefore issued
        // while earlier work is still under way, which is the overlap being tested.
        main->runPending();
    }
    ASSERT_TRUE(pumpUntil(*main, [&] { return pending == 0; }));
    // The operations above ended while the disk was still changing. The thread has to be stopped
    // and joined before the last refresh, or the comparison with the disk below would chase a
    // moving target.
    stop = true;
    disk.join();

    // Settled: a last refresh agrees with the disk, and the file holds the list.
    ++pending;
    // Earlier scans may have seen files that have since gone or come back, so one more is needed
    // on the quiet disk before the marks and tags can be compared.
    service.refreshFileState(finished);
    ASSERT_TRUE(pumpUntil(*main, [&] { return pending == 0; }));
    QSet<QUuid> ids;
    for (const LibraryEntry& e : service.entries()) {
        EXPECT_FALSE(ids.contains(e.id));
        ids.insert(e.id);
        EXPECT_EQ(service.isMissing(e), !fs->fileExists(e.filePath));
        // A missing entry must show no tags at all. A present one shows exactly what is on its
        // file, in the same order.
        EXPECT_EQ(service.tags(e), service.isMissing(e) ? QStringList() : fs->storedTags(e.filePath));
    }
    // An entry without tags has no key in the map, rather than a key with an empty list.
    for (const QStringList& tags : service.tagsByID()) EXPECT_FALSE(tags.isEmpty());
    bool flushed = false;
    service.flushSaves([&] { flushed = true; });
    ASSERT_TRUE(pumpUntil(*main, [&] { return flushed; }));
    EXPECT_EQ(readLibrary(*store), service.entries());
}

// A slow import and a scan still running when the service goes away: the
// destructor stops them and nothing reaches the service afterwards.
TEST(LibraryServiceStress, DestroyingTheServiceStopsItsWork) {
    DiskTempDir dir;
    ASSERT_TRUE(dir.isValid());
    auto store = makeStore(dir);

    // Each probe lasts until it is stopped, or a minute at most.
    class SlowProber final : public MediaProbing {
    public:
        // Sleeps 6000 times 10 ms, a minute in all, and looks at the token before each sleep, so a
        // stop is noticed within about 10 ms.
        std::optional<MediaProbeResult> probe(const QUrl&, std::stop_token stop) override {
            ++started;
            for (int i = 0; i < 6000 && !stop.stop_requested(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Counts the probes that ran their full minute. Zero at the end shows that the
            // destructor asked them to stop instead of waiting them out.
            if (!stop.stop_requested()) ++unstopped;
            return MediaProbeResult{};
        }
        // Atomic, because several workers may be probing at once while the test reads the counts.
        std::atomic<int> started{0};
        std::atomic<int> unstopped{0};
    };
    auto fs = std::make_shared<FakeFileSystem>();
    QList<QUrl> many;
    for (int i = 0; i < 50; ++i) {
        fs->addFile(QStringLiteral("/d/%1.mp4").arg(i));
        many.append(QUrl::fromLocalFile(QStringLiteral("/d/%1.mp4").arg(i)));
    }
    auto main = std::make_shared<ManualMainThreadExecutor>();
    auto prober = std::make_shared<SlowProber>();
    auto service = std::make_unique<LibraryService>(store, fs, prober, main);
    bool called = false;
    // The executor is not run between these calls and the destruction, so no callback can have
    // been delivered through it before the service goes.
    service->importFiles(many, [&](const auto&) { called = true; });
    service->refreshFileState([&] { called = true; });

    service.reset();
    EXPECT_EQ(prober->unstopped, 0);
    // Each import thread can have begun one probe before the stop. With 8 threads, for instance,
    // at most 8 of the 50 files may have been started.
    EXPECT_LE(prober->started, ParallelImport::threadCount()) << "no probe starts once the service is gone";
    // Runs whatever the workers had queued before they stopped. Such leftovers must neither touch
    // the destroyed service nor call back.
    main->runPending();
    EXPECT_FALSE(called);
}

// Imports of a large folder probed on several threads, cancelled at random
// moments while the main thread takes their blocks in; run under
// ThreadSanitizer too. Every import ends once, no file is added twice, and the
// counts and the stored file agree with the library.
TEST(LibraryServiceStress, CancellingImportsWhileTheyProbe) {
    DiskTempDir dir;
    ASSERT_TRUE(dir.isValid());
    auto store = makeStore(dir);
    auto fs = std::make_shared<FakeFileSystem>();
    // Quick probes of uneven length; every seventh file holds no media.
    class JitteryProber final : public MediaProbing {
    public:
        std::optional<MediaProbeResult> probe(const QUrl& fileUrl, std::stop_token stop) override {
            // Derived from the path's hash, this gives 0 to 199 yields, so probes end in a
            // different order from the one they began in.
            const int spins = int(qHash(fileUrl.toLocalFile()) % 200);
            for (int i = 0; i < spins && !stop.stop_requested(); ++i) std::this_thread::yield();
            // The name decides: 7.mp4 and 70.mp4 to 79.mp4, which is 11 of the 400 files, yield no
            // media and must stay out of the library.
            if (fileUrl.fileName().startsWith(QLatin1Char('7'))) return std::nullopt;
            return MediaProbeResult{LibraryMediaKind::video, 2.0, 480};
        }
    };
    auto main = std::make_shared<ManualMainThreadExecutor>();
    LibraryService service(store, fs, std::make_shared<JitteryProber>(), main);
    bool loaded = false;
    // Nothing is stored and the queue is empty, so the library starts with no entries. The sum of
    // added files further down relies on that.
    service.load({}, [&] { loaded = true; });
    ASSERT_TRUE(pumpUntil(*main, [&] { return loaded; }));

    constexpr int kFiles = 400;
    QList<QUrl> all;
    for (int i = 0; i < kFiles; ++i) {
        const QString path = QStringLiteral("/disk/%1.mp4").arg(i);
        fs->addFile(path, i);
        all.append(QUrl::fromLocalFile(path));
    }
    const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/disk"));
    fs->setFolder(folder, all);

    std::mt19937 random(3);
    int started = 0;
    std::vector<LibraryService::ImportResult> results;
    for (int round = 0; round < 40; ++round) {
        ++started;
        service.importFiles({folder, all[random() % kFiles]}, [&](const auto& r) { results.push_back(r); });
        // Runs the executor up to 49 times before the possible cancel, so that it falls now before
        // the first block, now between blocks, now after the end.
        for (int step = int(random() % 50); step > 0; --step)
            if (main->runPending() == 0) std::this_thread::yield();
        if (random() % 3 == 0) service.cancelImports();
        const LibraryService::ImportProgress progress = service.importProgress();
        // Checked whether or not the round was cancelled: the two counts have to be reset or
        // raised together.
        EXPECT_LE(progress.done, progress.total);
    }
    // Each importFiles() call owes exactly one result, cancelled or not. An import dropped without
    // a callback would leave the size below `started`.
    ASSERT_TRUE(pumpUntil(*main, [&] { return int(results.size()) == started; }));
    EXPECT_FALSE(service.isImporting());
    EXPECT_EQ(service.importProgress(), LibraryService::ImportProgress{});

    qint64 added = 0;
    // A cancelled import still reports the files it had added before it stopped. Without those the
    // sum would fall short of the number of entries.
    for (const LibraryService::ImportResult& r : results) added += r.added;
    EXPECT_EQ(added, service.entries().size());
    QSet<QString> paths;
    for (const LibraryEntry& e : service.entries()) {
        // All 40 rounds import the same folder, and each names one of its files a second time, so
        // a path may easily be offered again and must still be listed once.
        EXPECT_FALSE(paths.contains(e.filePath)) << e.filePath.toStdString();
        paths.insert(e.filePath);
        EXPECT_FALSE(QFileInfo(e.filePath).fileName().startsWith(QLatin1Char('7')));
    }
    bool flushed = false;
    service.flushSaves([&] { flushed = true; });
    ASSERT_TRUE(pumpUntil(*main, [&] { return flushed; }));
    EXPECT_EQ(readLibrary(*store), service.entries());
}

/*
 * Checks how the thumbnail store names, makes, reuses and prunes frames of local media. Requests
 * go through ask or a future, and the counting resolver and recording runner reveal whether ffmpeg
 * was looked for or run. File dates are set by hand, because they decide both a frame's key and
 * the order in which entries are pruned. In the fixture, each new store gets its own runner but
 * keeps the cache folder and the resolver, so a second store acts as a later run of the program.
 */
#include "MediaFixtures.h"
#include "TestSupport.h"
#include "ThumbnailStore.h"
#include "ThumbnailTestDoubles.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <latch>
#include <set>
#include <thread>

using namespace quorvel;
using namespace std::chrono_literals;
using test::ask;
using test::CountingResolver;
using test::RecordingRunner;

namespace {

// Sets access and modification time alike, and on a link itself rather than on its target. The
// assertion only leaves this helper: a failure is recorded, but the calling test goes on.
void setModified(const QString& path, qint64 secondsSinceEpoch, long nanoseconds = 0) {
    const timespec times[2] = {{secondsSinceEpoch, nanoseconds}, {secondsSinceEpoch, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Hidden adds names that start with a dot, and System adds links whose target is missing; without
// them the prune test would miscount. Sorted by name, so first() and last() have a meaning.
QStringList namesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

class ThumbnailStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(clip_.isEmpty()); }

    // Also replaces runner_, so runner_->count() starts again at zero for each store, while the
    // resolver's count carries on across stores.
    std::unique_ptr<ThumbnailStore> makeStore(std::shared_ptr<RecordingRunner> runner = {}) {
        runner_ = runner ? runner : std::make_shared<RecordingRunner>();
        ThumbnailStore::Options options;
        options.resolveFFmpeg = resolver_.function();
        options.runner = runner_;
        return std::make_unique<ThumbnailStore>(cacheFolder(), std::move(options));
    }
    // A subfolder that the fixture does not create, so a store starts without its folder unless
    // the test makes it.
    QString cacheFolder() const { return cache_.filePath(QStringLiteral("Thumbnails")); }
    QString media(const QString& name) const { return media_.filePath(name); }
    // A copy of the short test clip that the test may change.
    QString copyOfClip(const QString& name) const {
        // QFile::copy does not overwrite, so each name can be used once per test.
        QFile::copy(clip_, media(name));
        return media(name);
    }

    QTemporaryDir cache_;
    QTemporaryDir media_;
    const QString clip_ = test::MediaFixtures::mp4({3, 320, 240, 25, 25});
    CountingResolver resolver_;
    std::shared_ptr<RecordingRunner> runner_;
};

}  // namespace

TEST(ThumbnailStoreNames, DigestsKeysAndFolder) {
    // The first 32 of the 64 hex digits of the well-known SHA-256 of "abc".
    EXPECT_EQ(ThumbnailStore::digest(QStringLiteral("abc")), QStringLiteral("ba7816bf8f01cfea414140de5dae2223"));
    // The text is hashed as UTF-8, where this letter is the two bytes C3 A9.
    EXPECT_EQ(ThumbnailStore::digest(QStringLiteral("é")),
              QString::fromLatin1(QCryptographicHash::hash("\xC3\xA9", QCryptographicHash::Sha256).toHex().left(32)));
    const QUrl link(QStringLiteral("https://i.ytimg.com/vi/dQw4w9WgXcQ/hqdefault.jpg"));
    EXPECT_EQ(ThumbnailStore::remoteKey(link),
              QStringLiteral("r-") + ThumbnailStore::digest(link.toString(QUrl::FullyEncoded)));
    // The two characters of the prefix plus 32 digits.
    EXPECT_EQ(ThumbnailStore::remoteKey(link).size(), 34);

    QTemporaryDir dir;
    // The name contains the character that also separates the parts of the key text; it goes in
    // unescaped.
    const QString file = dir.filePath(QStringLiteral("a|b.mp4"));
    test::writeFile(file, "12345");
    // The fraction loses its trailing zeros, so 500000000 ns becomes ".5", but one digit stays, as
    // in ".0".
    const struct {
        qint64 seconds;
        long nanoseconds;
        const char* time;
    } times[] = {{1700000000, 0, "1700000000.0"}, {1700000000, 500000000, "1700000000.5"}, {0, 0, "0.0"}};
    for (const auto& t : times) {
        setModified(file, t.seconds, t.nanoseconds);
        // The hashed text is path, time and size joined by bars, ending for instance in
        // "a|b.mp4|1700000000.5|5", where the last 5 is the length of "12345".
        EXPECT_EQ(ThumbnailStore::frameKey(file),
                  QStringLiteral("f-") +
                      ThumbnailStore::digest(file + QStringLiteral("|") + QLatin1String(t.time) + QStringLiteral("|5")))
            << t.time;
    }
    // Without a file there is no time or size to build on, so there is no key.
    EXPECT_FALSE(ThumbnailStore::frameKey(dir.filePath(QStringLiteral("missing.mp4"))));
    EXPECT_FALSE(ThumbnailStore::frameKey(QString()));

    EXPECT_EQ(
        ThumbnailStore::defaultDirectory(),
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Quorvel/Thumbnails"));
}

TEST_F(ThumbnailStoreTest, MakesAFrameOnceAndAnswersFromDiskAfterwards) {
    auto store = makeStore();
    const QString movie = copyOfClip(QStringLiteral("movie.mp4"));
    const std::optional<QString> first = ask(*store, {std::nullopt, movie, 3.0});
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, cacheFolder() + QLatin1Char('/') + *ThumbnailStore::frameKey(movie) + QStringLiteral(".jpg"));
    QImageReader reader(*first);
    EXPECT_EQ(reader.format(), "jpeg");
    EXPECT_EQ(reader.size().width(), 480);
    EXPECT_EQ(runner_->count(), 1);
    EXPECT_EQ(runner_->calls()[0].executable, *resolver_.path);

    // Answered from disk, also by a new store (a later run).
    EXPECT_EQ(ask(*store, {std::nullopt, movie, 3.0}), first);
    auto later = makeStore();
    // The refused link does not stand in the way of the cached frame. The count of 0 below belongs
    // to the new store's own runner.
    EXPECT_EQ(ask(*later, {QStringLiteral("http://refused.example/a.jpg"), movie, std::nullopt}), first);
    EXPECT_EQ(runner_->count(), 0);
    EXPECT_EQ(*resolver_.calls, 2) << "each store resolves ffmpeg once, even for a cached frame";

    // Removed by hand: made again.
    QFile::remove(*first);
    EXPECT_EQ(ask(*later, {std::nullopt, movie, 3.0}), first);
    // A file found earlier is not taken for granted: the store noticed that it was gone and ran
    // ffmpeg again.
    EXPECT_EQ(runner_->count(), 1);

    // A rewritten file is another source; the old frame stays.
    setModified(movie, 1700000000);
    const std::optional<QString> renewed = ask(*later, {std::nullopt, movie, 3.0});
    ASSERT_TRUE(renewed);
    EXPECT_NE(renewed, first);
    EXPECT_TRUE(QFile::exists(*first));
    EXPECT_EQ(*resolver_.calls, 2);
}

TEST_F(ThumbnailStoreTest, NothingToLookAtRecordsNothingAndAFailureIsNotRepeated) {
    auto store = makeStore();
    EXPECT_FALSE(ask(*store, {}));
    EXPECT_FALSE(ask(*store, {std::nullopt, QString(), std::nullopt}));
    const QString later = media(QStringLiteral("later.mp4"));
    // A missing file has no key, so there is nothing to remember the failure under. That is why
    // the same path works further down, once the file exists.
    EXPECT_FALSE(ask(*store, {std::nullopt, later, std::nullopt}));
    EXPECT_EQ(*resolver_.calls, 0);
    EXPECT_EQ(runner_->count(), 0);

    // The file that appears afterwards is taken up.
    QFile::copy(clip_, later);
    EXPECT_TRUE(ask(*store, {std::nullopt, later, std::nullopt}));

    // No video: two ffmpeg runs, then never again in this store.
    const QString notes = media(QStringLiteral("notes.mp4"));
    test::writeFile(notes, "not a video");
    // The clip above has already used this runner, so the counts below are taken relative to it.
    const int before = runner_->count();
    EXPECT_FALSE(ask(*store, {std::nullopt, notes, std::nullopt}));
    EXPECT_EQ(runner_->count(), before + 2);
    EXPECT_FALSE(ask(*store, {std::nullopt, notes, std::nullopt}));
    EXPECT_EQ(runner_->count(), before + 2);
    // Neither the good frame nor the two failed runs left a temporary file behind.
    EXPECT_TRUE(namesIn(cacheFolder()).filter(QStringLiteral("tmp")).isEmpty());

    // The next store tries again.
    auto next = makeStore();
    EXPECT_FALSE(ask(*next, {std::nullopt, notes, std::nullopt}));
    // Failures are remembered in the store object and not on disk, so a new store makes its two
    // attempts afresh.
    EXPECT_EQ(runner_->count(), 2);
}

TEST_F(ThumbnailStoreTest, WithoutAnFfmpegNoProcessRunsAndTheResolverIsAskedOnce) {
    resolver_.path = std::nullopt;
    auto store = makeStore();
    std::vector<std::future<std::optional<QString>>> answers;
    // Five different files, so the remembered failure of one source cannot explain why the
    // resolver is asked just once.
    for (int i = 0; i < 5; ++i) {
        const QString movie = copyOfClip(QStringLiteral("m%1.mp4").arg(i));
        EXPECT_FALSE(ask(*store, {std::nullopt, movie, std::nullopt}));
    }
    EXPECT_EQ(*resolver_.calls, 1);
    EXPECT_EQ(runner_->count(), 0);
}

TEST_F(ThumbnailStoreTest, TenRequestsForOneSourceShareOneProducer) {
    // Sharing has to hold for failures too: ten callers then share the two failed runs instead of
    // starting twenty.
    for (const bool works : {true, false}) {
        // Holds the runner back until all ten requests are in, so none can find a finished frame
        // on disk. Once opened, a latch stays open, so the second run of the failing case passes
        // straight through.
        std::latch release(1);
        auto runner = std::make_shared<RecordingRunner>([&](const RecordingRunner::Call& call) {
            release.wait();
            return works ? test::writeOutput(call) : test::exitWith(1);
        });
        auto store = makeStore(runner);
        // A separate file per pass, or the second would be answered from the first one's frame.
        const QString movie = copyOfClip(works ? QStringLiteral("works.mp4") : QStringLiteral("fails.mp4"));
        std::vector<QFuture<std::optional<QString>>> answers;
        for (int i = 0; i < 10; ++i) answers.push_back(store->thumbnail(ThumbnailRequest{std::nullopt, movie, 3.0}));
        release.count_down();
        std::set<std::optional<QString>> distinct;
        for (auto& answer : answers) distinct.insert(answer.result());
        // Equal answers collapse in the set, so one element means that all ten got the same.
        ASSERT_EQ(distinct.size(), 1u);
        EXPECT_EQ(distinct.begin()->has_value(), works);
        EXPECT_EQ(runner->count(), works ? 1 : 2);
    }
}

TEST_F(ThumbnailStoreTest, ShutdownStopsFfmpegAndAnswersEveryone) {
    // Shared with the runner's lambda, which holds its own reference to the counter.
    auto stopped = std::make_shared<std::atomic<int>>(0);
    auto runner = std::make_shared<RecordingRunner>([stopped](const RecordingRunner::Call& call) {
        // A tool that does not end by itself soon, run for real so the stop reaches a process.
        const ProcessRunner::Result result =
            ProcessRunner::defaultRunner()->run(QStringLiteral("/bin/sleep"), {QStringLiteral("300")}, 600,
                                                ProcessRunner::OutputLimit::capped(100), {}, call.stop);
        // Counts only a run that ended because of the stop signal handed over in call.stop.
        if (result.cancelled) ++*stopped;
        return result;
    });
    auto store = makeStore(runner);
    const QString movie = copyOfClip(QStringLiteral("slow.mp4"));
    QFuture<std::optional<QString>> answer = store->thumbnail(ThumbnailRequest{std::nullopt, movie, 3.0});
    // Shutdown must meet a run that has begun; called earlier, it might find nothing to stop.
    ASSERT_TRUE(test::waitUntil([&] { return runner->count() == 1; }));
    store->shutdown();
    EXPECT_EQ(*stopped, 1) << "the run was stopped, not waited for";
    // Checked without waiting: the request was answered by the time shutdown returned.
    ASSERT_TRUE(answer.isFinished());
    EXPECT_FALSE(answer.result());
    // A store that has been shut down still answers, but with no file.
    EXPECT_FALSE(ask(*store, {std::nullopt, movie, 3.0}));
}

TEST(ThumbnailStorePrune, KeepsTheNewest400OnceMoreThan500) {
    for (const int count : {500, 501}) {
        QTemporaryDir dir;
        for (int i = 0; i < count; ++i) {
            // Padded to four digits, so that order by name equals order by age.
            const QString name = dir.filePath(QStringLiteral("f-%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
            test::writeFile(name, "x");
            setModified(name, 1600000000 + i);
        }
        ThumbnailStore::prune(dir.path());
        const QStringList left = namesIn(dir.path());
        if (count == 500) {
            EXPECT_EQ(left.size(), 500);
        } else {
            // An assertion, because first() and last() below need a list that is not empty.
            ASSERT_EQ(left.size(), 400);
            // 501 - 400 = 101 entries go, numbers 0000 to 0100, which leaves 0101 to 0500.
            EXPECT_EQ(left.first(), QStringLiteral("f-0101.jpg"));
            EXPECT_EQ(left.last(), QStringLiteral("f-0500.jpg"));
        }
    }

    // Every kind of entry counts; one without a readable date goes first; a
    // link goes, never what it points to.
    QTemporaryDir dir;
    QTemporaryDir outside;
    const QString precious = outside.filePath(QStringLiteral("precious"));
    test::writeFile(precious + QStringLiteral("/keep.txt"), "x");
    // 498 files, two links, one folder and one new file make 502 entries, so 102 must go. In order
    // of age these are dangling, .hidden, f-0000, to-outside and then f-0001 to f-0098.
    for (int i = 0; i < 498; ++i) {
        const QString name = dir.filePath(QStringLiteral("f-%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
        test::writeFile(name, "x");
        // Steps of ten seconds leave room to place the linked folder between the first two files.
        setModified(name, 1600000000 + 10 * i);
    }
    QFile::link(dir.filePath(QStringLiteral("gone")), dir.filePath(QStringLiteral("dangling")));
    QFile::link(precious, dir.filePath(QStringLiteral("to-outside")));
    setModified(precious, 1600000000 + 5);  // a link is as old as what it points to
    test::writeFile(dir.filePath(QStringLiteral(".hidden/old.tmp.jpg")), "x");
    // Dated after the file inside was written, since creating an entry renews the folder's own
    // time.
    setModified(dir.filePath(QStringLiteral(".hidden")), 1600000000 - 1);
    test::writeFile(dir.filePath(QStringLiteral("r-new.tmp.jpg")), "x");  // written now
    ASSERT_EQ(namesIn(dir.path()).size(), 502);
    ThumbnailStore::prune(dir.path());
    const QStringList left = namesIn(dir.path());
    EXPECT_EQ(left.size(), 400);
    EXPECT_FALSE(left.contains(QStringLiteral("dangling")));
    EXPECT_FALSE(left.contains(QStringLiteral(".hidden")));
    EXPECT_FALSE(left.contains(QStringLiteral("to-outside")));
    EXPECT_TRUE(left.contains(QStringLiteral("r-new.tmp.jpg")));
    // Pruning removed the link itself and did not follow it into the folder.
    EXPECT_TRUE(QFile::exists(precious + QStringLiteral("/keep.txt")));
}

TEST_F(ThumbnailStoreTest, PrunesOnceOnItsFirstProduction) {
    QDir().mkpath(cacheFolder());
    for (int i = 0; i < 600; ++i) {
        const QString name = cacheFolder() + QStringLiteral("/f-old%1.jpg").arg(i);
        test::writeFile(name, "x");
        setModified(name, 1600000000 + i);
    }
    {
        auto store = makeStore();
        ASSERT_TRUE(ask(*store, {std::nullopt, clip_, 3.0}));
        // The 600 old files shrink to 400, and the new frame makes 401.
        EXPECT_TRUE(test::waitUntil([&] { return namesIn(cacheFolder()).size() == 401; }));
        // Brings the folder to 551 entries, above the limit of 500, so a second pruning would
        // show.
        for (int i = 0; i < 150; ++i) test::writeFile(cacheFolder() + QStringLiteral("/f-more%1.jpg").arg(i), "x");
        ASSERT_TRUE(ask(*store, {std::nullopt, copyOfClip(QStringLiteral("second.mp4")), 3.0}));
    }  // the store has finished all its work
    // 551 plus the second frame: this production pruned nothing.
    EXPECT_EQ(namesIn(cacheFolder()).size(), 552);
}

TEST_F(ThumbnailStoreTest, AFolderThatCannotBeMadeOnlyMeansNoThumbnails) {
    // A plain file takes the place of the parent folder, so creating the cache folder below it has
    // to fail.
    test::writeFile(cache_.filePath(QStringLiteral("file")), "in the way");
    ThumbnailStore::Options options;
    options.resolveFFmpeg = resolver_.function();
    // A scripted runner that tries to write its output, so it is the missing folder that makes the
    // runs fail, not the clip.
    runner_ =
        std::make_shared<RecordingRunner>([](const RecordingRunner::Call& call) { return test::writeOutput(call); });
    options.runner = runner_;
    ThumbnailStore store(cache_.filePath(QStringLiteral("file/Thumbnails")), std::move(options));
    EXPECT_FALSE(ask(store, {std::nullopt, clip_, 3.0}));
    EXPECT_FALSE(ask(store, {std::nullopt, clip_, 3.0}));
    EXPECT_EQ(runner_->count(), 2) << "two runs once, then the failure is remembered";
}

// The queue rows' questions to the disk: which subtitle files count, which
// thumbnail file is used, and how answers come back off the GUI thread.

#include "QueueFileChecks.h"

#include "ManualMainThreadExecutor.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

using namespace quorvel;

namespace {

// Covers what a queue row learns from the disk and how the answer reaches it. The first test calls
// the check directly on a temporary folder. The other two go through update, which hands work to a
// background runner; runPending on the executor then delivers the result, and facts returns it.
// One runner holds its tasks until told to run them, so the order of events is chosen by hand,
// while the other gives each task its own thread.
bool touch(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

// The defaults describe a completed download with language "en" and no recorded thumbnail, so a
// case names only what it varies. The fields are filled by position, and the two optional paths
// share a type, so reordering them in QueueFileQuery would swap them without a compile error.
QueueFileQuery query(std::optional<QString> file, QString language = QStringLiteral("en"),
                     std::optional<QString> localThumbnail = std::nullopt,
                     DownloadStatus::Kind kind = DownloadStatus::Kind::completed) {
    return {kind, std::move(file), std::move(localThumbnail), std::move(language)};
}

}  // namespace

TEST(QueueFileCheck, SubtitleFilesBesideTheDownloadAndTheThumbnailFile) {
    QTemporaryDir temp;
    const QDir folder(temp.path());
    const QString clip = folder.filePath("clip.mp4");
    const QString other = folder.filePath("other.mkv");
    const QString poster = folder.filePath("poster.jpg");
    ASSERT_TRUE(touch(clip) && touch(other) && touch(poster));
    // The clip has subtitles only under stem plus language, the other video only under its stem,
    // so each naming form is proved by a file of its own.
    ASSERT_TRUE(touch(folder.filePath("clip.en.vtt")));
    ASSERT_TRUE(touch(folder.filePath("other.srt")));
    // A language that walks out of the name: "clip./../escape.srt" would find this.
    ASSERT_TRUE(folder.mkdir("clip.") && touch(folder.filePath("escape.srt")));
    ASSERT_TRUE(folder.mkdir("poster-folder"));
    // A named pipe exists without being a regular file. A bare existence test would accept it, and
    // opening it to read could block until a writer appeared.
    const QString fifo = folder.filePath("pipe.mp4");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    struct Case {
        const char* name;
        QueueFileQuery query;
        bool sidecar;
        std::optional<QString> thumbnail;
    };
    // The language is trimmed first: " en\n" finds clip.en.vtt, while three spaces leave only
    // clip.srt and clip.vtt, which do not exist. Stem names count for any language, so other.srt
    // answers for "de". A usable recorded thumbnail wins; otherwise the download itself serves,
    // provided it is a regular file.
    const Case cases[] = {
        {"no file", query(std::nullopt), false, std::nullopt},
        {"an empty path", query(QString()), false, std::nullopt},
        {"stem and language", query(clip, "en"), true, clip},
        {"padded language", query(clip, " en\n"), true, clip},
        {"another language", query(clip, "de"), false, clip},
        {"stem alone", query(other, "de"), true, other},
        {"spaces only: the stem alone", query(clip, "   "), false, clip},
        {"a language with a slash is not joined", query(clip, "/../escape"), false, clip},
        {"a language with dots is not joined", query(clip, "..escape"), false, clip},
        {"the recorded thumbnail first", query(clip, "de", poster), false, poster},
        {"a folder is no thumbnail", query(clip, "de", folder.filePath("poster-folder")), false, clip},
        {"a relative thumbnail is ignored", query(clip, "de", "poster.jpg"), false, clip},
        {"a pipe is no thumbnail", query(fifo, "de"), false, std::nullopt},
        {"a missing file", query(folder.filePath("gone.mp4"), "en"), false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QueueFileFacts facts = QueueFileChecks::check(c.query);
        EXPECT_EQ(facts.hasSubtitleSidecar, c.sidecar);
        EXPECT_EQ(facts.thumbnailPath, c.thumbnail);
    }
    // The order is part of the expectation: stem names before those with the language, and srt
    // before vtt within each pair.
    EXPECT_EQ(QueueFileChecks::subtitleSidecarCandidates(clip, "en"),
              (QStringList{folder.filePath("clip.srt"), folder.filePath("clip.vtt"), folder.filePath("clip.en.srt"),
                           folder.filePath("clip.en.vtt")}));
}

namespace {

// Background tasks wait until the test runs them.
struct HeldTasks {
    std::vector<std::function<void()>> tasks;
    QueueFileChecks::Background background() {
        // The runner captures this object's address, so the holder must stay in place and outlive
        // the checks that use it.
        return [this](std::function<void()> task) { tasks.push_back(std::move(task)); };
    }
    int runAll() {
        // The list is emptied before anything runs, because a task that led to another push would
        // otherwise grow the vector being walked. Anything pushed meanwhile waits for the next
        // call and is not counted in this one.
        auto now = std::move(tasks);
        tasks.clear();
        for (auto& task : now) task();
        return int(now.size());
    }
};

}  // namespace

TEST(QueueFileCheck, AsksOncePerChangeBatchesAndDropsStaleAnswers) {
    QTemporaryDir temp;
    const QString clip = temp.filePath("clip.mp4");
    ASSERT_TRUE(touch(clip) && touch(temp.filePath("clip.srt")));
    auto executor = std::make_shared<ManualMainThreadExecutor>();
    HeldTasks held;
    QList<QUuid> answered;
    QueueFileChecks checks(executor, held.background(), [&](const QList<QUuid>& ids) { answered << ids; });
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();

    checks.update(a, query(clip));
    checks.update(b, query(std::nullopt, "en", std::nullopt, DownloadStatus::Kind::downloading));
    EXPECT_EQ(held.tasks.size(), 1u) << "b waits for the batch in flight";
    checks.update(a, query(clip));
    EXPECT_EQ(checks.facts(a), std::nullopt) << "not answered yet";
    EXPECT_EQ(held.runAll(), 1);
    // Both steps are needed: runAll does the disk work and runPending delivers the result. After
    // the pair, a has its facts and the batch for b is waiting.
    executor->runPending();
    EXPECT_EQ(answered, QList<QUuid>{a});
    EXPECT_EQ(checks.facts(a), (QueueFileFacts{true, clip}));
    ASSERT_EQ(held.tasks.size(), 1u) << "then the next batch";
    held.runAll();
    executor->runPending();
    EXPECT_EQ(answered, (QList<QUuid>{a, b})) << "a first answer is news";
    // An item without a file gets empty facts, which differ from the nullopt of an item not
    // answered yet.
    EXPECT_EQ(checks.facts(b), QueueFileFacts{});

    // The same query again asks nothing; a new status asks again.
    checks.update(a, query(clip));
    EXPECT_TRUE(held.tasks.empty());
    // Only the status differs here; the path, language and thumbnail are the same, and that is
    // enough to ask again.
    checks.update(a, query(clip, "en", std::nullopt, DownloadStatus::Kind::failed));
    ASSERT_EQ(held.tasks.size(), 1u);
    // Changed again before the answer: the stale answer is dropped, the new one kept.
    checks.update(a, query(std::nullopt, "en", std::nullopt, DownloadStatus::Kind::queued));
    // The first pair of calls runs the outdated question and lets the next batch start; the second
    // pair brings the answer for the queued status, which has no file.
    held.runAll();
    executor->runPending();
    EXPECT_EQ(checks.facts(a), (QueueFileFacts{true, clip})) << "the stale answer changed nothing";
    held.runAll();
    executor->runPending();
    EXPECT_EQ(checks.facts(a), QueueFileFacts{});
    EXPECT_FALSE(checks.isBusy());

    // Forgotten while asked: the answer goes nowhere.
    checks.update(b, query(clip));
    checks.forget(b);
    held.runAll();
    executor->runPending();
    EXPECT_EQ(checks.facts(b), std::nullopt);
}

TEST(QueueFileCheck, StressOfQueriesChangingWhileBatchesRunOnAnotherThread) {
    QTemporaryDir temp;
    QStringList files;
    for (int i = 0; i < 4; ++i) {
        files << temp.filePath(QStringLiteral("f%1.mp4").arg(i));
        ASSERT_TRUE(touch(files.last()));
        // Files 0 and 2 get subtitles, 1 and 3 do not, so an answer kept from an earlier question
        // can differ in both the flag and the path.
        if (i % 2 == 0) {
            ASSERT_TRUE(touch(temp.filePath(QStringLiteral("f%1.srt").arg(i))));
        }
    }
    auto executor = std::make_shared<ManualMainThreadExecutor>();
    // Declared outside the inner block because the threads are joined, and the executor run a last
    // time, only after the checks have been destroyed.
    std::vector<std::thread> threads;
    std::atomic<int> answers{0};
    {
        QueueFileChecks checks(
            executor, [&](std::function<void()> task) { threads.emplace_back(std::move(task)); },
            [&](const QList<QUuid>& ids) { answers += int(ids.size()); });
        std::vector<QUuid> ids(16);
        for (QUuid& id : ids) id = QUuid::createUuid();
        std::vector<QueueFileQuery> last(ids.size());
        // The fixed seed repeats the same queries on every run; only the timing of the threads
        // varies.
        std::mt19937 random(7);
        for (int round = 0; round < 2000; ++round) {
            const size_t which = random() % ids.size();
            const auto kind = DownloadStatus::Kind(random() % 12);
            last[which] = query(files[int(random() % 4)], "en", std::nullopt, kind);
            checks.update(ids[which], last[which]);
            // Delivering only every seventh round leaves answers waiting while their questions
            // change, which is when stale ones must be dropped.
            if (round % 7 == 0) executor->runPending();
        }
        // Everything asked is answered, with the facts of the last question.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // A delivery can start another batch, so one drain is not enough. The deadline turns a
        // hang into a failed assertion.
        while (checks.isBusy() && std::chrono::steady_clock::now() < deadline) {
            executor->runPending();
            std::this_thread::yield();
        }
        ASSERT_FALSE(checks.isBusy());
        for (size_t i = 0; i < ids.size(); ++i)
            if (last[i].filePath) {
                // The files no longer change, so a direct check of the last query gives the
                // expected facts.
                EXPECT_EQ(checks.facts(ids[i]), QueueFileChecks::check(last[i])) << i;
            }
        EXPECT_GT(answers.load(), 0);
    }
    for (std::thread& thread : threads) thread.join();
    // Answers still on their way find the checks gone and do nothing.
    executor->runPending();
}

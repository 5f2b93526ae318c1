/*
 * Sends 2000 requests from eight threads to one store and checks that each callback runs exactly
 * once, both in normal work and when the store is shut down midway. Each request has a number,
 * which selects its slot in Answers and, in the first test, in the list of files asked for. The
 * scripted runner stands in for ffmpeg and fails or succeeds by file. The checks come after the
 * threads are joined and waitForAll has returned, because the answers themselves are read without
 * a lock.
 */
#include "TestSupport.h"
#include "ThumbnailImage.h"
#include "ThumbnailStore.h"
#include "ThumbnailTestDoubles.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

// Many threads asking one store at once, with a scripted ffmpeg, so nothing
// here runs on Qt's event loop (the test is also run under ThreadSanitizer).

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

constexpr int kFiles = 24;
constexpr int kThreads = 8;
// Far more requests than files: 8 * 250 = 2000 over 24, so about 83 for each file, many of them at
// the same moment.
constexpr int kRequestsPerThread = 250;

// True for files 0, 3, 6 up to 21, which is 8 of the 24.
bool fails(int file) {
    return file % 3 == 0;  // "no video"
}

// Collects the callbacks of numbered requests from whatever threads they run on. Calls are counted
// per request, so one answered twice shows as 2 rather than vanishing in the total.
class Answers {
public:
    explicit Answers(int count) : calls_(size_t(count)), answers_(size_t(count)) {}

    ThumbnailStore::Callback record(int request) {
        // Holds a bare pointer to this object, which therefore has to outlive the callback.
        return [this, request](std::optional<QString> file) {
            // Stored before the lock is taken and the count raised. A waiter that sees the full
            // count under the same mutex thus also sees this value.
            answers_[size_t(request)] = std::move(file);
            std::lock_guard lock(mutex_);
            ++calls_[size_t(request)];
            ++answered_;
            done_.notify_all();
        };
    }
    // Returns false if the answers are not complete after 60 seconds, so a lost callback fails the
    // test instead of hanging it.
    bool waitForAll() {
        std::unique_lock lock(mutex_);
        return done_.wait_for(lock, 60s, [&] { return answered_ == int(calls_.size()); });
    }
    int calls(int request) {
        std::lock_guard lock(mutex_);
        return calls_[size_t(request)];
    }
    // Takes no lock, so it may be called only once waitForAll has returned true.
    const std::optional<QString>& answer(int request) const { return answers_[size_t(request)]; }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    std::vector<int> calls_;
    std::vector<std::optional<QString>> answers_;  // each written by one callback, read after waitForAll
    int answered_ = 0;
};

// "m0.mp4" ... in `folder`; the runner tells them apart by that number.
QStringList mediaFiles(const QTemporaryDir& folder) {
    QStringList files;
    for (int i = 0; i < kFiles; ++i) {
        files << folder.filePath(QStringLiteral("m%1.mp4").arg(i));
        EXPECT_TRUE(test::writeFile(files.last(), QByteArray::number(i)));
    }
    return files;
}

}  // namespace

TEST(ThumbnailStoreStress, ConcurrentRequestsShareProducersAndAllAreAnsweredOnce) {
    QTemporaryDir cache;
    QTemporaryDir media;
    const QStringList files = mediaFiles(media);
    std::mutex runsMutex;
    std::map<QString, int> runsPerOutput;
    auto runner = std::make_shared<test::RecordingRunner>([&](const test::RecordingRunner::Call& call) {
        {
            std::lock_guard lock(runsMutex);
            // The output path is the last argument. Counting by it shows how often each frame was
            // attempted.
            ++runsPerOutput[call.arguments.last()];
        }
        // Keeps each run going for a moment, so that requests for the same file overlap with it.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        // Finds the input after "-i" and takes its number: ".../m7.mp4" gives "m7", then "7", then
        // 7.
        const int file = QFileInfo(call.arguments[call.arguments.indexOf(QStringLiteral("-i")) + 1])
                             .completeBaseName()
                             .mid(1)
                             .toInt();
        return fails(file) ? test::exitWith(1) : test::writeOutput(call);
    });
    test::CountingResolver resolver;
    resolver.path = QStringLiteral("/opt/ffmpeg");
    ThumbnailStore::Options options;
    options.resolveFFmpeg = resolver.function();
    options.runner = runner;
    ThumbnailStore store(cache.path(), std::move(options));

    constexpr int total = kThreads * kRequestsPerThread;
    Answers answers(total);
    std::vector<int> fileOf(total);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs.
        threads.emplace_back([&, t] {
            // A fixed seed per thread gives the same choices on each run. Seeds start at 1 because
            // this generator turns a seed of 0 into 1, which would make two threads ask alike.
            std::minstd_rand random(unsigned(t + 1));
            for (int i = 0; i < kRequestsPerThread; ++i) {
                // Gives each thread its own block of numbers: thread 2 at step 10 is request 510.
                // Writes to fileOf therefore never touch the same element and need no lock.
                const int request = t * kRequestsPerThread + i;
                const int file = int(random() % kFiles);
                fileOf[size_t(request)] = file;
                // Every fifth carries a link the policy refuses: straight to the frame.
                const std::optional<QString> link =
                    i % 5 == 0 ? std::optional(QStringLiteral("http://i.ytimg.com/vi/x/0.jpg")) : std::nullopt;
                store.thumbnail(ThumbnailRequest{link, files[file], 30.0}, answers.record(request));
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    ASSERT_TRUE(answers.waitForAll());

    std::map<int, std::optional<QString>> answerOf;
    for (int request = 0; request < total; ++request) {
        EXPECT_EQ(answers.calls(request), 1) << request;
        const int file = fileOf[size_t(request)];
        EXPECT_EQ(answers.answer(request).has_value(), !fails(file)) << request;
        // emplace keeps the first answer for a file; later ones are compared with it, whichever
        // thread asked.
        const auto [known, inserted] = answerOf.emplace(file, answers.answer(request));
        if (!inserted) {
            EXPECT_EQ(known->second, answers.answer(request)) << "one answer per file";
        }
    }
    EXPECT_EQ(*resolver.calls, 1);
    std::lock_guard lock(runsMutex);
    EXPECT_EQ(int(runsPerOutput.size()), int(answerOf.size()));
    for (const auto& [output, runs] : runsPerOutput) {
        // Works back from the output path: if it is the temporary path of no successful answer, it
        // belongs to a file that fails.
        const bool failing = !std::any_of(answerOf.begin(), answerOf.end(), [&](const auto& entry) {
            return entry.second && ThumbnailImage::temporaryPath(*entry.second) == output;
        });
        // A failing file gets a second ffmpeg run before the failure is remembered; a good one
        // needs a single run, however many asked.
        EXPECT_EQ(runs, failing ? 2 : 1) << output.toStdString();
    }
}

TEST(ThumbnailStoreStress, ShutdownWhileThreadsAskAnswersEveryRequestOnce) {
    QTemporaryDir cache;
    QTemporaryDir media;
    const QStringList files = mediaFiles(media);
    auto runner = std::make_shared<test::RecordingRunner>([](const test::RecordingRunner::Call& call) {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        return test::writeOutput(call);
    });
    ThumbnailStore::Options options;
    options.resolveFFmpeg = [] { return std::optional<QString>(QStringLiteral("/opt/ffmpeg")); };
    options.runner = runner;
    ThumbnailStore store(cache.path(), std::move(options));

    constexpr int total = kThreads * kRequestsPerThread;
    Answers answers(total);
    std::atomic<int> asked{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRequestsPerThread; ++i) {
                const int request = t * kRequestsPerThread + i;
                // 7 and 24 share no factor, so successive requests step through all the files: 0,
                // 7, 14, 21, 4 and so on.
                store.thumbnail(ThumbnailRequest{std::nullopt, files[(request * 7) % kFiles], 30.0},
                                answers.record(request));
                ++asked;
            }
        });
    }
    while (asked < total / 3) std::this_thread::yield();
    // Called once at least 666 requests were made, while the threads may still be asking. Requests
    // that arrive during or after it must be answered too.
    store.shutdown();
    for (std::thread& thread : threads) thread.join();
    ASSERT_TRUE(answers.waitForAll());
    // Whether an answer holds a file depends on timing, so only the number of calls is checked.
    for (int request = 0; request < total; ++request) EXPECT_EQ(answers.calls(request), 1) << request;
}

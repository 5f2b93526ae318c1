// Jobs run end to end by the staged yt-dlp, ffmpeg and ffprobe against the
// local server, on the real Qt event loop.

#include "DownloadQueueCoordinator.h"
#include "JobTestSupport.h"
#include "LiveBinaryResolver.h"
#include "LiveMainThreadExecutor.h"
#include "LocalHttpServer.h"
#include "MediaFixtures.h"
#include "RecordingRunner.h"
#include "SidecarIntegrity.h"

#include <gtest/gtest.h>

#include <QScopeGuard>
#include <QThread>

#include <algorithm>
#include <atomic>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Tests put files or failures on the local server, start jobs for their links, and let the event
// loop run until the log or the disk shows the expected state. The runner is declared last, so it
// is destroyed first, while the server, folders and recorder it uses still exist. It also outlives
// the logs that are local to a test.
class RealJobs : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs without a server
    // and a clip.
    void SetUp() override {
        ASSERT_TRUE(server.isListening());
        clip = MediaFixtures::mp4();
        ASSERT_FALSE(clip.isEmpty());
    }

    void start(const JobRequest& request, EventLog& log, const OutputPathTemplate& pattern = OutputPathTemplate()) {
        runner->start(request, folders.downloads(), pattern, log.handler());
    }
    // The default id is created anew at each call, so two requests for the same path are two
    // separate jobs. To resume a job, a test has to start the same request again.
    JobRequest requestAt(const QString& path, const QUuid& id = QUuid::createUuid()) {
        return requestFor(server.urlString(path), id);
    }
    static bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit = test::toolPatience) {
        return waitUntil(done, limit);
    }
    // Until a download of the job has written some bytes.
    bool waitForTransfer(const EventLog& log, const QUuid& id) {
        // Both signs are needed: a second status shows that events reach the log, and a .part file
        // with bytes in it shows that there is something to resume or remove. The result is false
        // if the time runs out, so callers assert it.
        const QString workspace = folders.workspaceOf(id) + "/download";
        return waitFor([&] {
            if (log.statuses().size() < 2) return false;  // a reading beyond the first status
            const QStringList parts = QDir(workspace).entryList({QStringLiteral("*.part")}, QDir::Files);
            return !parts.isEmpty() && QFileInfo(workspace + "/" + parts.first()).size() > 0;
        });
    }

    // The engine's download attempts of one link.
    int attempts(const QString& url) const {
        // The recorder sees the engine calls of all jobs. Calls that don't parse as a download
        // command give an empty optional and are left out, and the link separates one job's
        // attempts from another's.
        const auto calls = engineRuns->calls();
        return int(std::count_if(calls.begin(), calls.end(), [&](const RecordingRunner::Call& call) {
            const std::optional<DownloadCommand> command = DownloadCommand::of(call.arguments);
            return command && command->url == url;
        }));
    }

    LocalHttpServer server;
    QString clip;
    JobFolders folders;
    std::shared_ptr<RecordingRunner> engineRuns = std::make_shared<RecordingRunner>();
    // Five slots, because the server failure test starts five jobs at once. A start beyond the
    // limit is refused and not queued, so a sixth case there would wait for a job that doesn't
    // exist unless this number grows too.
    std::unique_ptr<DownloadQueueCoordinator> runner = std::make_unique<DownloadQueueCoordinator>(
        5, engineRuns, std::make_shared<LiveArtifactStore>(folders.workspaces()),
        std::make_shared<LiveBinaryResolver>(std::make_shared<SidecarIntegrity>()),
        std::make_shared<LiveMainThreadExecutor>());
};

}  // namespace

TEST_F(RealJobs, ADownloadLandsUnderThePatternWithItsEventsInOrder) {
    // The throttle stretches the transfer, so that several progress readings arrive before the
    // small clip is complete.
    server.serveFile(QStringLiteral("/clip.mp4"), clip, {.throttle = {96 * 1024, 8 * 1024}});
    JobRequest request = requestAt(QStringLiteral("/clip.mp4"));
    request.metadata.reset();  // the job reads the details itself
    EventLog log;
    start(request, log, OutputPathTemplate(QStringLiteral("{site}/{title}")));
    ASSERT_TRUE(waitFor([&] { return log.finished(); })) << log.trace().join(' ').toStdString();

    const QStringList phases = log.phases();
    // The checks below take the first three and the last two phases; with at least five they can't
    // overlap.
    ASSERT_GE(phases.size(), 5);
    EXPECT_EQ(phases.mid(0, 3), QStringList({"fetchingMetadata", "metadata", "downloading"}));
    EXPECT_EQ(phases.mid(phases.size() - 2), QStringList({"completed", "finished"}));
    EXPECT_GT(log.all<JobEvents::StatusChanged>().size(), 3u);  // progress readings arrived

    const auto completed = log.first<JobEvents::Completed>();
    ASSERT_TRUE(completed);
    EXPECT_EQ(completed->filePath, folders.downloads() + QStringLiteral("/127.0.0.1/clip.mp4"));
    EXPECT_EQ(readFile(completed->filePath), readFile(clip));
    EXPECT_EQ(completed->deliveredHeight, 240);
    EXPECT_FALSE(completed->usedFallback);
    EXPECT_FALSE(completed->subtitlesMissing);
    // After a delivery the workspace keeps its delivery record and nothing else, so no partial or
    // temporary file stays behind.
    EXPECT_EQ(folders.leftIn(request.id), QStringList{"delivered.json"});
    EXPECT_FALSE(runner->isRunning(request.id));
}

TEST_F(RealJobs, APausedTransferStopsAtOnceAndResumesWithARangeRequest) {
    const QString source = MediaFixtures::largeVideo(600 * 1024);
    ASSERT_FALSE(source.isEmpty());
    // Size and throttle together keep the transfer going long enough to be paused midway.
    server.serveFile(QStringLiteral("/long.mp4"), source, {.throttle = {64 * 1024, 8 * 1024}});
    const JobRequest request = requestAt(QStringLiteral("/long.mp4"));
    const QString workspace = folders.workspaceOf(request.id);
    EventLog log;
    start(request, log);
    ASSERT_TRUE(waitForTransfer(log, request.id)) << log.trace().join(' ').toStdString();
    // Shows that the engine can be found by its workspace path while it runs; otherwise the empty
    // list after the pause would mean nothing.
    ASSERT_FALSE(commandLinesMentioning(workspace).isEmpty());

    bool paused = false;
    runner->pause(request.id, [&] { paused = true; });
    // Taken as soon as pause() returns, before its callback. The job has to be silent from the
    // call onwards, not just from the moment it has ended.
    const size_t eventsAtPause = log.events.size();
    ASSERT_TRUE(waitFor([&] { return paused; }));
    EXPECT_EQ(commandLinesMentioning(workspace), QStringList());  // the engine's whole group is gone
    // The condition is false on purpose: this keeps the event loop turning for 300 ms, so that a
    // late event would have time to show up.
    waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(log.events.size(), eventsAtPause);
    const QStringList parts = QDir(workspace + "/download").entryList({QStringLiteral("*.part")}, QDir::Files);
    ASSERT_EQ(parts.size(), 1);
    // The resumed run has to continue from exactly this size. With 65536 bytes kept, its first
    // range header must begin with "bytes=65536-".
    const qint64 kept = QFileInfo(workspace + "/download/" + parts.first()).size();
    EXPECT_GT(kept, 0);

    server.serveFile(QStringLiteral("/long.mp4"), source);  // full speed for the rest
    // Forgets the requests of the paused run, so the ranges collected below belong to the resumed
    // one.
    server.clearRequests();
    EventLog resumed;
    // The same request means the same id and so the same workspace, which is how the engine finds
    // the partial file again.
    start(request, resumed);
    ASSERT_TRUE(waitFor([&] { return resumed.finished(); })) << resumed.trace().join(' ').toStdString();
    const auto completed = resumed.first<JobEvents::Completed>();
    ASSERT_TRUE(completed) << resumed.failure().toStdString();
    QStringList ranges;
    for (const HttpRequest& each : server.requests(QStringLiteral("/long.mp4")))
        if (!each.header("Range").isEmpty()) ranges << QString::fromLatin1(each.header("Range"));
    ASSERT_FALSE(ranges.isEmpty());
    EXPECT_TRUE(ranges.first().startsWith(QStringLiteral("bytes=%1-").arg(kept))) << ranges.join(' ').toStdString();
    // A range header alone doesn't prove a good resume; equal content shows that the two parts
    // were joined at the right place.
    EXPECT_EQ(readFile(completed->filePath), readFile(source));
}

TEST_F(RealJobs, CancelRemovesTheWorkspaceAndCancelAllRefusesStartsUntilDone) {
    server.serveFile(QStringLiteral("/slow.mp4"), clip, {.throttle = {8 * 1024, 4 * 1024}});
    const JobRequest first = requestAt(QStringLiteral("/slow.mp4"));
    EventLog log;
    start(first, log);
    ASSERT_TRUE(waitForTransfer(log, first.id));
    bool cancelled = false;
    runner->cancel(first.id, [&] { cancelled = true; });
    ASSERT_TRUE(waitFor([&] { return cancelled; }));
    EXPECT_FALSE(QFileInfo::exists(folders.workspaceOf(first.id)));
    EXPECT_EQ(commandLinesMentioning(folders.workspaceOf(first.id)), QStringList());
    // A cancelled job reports no outcome in its log; the caller learns of the end through the
    // callback.
    EXPECT_FALSE(log.ended());

    EventLog a, b, late;
    const JobRequest one = requestAt(QStringLiteral("/slow.mp4"));
    const JobRequest two = requestAt(QStringLiteral("/slow.mp4"));
    start(one, a);
    start(two, b);
    ASSERT_TRUE(waitForTransfer(a, one.id) && waitForTransfer(b, two.id));
    bool allDone = false;
    runner->cancelAll([&] { allDone = true; });
    const JobRequest third = requestAt(QStringLiteral("/slow.mp4"));
    // No event loop turn lies between cancelAll() and this start, so the refusal has to take
    // effect within the call itself.
    start(third, late);
    EXPECT_FALSE(runner->isRunning(third.id));
    ASSERT_TRUE(waitFor([&] { return allDone; }));
    EXPECT_EQ(runner->runningCount(), 0);
    // Here cancelAll() differs from cancel(), which removed the first job's workspace above.
    EXPECT_TRUE(QFileInfo(folders.workspaceOf(one.id)).isDir());  // kept for the next launch
    EXPECT_TRUE(late.events.empty());

    // The very request that was refused is accepted once the callback has come, so a refusal
    // leaves no mark on the id.
    start(third, late);
    EXPECT_TRUE(runner->isRunning(third.id));
    // Stops the job before the test's log goes out of scope, since the runner lives on in the
    // fixture. The callback captures nothing, as it may run after this function has returned.
    runner->cancel(third.id, [] {});
}

TEST_F(RealJobs, TwoJobsDeliveringTheSameTitleAtOnceBothKeepTheirFiles) {
    const QString other = MediaFixtures::mp4({4, 320, 240, 25, 10});
    ASSERT_FALSE(other.isEmpty());
    // If the two clips were equal, the content checks at the end couldn't tell a mixed-up delivery
    // from a correct one.
    ASSERT_NE(readFile(other), readFile(clip));
    // Only the folder part of the links differs, so both jobs arrive at the title "t" and compete
    // for t.mp4.
    server.serveFile(QStringLiteral("/one/t.mp4"), clip);
    server.serveFile(QStringLiteral("/two/t.mp4"), other);
    EventLog one, two;
    start(requestAt(QStringLiteral("/one/t.mp4")), one);
    start(requestAt(QStringLiteral("/two/t.mp4")), two);
    ASSERT_TRUE(waitFor([&] { return one.finished() && two.finished(); }));

    ASSERT_TRUE(one.first<JobEvents::Completed>() && two.first<JobEvents::Completed>());
    QStringList names = folders.delivered();
    names.sort();
    // Either job may get the plain name, so the names are checked as a sorted set and each content
    // through its own job's path. "t 2.mp4" sorts first because a space comes before a dot.
    EXPECT_EQ(names, QStringList({"t 2.mp4", "t.mp4"}));
    EXPECT_EQ(readFile(one.first<JobEvents::Completed>()->filePath), readFile(clip));
    EXPECT_EQ(readFile(two.first<JobEvents::Completed>()->filePath), readFile(other));
}

TEST_F(RealJobs, ServerFailuresEndWithTheClassifiedMessageAndNoFile) {
    // The server keeps the handler beyond this test body, so the counter is shared with it instead
    // of living on the stack. It is atomic because handlers don't run on the test's thread.
    auto forbiddenRequests = std::make_shared<std::atomic<int>>(0);
    const QString source = clip;
    server.serveStatus(QStringLiteral("/404.mp4"), 404);
    // The engine looks at a direct link first, then downloads it: only the download is refused.
    server.serveHandler(QStringLiteral("/403.mp4"), [forbiddenRequests, source](const HttpRequest&) {
        // Odd requests get the file and even ones the refusal. With a look and a download per
        // attempt, the first attempt makes requests 1 and 2, the second 3 and 4, and both fail at
        // the download.
        return ++*forbiddenRequests % 2 == 1 ? LocalHttpServer::fileResponse(source)
                                             : LocalHttpServer::statusResponse(403);
    });
    server.serveStatus(QStringLiteral("/429.mp4"), 429, {{"Retry-After", "2"}});
    server.serveStatus(QStringLiteral("/500.mp4"), 500);
    server.serveFile(QStringLiteral("/drop.mp4"), clip, {.dropAfterBodyBytes = 0});

    struct Case {
        QString path;
        int attempts;
        QString messageStart;
        QString mentions;
        // Empty means that the case doesn't pin the flag down, as for status 500.
        std::optional<bool> countsAgainstEngine;
    };
    const QString both = QStringLiteral("Download failed on both attempts. Last error: ERROR: ");
    // Status 429 is the one case that ends after a single attempt, so its message lacks "on both
    // attempts". The other four are tried twice.
    const Case cases[] = {
        {"/404.mp4", 2, both, "HTTP Error 404", false},
        {"/403.mp4", 2, both, "HTTP Error 403", true},
        {"/429.mp4", 1, "Download failed. Last error: ERROR: ", "HTTP Error 429", true},
        {"/500.mp4", 2, both, "HTTP Error 500", std::nullopt},
        {"/drop.mp4", 2, both, "Did not get any data blocks", true},
    };
    // Sized before any job starts and not changed afterwards, so each log keeps its address while
    // events are being added to it.
    std::vector<EventLog> logs(std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) start(requestAt(cases[i].path), logs[i]);
    ASSERT_TRUE(waitFor(
        [&] { return std::all_of(logs.begin(), logs.end(), [](const EventLog& log) { return log.finished(); }); }));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.path.toStdString());
        const QString message = logs[i].failure();
        EXPECT_TRUE(message.startsWith(c.messageStart)) << message.toStdString();
        EXPECT_TRUE(message.contains(c.mentions)) << message.toStdString();
        EXPECT_EQ(attempts(server.urlString(c.path)), c.attempts);
        // Asks whether an expectation exists, not whether it is true: the 404 case holds false and
        // is still compared.
        if (c.countsAgainstEngine) {
            EXPECT_EQ(logs[i].first<JobEvents::Failed>()->countsAgainstEngine, *c.countsAgainstEngine);
        }
    }
    EXPECT_EQ(folders.delivered(), QStringList());
}

TEST_F(RealJobs, AVideoNamedLikeTheJobsOwnFilesIsDeliveredWhole) {
    // The engine names its file after the link: these would be the printed
    // path's file and the delivery record beside it.
    EventLog printFile, record;
    // The logs are passed as pointers, so the pairs refer to the two logs above instead of copying
    // them.
    for (const auto& [path, log] : {std::pair{QStringLiteral("/output-path.txt"), &printFile},
                                    std::pair{QStringLiteral("/delivered.json"), &record}}) {
        // The content type marks the file as video, which the .txt and .json endings don't.
        server.serveFile(path, clip, {.contentType = "video/mp4"});
        start(requestAt(path), *log);
    }
    ASSERT_TRUE(waitFor([&] { return printFile.finished() && record.finished(); }));
    for (const EventLog* log : {&printFile, &record}) {
        const auto completed = log->first<JobEvents::Completed>();
        ASSERT_TRUE(completed) << log->failure().toStdString();
        // Equal content shows that the job's own text or record was not delivered in the video's
        // place, nor written over it.
        EXPECT_EQ(readFile(completed->filePath), readFile(clip)) << completed->filePath.toStdString();
    }
    QStringList names = folders.delivered();
    names.sort();
    EXPECT_EQ(names, QStringList({"delivered.json", "output-path.txt"}));
}

TEST_F(RealJobs, WhatAnEarlierRunLeftToSpeakForTheItemIsGoneBeforeTheDetailsAreRead) {
    // An earlier run's record of a delivery and its printed path, as a Retry finds them.
    JobRequest request = requestAt(QStringLiteral("/held.mp4"));
    // Without details in the request the job has to ask the server for them, and that request is
    // the one held back below.
    request.metadata.reset();
    const QString workspace = folders.workspaceOf(request.id);
    const QString elsewhere = folders.downloads() + QStringLiteral("/clip.mp4");
    // The file named by the old record really exists and holds a proper clip, so the record would
    // pass for a finished delivery if the job still consulted it.
    ASSERT_TRUE(writeFile(elsewhere, readFile(clip)));
    ASSERT_TRUE(writeFile(workspace + "/delivered.json", "{\"filePath\":\"" + elsewhere.toUtf8() + "\"}"));
    ASSERT_TRUE(writeFile(workspace + "/output-path.txt", elsewhere.toUtf8()));

    // The details read waits at the server until the workspace has been looked at.
    auto looked = std::make_shared<std::atomic<bool>>(false);
    const QString source = clip;
    // The handler blocks the server's side until the flag is set. This freezes the job in its
    // details read, while the test thread looks at the workspace.
    server.serveHandler(QStringLiteral("/held.mp4"), [looked, source](const HttpRequest&) {
        while (!*looked) QThread::usleep(1000);
        return LocalHttpServer::fileResponse(source);
    });
    // If an assertion below leaves the test early, this still sets the flag. Without it the
    // handler would loop forever.
    const auto release = qScopeGuard([looked] { *looked = true; });
    EventLog log;
    start(request, log);
    // Once the request has reached the server, the job is past its clean-up and waiting, so the
    // two checks that follow don't race with it.
    ASSERT_TRUE(waitFor([&] { return server.requestCount(QStringLiteral("/held.mp4")) > 0; }));
    EXPECT_EQ(log.phases(), QStringList{"fetchingMetadata"});
    EXPECT_EQ(folders.leftIn(request.id), QStringList());
    *looked = true;
    ASSERT_TRUE(waitFor([&] { return log.finished(); }));
    EXPECT_TRUE(log.first<JobEvents::Completed>()) << log.failure().toStdString();
}

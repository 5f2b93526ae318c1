// One job's pipeline through the runner, with the engine's runs scripted: the
// link check, tools, details, the two attempts and how their failures are
// read, the output callbacks, verification and delivery.

#include "DeliveryRecord.h"
#include "DownloadFormat.h"
#include "DownloadQueueCoordinator.h"
#include "JobPipeline.h"
#include "JobTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace quorvel;
using namespace quorvel::test;

namespace {

using Reply = ScriptedRunner::Reply;

// The reply's first part is the output lines, the second how the run ended: exit code, captured
// output, error text, a timed-out flag and a cancelled flag. Only the timed-out flag is set here,
// so the job is read as a time-out even when the error text names another cause.
Reply timedOut(QString err) {
    return {{}, {ProcessRunner::timedOutExitCode, {}, std::move(err), true, false}};
}

// Runs real jobs through the coordinator while respond() stands in for each process. The runner
// lives in the fixture, so its recorded calls add up over several run() calls in one test until
// the test puts a new runner in place. A test that scripts attempts for more than one job
// therefore has to replace the runner between them.
class Pipeline : public ::testing::Test {
protected:
    // Runs one job to its end on a fresh runner.
    EventLog run(const JobRequest& request,
                 std::shared_ptr<FixedResolver> resolver = toolsAt(QStringLiteral("/opt/tools"))) {
        DownloadQueueCoordinator coordinator(1, runner, std::make_shared<LiveArtifactStore>(folders.workspaces()),
                                             std::move(resolver), executor);
        EventLog log;
        coordinator.start(request, folders.downloads(), pattern, log.handler());
        // Events reach the log as the manual executor is pumped, so this loop is what moves the
        // job forward on the test thread. The trace is printed on failure to show how far the job
        // got.
        EXPECT_TRUE(pumpUntil(*executor, [&] { return log.finished(); })) << log.trace().join(' ').toStdString();
        return log;
    }

    // Keeps the recorded calls that parse as a download command, in call order, so index 0 is the
    // first attempt and back() the latest. Version, probe and details runs are left out.
    std::vector<DownloadCommand> downloads() const {
        std::vector<DownloadCommand> found;
        for (const auto& call : runner->calls())
            if (const auto command = DownloadCommand::of(call.arguments)) found.push_back(*command);
        return found;
    }

    // Engine runs by kind: version, ffprobe, details, downloads (one reply per attempt).
    Reply respond(const ScriptedRunner::Call& call) {
        // The order of these checks matters: what is neither a version query, an ffprobe run nor a
        // parsable download falls through to the details reply. A cut by ffmpeg would also end
        // there and succeed without writing a file.
        if (ScriptedRunner::isVersionQuery(call)) return ScriptedRunner::exited(0, QStringLiteral("2023.03.04"));
        if (call.executable.endsWith(QLatin1String("ffprobe"))) return ScriptedRunner::exited(0, probeAnswer);
        const std::optional<DownloadCommand> command = DownloadCommand::of(call.arguments);
        if (!command) return {{details}, {0, {}, {}, false, false}};
        // Relies on the runner having recorded the call before asking for its reply. The first
        // download then sees a size of 1 and takes script 0, the second takes script 1. With the
        // call not yet recorded, 0 - 1 would wrap to the largest size_t and the first script would
        // be skipped.
        const size_t attempt = downloads().size() - 1;
        if (attempt < attempts.size()) return attempts[attempt](*command);
        // Past the end of the scripts a download succeeds with a delivered clip.mp4. Tests that
        // leave the scripts empty get a plain success, and an unexpected extra attempt would
        // succeed too, which is why tests also compare the number of runs.
        command->deliver(QStringLiteral("clip.mp4"));
        return ScriptedRunner::exited(0);
    }

    // The reply is held by value, so the returned function can be called after the caller's
    // temporary is gone and gives the same answer each time.
    static std::function<Reply(const DownloadCommand&)> failing(Reply reply) {
        return [reply](const DownloadCommand&) { return reply; };
    }

    std::shared_ptr<ManualMainThreadExecutor> executor = std::make_shared<ManualMainThreadExecutor>();
    // The lambda reads the fields declared below it when a process is run, not while the fixture
    // is being built, so tests may change the answers right up to starting a job.
    std::shared_ptr<ScriptedRunner> runner =
        std::make_shared<ScriptedRunner>([this](const ScriptedRunner::Call& call) { return respond(call); });
    JobFolders folders;
    OutputPathTemplate pattern;
    // One answer serves every probe of a job: the height probe reads it as a number, and the
    // subtitle probe takes any content as a stream that was found.
    QString probeAnswer = QStringLiteral("240\n");
    QString details = QStringLiteral(R"({"id":"v","title":"Clip","uploader":"Chan","duration":4})");
    // Indexed by the count of downloads on the current runner: entry 0 answers the first attempt,
    // entry 1 the fallback.
    std::vector<std::function<Reply(const DownloadCommand&)>> attempts;
};

}  // namespace

// The links fail in different ways: a wrong scheme, no host, no scheme at all, and empty. The
// resolver also lacks the engine, so getting the link's message proves the link is judged before
// the tools are looked up.
TEST_F(Pipeline, RefusesLinksThatAreNotHttpWithAHostBeforeAnythingRuns) {
    for (const QString& link : {QStringLiteral("ftp://example.com/v.mp4"), QStringLiteral("https:///v.mp4"),
                                QStringLiteral("not a link"), QString()}) {
        SCOPED_TRACE(link.toStdString());
        JobRequest request = requestFor(link);
        // The link is checked before a kept file could be cut again.
        const QString kept = folders.root.filePath(QStringLiteral("kept.mp4"));
        ASSERT_TRUE(writeFile(kept, "full download"));
        // A kept file together with a trim would normally skip the download, a path that might
        // bypass a link check placed too late.
        request.existingFilePath = kept;
        request.options.trimIn = 5;
        const EventLog log =
            run(request, std::make_shared<FixedResolver>(FixedResolver::missing(QStringLiteral("yt-dlp"))));
        EXPECT_EQ(log.trace(), QStringList({"failed", "finished"}));
        EXPECT_EQ(log.failure(), JobPipeline::invalidLinkMessage());
        EXPECT_FALSE(QFileInfo::exists(folders.workspaceOf(request.id)));
    }
    // All links share one runner, so this single check covers every pass of the loop.
    EXPECT_TRUE(runner->calls().empty());
}

TEST_F(Pipeline, AcceptedLinkReachesTheEngineExactlyAsStored) {
    // Outer spaces and capitals must pass the check, yet the engine has to receive the text
    // unchanged: a cleaned copy may be used for judging but not handed on.
    const QString link = QStringLiteral("  HTTPS://Example.com/Clip.mp4  ");
    const EventLog log = run(requestFor(link));
    ASSERT_TRUE(log.first<JobEvents::Completed>()) << log.trace().join(' ').toStdString();
    ASSERT_EQ(downloads().size(), 1u);
    EXPECT_EQ(downloads()[0].url, link);
    // The link is the last argument, right after the marker that ends option parsing, so a link
    // beginning with a dash can't be taken for an option.
    EXPECT_EQ(downloads()[0].arguments.at(downloads()[0].arguments.size() - 2), QStringLiteral("--"));
}

TEST_F(Pipeline, MissingEngineFailsBeforeAWorkspaceExists) {
    const JobRequest request = requestFor(QStringLiteral("https://example.com/v.mp4"));
    const EventLog log =
        run(request, std::make_shared<FixedResolver>(FixedResolver::missing(QStringLiteral("yt-dlp"))));
    EXPECT_EQ(log.trace(), QStringList({"failed", "finished"}));
    EXPECT_EQ(log.failure(), SidecarResolutionFailure::notFound(QStringLiteral("yt-dlp")).description());
    // Tools are resolved before the workspace is made, so this failure leaves no folder behind to
    // clean up.
    EXPECT_FALSE(QFileInfo::exists(folders.workspaceOf(request.id)));
}

TEST_F(Pipeline, DetailsAreReadOnlyWhenTheRequestHasNone) {
    JobRequest request = requestFor(QStringLiteral("https://example.com/v.mp4"));
    // With no details in the request, the job spends a run on reading them, and the update must
    // arrive before the download starts.
    request.metadata.reset();
    EventLog log = run(request);
    EXPECT_EQ(log.phases(), QStringList({"fetchingMetadata", "metadata", "downloading", "completed", "finished"}));
    ASSERT_TRUE(log.first<JobEvents::MetadataUpdated>());
    EXPECT_EQ(log.first<JobEvents::MetadataUpdated>()->metadata.uploader, QStringLiteral("Chan"));

    request = requestFor(QStringLiteral("https://example.com/v.mp4"));
    request.initialProgress = 0.25;
    log = run(request);
    ASSERT_FALSE(log.statuses().empty());
    // The first status repeats the progress the request came with, so a job that had reached a
    // quarter doesn't fall back to zero when started again.
    EXPECT_EQ(log.statuses().front(), DownloadStatus::downloading(0.25));
    EXPECT_FALSE(log.first<JobEvents::MetadataUpdated>());
}

TEST_F(Pipeline, WithoutFFmpegOnlyATrimmedJobFails) {
    JobRequest request = requestFor(QStringLiteral("https://example.com/v.mp4"));
    request.options.enableSponsorBlock = true;
    const auto noFFmpeg = toolsAt(QStringLiteral("/opt/tools"), false);
    EventLog log = run(request, noFFmpeg);
    const auto completed = log.first<JobEvents::Completed>();
    ASSERT_TRUE(completed) << log.trace().join(' ').toStdString();
    EXPECT_FALSE(downloads()[0].arguments.contains(QStringLiteral("--ffmpeg-location")));
    EXPECT_TRUE(completed->sponsorBlockSkipped);  // no ffprobe: the engine was not asked to cut segments
    // The scripted answer of 240 is never asked for, because there is no ffprobe to run. An
    // unknown height is reported as no value rather than as 0.
    EXPECT_EQ(completed->deliveredHeight, std::nullopt);
    EXPECT_EQ(completed->editorConversion, std::nullopt);

    request = requestFor(QStringLiteral("https://example.com/v.mp4"));
    // Cutting can't be done without ffmpeg, so the job has to fail before downloading, whereas
    // skipped segments in the job above were merely reported.
    request.options.trimIn = 10;
    log = run(request, noFFmpeg);
    EXPECT_EQ(log.failure(), SidecarResolutionFailure::notFound(QStringLiteral("ffmpeg")).description());
    EXPECT_EQ(downloads().size(), 1u);  // only the first job's download ran
}

// Whether a second attempt runs depends on both the error text and how the run ended. The
// private-video error stops the job after an ordinary exit but not after a time-out, while a 429
// stops it even after a time-out. The age gate and a 404 both lead to a second attempt.
TEST_F(Pipeline, FailedAttemptsAreReadFromTheirTail) {
    const QString privateVideo =
        QStringLiteral("ERROR: [youtube] v: Private video. Sign in if you've been granted access");
    const QString ageGate = QStringLiteral("ERROR: [youtube] v: Sign in to confirm your age");
    const QString tooMany = QStringLiteral("ERROR: unable to download video data: HTTP Error 429: Too Many Requests");
    const QString notFound = QStringLiteral("ERROR: unable to download video data: HTTP Error 404: Not Found");
    const auto succeeds = [](const DownloadCommand& command) {
        command.deliver(QStringLiteral("clip.mp4"));
        return ScriptedRunner::exited(0);
    };
    struct Case {
        const char* name;
        std::vector<std::function<Reply(const DownloadCommand&)>> attempts;
        size_t runs;
        QString fallbackStatus;  // empty: no second attempt announced
        QString failure;         // empty: completed by the fallback attempt
    };
    const Case cases[] = {
        {"permanent",
         {failing(ScriptedRunner::exited(1, {}, privateVideo))},
         1,
         {},
         "Download failed. Last error: " + privateVideo},
        {"permanent text after a time-out",
         {failing(timedOut(privateVideo)), succeeds},
         2,
         "First attempt timed out \u2014 trying a different connection",
         {}},
        {"rate-limited after a time-out",
         {failing(timedOut(tooMany))},
         1,
         {},
         "Download failed. Last error: " + tooMany},
        {"age gate is never permanent here",
         {failing(ScriptedRunner::exited(1, {}, ageGate)), succeeds},
         2,
         "First attempt failed \u2014 trying a different connection",
         {}},
        {"second attempt timed out",
         {failing(ScriptedRunner::exited(1, {}, notFound)), failing(timedOut({}))},
         2,
         "First attempt failed \u2014 trying a different connection",
         "The download timed out on both attempts. The site may be rate-limiting \u2014 try again later, or choose a "
         "lower quality."},
        {"second attempt silent",
         {failing(ScriptedRunner::exited(1, {}, notFound)), failing(ScriptedRunner::exited(1))},
         2,
         "First attempt failed \u2014 trying a different connection",
         "Download failed on both attempts. Last error: no details were reported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new runner restarts the download count. With the old one kept, the second case's first
        // download would be counted as number 2, take script 1 and skip the failure it is meant to
        // start with.
        runner = std::make_shared<ScriptedRunner>([this](const ScriptedRunner::Call& call) { return respond(call); });
        attempts = c.attempts;
        const EventLog log = run(requestFor(QStringLiteral("https://example.com/v.mp4")));
        EXPECT_EQ(downloads().size(), c.runs);
        // Stays empty when no fallback is announced, which compares equal to the empty expected
        // text. The scripts here print no output lines, so no later progress status replaces the
        // announcement.
        QString announced;
        for (const DownloadStatus& status : log.statuses())
            if (status.kind == DownloadStatus::Kind::retryingFallback) announced = status.message;
        EXPECT_EQ(announced, c.fallbackStatus);
        if (c.failure.isEmpty()) {
            ASSERT_TRUE(log.first<JobEvents::Completed>());
            EXPECT_TRUE(log.first<JobEvents::Completed>()->usedFallback);
            EXPECT_TRUE(downloads().back().fallback);
        } else {
            // When both attempts fail, the message follows the second: the silent case reports
            // that there were no details instead of quoting the first attempt's 404.
            EXPECT_EQ(log.failure(), c.failure);
            EXPECT_EQ(log.trace().mid(log.trace().size() - 2), QStringList({"failed", "finished"}));
        }
    }
}

TEST_F(Pipeline, OutputLinesBecomeProgressMergeAndSecondAttemptStatuses) {
    const QString progress = QStringLiteral("[download]  42.0% of 1.00MiB at 256.00KiB/s ETA 00:03");
    attempts = {
        [&](const DownloadCommand&) -> Reply {
            // These lines are fed to the job as live output, and the exit code of 1 with a
            // connection error then leads to the second attempt. The lower-case lookalike must not
            // add a phase of its own.
            return {{progress, QStringLiteral("[merger] not a merge line"),
                     QStringLiteral("[Merger] Merging formats into \"clip.mp4\"")},
                    {1, {}, QStringLiteral("ERROR: connection reset"), false, false}};
        },
        [&](const DownloadCommand& command) -> Reply {
            command.deliver(QStringLiteral("clip.mp4"));
            return {{progress}, {0, {}, {}, false, false}};
        },
    };
    const EventLog log = run(requestFor(QStringLiteral("https://example.com/v.mp4")));
    // The second attempt's progress stays in the fallback phase, so there is no return to
    // downloading after it.
    EXPECT_EQ(log.phases(), QStringList({"downloading", "merging", "retryingFallback", "completed", "finished"}));
    const std::vector<DownloadStatus> statuses = log.statuses();
    // Five is the opening status, the first attempt's reading, the merge, the fallback
    // announcement and the second attempt's reading. Stopping here on fewer keeps the indexing
    // below within range.
    ASSERT_GE(statuses.size(), 5u);
    EXPECT_GT(statuses[1].progressValue().value_or(0), 0);  // the primary's reading
    const DownloadStatus& second = statuses.back();
    ASSERT_EQ(second.kind, DownloadStatus::Kind::retryingFallback);
    ASSERT_TRUE(second.progress.has_value());
    // The expected text is built from the status's own numbers with the shared formatter, so this
    // checks the prefix and that message and fields agree, not the formatter's wording.
    EXPECT_EQ(second.message,
              QStringLiteral("Second attempt ") +
                  DownloadFormat::summary(*second.progress, second.totalBytes, second.speedBps, second.etaSeconds));
    EXPECT_EQ(statuses[statuses.size() - 2].message,
              QStringLiteral("First attempt failed \u2014 trying a different connection"));
}

TEST_F(Pipeline, OnlyAVerifiedFileInTheWorkspaceIsDelivered) {
    const QString outside = folders.root.filePath(QStringLiteral("outside.mp4"));
    // The file exists and has content, so its location is the one thing that can rule it out.
    ASSERT_TRUE(writeFile(outside, "not the job's"));
    struct Case {
        const char* name;
        std::function<void(const DownloadCommand&)> engine;
    };
    const Case cases[] = {
        {"no printed path", [](const DownloadCommand&) {}},
        {"printed path outside the workspace",
         [&](const DownloadCommand& c) { writeFile(c.printFile, outside.toUtf8()); }},
        {"empty file", [](const DownloadCommand& c) { c.deliver(QStringLiteral("clip.mp4"), QByteArray()); }},
        {"printed path that does not exist",
         [](const DownloadCommand& c) { writeFile(c.printFile, (c.folder + "/gone.mp4").toUtf8()); }},
        {"symbolic link to a file outside",
         [&](const DownloadCommand& c) {
             // The link sits in the workspace under a normal name, so comparing path text would
             // accept it. Its target has to be resolved to see that it leads outside.
             QFile::link(outside, c.folder + "/clip.mp4");
             writeFile(c.printFile, (c.folder + "/clip.mp4").toUtf8());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case exits with 0, so a successful exit code is not enough for delivery. The
        // lambda refers to the loop's case, which is fine because run() finishes the job within
        // the same pass.
        attempts = {[&](const DownloadCommand& command) {
            c.engine(command);
            return ScriptedRunner::exited(0);
        }};
        runner = std::make_shared<ScriptedRunner>([this](const ScriptedRunner::Call& call) { return respond(call); });
        const EventLog log = run(requestFor(QStringLiteral("https://example.com/v.mp4")));
        EXPECT_EQ(log.failure(), JobPipeline::unverifiedOutputMessage());
        EXPECT_TRUE(folders.delivered().isEmpty());
    }
    // Refusing the file must also leave it alone: it is neither moved nor emptied.
    EXPECT_EQ(test::readFile(outside), QByteArray("not the job's"));
}

TEST_F(Pipeline, AFailedMoveKeepsTheVerifiedFileInTheWorkspace) {
    // A plain file at the folder's path makes the move fail after the download has already been
    // verified.
    ASSERT_TRUE(writeFile(folders.downloads(), "a file where the folder should be"));
    const JobRequest request = requestFor(QStringLiteral("https://example.com/v.mp4"));
    const EventLog log = run(request);
    EXPECT_TRUE(log.failure().startsWith(QStringLiteral("Failed to move completed video to download directory: ")))
        << log.failure().toStdString();
    EXPECT_TRUE(log.first<JobEvents::Failed>()->keepsDownload) << "a retry delivers it";
    EXPECT_TRUE(QFileInfo(folders.workspaceOf(request.id) + "/download/clip.mp4").isFile());
}

// Since one probe answer serves both questions, "2" means an embedded stream was found and also a
// height of 2, and an empty answer means missing subtitles and no height. For separate files the
// side file decides instead, so 480 goes with either result.
TEST_F(Pipeline, CompletedCarriesHeightSubtitlesAndLeavesOnlyTheDeliveryRecord) {
    struct Case {
        const char* name;
        bool wantSubtitles;
        SubtitleMode mode;
        QString sideFile;  // written beside the download; empty: none
        QString probe;     // ffprobe's answer to every probe
        bool missing;
        std::optional<qint64> height;
    };
    const Case cases[] = {
        {"not asked", false, SubtitleMode::embedded, {}, "240\n", false, 240},
        {"separate file arrived", true, SubtitleMode::separateFile, "clip.en.srt", "480\n", false, 480},
        {"separate file missing", true, SubtitleMode::separateFile, {}, "480\n", true, 480},
        {"embedded stream found", true, SubtitleMode::embedded, {}, "2\n", false, 2},
        {"embedded stream missing", true, SubtitleMode::embedded, {}, "", true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        probeAnswer = c.probe;
        attempts = {[&](const DownloadCommand& command) {
            command.deliver(QStringLiteral("clip.mp4"));
            if (!c.sideFile.isEmpty()) writeFile(command.folder + "/" + c.sideFile, "1\n");
            return ScriptedRunner::exited(0);
        }};
        runner = std::make_shared<ScriptedRunner>([this](const ScriptedRunner::Call& call) { return respond(call); });
        JobRequest request = requestFor(QStringLiteral("https://example.com/v.mp4"));
        request.options.downloadSubtitles = c.wantSubtitles;
        request.options.subtitleMode = c.mode;
        const EventLog log = run(request);
        const auto completed = log.first<JobEvents::Completed>();
        ASSERT_TRUE(completed) << log.trace().join(' ').toStdString();
        EXPECT_EQ(completed->subtitlesMissing, c.missing);
        EXPECT_EQ(completed->deliveredHeight, c.height);
        EXPECT_FALSE(completed->usedFallback);
        EXPECT_TRUE(QFileInfo(completed->filePath).isFile());
        // The download and its side files must be gone from the workspace once delivered, with the
        // record as the one thing left.
        EXPECT_EQ(folders.leftIn(request.id), QStringList{"delivered.json"});
        // Read back through a second store on the same root, so the result comes from what was
        // written to disk and not from the coordinator's memory.
        const auto record = DeliveryRecord::read(LiveArtifactStore(folders.workspaces()).makeWorkspace(request.id));
        ASSERT_TRUE(record);
        EXPECT_TRUE(record->isInPlace());
        EXPECT_EQ(record->filePath, completed->filePath);
        EXPECT_EQ(record->deliveredHeight, c.height);
        EXPECT_FALSE(record->trimFailure);
        if (!c.sideFile.isEmpty()) {
            EXPECT_TRUE(QFileInfo::exists(folders.downloads() + "/" + c.sideFile));
        }
        // Each case delivers the same clip.mp4, so the folder is cleared to keep one case's files
        // from affecting the next.
        QDir(folders.downloads()).removeRecursively();
    }
}

// Reuse needs a regular file with content and a real trim. The folder and the empty file exist but
// don't qualify, and a start of 0 counts as no trim although the value is set.
TEST_F(Pipeline, OnlyANonEmptyKeptFileWithATrimSkipsTheDownload) {
    const QString kept = folders.root.filePath(QStringLiteral("kept.mp4"));
    const QString empty = folders.root.filePath(QStringLiteral("empty.mp4"));
    ASSERT_TRUE(writeFile(kept, "full download"));
    ASSERT_TRUE(writeFile(empty, ""));
    struct Case {
        const char* name;
        QString path;
        std::optional<double> trimIn;
        std::optional<double> trimOut;
        bool downloads;
    };
    const Case cases[] = {
        {"kept file with a trim", kept, 5, std::nullopt, false},
        {"empty file", empty, 5, std::nullopt, true},
        {"a folder", folders.root.path(), 5, std::nullopt, true},
        {"missing file", folders.root.filePath(QStringLiteral("gone.mp4")), 5, std::nullopt, true},
        {"a start of 0 is no trim", kept, 0, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runner = std::make_shared<ScriptedRunner>([this](const ScriptedRunner::Call& call) { return respond(call); });
        JobRequest request = requestFor(QStringLiteral("https://example.com/v.mp4"));
        request.existingFilePath = c.path;
        request.options.trimIn = c.trimIn;
        request.options.trimOut = c.trimOut;
        const EventLog log = run(request);
        EXPECT_EQ(!downloads().empty(), c.downloads);
        // The scripted runs write a file only for a download, so a cut of the kept file produces
        // nothing. The cases therefore check that the job ended, not whether it succeeded.
        EXPECT_TRUE(log.ended());
    }
    // The kept file is the user's full download and must survive being cut from; later cases also
    // use it again.
    EXPECT_TRUE(QFileInfo(kept).isFile());
}

TEST_F(Pipeline, AStopAfterTheMoveStillReportsTheDeliveredFile) {
    // Atomic because the scripted reply blocks on another thread while the test thread polls this
    // flag.
    std::atomic<bool> probingSubtitles{false};
    runner = std::make_shared<ScriptedRunner>([&](const ScriptedRunner::Call& call) -> Reply {
        // Matches a whole argument equal to "s", which here singles out the subtitle probe; the
        // remaining runs get their usual replies.
        if (!call.arguments.contains(QStringLiteral("s"))) return respond(call);
        probingSubtitles = true;
        while (!call.stop.stop_requested()) QThread::usleep(200);
        // Mirrors a run ended by a stop request: the cancelled flag is set and nothing was
        // printed, which must not be read as "no subtitles".
        return {{}, {ProcessRunner::cancelledExitCode, {}, {}, false, true}};
    });
    // Built here instead of through run(), which pumps until the job has finished and leaves no
    // moment to pause in between.
    DownloadQueueCoordinator coordinator(1, runner, std::make_shared<LiveArtifactStore>(folders.workspaces()),
                                         toolsAt(QStringLiteral("/opt/tools")), executor);
    JobRequest request = requestFor(QStringLiteral("https://example.com/v.mp4"));
    request.options.downloadSubtitles = true;
    EventLog log;
    coordinator.start(request, folders.downloads(), pattern, log.handler());
    ASSERT_TRUE(pumpUntil(*executor, [&] { return probingSubtitles.load(); }));

    bool paused = false;
    size_t eventsWhenPaused = 0;
    coordinator.pause(request.id, [&] {
        paused = true;
        // Counted inside the pause's answer. Draining the executor afterwards and comparing the
        // counts shows that no event arrives once the pause has been answered.
        eventsWhenPaused = log.events.size();
    });
    ASSERT_TRUE(pumpUntil(*executor, [&] { return paused; }));
    executor->runPending();
    EXPECT_EQ(eventsWhenPaused, log.events.size());
    const auto completed = log.first<JobEvents::Completed>();
    ASSERT_TRUE(completed) << log.trace().join(' ').toStdString();
    EXPECT_EQ(log.trace().last(), QStringLiteral("completed"));  // applied before the pause's answer; no Finished
    EXPECT_TRUE(QFileInfo(completed->filePath).isFile());
    EXPECT_FALSE(completed->subtitlesMissing);  // not known: the probe was stopped
}

// The staged yt-dlp and ffprobe, verified and run through the live runner,
// against the local server: details, listing, a download with its progress and
// printed path, failing downloads and their classified errors, and the probes.

#include "DownloadErrorPresenter.h"
#include "EngineTestPrinting.h"
#include "FFmpegService.h"
#include "JobWorkspace.h"
#include "LiveBinaryResolver.h"
#include "LiveProcessRunner.h"
#include "LocalHttpServer.h"
#include "MediaFixtures.h"
#include "ProgressGate.h"
#include "SidecarIntegrity.h"
#include "TestSupport.h"
#include "ToolRun.h"
#include "YtDlpCommandLines.h"
#include "YtDlpService.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

using namespace quorvel;
using namespace quorvel::YtDlpService;
using namespace quorvel::YtDlpCommandLines;
using test::LocalHttpServer;
using test::MediaFixtures;

namespace {

// Holds what each test needs to run the real tools. GoogleTest builds a new fixture for each test,
// so the server's links and request counts, the scratch folder and the command-line hook do not
// carry over. The fetch functions find the engine through the resolver, while download() runs the
// path that SetUp stored.
class RealEngine : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion in SetUp keeps the test body from running, so the tests can rely on
        // the paths set here.
        ASSERT_TRUE(server.isListening());
        const SidecarResolution ytDlp = resolver.ytDlpPath();
        ASSERT_TRUE(ytDlp.isOk()) << ytDlp.error().description().toStdString();
        engine = ytDlp.value().path;
        const SidecarResolution ffmpeg = resolver.ffmpegPath();
        ASSERT_TRUE(ffmpeg.isOk());
        ffmpegPath = ffmpeg.value().path;
        // The ffprobe lookup starts from the ffmpeg path, so ffmpeg has to be resolved first.
        const std::optional<QString> ffprobe = FFmpegService::ffprobePath(ffmpegPath, resolver);
        ASSERT_TRUE(ffprobe.has_value());
        ffprobe_ = *ffprobe;
    }

    // What the job runner does for one attempt: build the line, run it with the
    // progress gate attached, read the printed path.
    struct Attempt {
        ProcessRunner::Result result;
        // Readings in the order they came through the gate. Lines that the gate declines leave no
        // entry.
        std::vector<ProgressDetail> readings;
        std::optional<QString> printedPath;
    };
    // The checks in here are EXPECT, not ASSERT, because GoogleTest's fatal assertions need a
    // function returning void. The code therefore carries on after a failed check. A caller sees
    // the outcome in the returned attempt, whose exit code may well be non-zero by design.
    Attempt download(const QString& link, const JobWorkspace& workspace,
                     DownloadQuality quality = DownloadQuality::tenEighty()) {
        // prepare() hands back a value when something went wrong, so an empty optional is the good
        // outcome. It runs before the command line is built from the workspace's paths.
        EXPECT_FALSE(workspace.prepare().has_value());
        AttemptOptions line;
        line.url = link;
        line.options.quality = quality;
        line.outputTemplate = workspace.outputTemplate();
        line.printFile = workspace.printFilePath();
        line.ffmpegPath = ffmpegPath;
        line.ffprobePath = ffprobe_;
        // Asked of the engine itself, because an engine too old for the option would reject a
        // command line that contains it. On failure an empty list takes its place so that the run
        // can go on.
        const Result<QStringList, YtDlpError> runtimes = javaScriptRuntimeArguments(engine, runner);
        EXPECT_TRUE(runtimes.isOk());
        line.jsRuntimeArguments = runtimes.isOk() ? runtimes.value() : QStringList();
        Result<QStringList, YtDlpError> arguments = primaryArgs(line);
        EXPECT_TRUE(arguments.isOk());
        // The hook works on the finished argument list and is skipped when building that list
        // failed, since there is then no value to change.
        if (arguments.isOk() && adjustLine) adjustLine(arguments.value());

        Attempt attempt;
        // The gate is told how many streams to expect: two when picture and sound are fetched
        // separately, otherwise one.
        ProgressGate gate(quality.isMultiStream() ? 2 : 1);
        std::mutex mutex;
        attempt.result = runner.run(engine, arguments.value(), downloadTimeout,
                                    ProcessRunner::OutputLimit::capped(downloadOutputLimit),
                                    [&](const QString& line, ProcessRunner::Stream) {
                                        // Lines of both output streams arrive here and the stream
                                        // they came from is ignored. The lock keeps additions to
                                        // the list from overlapping if the callback is entered
                                        // from more than one thread.
                                        if (std::optional<ProgressDetail> reading = gate.processLine(line)) {
                                            std::lock_guard guard(mutex);
                                            attempt.readings.push_back(*reading);
                                        }
                                    },
                                    {});
        // Read after the run has ended, because the engine itself writes this file. A failed
        // download leaves no path to read, which the failure tests check.
        attempt.printedPath = readPrintedPath(workspace.printFilePath());
        return attempt;
    }

    // Changes the command line before it runs, as only a test may.
    std::function<void(QStringList&)> adjustLine;
    LocalHttpServer server;
    LiveProcessRunner runner;
    LiveBinaryResolver resolver{std::make_shared<SidecarIntegrity>()};
    QString engine;
    QString ffmpegPath;
    QString ffprobe_;
    // Workspaces and generated files live below this folder, which QTemporaryDir deletes along
    // with the fixture.
    QTemporaryDir scratch;
};

}  // namespace

TEST_F(RealEngine, VersionAndRuntimeArgumentsFollowTheStagedEngine) {
    const Result<QString, YtDlpError> installed = version(std::nullopt, runner, 120, resolver);
    ASSERT_TRUE(installed.isOk()) << installed.error().errorDescription().toStdString();
    // The pattern is anchored only at the start: a date such as 2023.03.04 must come first, and a
    // build suffix may follow it.
    EXPECT_TRUE(installed.value().contains(QRegularExpression(QStringLiteral(R"(^\d{4}\.\d{2}\.\d{2})"))));
    const Result<QStringList, YtDlpError> runtimes = javaScriptRuntimeArguments(engine, runner);
    ASSERT_TRUE(runtimes.isOk());
    // Debian 12's engine predates the option and would refuse every command line.
    EXPECT_EQ(runtimes.value().isEmpty(), !supportsJavaScriptRuntimes(installed.value()));
}

// For a plain file link the engine takes both id and title from the file name, so "/clip.mp4"
// gives "clip" twice.
TEST_F(RealEngine, DetailsAndListingOfADirectLink) {
    server.serveFile(QStringLiteral("/clip.mp4"), MediaFixtures::mp4());
    const QString link = server.urlString(QStringLiteral("/clip.mp4"));

    const auto details = fetchMetadata(link, std::nullopt, std::nullopt, runner, resolver);
    ASSERT_TRUE(details.isOk()) << details.error().errorDescription().toStdString();
    EXPECT_EQ(details.value().id, QStringLiteral("clip"));
    EXPECT_EQ(details.value().title, QStringLiteral("clip"));
    ASSERT_TRUE(details.value().formats.has_value());
    EXPECT_EQ(details.value().formats->size(), 1);

    // A link to a single file is no playlist, yet the listing must return it as one entry instead
    // of failing or coming back empty.
    const auto listing = fetchFlatPlaylist(link, std::nullopt, 10, std::nullopt, runner, resolver);
    ASSERT_TRUE(listing.isOk()) << listing.error().errorDescription().toStdString();
    ASSERT_EQ(listing.value().size(), 1);
    EXPECT_EQ(listing.value()[0].id, QStringLiteral("clip"));
}

TEST_F(RealEngine, ADirectFilesDetailsTakeTheLengthItsHeaderDeclares) {
    // Twenty seconds each, as the engine reads a direct link: without a length.
    const QString mkv = MediaFixtures::matroska({20, 160, 120, 25, 50});
    const QString indexLast = MediaFixtures::mp4IndexLast({20, 160, 120, 25, 50});
    const QString opus = MediaFixtures::sound(QStringLiteral("opus"), 20);
    // An empty path from the fixtures means that the media file could not be made; without this
    // check the cases would fail later for a misleading reason.
    ASSERT_FALSE(mkv.isEmpty() || indexLast.isEmpty() || opus.isEmpty());
    // "ranges" sets whether the server honours range requests, and "told" whether a duration is
    // expected. An mp4 with its index at the end must give its length even without ranges.
    struct Case {
        QString file;
        bool ranges;
        bool told;
    };
    const Case cases[] = {
        {mkv, true, true},
        {indexLast, true, true},
        {opus, true, true},
        {mkv, false, true},
        {indexLast, false, true},
        // Ogg declares no length: it lies in the last page, which only ranges reach.
        {opus, false, false},
    };
    for (const Case& c : cases) {
        const QString suffix = QFileInfo(c.file).suffix();
        SCOPED_TRACE((suffix + (c.ranges ? " with ranges" : " without ranges")).toStdString());
        // The folder in the link differs with range support, so the same file served both ways
        // gets two links: "/ranges/clip.mkv" and "/plain/clip.mkv".
        const QString path = QStringLiteral("/%1/clip.%2").arg(c.ranges ? "ranges" : "plain", suffix);
        server.serveFile(path, c.file, {.acceptRanges = c.ranges});
        const auto details = fetchMetadata(server.urlString(path), std::nullopt, std::nullopt, runner, resolver);
        ASSERT_TRUE(details.isOk()) << details.error().errorDescription().toStdString();
        // Presence is asserted before the value is read. The length may be off by a tenth of a
        // second, since containers and codecs do not end on exactly 20.
        ASSERT_EQ(details.value().duration.has_value(), c.told);
        if (c.told) {
            EXPECT_NEAR(*details.value().duration, 20, 0.1);
        }
    }
}

// The link carries a token in its query. The description must keep the engine's reason, the 404,
// but lose the token. The server is set up and counted by path, without the query.
TEST_F(RealEngine, DetailsOfAMissingLinkFailWithTheRedactedEngineError) {
    server.serveStatus(QStringLiteral("/gone.mp4"), 404);
    const QString link = server.urlString(QStringLiteral("/gone.mp4?token=secret-value"));
    const auto details = fetchMetadata(link, std::nullopt, std::nullopt, runner, resolver);
    ASSERT_TRUE(details.isFailure());
    EXPECT_EQ(details.error().kind, YtDlpError::Kind::extractionFailed);
    const QString description = details.error().errorDescription();
    EXPECT_TRUE(description.startsWith("Extraction failed: ERROR: [generic] ")) << description.toStdString();
    EXPECT_TRUE(description.contains("HTTP Error 404")) << description.toStdString();
    EXPECT_FALSE(description.contains("secret-value"));
    // A 404 is not permanent for the classifier: the second attempt ran too.
    EXPECT_EQ(server.requestCount(QStringLiteral("/gone.mp4")), 2);
}

TEST_F(RealEngine, ADirectDownloadReportsProgressAndPrintsItsPath) {
    const QString clip = MediaFixtures::mp4();
    ASSERT_FALSE(clip.isEmpty());
    // Throttling stretches the transfer so that the engine has time to print several progress
    // lines. The blank in the name also tests that the link and the printed path survive it.
    server.serveFile(QStringLiteral("/Test Clip.mp4"), clip, {.throttle = {64 * 1024, 8 * 1024}});
    const JobWorkspace workspace(QUuid::createUuid(), scratch.path());

    const Attempt attempt = download(server.urlString(QStringLiteral("/Test Clip.mp4")), workspace);
    ASSERT_EQ(attempt.result.exitCode, 0) << attempt.result.standardError.toStdString();
    ASSERT_TRUE(attempt.printedPath.has_value());
    // The printed path has to lie in the workspace's engine folder and keep the server's file
    // name. The byte comparison further down then shows that the file arrived unchanged.
    EXPECT_EQ(*attempt.printedPath, workspace.engineDirectory() + QStringLiteral("/Test Clip.mp4"));
    EXPECT_TRUE(workspace.verifyArtifact(*attempt.printedPath));
    EXPECT_EQ(test::readFile(*attempt.printedPath), test::readFile(clip));

    // Two readings are the least that can show a direction, and the assertion also makes back()
    // valid below. Progress may stand still between readings but must not fall.
    ASSERT_GE(attempt.readings.size(), 2u);
    for (size_t i = 1; i < attempt.readings.size(); ++i)
        EXPECT_GE(attempt.readings[i].progress, attempt.readings[i - 1].progress);
    EXPECT_GT(attempt.readings.back().progress, 0.5);

    EXPECT_EQ(FFmpegService::probeHeight(ffprobe_, *attempt.printedPath, runner), 240);
    // False is a real answer here: the file was probed and has no subtitle stream. An unreadable
    // file gives an empty optional instead.
    EXPECT_EQ(FFmpegService::probeHasSubtitleStream(ffprobe_, *attempt.printedPath, runner), false);
}

// The engine asks for a link more than once: a first look, then the download. Failing at one or
// the other gives different output, and both must lead to the right message.
TEST_F(RealEngine, FailingDownloadsAreClassifiedFromTheirTail) {
    struct Case {
        const char* name;
        int status;
        bool failLookToo;  // the engine's first look at the link fails as well
        QString summary;
        bool rateLimited;
    };
    const Case cases[] = {
        {"403 on the download", 403, false, "The site refused the request (403).", false},
        {"404 on the first look", 404, true, "The video wasn't found (404).", false},
        {"429 on the first look", 429, true, "The site is rate-limiting requests from this network.", true},
    };
    const QString clip = MediaFixtures::mp4();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts its own count. The handler copies the shared pointer, so the counter
        // stays alive as long as the handler does, and it is atomic because requests may be served
        // on another thread.
        auto requests = std::make_shared<std::atomic<int>>(0);
        server.serveHandler(QStringLiteral("/media.mp4"), [=](const test::HttpRequest&) {
            // For the 403 case the first request gets the file and each later one the error
            // status. With failLookToo set, the first request already fails.
            if (++*requests == 1 && !c.failLookToo) return LocalHttpServer::fileResponse(clip);
            return LocalHttpServer::statusResponse(c.status);
        });
        const JobWorkspace workspace(QUuid::createUuid(), scratch.path());
        const Attempt attempt = download(server.urlString(QStringLiteral("/media.mp4")), workspace);
        // The run must end by itself with an error code; ending through the time-out would leave a
        // different tail to classify.
        EXPECT_NE(attempt.result.exitCode, 0);
        EXPECT_FALSE(attempt.result.timedOut);
        EXPECT_FALSE(attempt.printedPath.has_value());

        // The presenter works from this shortened, redacted tail, so the engine's "ERROR: " line
        // must survive the cut.
        const QString tail = redactedTail(attempt.result.standardError, attempt.result.standardOutput, 500);
        EXPECT_TRUE(tail.startsWith("ERROR: ")) << tail.toStdString();
        EXPECT_EQ(DownloadErrorPresenter::present(tail, std::nullopt).summary, c.summary) << tail.toStdString();
        // None of these statuses may count as terminal, because that would rule out another
        // attempt.
        EXPECT_FALSE(DownloadErrorPresenter::isTerminal(tail, std::nullopt));
        EXPECT_EQ(DownloadErrorPresenter::isRateLimited(tail), c.rateLimited);
    }
}

// A server that cuts every transfer short: the engine retries, gives up, and
// its last words read as a connection that kept dropping, which a second attempt
// may get through. One retry instead of ten keeps the run short.
TEST_F(RealEngine, ATransferCutShortEveryTimeReadsAsAConnectionThatKeptDropping) {
    // Finds the option and replaces the argument after it, which is its value. The assertion stops
    // only this lambda when the option is missing; the download then goes on with the unchanged
    // line, but the test is marked as failed.
    adjustLine = [](QStringList& line) {
        const qsizetype at = line.indexOf(QStringLiteral("--retries"));
        ASSERT_GE(at, 0);
        line[at + 1] = QStringLiteral("1");
    };
    const QString clip = MediaFixtures::mp4();
    // The engine's first look at the link reads it whole; every download after it is cut.
    server.serveFile(QStringLiteral("/cut.mp4"), clip, {.dropAfterBodyBytes = 40000, .dropOnRequests = {2, 3, 4, 5}});
    const JobWorkspace workspace(QUuid::createUuid(), scratch.path());
    const Attempt attempt = download(server.urlString(QStringLiteral("/cut.mp4")), workspace);
    EXPECT_NE(attempt.result.exitCode, 0);
    EXPECT_FALSE(attempt.printedPath.has_value());
    // The lower bound leaves room for further requests by the engine while still proving that at
    // least one retry took place.
    EXPECT_GE(server.requestCount(QStringLiteral("/cut.mp4")), 3) << "the look, the download and one retry";

    const QString tail = redactedTail(attempt.result.standardError, attempt.result.standardOutput, 500);
    EXPECT_TRUE(tail.contains(QStringLiteral("bytes, expected"))) << tail.toStdString();
    // The tail is wrapped in a longer sentence before it is presented, so the presenter has to
    // recognise the cause inside the message and not just at its start.
    const QString message = QStringLiteral("Download failed on both attempts. Last error: ") + tail;
    const DownloadErrorPresenter::Presentation shown = DownloadErrorPresenter::present(message, std::nullopt);
    EXPECT_EQ(shown.summary, QStringLiteral("The connection to the site kept dropping.")) << tail.toStdString();
    EXPECT_EQ(shown.advice, QStringLiteral("Check your connection, or try again shortly."));
    EXPECT_FALSE(DownloadErrorPresenter::isTerminal(tail, std::nullopt));
}

// Both probes have an empty answer as well as a value, and the test covers each outcome: a value,
// a stream that does not count, and a file that is not media.
TEST_F(RealEngine, HeightProbeTakesRealVideoOnlyAndSubtitleProbeFindsSubtitles) {
    const QString mp3 = MediaFixtures::mp3WithCover();
    ASSERT_FALSE(mp3.isEmpty());
    // The cover art is a video stream to "v:0"; it has no height for us.
    ASSERT_EQ(MediaFixtures::probe(mp3).value("streams").toArray().size(), 2);
    EXPECT_EQ(FFmpegService::probeHeight(ffprobe_, mp3, runner), std::nullopt);
    // The webm is made 426 by 240, so the probe must return the second number.
    EXPECT_EQ(FFmpegService::probeHeight(ffprobe_, MediaFixtures::webm({2, 426, 240}), runner), 240);

    const QString subtitles = scratch.filePath("subs.srt");
    ASSERT_TRUE(test::writeFile(subtitles, "1\n00:00:00,000 --> 00:00:01,000\nHello\n"));
    const QString withSubs = scratch.filePath("with-subs.mp4");
    // Both inputs are mapped in full and their streams copied, except subtitles: MP4 cannot carry
    // SRT text as it stands, so "-c:s mov_text" overrides the copy for that stream.
    const test::ToolRun mux = test::ToolRun::run(
        MediaFixtures::ffmpeg(), {"-nostdin", "-v", "error", "-y", "-i", MediaFixtures::mp4(), "-i", subtitles, "-map",
                                  "0", "-map", "1", "-c", "copy", "-c:s", "mov_text", withSubs});
    ASSERT_TRUE(mux.succeeded()) << mux.standardError.constData();
    EXPECT_EQ(FFmpegService::probeHasSubtitleStream(ffprobe_, withSubs, runner), true);
    EXPECT_EQ(FFmpegService::probeHasSubtitleStream(ffprobe_, mp3, runner), false);

    // The name promises a video but the content is plain text. Both probes must return nothing; a
    // plain "false" for subtitles would claim that the file had been read.
    const QString notMedia = scratch.filePath("notes.mp4");
    ASSERT_TRUE(test::writeFile(notMedia, "plain text, not a video"));
    EXPECT_EQ(FFmpegService::probeHeight(ffprobe_, notMedia, runner), std::nullopt);
    EXPECT_EQ(FFmpegService::probeHasSubtitleStream(ffprobe_, notMedia, runner), std::nullopt);
}

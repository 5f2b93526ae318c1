// Twenty downloads of a 20 MB file from the local server, five at a time, run
// two ways: through the job runner (tools, the engine with its progress read
// line by line, the height probe, the move into the download folder, every
// event handed to the Qt event loop, the next job started on each Finished) and
// as the same twenty engine command lines spawned directly, five at a time,
// with their output thrown away. Reports the wall time of each and this
// process's CPU time per download (the engine, ffprobe and the server are
// children and not counted).

#include "ArtifactStoring.h"
#include "BenchMode.h"
#include "BenchSupport.h"
#include "DownloadQueueCoordinator.h"
#include "FFmpegService.h"
#include "JobWorkspace.h"
#include "LiveBinaryResolver.h"
#include "LiveMainThreadExecutor.h"
#include "LiveProcessRunner.h"
#include "MediaFixtures.h"
#include "SidecarIntegrity.h"
#include "YtDlpService.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>

#include <sys/wait.h>

using namespace quorvel;

namespace {

const int kDownloads = bench::brief(20, 2);
constexpr int kSlots = 5;
const qint64 kFileBytes = bench::brief(20LL, 1LL) * 1024 * 1024;

struct Setup {
    QString source;
    std::unique_ptr<bench::ServerProcess> server;
    QStringList links;
    std::shared_ptr<LiveBinaryResolver> resolver =
        std::make_shared<LiveBinaryResolver>(std::make_shared<SidecarIntegrity>());
    QString engine;
    std::optional<QString> ffmpeg;
    std::optional<QString> ffprobe;
    QStringList runtimes;
    QString error;

    Setup() {
        source = test::MediaFixtures::largeVideo(kFileBytes);
        if (source.isEmpty()) {
            error = "could not make the video";
            return;
        }
        QStringList paths;
        for (int i = 0; i < kDownloads; ++i) paths << QStringLiteral("/v%1.mp4").arg(i);
        server = std::make_unique<bench::ServerProcess>(paths, source);
        for (const QString& path : paths) links << server->link(path);
        if (links.first().isEmpty()) {
            error = "the server did not start";
            return;
        }
        const SidecarResolution ytDlp = resolver->ytDlpPath();
        const SidecarResolution ffmpegTool = resolver->ffmpegPath();
        if (!ytDlp || !ffmpegTool) {
            error = "staged tools missing or not verified";
            return;
        }
        engine = ytDlp.value().path;
        ffmpeg = ffmpegTool.value().path;
        ffprobe = FFmpegService::ffprobePath(ffmpeg, *resolver);
        const auto args = YtDlpService::javaScriptRuntimeArguments(engine, *ProcessRunner::defaultRunner());
        if (args.isOk()) runtimes = args.value();
    }

    bool isWhole(const QString& path) const { return QFileInfo(path).size() == QFileInfo(source).size(); }
};

Setup& setup() {
    static Setup instance;
    return instance;
}

struct Outcome : bench::Timed {
    int delivered = 0;
};

Outcome throughRunner(const Setup& s) {
    QTemporaryDir root;
    const QString downloads = root.filePath(QStringLiteral("Downloads"));
    DownloadQueueCoordinator runner(kSlots, std::make_shared<LiveProcessRunner>(),
                                    std::make_shared<LiveArtifactStore>(root.filePath(QStringLiteral("jobs"))),
                                    s.resolver, std::make_shared<LiveMainThreadExecutor>());
    Outcome outcome;
    int started = 0;
    int finished = 0;
    // What the download engine does: start queued jobs while slots are free,
    // and again whenever one finishes.
    std::function<void()> schedule = [&] {
        while (started < kDownloads && runner.availableSlots() > 0) {
            JobRequest request;
            request.id = QUuid::createUuid();
            request.url = s.links.at(started++);
            request.metadata = VideoMetadata{};
            runner.start(request, downloads, OutputPathTemplate(), [&](const JobEvent& event) {
                if (const auto* completed = std::get_if<JobEvents::Completed>(&event))
                    outcome.delivered += s.isWhole(completed->filePath);
                if (std::holds_alternative<JobEvents::Finished>(event)) {
                    ++finished;
                    schedule();
                }
            });
        }
    };
    const bench::Meter meter;
    schedule();
    while (finished < kDownloads) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    meter.stop(outcome);
    outcome.ok = outcome.delivered == kDownloads;
    return outcome;
}

Outcome direct(const Setup& s) {
    QTemporaryDir root;
    std::vector<JobWorkspace> workspaces;
    std::vector<QStringList> commandLines;
    for (int i = 0; i < kDownloads; ++i) {
        workspaces.emplace_back(QUuid::createUuid(), root.path());
        commandLines.push_back(bench::firstAttempt(s.links.at(i), workspaces.back(), s.ffmpeg, s.ffprobe, s.runtimes));
    }
    Outcome outcome;
    QSet<pid_t> running;
    int next = 0;
    const bench::Meter meter;
    while (next < kDownloads || !running.isEmpty()) {
        while (next < kDownloads && running.size() < kSlots)
            if (const pid_t pid = bench::spawnQuietly(s.engine, commandLines.at(next++)); pid > 0) running.insert(pid);
        int status = 0;
        const pid_t pid = waitpid(-1, &status, 0);
        if (pid < 0) break;
        running.remove(pid);  // the server is a child too, but it outlives this
    }
    meter.stop(outcome);
    for (const JobWorkspace& workspace : workspaces) {
        const std::optional<QString> path = YtDlpService::readPrintedPath(workspace.printFilePath());
        outcome.delivered += path && s.isWhole(*path);
    }
    outcome.ok = outcome.delivered == kDownloads;
    return outcome;
}

}  // namespace

// One iteration runs the twenty downloads each way.
static void BM_TwentyDownloadsFiveAtATime(benchmark::State& state) {
    const Setup& s = setup();
    if (!s.error.isEmpty()) {
        state.SkipWithError(s.error.toStdString().c_str());
        return;
    }
    bench::comparePaired<Outcome, Outcome>(
        state, [&] { return throughRunner(s); }, [&] { return direct(s); }, "_cpu_ms_per_download", kDownloads);
}
BENCHMARK(BM_TwentyDownloadsFiveAtATime)->Unit(benchmark::kSecond)->Iterations(bench::brief(2, 1))->UseRealTime();

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv);
}

// A 50 MB direct download from the local server with the primary command line,
// run the two ways: through the process runner with the progress gate reading
// every line, and as the same command spawned directly with its output thrown
// away. Reports the wall-time ratio and this process's CPU time for each (the
// children's time is not counted; the server is a child too).

#include "BenchMode.h"
#include "BenchSupport.h"
#include "FFmpegService.h"
#include "JobWorkspace.h"
#include "LiveBinaryResolver.h"
#include "LiveProcessRunner.h"
#include "MediaFixtures.h"
#include "ProgressGate.h"
#include "SidecarIntegrity.h"
#include "YtDlpCommandLines.h"
#include "YtDlpService.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include <sys/wait.h>

using namespace quorvel;

namespace {

// The short mode takes the second figure: 2 * 1024 * 1024 = 2,097,152 bytes instead of 52,428,800.
const qint64 kFileBytes = bench::brief(50LL, 2LL) * 1024 * 1024;

// Holds what both ways of downloading share, so they run the same engine with the same link and
// tools. A non-empty error means construction stopped early and the members after that point are
// still empty, so check it before using the rest.
struct Setup {
    std::unique_ptr<bench::ServerProcess> server;
    QString engine;
    QString ffmpeg;
    std::optional<QString> ffprobe;
    QString link;
    QString source;
    QStringList runtimes;
    QString error;

    Setup() {
        source = test::MediaFixtures::largeVideo(kFileBytes);
        if (source.isEmpty()) {
            error = "could not make the 50 MB video";
            return;
        }
        server = std::make_unique<bench::ServerProcess>(QStringList{QStringLiteral("/large.mp4")}, source);
        link = server->link(QStringLiteral("/large.mp4"));
        if (link.isEmpty()) {
            error = "the server did not start";
            return;
        }
        LiveBinaryResolver resolver(std::make_shared<SidecarIntegrity>());
        const SidecarResolution ytDlp = resolver.ytDlpPath();
        const SidecarResolution ffmpegTool = resolver.ffmpegPath();
        if (!ytDlp || !ffmpegTool) {
            error = "staged tools missing or not verified";
            return;
        }
        engine = ytDlp.value().path;
        ffmpeg = ffmpegTool.value().path;
        ffprobe = FFmpegService::ffprobePath(ffmpeg, resolver);
        // A failure here is not an error: runtimes stays empty and both ways run with the same
        // shorter command line.
        const auto args = YtDlpService::javaScriptRuntimeArguments(engine, *ProcessRunner::defaultRunner());
        if (args.isOk()) runtimes = args.value();
    }

    QStringList commandLine(const JobWorkspace& workspace) const {
        return bench::firstAttempt(link, workspace, ffmpeg, ffprobe, runtimes);
    }

    // Compares sizes, not contents. The path comes from the file the engine printed it to, and no
    // readable path counts as not delivered.
    bool delivered(const JobWorkspace& workspace) const {
        const std::optional<QString> path = YtDlpService::readPrintedPath(workspace.printFilePath());
        return path && QFileInfo(*path).size() == QFileInfo(source).size();
    }
};

// Built on the first call, inside the benchmark. A failed setup is kept and not tried again.
Setup& setup() {
    static Setup instance;
    return instance;
}

struct Run : bench::Timed {
    long lines = 0;
    long readings = 0;
};

Run throughRunner(const Setup& s) {
    // Deletes the download when the function returns, so delivered() has to be asked before that.
    QTemporaryDir base;
    const JobWorkspace workspace(QUuid::createUuid(), base.path());
    // Built before the meter starts, so making the command line is not part of the measured time.
    const QStringList arguments = s.commandLine(workspace);
    LiveProcessRunner runner;
    ProgressGate gate(2);
    // The callback may count from whichever thread the runner calls it on. Relaxed adds are enough
    // because the totals are read after run() has returned.
    std::atomic<long> lines{0}, readings{0};
    Run run;
    const bench::Meter meter;
    const ProcessRunner::Result result =
        runner.run(s.engine, arguments, YtDlpCommandLines::downloadTimeout,
                   ProcessRunner::OutputLimit::capped(YtDlpCommandLines::downloadOutputLimit),
                   [&](const QString& line, ProcessRunner::Stream) {
                       lines.fetch_add(1, std::memory_order_relaxed);
                       if (gate.processLine(line)) readings.fetch_add(1, std::memory_order_relaxed);
                   },
                   {});
    // Stopped before the size check, which is not part of the download.
    meter.stop(run);
    run.lines = lines.load();
    run.readings = readings.load();
    run.ok = result.exitCode == 0 && s.delivered(workspace);
    return run;
}

Run direct(const Setup& s) {
    QTemporaryDir base;
    const JobWorkspace workspace(QUuid::createUuid(), base.path());
    const QStringList arguments = s.commandLine(workspace);
    Run run;
    const bench::Meter meter;
    // Stays -1 when nothing was spawned, which does not decode as a normal exit, so the run is not
    // marked ok.
    int status = -1;
    // Waits for this one pid, because the server is also a child and a wait for any child could
    // pick up its exit instead.
    if (const pid_t pid = bench::spawnQuietly(s.engine, arguments); pid > 0) waitpid(pid, &status, 0);
    meter.stop(run);
    run.ok = bench::exitedCleanly(status) && s.delivered(workspace);
    return run;
}

}  // namespace

// One iteration downloads the file once each way, alternating which goes first.
static void BM_Download50MB(benchmark::State& state) {
    const Setup& s = setup();
    if (!s.error.isEmpty()) {
        state.SkipWithError(s.error.toStdString().c_str());
        return;
    }
    // Both warm-up results are dropped and never reach the counters. The short mode goes without,
    // so its single iteration includes the cold start.
    if (!bench::isShort()) {
        throughRunner(s);  // warm the page cache and the engine's start-up
        direct(s);
    }
    long lines = 0, readings = 0;
    bench::comparePaired<Run, Run>(
        state, [&] { return throughRunner(s); }, [&] { return direct(s); }, "_cpu_ms", 1,
        [&](const Run& run) {
            lines += run.lines;
            readings += run.readings;
        });
    // The sums cover all iterations, so dividing gives an average: 200 lines over 5 iterations
    // show as 40.
    state.counters["lines"] = double(lines) / double(state.iterations());
    state.counters["readings"] = double(readings) / double(state.iterations());
}
// Wall time is the measure because the downloading happens in child processes, whose CPU time is
// not this process's own.
BENCHMARK(BM_Download50MB)->Unit(benchmark::kSecond)->Iterations(bench::brief(5, 1))->UseRealTime();

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv);
}

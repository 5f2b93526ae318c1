// The whole application at work: the real quorvel process, offscreen, over a
// queue of 500 finished items and a library of 10,000 entries, is handed five
// links (by a second start, as a browser or a shell would) to files on the local
// server that trickle out at 256 KiB/s. Over the window from the hand-off until
// the five are delivered it reads from /proc the CPU of the application's own
// threads, of its GUI thread and of every child process, and from the engine
// processes themselves what they used; the application's probe gives the
// longest pass of its GUI thread. Then the same five downloads run by yt-dlp
// alone, with the application's own command line, give the floor.
//
// Counters (CPU in seconds, shares in percent):
//   app_cpu_s            the application's threads
//   gui_core_pct         the GUI thread's CPU over the window, in percent of one core
//   longest_slice_ms     the most CPU one pass of the GUI thread's event loop took
//   engine_cpu_s         every engine (yt-dlp) process the application ran in the window
//   helpers_cpu_s        every other child process (shells, ffprobe, ...) and their children
//   app_vs_engine_pct    app_cpu_s / engine_cpu_s
//   with_helpers_pct     (app_cpu_s + helpers_cpu_s) / engine_cpu_s
//   job_vs_floor         everything the application made happen / the floor's CPU
//   first_bytes_s        hand-off to the first byte of a download on disk; all_bytes_s: of the fifth
//   floor_*              the same for yt-dlp alone; details_read_s: one details read of a link
// It also prints which other processes it saw (sampled every 20 ms) and the
// CPU of the application's threads by name.

#include "AppUnderTest.h"
#include "BenchMode.h"
#include "BenchSupport.h"
#include "FFmpegService.h"
#include "JobWorkspace.h"
#include "LiveBinaryResolver.h"
#include "LiveProcessRunner.h"
#include "MediaFixtures.h"
#include "SidecarIntegrity.h"
#include "YtDlpService.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <limits>
#include <memory>
#include <set>

#include <sys/resource.h>

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

const int kDownloads = bench::brief(5, 1);
const qint64 kFileBytes = bench::brief(6LL * 1024, 512LL) * 1024;
const qint64 kBytesPerSecond = bench::brief(256, 1024) * 1024;
// The state the application starts over: a queue of 500 and a library of 10,000.
const int kQueueItems = bench::brief(500, 50);
const int kLibraryEntries = bench::brief(10000, 500);
// How long the application must run no child process before a window opens.
const std::chrono::milliseconds kQuietAfterLaunch = bench::brief<std::chrono::milliseconds>(2s, 500ms);

// When the first byte of each download reached the disk: one entry per folder
// below `root` that holds a media file (a ".part" or finished file) with data.
class FirstBytes {
public:
    explicit FirstBytes(QString root) : root_(std::move(root)) {}

    void look() {
        QDirIterator it(root_, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo file(it.next());
            const QString suffix = file.suffix();
            if (file.size() == 0 || suffix == QLatin1String("txt") || suffix == QLatin1String("ytdl") ||
                suffix == QLatin1String("json"))
                continue;
            seen_.try_emplace(file.absolutePath(), bench::monotonicNs());
        }
    }
    // Seconds from `startNs` to the first byte of the first and of the `count`th download; 0 when fewer.
    std::pair<double, double> after(qint64 startNs, size_t count) const {
        std::vector<qint64> times;
        for (const auto& [folder, at] : seen_) times.push_back(at);
        std::sort(times.begin(), times.end());
        if (times.size() < count || times.empty()) return {0, 0};
        return {bench::secondsBetween(startNs, times.front()), bench::secondsBetween(startNs, times[count - 1])};
    }

private:
    QString root_;
    std::map<QString, qint64> seen_;
};

struct Engine {
    QString ytDlp, ffmpeg;
    std::optional<QString> ffprobe;
    QStringList runtimes;
    QString error;

    Engine() {
        LiveBinaryResolver resolver(std::make_shared<SidecarIntegrity>());
        const SidecarResolution ytDlpTool = resolver.ytDlpPath();
        const SidecarResolution ffmpegTool = resolver.ffmpegPath();
        if (!ytDlpTool || !ffmpegTool) {
            error = "staged tools missing or not verified";
            return;
        }
        ytDlp = ytDlpTool.value().path;
        ffmpeg = ffmpegTool.value().path;
        ffprobe = FFmpegService::ffprobePath(ffmpeg, resolver);
        const auto args = YtDlpService::javaScriptRuntimeArguments(ytDlp, *ProcessRunner::defaultRunner());
        if (args.isOk()) runtimes = args.value();
    }

    QStringList commandLine(const QString& link, const JobWorkspace& workspace) const {
        return bench::firstAttempt(link, workspace, ffmpeg, ffprobe, runtimes);
    }
};

struct AppRun {
    bool ok = false;
    QString error;
    double window = 0, appCpu = 0, guiCpu = 0, childrenCpu = 0, engineReported = 0, longestSliceMs = 0;
    int engineProcesses = 0;
    std::pair<double, double> firstBytes;
    std::map<QByteArray, std::pair<int, double>> othersSeen;  // command: processes, CPU last seen
    std::map<QByteArray, std::pair<int, double>> threads;     // thread name: threads, CPU in the window
};

struct FloorRun {
    bool ok = false;
    double cpu = 0, reported = 0, detailsRead = 0;
    std::pair<double, double> firstBytes;
};

int deliveredFiles(const QString& folder, qint64 minimumBytes) {
    int count = 0;
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files))
        if (file.suffix() != QLatin1String("part") && file.size() >= minimumBytes) ++count;
    return count;
}

AppRun runApplication(const bench::AppHome& home, const QStringList& links) {
    AppRun run;
    bench::AppProcess app(home);
    if (!app.waitForMarks({"frame", "loaded"}, 180s)) {
        run.error = "the application did not load";
        return run;
    }
    // What the application does once at launch (version check, tool checks) is not part of the window.
    if (!app.waitUntilNoChildren(kQuietAfterLaunch, 180s)) {
        run.error = "the application kept running child processes after its launch";
        return run;
    }
    home.clearEngineReports();
    const pid_t pid = app.pid();
    // Children that live through the window (the watchdog) are counted by what they used in it.
    std::map<pid_t, double> liveBefore;
    for (const bench::ProcStat& stat : bench::descendantsOf(pid)) liveBefore[stat.pid] = stat.cpu + stat.childrenCpu;
    const std::optional<bench::ProcStat> before = bench::readProcStat(pid);
    const std::optional<qint64> guiBefore = bench::threadRunNs(pid, pid);
    const auto threadsBefore = bench::threadCpu(pid);
    const qint64 startNs = bench::monotonicNs();
    const pid_t forwarder =
        bench::spawnWith(bench::applicationPath(), links, home.environment(), home.path("home") + "/forward.log");

    FirstBytes firstBytes(home.workspaceFolder());
    std::map<std::pair<pid_t, quint64>, bench::ProcStat> seen;
    const auto until = std::chrono::steady_clock::now() + 600s;
    std::optional<std::chrono::steady_clock::time_point> deliveredAt;
    while (std::chrono::steady_clock::now() < until && app.isRunning()) {
        if (forwarder > 0) ::waitpid(forwarder, nullptr, WNOHANG);
        firstBytes.look();
        const std::vector<bench::ProcStat> below = bench::descendantsOf(pid);
        for (const bench::ProcStat& stat : below) seen[{stat.pid, stat.startTicks}] = stat;
        if (!deliveredAt && deliveredFiles(home.path("downloads"), kFileBytes * 9 / 10) >= kDownloads &&
            bench::workersOf(pid).empty())
            deliveredAt = std::chrono::steady_clock::now();
        // A second more: the completions' own work on the GUI thread lands after the last file.
        if (deliveredAt && std::chrono::steady_clock::now() - *deliveredAt >= bench::brief(1000ms, 100ms)) break;
        std::this_thread::sleep_for(20ms);
    }
    const qint64 endNs = bench::monotonicNs();
    const std::optional<bench::ProcStat> after = bench::readProcStat(pid);
    const std::optional<qint64> guiAfter = bench::threadRunNs(pid, pid);
    const auto threadsAfter = bench::threadCpu(pid);
    if (!deliveredAt || !before || !after || !guiBefore || !guiAfter) {
        run.error = "the five downloads did not arrive";
        return run;
    }
    run.window = bench::secondsBetween(startNs, endNs);
    run.appCpu = after->cpu - before->cpu;
    run.childrenCpu = after->childrenCpu - before->childrenCpu;
    for (const bench::ProcStat& stat : bench::descendantsOf(pid))
        if (const auto it = liveBefore.find(stat.pid); it != liveBefore.end())
            run.childrenCpu += stat.cpu + stat.childrenCpu - it->second;
    run.guiCpu = double(*guiAfter - *guiBefore) / 1e9;
    // Threads that lived to the end, by name; what the rest used is the part of
    // the process's CPU none of them accounts for.
    double accounted = 0;
    for (const auto& [thread, named] : threadsAfter) {
        const auto earlier = threadsBefore.find(thread);
        const double used = named.second - (earlier == threadsBefore.end() ? 0 : earlier->second.second);
        auto& [count, cpu] = run.threads[thread == pid ? QByteArray("(GUI thread)") : named.first];
        ++count;
        cpu += used;
        accounted += used;
    }
    run.threads["(threads that ended)"] = {0, run.appCpu - accounted};
    run.longestSliceMs = app.probe().longestSliceMs(startNs, endNs);
    run.firstBytes = firstBytes.after(startNs, kDownloads);
    for (const auto& [pid, cpu] : home.engineReports()) {
        run.engineReported += cpu;
        ++run.engineProcesses;
    }
    std::set<pid_t> engineTree;
    for (const auto& [key, stat] : seen)
        if (stat.command == "yt-dlp") engineTree.insert(stat.pid);
    for (const auto& [key, stat] : seen) {
        if (engineTree.count(stat.pid) || engineTree.count(stat.parent)) continue;
        auto& [count, cpu] = run.othersSeen[stat.command];
        ++count;
        cpu += stat.cpu + stat.childrenCpu;
    }
    run.ok = true;
    return run;
}

// The five downloads by yt-dlp alone, started together, with the environment
// and command line the application gives them.
FloorRun runFloor(const bench::AppHome& home, const Engine& engine, const QStringList& links) {
    FloorRun run;
    {
        const auto start = std::chrono::steady_clock::now();
        LiveProcessRunner runner;
        const auto details = YtDlpService::fetchMetadata(
            links.front(), engine.ytDlp, std::nullopt, runner,
            *std::make_shared<LiveBinaryResolver>(std::make_shared<SidecarIntegrity>()), {});
        run.detailsRead = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!details.isOk()) return run;
    }
    home.clearEngineReports();
    const QString base = home.path("cache") + QStringLiteral("/floor");
    std::vector<pid_t> pids;
    FirstBytes firstBytes(base);
    const qint64 startNs = bench::monotonicNs();
    for (const QString& link : links) {
        const JobWorkspace workspace(QUuid::createUuid(), base);
        pids.push_back(bench::spawnWith(engine.ytDlp, engine.commandLine(link, workspace), home.environment(),
                                        home.path("home") + "/floor.log"));
    }
    int running = int(links.size());
    bool allClean = true;
    while (running > 0) {
        firstBytes.look();
        for (pid_t& pid : pids) {
            if (pid <= 0) continue;
            int status = 0;
            rusage usage{};
            if (::wait4(pid, &status, WNOHANG, &usage) != pid) continue;
            run.cpu += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
            allClean = allClean && bench::exitedCleanly(status);
            pid = 0;
            --running;
        }
        std::this_thread::sleep_for(20ms);
    }
    for (const auto& [pid, cpu] : home.engineReports()) run.reported += cpu;
    run.firstBytes = firstBytes.after(startNs, size_t(links.size()));
    run.ok = allClean;
    return run;
}

// A small video of `bytes` (made once under `name`) served at `path` at
// kBytesPerSecond; null when the video could not be made.
std::unique_ptr<bench::ServerProcess> tricklingClip(const QString& name, const QString& path, qint64 bytes) {
    const QString source = test::MediaFixtures::generate(
        name, QStringLiteral("mp4"),
        {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=60", "-c:v", "libx264", "-preset", "veryfast",
         "-crf", "30", "-pix_fmt", "yuv420p", "-fs", QString::number(bytes)});
    if (source.isEmpty()) return nullptr;
    test::RouteOptions options;
    options.throttle = {kBytesPerSecond, 16 * 1024};
    return std::make_unique<bench::ServerProcess>(QStringList{path}, source, options);
}

// `source` served as /<stem>1.mp4 to /<stem><count>.mp4, each at `bytesPerSecond`
// in chunks of `chunk` bytes; the links are empty when the server did not start.
struct ServedCopies {
    std::unique_ptr<bench::ServerProcess> server;
    QStringList links;
};
ServedCopies servedCopies(const QString& source, const QString& stem, int count, qint64 bytesPerSecond, qint64 chunk) {
    QStringList paths;
    for (int i = 1; i <= count; ++i) paths << QStringLiteral("/%1%2.mp4").arg(stem).arg(i);
    test::RouteOptions options;
    options.throttle = {bytesPerSecond, chunk};
    ServedCopies served{std::make_unique<bench::ServerProcess>(paths, source, options), {}};
    for (const QString& path : paths) served.links << served.server->link(path);
    return served;
}

}  // namespace

static void BM_WholeApplication(benchmark::State& state) {
    // An ordinary compressed video (moving pictures with grain, H.264 and AAC),
    // so that probing the delivered file costs what it would on a real one.
    const QString source = test::MediaFixtures::generate(QStringLiteral("app-bench"), QStringLiteral("mp4"),
                                                         {"-f",
                                                          "lavfi",
                                                          "-i",
                                                          "testsrc2=size=640x360:rate=25:duration=120",
                                                          "-f",
                                                          "lavfi",
                                                          "-i",
                                                          "sine=frequency=440:sample_rate=44100:duration=120",
                                                          "-vf",
                                                          "noise=alls=12:allf=t",
                                                          "-c:v",
                                                          "libx264",
                                                          "-preset",
                                                          "veryfast",
                                                          "-crf",
                                                          "26",
                                                          "-pix_fmt",
                                                          "yuv420p",
                                                          "-c:a",
                                                          "aac",
                                                          "-shortest",
                                                          "-fs",
                                                          QString::number(kFileBytes)});
    if (source.isEmpty()) {
        state.SkipWithError("could not make the video");
        return;
    }
    const ServedCopies served = servedCopies(source, QStringLiteral("clip"), kDownloads, kBytesPerSecond, 16 * 1024);
    const QStringList& links = served.links;
    const Engine engine;
    if (links.front().isEmpty() || !engine.error.isEmpty()) {
        state.SkipWithError(links.front().isEmpty() ? "the server did not start" : engine.error.toStdString().c_str());
        return;
    }

    std::map<std::string, std::vector<double>> figures;
    for (auto _ : state) {
        bench::AppHome home;
        home.writeState(kQueueItems, kLibraryEntries);
        const AppRun app = runApplication(home, links);
        if (!app.ok) {
            state.SkipWithError(app.error.toStdString().c_str());
            return;
        }
        const FloorRun floor = runFloor(home, engine, links);
        if (!floor.ok) {
            state.SkipWithError("yt-dlp alone failed");
            return;
        }
        // The engines' reports miss Python's teardown after them; the floor, whose
        // processes were waited for here, tells how much that is per process.
        const double teardown = std::max(0.0, (floor.cpu - floor.reported) / double(links.size()));
        const double engineCpu = app.engineReported + teardown * app.engineProcesses;
        const double helpers = std::max(0.0, app.childrenCpu - engineCpu);
        figures["app_cpu_s"].push_back(app.appCpu);
        figures["gui_core_pct"].push_back(100 * app.guiCpu / app.window);
        figures["longest_slice_ms"].push_back(app.longestSliceMs);
        figures["engine_cpu_s"].push_back(engineCpu);
        figures["engine_processes"].push_back(app.engineProcesses);
        figures["helpers_cpu_s"].push_back(helpers);
        figures["app_vs_engine_pct"].push_back(100 * app.appCpu / engineCpu);
        figures["with_helpers_pct"].push_back(100 * (app.appCpu + helpers) / engineCpu);
        figures["job_vs_floor"].push_back((app.appCpu + app.childrenCpu) / floor.cpu);
        figures["first_bytes_s"].push_back(app.firstBytes.first);
        figures["all_bytes_s"].push_back(app.firstBytes.second);
        figures["window_s"].push_back(app.window);
        figures["floor_cpu_s"].push_back(floor.cpu);
        figures["floor_first_bytes_s"].push_back(floor.firstBytes.first);
        figures["floor_all_bytes_s"].push_back(floor.firstBytes.second);
        figures["details_read_s"].push_back(floor.detailsRead);
        std::printf("other child processes seen:");
        for (const auto& [command, counted] : app.othersSeen)
            std::printf(" %s x%d (%.3f s)", command.constData(), counted.first, counted.second);
        std::printf("\napplication threads in the window:");
        for (const auto& [name, counted] : app.threads)
            std::printf(" %s x%d (%.3f s)", name.constData(), counted.first, counted.second);
        std::printf("\n");
    }
    for (const auto& [name, values] : figures) state.counters[name] = bench::median(values);
}
BENCHMARK(BM_WholeApplication)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// A link given at launch: the application started with a link on its command
// line (Smart Mode on, so the link is queued at once) over the queue and library
// above, downloading a file the local server sends at 256 KiB/s. Its first
// bytes on disk, counted from the exec, against the floor measured in the same
// run: one details read plus yt-dlp alone starting the same download.
//
// Counters:
//   first_bytes_s        exec to the download's first byte on disk
//   floor_s              details_read_s + floor_first_bytes_s
//   details_read_s       one details read of the link (the engine's JSON, as a job reads it)
//   floor_first_bytes_s  yt-dlp alone, started with the job's command line, to its first byte
//   loaded_s             exec to the state files loaded
//   read_started_s       exec to the start of the link's details read (sampled every 10 ms)
//   from_read_s          first_bytes_s - read_started_s: the application's part set against floor_s
//   version_runs         engine runs with "--version" from the exec until the file was delivered
static void BM_LinkAtLaunch(benchmark::State& state) {
    const qint64 bytes = bench::brief(2LL * 1024, 512LL) * 1024;
    const auto server = tricklingClip(QStringLiteral("launch-bench"), QStringLiteral("/launch.mp4"), bytes);
    if (!server) {
        state.SkipWithError("could not make the video");
        return;
    }
    const QString link = server->link(QStringLiteral("/launch.mp4"));
    const Engine engine;
    if (link.isEmpty() || !engine.error.isEmpty()) {
        state.SkipWithError(link.isEmpty() ? "the server did not start" : engine.error.toStdString().c_str());
        return;
    }

    std::map<std::string, std::vector<double>> figures;
    for (auto _ : state) {
        bench::AppHome home;
        home.writeState(kQueueItems, kLibraryEntries);
        double firstBytes = 0, loaded = 0, readStarted = 0;
        int versionRuns = 0;
        {
            bench::AppProcess app(home, {link});
            FirstBytes seen(home.workspaceFolder());
            const auto until = std::chrono::steady_clock::now() + 180s;
            while (std::chrono::steady_clock::now() < until && app.isRunning() &&
                   seen.after(app.startedNs(), 1).first == 0) {
                seen.look();
                if (readStarted == 0)
                    for (const bench::ProcStat& stat : bench::descendantsOf(app.pid()))
                        if (stat.command == "yt-dlp" && bench::commandLineOf(stat.pid).contains("--dump-json"))
                            readStarted = bench::secondsBetween(app.startedNs(), bench::monotonicNs());
                std::this_thread::sleep_for(10ms);
            }
            firstBytes = seen.after(app.startedNs(), 1).first;
            // The launch's own engine runs end before the download does.
            while (std::chrono::steady_clock::now() < until && app.isRunning() &&
                   (deliveredFiles(home.path("downloads"), bytes * 9 / 10) < 1 || !bench::workersOf(app.pid()).empty()))
                std::this_thread::sleep_for(50ms);
            const bench::ProbeLog log = app.probe();
            if (const auto mark = log.marks.find("loaded"); mark != log.marks.end())
                loaded = bench::secondsBetween(app.startedNs(), mark->second.atNs);
            for (const auto& [pid, run] : home.engineRuns()) versionRuns += run.second.trimmed() == "--version";
        }
        if (firstBytes <= 0) {
            state.SkipWithError("the link given at launch did not start downloading");
            return;
        }
        const FloorRun floor = runFloor(home, engine, {link});
        if (!floor.ok) {
            state.SkipWithError("yt-dlp alone failed");
            return;
        }
        figures["first_bytes_s"].push_back(firstBytes);
        figures["details_read_s"].push_back(floor.detailsRead);
        figures["floor_first_bytes_s"].push_back(floor.firstBytes.first);
        figures["floor_s"].push_back(floor.detailsRead + floor.firstBytes.first);
        figures["loaded_s"].push_back(loaded);
        figures["read_started_s"].push_back(readStarted);
        figures["from_read_s"].push_back(firstBytes - readStarted);
        figures["version_runs"].push_back(versionRuns);
    }
    for (const auto& [name, values] : figures) state.counters[name] = bench::median(values);
}
BENCHMARK(BM_LinkAtLaunch)->Unit(benchmark::kSecond)->Iterations(bench::brief(3, 1))->UseRealTime();

// A thousand links handed over at once (one second start opening ten text
// files of a hundred links each, the most a file may give) to the application
// over a queue of 500 and a library of 10,000, while the five downloads they
// start trickle in. The window runs from the hand-off until the queue file
// holds all of them, plus two seconds for the saves and job events that follow.
//
// Counters:
//   queued_s             hand-off until the queue file holds the thousand links
//   gui_cpu_s            the GUI thread's CPU over the window
//   gui_ms_per_link      the same per link
//   longest_slice_ms     the most CPU one pass of the GUI thread took in the window
//   peak_rss_mib         the most resident memory in the window (the kernel's high-water mark, reset at the hand-off)
//   steady_rss_mib       resident memory just before the hand-off
//   after_rss_mib        resident memory five seconds after the links were all queued (the Queue screen shows them)
//   rss_growth_mib       after_rss_mib - steady_rss_mib
//   anon_growth_mib      the same for the anonymous part alone (heap, stacks: not the pages of code and
//                        fonts the Queue screen's first showing maps)
static void BM_ThousandLinksHandedOver(benchmark::State& state) {
    const int kLinks = bench::brief(1000, 100);
    constexpr qint64 kClipBytes = 2LL * 1024 * 1024;
    // The server ignores the query: a thousand links to one file, each a download of its own.
    const auto server = tricklingClip(QStringLiteral("handover-bench"), QStringLiteral("/clip.mp4"), kClipBytes);
    if (!server) {
        state.SkipWithError("could not make the video");
        return;
    }
    const QString base = server->link(QStringLiteral("/clip.mp4"));
    if (base.isEmpty()) {
        state.SkipWithError("the server did not start");
        return;
    }
    QByteArrayList lines;
    for (int i = 0; i < kLinks; ++i) lines << (base + QStringLiteral("?n=%1").arg(i)).toUtf8();
    const QByteArray marker = QStringLiteral("clip.mp4?n=").toUtf8();

    std::map<std::string, std::vector<double>> figures;
    for (auto _ : state) {
        bench::AppHome home;
        home.writeState(kQueueItems, kLibraryEntries);
        QStringList files;
        for (int first = 0; first < kLinks; first += 100) {
            files << home.path("home") + QStringLiteral("/links-%1.txt").arg(first / 100);
            QFile file(files.last());
            if (!file.open(QIODevice::WriteOnly) || file.write(lines.mid(first, 100).join('\n') + '\n') <= 0) {
                state.SkipWithError("could not write the link files");
                return;
            }
        }
        bench::AppProcess app(home);
        if (!app.waitForMarks({"frame", "loaded"}, 180s) || !app.waitUntilNoChildren(kQuietAfterLaunch, 180s)) {
            state.SkipWithError("the application did not load");
            return;
        }
        const pid_t pid = app.pid();
        const double steady = bench::residentMiB(pid);
        const double steadyAnonymous = bench::anonymousResidentMiB(pid);
        bench::resetPeakResident(pid);
        const std::optional<qint64> guiBefore = bench::threadRunNs(pid, pid);
        const qint64 startNs = bench::monotonicNs();
        const pid_t forwarder =
            bench::spawnWith(bench::applicationPath(), files, home.environment(), home.path("home") + "/forward.log");
        const QString queueFile = home.stateFolder() + QStringLiteral("/queue.json");
        std::optional<qint64> queuedNs;
        qsizetype inFile = 0;
        const auto until = std::chrono::steady_clock::now() + 900s;
        auto report = std::chrono::steady_clock::now() + 30s;
        while (!queuedNs && std::chrono::steady_clock::now() < until && app.isRunning()) {
            if (forwarder > 0) ::waitpid(forwarder, nullptr, WNOHANG);
            QFile file(queueFile);
            if (file.open(QIODevice::ReadOnly)) inFile = file.readAll().count(marker);
            if (inFile >= kLinks) queuedNs = bench::monotonicNs();
            if (std::chrono::steady_clock::now() >= report) {
                report += 30s;
                std::printf("%.0f s: %lld links in the queue file, GUI thread %.1f s of CPU\n",
                            bench::secondsBetween(startNs, bench::monotonicNs()), qlonglong(inFile),
                            double(bench::threadRunNs(pid, pid).value_or(0) - guiBefore.value_or(0)) / 1e9);
                std::fflush(stdout);
            }
            std::this_thread::sleep_for(50ms);
        }
        if (!queuedNs) {
            std::printf("after %.0f s: %lld of %d links in the queue file, peak RSS %.0f MiB\n",
                        bench::secondsBetween(startNs, bench::monotonicNs()), qlonglong(inFile), kLinks,
                        bench::peakResidentMiB(pid));
            state.SkipWithError("the links did not all reach the queue");
            return;
        }
        std::this_thread::sleep_for(bench::brief<std::chrono::milliseconds>(2s, 200ms));
        const qint64 endNs = bench::monotonicNs();
        const std::optional<qint64> guiAfter = bench::threadRunNs(pid, pid);
        const double peak = bench::peakResidentMiB(pid);
        std::this_thread::sleep_for(bench::brief<std::chrono::milliseconds>(3s, 200ms));
        const double after = bench::residentMiB(pid);
        const double afterAnonymous = bench::anonymousResidentMiB(pid);
        if (!guiBefore || !guiAfter) {
            state.SkipWithError("could not read the GUI thread");
            return;
        }
        const double gui = double(*guiAfter - *guiBefore) / 1e9;
        figures["queued_s"].push_back(bench::secondsBetween(startNs, *queuedNs));
        figures["gui_cpu_s"].push_back(gui);
        figures["gui_ms_per_link"].push_back(1000 * gui / kLinks);
        figures["longest_slice_ms"].push_back(app.probe().longestSliceMs(startNs, endNs));
        figures["peak_rss_mib"].push_back(peak);
        figures["steady_rss_mib"].push_back(steady);
        figures["after_rss_mib"].push_back(after);
        figures["rss_growth_mib"].push_back(after - steady);
        figures["anon_growth_mib"].push_back(afterAnonymous - steadyAnonymous);
    }
    for (const auto& [name, values] : figures) state.counters[name] = bench::median(values);
}
BENCHMARK(BM_ThousandLinksHandedOver)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The items Qt Quick updated for each frame in [fromNs, toNs], from the
// application's log of the category "qt.quick.dirty" (each line led by the
// monotonic clock in seconds): how many frames updated each set of items, an
// item named by its objectName, else by its type.
static void printDirtyItems(const QString& log, qint64 fromNs, qint64 toNs) {
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly)) return;
    static const QRegularExpression nameOf(QStringLiteral(R"(name="([^"]*)\")")),
        typeOf(QStringLiteral(R"(QSGNode: (\S+?)\()")), generated(QStringLiteral(R"((_QML(TYPE)?_\d+)+$)"));
    std::map<QStringList, int> frames;
    std::optional<QStringList> frame;  // the one being read, when it lies in the window
    const auto close = [&] {
        if (frame) {
            frame->sort();
            ++frames[*frame];
        }
        frame.reset();
    };
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        const qsizetype blank = line.indexOf(u' ');
        if (blank < 0) continue;
        const QString message = line.mid(blank + 1).trimmed();
        if (message.startsWith(QLatin1String("QQuickWindowPrivate::updateDirtyNodes"))) {
            close();
            const qint64 atNs = qint64(line.left(blank).toDouble() * 1e9);
            if (atNs >= fromNs && atNs <= toNs) frame = QStringList();
        } else if (frame && message.startsWith(QLatin1String("QSGNode:"))) {
            const QRegularExpressionMatch name = nameOf.match(message);
            frame->append(name.hasMatch() ? name.captured(1) : typeOf.match(message).captured(1).remove(generated));
        }
    }
    close();
    std::vector<std::pair<int, QStringList>> sorted;
    for (const auto& [items, count] : frames) sorted.emplace_back(count, items);
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::printf("what the frames of the window updated:\n");
    for (const auto& [count, items] : sorted)
        std::printf("  %4d x %s\n", count,
                    items.isEmpty() ? "(nothing)" : items.join(QStringLiteral(", ")).toUtf8().constData());
}

// Frames against progress reports: the application started with five links on
// its command line (Smart Mode on, so each is queued at once) over the queue and
// library above shows the Queue screen while the five download files that the
// local server sends at 2 MiB/s each. Frames are counted at every swap of the
// window (the probe's "swap" marks, written on QQuickWindow::frameSwapped);
// reports are the progress lines the engine processes write to their standard
// output, the pipes the application reads, each noted as it was written. Both are counted over the same window: from
// the moment the last of the five wrote its first progress line until the first of them wrote its last, while all five
// download.
//
// Counters:
//   frames_per_s       frames swapped a second in the window
//   reports_per_s      progress lines the engines wrote a second in the window
//   frames_per_report  frames_per_s / reports_per_s
//   window_s           the window's length
// With QUORVEL_BENCH_DIRTY=1 the application logs the items Qt Quick updates
// for each frame (the logging category "qt.quick.dirty") and the benchmark
// prints, for the frames of the window, which items changed and how often.
static void BM_FramesAgainstReports(benchmark::State& state) {
    const int links = bench::brief(5, 1);
    const qint64 bytes = bench::brief(32LL * 1024, 512LL) * 1024;
    const qint64 rate = bench::brief(2048LL, 512LL) * 1024;
    // Lossless noise: any size within reach, made in seconds.
    const QString source = test::MediaFixtures::generate(
        QStringLiteral("frames-bench"), QStringLiteral("mp4"),
        {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=120", "-vf", "noise=alls=20:allf=t", "-c:v",
         "libx264", "-preset", "ultrafast", "-qp", "0", "-pix_fmt", "yuv420p", "-fs", QString::number(bytes)});
    if (source.isEmpty()) {
        state.SkipWithError("could not make the video");
        return;
    }
    const ServedCopies served = servedCopies(source, QStringLiteral("frames"), links, rate, 64 * 1024);
    const QStringList& urls = served.links;
    if (urls.front().isEmpty()) {
        state.SkipWithError("the server did not start");
        return;
    }
    const bool logDirty = qEnvironmentVariableIntValue("QUORVEL_BENCH_DIRTY") != 0;

    std::map<std::string, std::vector<double>> figures;
    for (auto _ : state) {
        bench::AppHome home;
        home.writeState(kQueueItems, kLibraryEntries);
        home.countProgressLines();
        if (logDirty) {
            home.setVariable(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.quick.dirty.debug=true"));
            home.setVariable(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{time boot} %{message}"));
        }
        bench::ProbeLog probe;
        {
            bench::AppProcess app(home, urls);
            const auto until = std::chrono::steady_clock::now() + 600s;
            while (std::chrono::steady_clock::now() < until && app.isRunning() &&
                   (deliveredFiles(home.path("downloads"), bytes * 9 / 10) < links ||
                    !bench::workersOf(app.pid()).empty()))
                std::this_thread::sleep_for(100ms);
            probe = app.probe();
        }
        const std::map<pid_t, std::vector<qint64>> lines = home.progressLines();
        if (int(lines.size()) < links) {
            state.SkipWithError("the engines wrote fewer progress lines than there were downloads");
            return;
        }
        qint64 fromNs = 0, toNs = std::numeric_limits<qint64>::max();
        for (const auto& [pid, times] : lines) {
            fromNs = std::max(fromNs, times.front());
            toNs = std::min(toNs, times.back());
        }
        if (toNs <= fromNs) {
            state.SkipWithError("the downloads never ran all at once");
            return;
        }
        const auto inWindow = [&](qint64 at) { return at >= fromNs && at <= toNs; };
        qint64 reports = 0;
        for (const auto& [pid, times] : lines) reports += std::count_if(times.begin(), times.end(), inWindow);
        const qint64 frames = std::count_if(probe.swapsNs.begin(), probe.swapsNs.end(), inWindow);
        const double window = bench::secondsBetween(fromNs, toNs);
        figures["frames_per_s"].push_back(double(frames) / window);
        figures["reports_per_s"].push_back(double(reports) / window);
        figures["frames_per_report"].push_back(reports ? double(frames) / double(reports) : 0);
        figures["window_s"].push_back(window);
        std::printf("%lld frames and %lld progress lines in %.1f s\n", qlonglong(frames), qlonglong(reports), window);
        if (logDirty) printDirtyItems(home.path("home") + QStringLiteral("/quorvel.log"), fromNs, toNs);
    }
    for (const auto& [name, values] : figures) state.counters[name] = bench::median(values);
}
BENCHMARK(BM_FramesAgainstReports)->Unit(benchmark::kSecond)->Iterations(bench::brief(3, 1))->UseRealTime();

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv);
}

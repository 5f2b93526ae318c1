#pragma once

// Shared by the benchmarks that run the real application: a temporary home with
// its own XDG folders (so the run is the session's only Quorvel and touches no
// real state), generated state files, the application started offscreen with
// its timing probe on, and readings of its processes from /proc.

#include "AppSettings.h"
#include "ArtifactStoring.h"
#include "DownloadItem.h"
#include "FileStore.h"
#include "LibraryEntry.h"
#include "VersionedDocument.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace quorvel::bench {

inline qint64 monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

inline double secondsBetween(qint64 fromNs, qint64 toNs) {
    return double(toNs - fromNs) / 1e9;
}

inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// ---- /proc ----

// One process as /proc/<pid>/stat shows it; CPU times in seconds.
struct ProcStat {
    pid_t pid = 0;
    pid_t parent = 0;
    char state = '?';
    QByteArray command;      // the kernel's short name ("yt-dlp", "sh", "quorvel")
    double cpu = 0;          // user + system of the process (all its threads)
    double childrenCpu = 0;  // of its children it has reaped
    quint64 startTicks = 0;  // tells a reused number apart
};

inline std::optional<ProcStat> readProcStat(pid_t pid, pid_t thread = 0) {
    const QString path = thread ? QStringLiteral("/proc/%1/task/%2/stat").arg(pid).arg(thread)
                                : QStringLiteral("/proc/%1/stat").arg(pid);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray text = file.readAll();
    const qsizetype open = text.indexOf('(');
    const qsizetype close = text.lastIndexOf(')');
    if (open < 0 || close < open) return std::nullopt;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    if (fields.size() < 20) return std::nullopt;
    static const double tick = double(sysconf(_SC_CLK_TCK));
    ProcStat stat;
    stat.pid = pid;
    stat.command = text.mid(open + 1, close - open - 1);
    stat.state = fields[0].isEmpty() ? '?' : fields[0][0];
    stat.parent = fields[1].toInt();
    stat.cpu = double(fields[11].toULongLong() + fields[12].toULongLong()) / tick;
    stat.childrenCpu = double(fields[13].toLongLong() + fields[14].toLongLong()) / tick;
    stat.startTicks = fields[19].toULongLong();
    return stat;
}

// The CPU seconds of each thread of `pid` now, by thread number, with its name.
inline std::map<pid_t, std::pair<QByteArray, double>> threadCpu(pid_t pid) {
    std::map<pid_t, std::pair<QByteArray, double>> threads;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& name : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const pid_t thread = pid_t(name.toInt());
        if (const std::optional<ProcStat> stat = readProcStat(pid, thread))
            threads[thread] = {stat->command, stat->cpu};
    }
    return threads;
}

// Nanoseconds one thread has run, from its scheduler statistics.
inline std::optional<qint64> threadRunNs(pid_t pid, pid_t thread) {
    QFile file(QStringLiteral("/proc/%1/task/%2/schedstat").arg(pid).arg(thread));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll().split(' ').value(0).toLongLong();
}

// A memory figure of /proc/<pid>/status ("VmRSS:", "VmHWM:") in MiB.
inline double statusMiB(pid_t pid, const char* field) {
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(field))
            return double(line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLongLong()) / 1024;
    return 0;
}

inline double residentMiB(pid_t pid) {
    return statusMiB(pid, "VmRSS:");
}

// The resident memory that is the process's own (heap, stacks), without the
// pages of mapped files (code, fonts) the system may drop and read again.
inline double anonymousResidentMiB(pid_t pid) {
    return statusMiB(pid, "RssAnon:");
}

// The most resident memory the process has had (since its start or the last reset).
inline double peakResidentMiB(pid_t pid) {
    return statusMiB(pid, "VmHWM:");
}

// Starts the high-water mark of resident memory afresh from what is resident now.
inline bool resetPeakResident(pid_t pid) {
    QFile file(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    return file.open(QIODevice::WriteOnly) && file.write("5") == 1;
}

// Every process below `root`, from one pass over /proc.
inline std::vector<ProcStat> descendantsOf(pid_t root) {
    std::vector<ProcStat> all;
    QDir proc(QStringLiteral("/proc"));
    for (const QString& name : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = name.toInt(&number);
        if (!number) continue;
        if (std::optional<ProcStat> stat = readProcStat(pid)) all.push_back(*stat);
    }
    std::vector<ProcStat> below;
    std::vector<pid_t> parents{root};
    while (!parents.empty()) {
        const pid_t parent = parents.back();
        parents.pop_back();
        for (const ProcStat& stat : all)
            if (stat.parent == parent) {
                below.push_back(stat);
                parents.push_back(stat.pid);
            }
    }
    return below;
}

// The process's arguments, separated by NUL bytes.
inline QByteArray commandLineOf(pid_t pid) {
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The application's orphan watchdog: a shell that lives as long as the
// application and names the folder of the children it watches.
inline bool isWatchdog(pid_t pid) {
    return commandLineOf(pid).contains("/quorvel-children-");
}

// The application's children and their descendants, without its watchdog.
inline std::vector<ProcStat> workersOf(pid_t root) {
    std::vector<ProcStat> below = descendantsOf(root);
    std::erase_if(below, [root](const ProcStat& stat) { return stat.parent == root && isWatchdog(stat.pid); });
    return below;
}

// ---- the temporary home ----

// Folders and environment of one run. The runtime folder is the run's own, so
// the single-instance socket in it belongs to this run alone.
class AppHome {
public:
    AppHome() {
        for (const char* sub : {"home", "data", "cache", "config", "runtime", "downloads", "media", "engine-reports"})
            QDir().mkpath(dir_.filePath(QLatin1String(sub)));
        ::chmod(QFile::encodeName(path("runtime")).constData(), 0700);
        // Reports the CPU of every engine process when it ends (see engineReports).
        QFile site(path("engine-reports") + QStringLiteral("/sitecustomize.py"));
        if (site.open(QIODevice::WriteOnly))
            site.write(
                "import atexit, os, resource, sys\n"
                "def _quorvel_bench_report():\n"
                "    folder = os.environ.get('QUORVEL_BENCH_ENGINE_REPORTS')\n"
                "    if not folder or os.path.basename(sys.argv[0]) != 'yt-dlp':\n"
                "        return\n"
                "    s = resource.getrusage(resource.RUSAGE_SELF)\n"
                "    c = resource.getrusage(resource.RUSAGE_CHILDREN)\n"
                "    with open(os.path.join(folder, '%d.cpu' % os.getpid()), 'w') as f:\n"
                "        f.write('%.6f\\n%s\\n' % (s.ru_utime + s.ru_stime + c.ru_utime + c.ru_stime,\n"
                "                                 ' '.join(sys.argv[1:])))\n"
                "atexit.register(_quorvel_bench_report)\n"
                // Notes the moment each progress line reaches the pipe (see progressLines).
                "def _quorvel_bench_count_lines():\n"
                "    folder = os.environ.get('QUORVEL_BENCH_ENGINE_LINES')\n"
                "    if not folder or os.path.basename(sys.argv[0]) != 'yt-dlp':\n"
                "        return\n"
                "    import io, time\n"
                "    log = open(os.path.join(folder, '%d.lines' % os.getpid()), 'a')\n"
                "    class Counting(io.FileIO):\n"
                "        pending = b''\n"
                "        def write(self, data):\n"
                "            written = super().write(data)\n"
                "            if written:\n"
                "                lines = (self.pending + bytes(data[:written])).split(b'\\n')\n"
                "                self.pending = lines.pop()\n"
                "                now = time.monotonic_ns()\n"
                "                for line in lines:\n"
                "                    if line.startswith(b'[download]') and b'%' in line:\n"
                "                        log.write('%d\\n' % now)\n"
                "                log.flush()\n"
                "            return written\n"
                "    out = sys.stdout\n"
                "    sys.stdout = io.TextIOWrapper(io.BufferedWriter(Counting(1, 'w', closefd=False)),\n"
                "                                  encoding=out.encoding, errors=out.errors,\n"
                "                                  line_buffering=out.line_buffering)\n"
                "_quorvel_bench_count_lines()\n");
    }

    bool isValid() const { return dir_.isValid(); }
    QString path(const char* sub) const { return dir_.filePath(QLatin1String(sub)); }
    QString stateFolder() const { return path("data") + QStringLiteral("/Quorvel"); }
    QString workspaceFolder() const { return path("cache") + QStringLiteral("/Quorvel/jobs"); }
    QString probeFile() const { return dir_.filePath(QStringLiteral("probe.txt")); }

    // The environment of the application and of the engine runs that stand
    // beside it: offscreen, the folders above, the system's own PATH.
    QStringList environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "QUORVEL_STATUS_FEED_URL",
                                 "PYTHONPATH", "QT_QUICK_BACKEND"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), path("home"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), path("cache"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin"));
        env.insert(QStringLiteral("PYTHONPATH"), path("engine-reports"));
        env.insert(QStringLiteral("QUORVEL_BENCH_ENGINE_REPORTS"), path("engine-reports"));
        env.insert(QStringLiteral("QUORVEL_PROBE"), probeFile());
        if (countsProgressLines_) env.insert(QStringLiteral("QUORVEL_BENCH_ENGINE_LINES"), path("engine-reports"));
        for (const auto& [name, value] : extraEnvironment_) env.insert(name, value);
        return env.toStringList();
    }

    // From now on every engine process started with environment() notes when
    // it wrote each of its progress lines ("[download]" lines with a
    // percentage) to its standard output; progressLines() reads them.
    void countProgressLines() { countsProgressLines_ = true; }
    // Adds a variable to environment().
    void setVariable(const QString& name, const QString& value) { extraEnvironment_[name] = value; }
    // CLOCK_MONOTONIC nanoseconds of each progress line the engine processes
    // wrote, by process number (only those that wrote one).
    std::map<pid_t, std::vector<qint64>> progressLines() const {
        std::map<pid_t, std::vector<qint64>> lines;
        QDir folder(path("engine-reports"));
        for (const QString& name : folder.entryList({QStringLiteral("*.lines")}, QDir::Files)) {
            QFile file(folder.filePath(name));
            if (!file.open(QIODevice::ReadOnly)) continue;
            std::vector<qint64> times;
            for (const QByteArray& line : file.readAll().split('\n'))
                if (!line.isEmpty()) times.push_back(line.toLongLong());
            if (!times.empty()) lines[pid_t(name.section(QLatin1Char('.'), 0, 0).toInt())] = std::move(times);
        }
        return lines;
    }

    // The CPU seconds each engine process reported when it ended, by process
    // number. Python's own teardown after the report is not in them.
    std::map<pid_t, double> engineReports() const {
        std::map<pid_t, double> reports;
        for (const auto& [pid, report] : engineRuns()) reports[pid] = report.first;
        return reports;
    }
    // The same with each process's arguments, joined by spaces.
    std::map<pid_t, std::pair<double, QByteArray>> engineRuns() const {
        std::map<pid_t, std::pair<double, QByteArray>> runs;
        QDir folder(path("engine-reports"));
        for (const QString& name : folder.entryList({QStringLiteral("*.cpu")}, QDir::Files)) {
            QFile file(folder.filePath(name));
            if (!file.open(QIODevice::ReadOnly)) continue;
            const QList<QByteArray> lines = file.readAll().split('\n');
            runs[pid_t(name.section(QLatin1Char('.'), 0, 0).toInt())] = {lines.value(0).toDouble(), lines.value(1)};
        }
        return runs;
    }
    void clearEngineReports() const {
        QDir folder(path("engine-reports"));
        for (const QString& name : folder.entryList({QStringLiteral("*.cpu")}, QDir::Files)) folder.remove(name);
    }

    // A queue of `items` finished downloads (one in ten failed in the last days,
    // the rest completed), a library of `entries` (nine in ten files present),
    // and settings that download into the home's folder with Smart Mode on, so
    // that handed-over links are queued at once.
    void writeState(int items, int entries) const {
        std::mt19937 random(7);
        FileStore store(stateFolder(), std::make_shared<LiveArtifactStore>(workspaceFolder()));
        const double now = Timestamp::now().secondsSinceReferenceDate;
        QList<DownloadItem> queue;
        for (int i = 0; i < items; ++i) {
            DownloadItem item;
            const QString id = QStringLiteral("v%1x%2").arg(i).arg(random() % 100000);
            item.url = QStringLiteral("https://www.example.com/watch?v=") + id;
            item.title = QStringLiteral("A video with a title of ordinary length, part %1 of a long series").arg(i);
            item.source = QStringLiteral("Example");
            item.duration = double(60 + random() % 3600);
            item.thumbnailURL = QStringLiteral("https://i.example.com/vi/%1/maxresdefault.jpg").arg(id);
            item.createdAt = Timestamp{now - double(i) * 600};
            VideoMetadata metadata;
            metadata.id = id;
            metadata.title = item.title;
            metadata.extractor = item.source;
            metadata.duration = item.duration;
            metadata.thumbnail = item.thumbnailURL;
            metadata.webpageUrl = item.url;
            metadata.uploader = QStringLiteral("Channel %1").arg(i % 40);
            QList<VideoFormat> formats;
            for (const qint64 height : {144, 240, 360, 480, 720, 1080})
                formats.append(
                    {QString::number(160 + height), height, QStringLiteral("avc1.64001F"), QStringLiteral("none")});
            formats.append({QStringLiteral("140"), std::nullopt, QStringLiteral("none"), QStringLiteral("mp4a.40.2")});
            metadata.formats = formats;
            item.metadata = metadata;
            if (i % 10 == 9) {
                item.status = DownloadStatus::failed(QStringLiteral("Download failed. Last error: HTTP Error 403"));
            } else {
                item.status = DownloadStatus::completed();
                item.filePath = path("downloads") + QStringLiteral("/%1.mp4").arg(*item.title);
                item.totalBytes = qint64(random() % 500000000);
            }
            queue.append(item);
        }
        store.saveItems(queue).get();

        QList<LibraryEntry> library;
        const QStringList channels{QStringLiteral("Morning Show"), QStringLiteral("Caf\u00e9 Sessions"),
                                   QStringLiteral("Tech Talks"), QString()};
        for (int i = 0; i < entries; ++i) {
            LibraryEntry e;
            e.id = QUuid::createUuid();
            e.title = QStringLiteral("Episode %1 of the series %2").arg(random() % 5000).arg(i % 37);
            e.sourceURL = QStringLiteral("https://www.example.com/watch?v=e%1").arg(i);
            if (const QString c = channels[i % channels.size()]; !c.isEmpty()) e.channel = c;
            if (i % 3) e.site = QStringLiteral("example.com");
            e.duration = double(random() % 7200);
            e.fileSize = qint64(random());
            e.kind = i % 5 ? LibraryMediaKind::video : LibraryMediaKind::audio;
            e.height = e.kind == LibraryMediaKind::video ? std::optional<qint64>(720) : std::nullopt;
            e.addedAt = Timestamp{now - double(random() % 100000000)};
            e.filePath = path("media") + QStringLiteral("/%1.mp4").arg(i);
            if (i % 10) QFile(e.filePath).open(QIODevice::WriteOnly);
            library.append(e);
        }
        if (library.size() <= FileStore::maxLibraryEntries) {
            store.saveLibrary(library).get();
        } else {
            // The store writes at most 10,000; a library grown larger in one run
            // is held whole in memory, as a file of them all would be read.
            QList<QByteArray> records;
            for (const LibraryEntry& entry : std::as_const(library))
                records.append(Json::writeCompact(entry.toJson()).value());
            QFile file(stateFolder() + QStringLiteral("/library.json"));
            if (file.open(QIODevice::WriteOnly))
                file.write(DocumentCodec::encodeListEnvelope(FileStore::currentSchemaVersion, Timestamp::now(), records)
                               .value());
        }

        AppSettings settings = AppSettings::defaults();
        settings.downloadDirectory = path("downloads");
        settings.isSmartModeEnabled = true;
        settings.maxConcurrentDownloads = 5;
        store.saveSettings(settings).get();
    }

private:
    QTemporaryDir dir_;
    bool countsProgressLines_ = false;
    std::map<QString, QString> extraEnvironment_;
};

// ---- the application ----

inline QString applicationPath() {
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/quorvel"));
}

// Starts `executable` with `environment`, standard input from the null device
// and both outputs appended to `logFile`; -1 on failure.
inline pid_t spawnWith(const QString& executable, const QStringList& arguments, const QStringList& environment,
                       const QString& logFile) {
    std::vector<QByteArray> argStorage{QFile::encodeName(executable)};
    for (const QString& argument : arguments) argStorage.push_back(argument.toUtf8());
    std::vector<QByteArray> envStorage;
    for (const QString& entry : environment) envStorage.push_back(entry.toLocal8Bit());
    std::vector<char*> argv, envp;
    for (QByteArray& each : argStorage) argv.push_back(each.data());
    for (QByteArray& each : envStorage) envp.push_back(each.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    const QByteArray log = QFile::encodeName(logFile);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// What the probe wrote (see PerformanceProbe in the application).
struct ProbeLog {
    struct Mark {
        qint64 atNs = 0;
        qint64 processCpuNs = 0;
    };
    struct Slice {
        qint64 endNs = 0;
        qint64 cpuNs = 0;
    };
    std::map<QByteArray, Mark> marks;  // the first of each name
    std::vector<Slice> slices;
    std::vector<qint64> swapsNs;  // every frame the window swapped

    static ProbeLog read(const QString& file) {
        ProbeLog log;
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) return log;
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() != 3) continue;
            if (parts[0] == "slice")
                log.slices.push_back({parts[1].toLongLong(), parts[2].toLongLong()});
            else if (parts[0] == "swap")
                log.swapsNs.push_back(parts[1].toLongLong());
            else
                log.marks.try_emplace(parts[0], Mark{parts[1].toLongLong(), parts[2].toLongLong()});
        }
        return log;
    }
    // The most CPU one pass took among those that ended in [fromNs, toNs].
    double longestSliceMs(qint64 fromNs, qint64 toNs) const {
        qint64 longest = 0;
        for (const Slice& s : slices)
            if (s.endNs >= fromNs && s.endNs <= toNs) longest = std::max(longest, s.cpuNs);
        return double(longest) / 1e6;
    }
};

// The application running offscreen in `home`; ended (SIGTERM, then SIGKILL
// after 10 s) when destroyed.
class AppProcess {
public:
    AppProcess(const AppHome& home, const QStringList& arguments = {}) : home_(home) {
        startedNs_ = monotonicNs();
        pid_ = spawnWith(applicationPath(), arguments, home.environment(), home.path("home") + "/quorvel.log");
    }
    ~AppProcess() { stop(); }
    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;

    pid_t pid() const { return pid_; }
    qint64 startedNs() const { return startedNs_; }
    bool isRunning() const {
        if (pid_ <= 0) return false;
        const std::optional<ProcStat> stat = readProcStat(pid_);
        return stat && stat->state != 'Z';
    }
    ProbeLog probe() const { return ProbeLog::read(home_.probeFile()); }

    // Waits until the probe has written every mark named; false when the
    // application ended or `limit` passed first.
    bool waitForMarks(const QList<QByteArray>& names, std::chrono::seconds limit) const {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until && isRunning()) {
            const ProbeLog log = probe();
            if (std::all_of(names.begin(), names.end(), [&](const QByteArray& n) { return log.marks.count(n); }))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // Waits until the application has had no child process but its watchdog for `quiet`.
    bool waitUntilNoChildren(std::chrono::milliseconds quiet, std::chrono::seconds limit) const {
        const auto until = std::chrono::steady_clock::now() + limit;
        auto quietSince = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < until && isRunning()) {
            const auto now = std::chrono::steady_clock::now();
            if (!workersOf(pid_).empty()) quietSince = now;
            if (now - quietSince >= quiet) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // SIGTERM (the application saves and quits), SIGKILL after 10 s.
    int stop() {
        if (pid_ <= 0) return status_;
        ::kill(pid_, SIGTERM);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            if (::waitpid(pid_, &status_, WNOHANG) == pid_) break;
            if (std::chrono::steady_clock::now() > until) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status_, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        pid_ = -1;
        return status_;
    }

private:
    const AppHome& home_;
    pid_t pid_ = -1;
    qint64 startedNs_ = 0;
    int status_ = -1;
};

}  // namespace quorvel::bench

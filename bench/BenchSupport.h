#pragma once

// Shared by the benchmarks: a thread's own CPU time; the engine's first attempt
// as a job builds it; for those that download from the local server, the server in a child process of its own (so this
// process's CPU time is the code under test's alone), a meter of this process's
// time, CPU and wake-ups, a child spawned with its output thrown away (the way a
// bare command line runs), and the paired comparison of both ways.

#include "JobWorkspace.h"
#include "LocalHttpServer.h"
#include "YtDlpCommandLines.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace quorvel::bench {

// The calling thread's own CPU time, in milliseconds.
inline double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Serves `file` under each of `paths` from a forked child until destroyed.
class ServerProcess {
public:
    ServerProcess(const QStringList& paths, const QString& file, const test::RouteOptions& options = {}) {
        int portPipe[2], controlPipe[2];
        if (pipe(portPipe) != 0 || pipe(controlPipe) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            ::close(portPipe[0]);
            ::close(controlPipe[1]);
            test::LocalHttpServer server;
            for (const QString& path : paths) server.serveFile(path, file, options);
            const quint16 port = server.port();
            if (::write(portPipe[1], &port, sizeof port) != sizeof port) _exit(1);
            char byte;
            while (::read(controlPipe[0], &byte, 1) > 0) {
            }
            _exit(0);  // the parent closed the control pipe
        }
        ::close(portPipe[1]);
        ::close(controlPipe[0]);
        control_ = controlPipe[1];
        if (pid_ <= 0 || ::read(portPipe[0], &port_, sizeof port_) != sizeof port_) port_ = 0;
        ::close(portPipe[0]);
    }
    ~ServerProcess() {
        if (control_ >= 0) ::close(control_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Empty when the server did not start.
    QString link(const QString& path) const {
        return port_ == 0 ? QString() : QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
    }

private:
    pid_t pid_ = -1;
    int control_ = -1;
    quint16 port_ = 0;
};

// Starts `executable` with /dev/null as all three standard streams; -1 on failure.
inline pid_t spawnQuietly(const QString& executable, const QStringList& arguments) {
    std::vector<QByteArray> storage{QFile::encodeName(executable)};
    for (const QString& argument : arguments) storage.push_back(argument.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& each : storage) argv.push_back(each.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

inline bool exitedCleanly(int status) {
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One measured run of either way.
struct Timed {
    double wallSeconds = 0;
    double cpuSeconds = 0;
    long wakeups = 0;  // voluntary context switches of all this process's threads
    bool ok = false;
};

// Measures wall time, this process's CPU time and its wake-ups from
// construction until stop(). Wake-ups count the same on a busy machine as on
// an idle one, where CPU times of a few milliseconds do not.
class Meter {
public:
    Meter() : start_(std::chrono::steady_clock::now()) { getrusage(RUSAGE_SELF, &usage_); }
    void stop(Timed& into) const {
        rusage now{};
        getrusage(RUSAGE_SELF, &now);
        into.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        into.cpuSeconds = seconds(now) - seconds(usage_);
        into.wakeups = now.ru_nvcsw - usage_.ru_nvcsw;
    }

private:
    static double seconds(const rusage& usage) {
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    std::chrono::steady_clock::time_point start_;
    rusage usage_{};
};

// Runs both ways once per iteration, alternating which goes first, and sets the
// counters runner_wall_s, direct_wall_s, wall_ratio, runner_wakeups and
// direct_wakeups (per iteration divided by `cpuDivisor`) and the two CPU
// counters, in ms per iteration divided by `cpuDivisor` and named "<way><cpuCounter>".
// A failed run marks the benchmark skipped.
template <class RunnerRun, class DirectRun>
void comparePaired(benchmark::State& state, const std::function<RunnerRun()>& runner,
                   const std::function<DirectRun()>& direct, const std::string& cpuCounter, double cpuDivisor = 1,
                   const std::function<void(const RunnerRun&)>& onRunnerRun = {}) {
    double runnerWall = 0, directWall = 0, runnerCpu = 0, directCpu = 0, runnerWakeups = 0, directWakeups = 0;
    bool runnerFirst = true;
    for (auto _ : state) {
        RunnerRun a;
        DirectRun b;
        if (runnerFirst) {
            a = runner();
            b = direct();
        } else {
            b = direct();
            a = runner();
        }
        runnerFirst = !runnerFirst;
        if (!a.ok || !b.ok) {
            state.SkipWithError("a download failed");
            return;
        }
        runnerWall += a.wallSeconds;
        directWall += b.wallSeconds;
        runnerCpu += a.cpuSeconds;
        directCpu += b.cpuSeconds;
        runnerWakeups += double(a.wakeups);
        directWakeups += double(b.wakeups);
        if (onRunnerRun) onRunnerRun(a);
    }
    const double n = double(state.iterations());
    state.counters["runner_wall_s"] = runnerWall / n;
    state.counters["direct_wall_s"] = directWall / n;
    state.counters["wall_ratio"] = runnerWall / directWall;
    state.counters["runner" + cpuCounter] = 1000 * runnerCpu / n / cpuDivisor;
    state.counters["direct" + cpuCounter] = 1000 * directCpu / n / cpuDivisor;
    state.counters["runner_wakeups"] = runnerWakeups / n / cpuDivisor;
    state.counters["direct_wakeups"] = directWakeups / n / cpuDivisor;
}

// The benchmarks' main: an application object first, so the tool folders are
// found beside the executable.
inline int runBenchmarks(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The command line of the engine's first attempt at `link` into `workspace`
// (prepared here) at the default quality, as a job builds it.
inline QStringList firstAttempt(const QString& link, const JobWorkspace& workspace,
                                const std::optional<QString>& ffmpeg, const std::optional<QString>& ffprobe,
                                const QStringList& runtimes) {
    workspace.prepare();
    YtDlpCommandLines::AttemptOptions attempt;
    attempt.url = link;
    attempt.outputTemplate = workspace.outputTemplate();
    attempt.printFile = workspace.printFilePath();
    attempt.ffmpegPath = ffmpeg;
    attempt.ffprobePath = ffprobe;
    attempt.jsRuntimeArguments = runtimes;
    return YtDlpCommandLines::primaryArgs(attempt).value();
}

}  // namespace quorvel::bench

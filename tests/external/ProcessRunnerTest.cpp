#include "InstallLayout.h"
#include "LiveProcessRunner.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace quorvel;
using ProcessRunner::OutputLimit;
using ProcessRunner::Stream;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// Collects the lines a run delivers, from both reader threads.
class LineLog {
public:
    ProcessRunner::LineCallback callback() {
        return [this](const QString& line, Stream stream) {
            std::lock_guard guard(mutex_);
            lines_.emplace_back(line, stream);
        };
    }
    QStringList of(Stream stream) const {
        std::lock_guard guard(mutex_);
        QStringList result;
        for (const auto& [line, from] : lines_)
            if (from == stream) result.append(line);
        return result;
    }
    // The number after "<key>=" in a delivered line; 0 while there is none.
    pid_t pidNamed(const QString& key) const {
        std::lock_guard guard(mutex_);
        for (const auto& entry : lines_)
            if (entry.first.startsWith(key + QLatin1Char('='))) return entry.first.mid(key.size() + 1).toInt();
        return 0;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<QString, Stream>> lines_;
};

QString writeScript(const QTemporaryDir& dir, const QString& name, const QByteArray& body) {
    const QString path = dir.filePath(name);
    EXPECT_TRUE(test::writeFile(path, "#!/bin/sh\n" + body, true));
    return path;
}

// Gone, or a zombie nobody has reaped yet: either way no longer running.
bool hasEnded(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || close + 2 >= text.size() || text[close + 2] == 'Z' || text[close + 2] == 'X';
}

bool waitForEnd(pid_t pid, std::chrono::seconds limit) {
    const auto until = Clock::now() + limit;
    while (!hasEnded(pid)) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// The arguments of the processes whose parent is `parent`, by process.
std::map<pid_t, QList<QByteArray>> childrenOf(pid_t parent) {
    std::map<pid_t, QList<QByteArray>> found;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = name.toInt(&number);
        if (!number) continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 2 || fields[1].toInt() != parent) continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly)) continue;
        QList<QByteArray> arguments = cmdline.readAll().split('\0');
        arguments.removeLast();  // after the last NUL
        found[pid] = arguments;
    }
    return found;
}

// How often the process has left the CPU, willingly or not: a process that has
// not run since cannot have started another.
qint64 contextSwitches(pid_t pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    qint64 switches = 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
            switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    return switches;
}

// Whether the process waits in a read of its standard input. Where the kernel
// does not show the system call, a sleeping process counts.
bool waitsReadingItsInput(pid_t pid) {
    QFile syscall(QStringLiteral("/proc/%1/syscall").arg(pid));
    if (syscall.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> fields = syscall.readAll().split(' ');
        if (fields.size() >= 2) return fields[0].toLong() == SYS_read && fields[1] == "0x0";
    }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && close + 2 < text.size() && text[close + 2] == 'S';
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A short kill delay, so that the tests that end a child take little time, and
// a drain limit that no busy machine reaches: reading what a child wrote before
// it ended may take a loaded machine seconds, and only the test of the limit
// wants it cut short (it sets its own).
const LiveProcessRunner::Timing kQuick{250ms, 120s};

ProcessRunner::Result runOnce(const QString& executable, const QStringList& arguments, LineLog* log = nullptr,
                              double timeout = 60, OutputLimit limit = OutputLimit::uncapped(),
                              std::stop_token stop = {}, LiveProcessRunner::Timing timing = kQuick) {
    return LiveProcessRunner(timing).run(executable, arguments, timeout, limit,
                                         log ? log->callback() : ProcessRunner::LineCallback(), stop);
}

}  // namespace

TEST(LiveProcessRunner, SplitsLinesOfBothStreamsAndKeepsTheStreamsApart) {
    QTemporaryDir dir;
    const QString script = writeScript(dir, "both", "printf 'a\\r\\nb\\rc\\n\\nd'\nprintf 'e\\rf\\n' >&2\n");
    LineLog log;
    const ProcessRunner::Result result = runOnce(script, {}, &log);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(log.of(Stream::standardOutput), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(log.of(Stream::standardError), (QStringList{"e", "f"}));
    EXPECT_EQ(result.standardOutput, QStringLiteral("a\r\nb\rc\n\nd"));
    EXPECT_EQ(result.standardError, QStringLiteral("e\rf\n"));
    EXPECT_FALSE(result.timedOut);
    EXPECT_FALSE(result.cancelled);
}

TEST(LiveProcessRunner, TheCapKeepsTheTailWhileEveryLineIsDelivered) {
    LineLog log;
    const ProcessRunner::Result result =
        runOnce(QStringLiteral("/usr/bin/seq"), {"1", "20000"}, &log, 60, OutputLimit::capped(10));
    EXPECT_EQ(result.exitCode, 0);
    QByteArray all;
    for (int i = 1; i <= 20000; ++i) all += QByteArray::number(i) + '\n';
    EXPECT_EQ(result.standardOutput.toUtf8(), all.right(10));
    const QStringList lines = log.of(Stream::standardOutput);
    ASSERT_EQ(lines.size(), 20000);
    for (int i = 0; i < lines.size(); ++i) ASSERT_EQ(lines[i], QString::number(i + 1));
}

TEST(LiveProcessRunner, TheChildGetsItsArgumentsUnchangedAndStartsClean) {
    // Leaks into a child unless the runner closes inherited descriptors.
    const int stray = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(stray, 3);
    // A blocked and an ignored signal must not reach the child either.
    sigset_t usr2, previousMask;
    sigemptyset(&usr2);
    sigaddset(&usr2, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &usr2, &previousMask);
    struct sigaction ignore {
    }, previousAction{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGUSR1, &ignore, &previousAction);

    LineLog log;
    const QByteArray body =
        "printf '[%s]\\n' \"$@\"\n"
        // The shell reads its masks itself, before it starts any program: around
        // each start it blocks every signal, which the program may see in this
        // file, and afterwards it clears its mask, whatever it held before.
        "while IFS= read -r line; do case $line in SigBlk:*|SigIgn:*) printf '%s\\n' \"$line\";; esac; done "
        "</proc/$$/status\n"
        "echo \"stdin=$(readlink /proc/$$/fd/0)\"\n"
        "echo \"pid=$$\"\n"
        "echo \"pgrp=$(cut -d' ' -f5 /proc/$$/stat)\"\n"
        "echo fds; ls /proc/$$/fd\n"
        "echo \"PATH=$PATH\"\n";
    const ProcessRunner::Result result =
        runOnce(QStringLiteral("/bin/sh"),
                {"-c", QString::fromUtf8(body), "sh", "two words", "\"quoted\"", "$HOME", "; rm -rf x", "*"}, &log);

    sigaction(SIGUSR1, &previousAction, nullptr);
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    ::close(stray);

    ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    const QStringList lines = log.of(Stream::standardOutput);
    EXPECT_EQ(lines.mid(0, 5), (QStringList{"[two words]", "[\"quoted\"]", "[$HOME]", "[; rm -rf x]", "[*]"}));
    EXPECT_TRUE(lines.contains(QStringLiteral("stdin=/dev/null")));
    EXPECT_EQ(log.pidNamed("pgrp"), log.pidNamed("pid")) << "the child leads its own process group";
    const qsizetype fds = lines.indexOf(QStringLiteral("fds"));
    ASSERT_GE(fds, 0);
    EXPECT_EQ(lines.mid(fds + 1, 3), (QStringList{"0", "1", "2"}));
    EXPECT_TRUE(lines[fds + 4].startsWith(QStringLiteral("PATH="))) << "only 0, 1 and 2 are open";
    EXPECT_TRUE(lines.contains(QStringLiteral("SigBlk:\t0000000000000000")));
    // glibc keeps its two internal signals (32, 33) ignored; SIGUSR1 must be back to default.
    const QStringList ignored = lines.filter(QStringLiteral("SigIgn:"));
    ASSERT_EQ(ignored.size(), 1);
    const qulonglong ignoredMask = ignored[0].mid(7).trimmed().toULongLong(nullptr, 16);
    EXPECT_EQ(ignoredMask & (1ull << (SIGUSR1 - 1)), 0u) << ignored[0].toStdString();
    EXPECT_EQ(ignoredMask & ((1ull << 31) - 1), 0u) << ignored[0].toStdString();
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("PATH=") + InstallLayout::toolsDirectory() + ':'));
}

TEST(ProcessRunnerEnvironment, BundleFirstThenPathWithoutRepeatsEmptyOrRelativeEntries) {
    QProcessEnvironment base;
    base.insert(QStringLiteral("PATH"), QStringLiteral("/opt/x::/usr/bin:.:bin:/opt/x:/tools:"));
    base.insert(QStringLiteral("OTHER"), QStringLiteral("kept:as-is"));
    const QProcessEnvironment env =
        ProcessRunner::childEnvironment(base, {QStringLiteral("/tools")}, QStringLiteral("/home/u"));
    EXPECT_EQ(
        env.value(QStringLiteral("PATH")).split(':'),
        (QStringList{"/tools", "/opt/x", "/usr/bin", "/home/linuxbrew/.linuxbrew/bin",
                     "/home/linuxbrew/.linuxbrew/sbin", "/usr/local/bin", "/usr/local/sbin", "/home/u/.local/bin",
                     "/home/u/.bun/bin", "/home/u/.deno/bin", "/home/u/.cargo/bin", "/bin", "/usr/sbin", "/sbin"}));
    EXPECT_EQ(env.value(QStringLiteral("OTHER")), QStringLiteral("kept:as-is"));
}

TEST(LiveProcessRunner, AProgramThatCannotStartIsALaunchFailure) {
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("no-such-tool"));
    const QString notExecutable = dir.filePath(QStringLiteral("plain"));
    ASSERT_TRUE(test::writeFile(notExecutable, "#!/bin/sh\necho hi\n", false));
    for (const QString& path : {missing, notExecutable}) {
        const ProcessRunner::Result result = runOnce(path, {});
        EXPECT_EQ(result.exitCode, 127);
        EXPECT_TRUE(result.standardError.startsWith(QStringLiteral("Failed to launch ") + path + QStringLiteral(": ")))
            << result.standardError.toStdString();
        EXPECT_GT(result.standardError.size(), (QStringLiteral("Failed to launch ") + path + ": ").size());
        EXPECT_TRUE(result.standardOutput.isEmpty());
        EXPECT_FALSE(result.timedOut);
        EXPECT_FALSE(result.cancelled);
    }
}

TEST(LiveProcessRunner, KillsOneAndAHalfSecondsAfterTerminateAndDrainsForFive) {
    const LiveProcessRunner::Timing timing = LiveProcessRunner().timing();
    EXPECT_EQ(timing.killDelay, 1500ms);
    EXPECT_EQ(timing.drainLimit, 5000ms);
}

TEST(LiveProcessRunner, ATimeOutTerminatesThenKillsAChildIgnoringTerminate) {
    QTemporaryDir dir;
    // The child notes SIGTERM and carries on, saying so, until SIGKILL ends it.
    const QString script = writeScript(
        dir, "stubborn", "trap 'echo terminated' TERM\necho ready\nwhile :; do sleep 0.05; echo alive; done\n");
    // A child whose trap is not yet set when its time comes just ends, and one
    // that has not written its notes when SIGKILL comes says nothing: a busy
    // machine may be that slow, so both waits double until the child kept up.
    for (std::chrono::milliseconds timeout = 500ms;; timeout *= 2) {
        // A kill delay far longer than one turn of the child's loop: a child
        // that lived on after SIGTERM shows that SIGKILL waited for it.
        const std::chrono::milliseconds killDelay = 5 * timeout;
        LineLog log;
        const ProcessRunner::Result result = runOnce(script, {}, &log, timeout.count() / 1000.0,
                                                     OutputLimit::uncapped(), {}, {killDelay, kQuick.drainLimit});
        // The group and the child itself are signalled: the note may come twice.
        const QStringList lines = log.of(Stream::standardOutput);
        const qsizetype terminated = lines.indexOf(QStringLiteral("terminated"));
        const bool keptUp = lines.contains(QStringLiteral("ready")) && terminated >= 0 &&
                            lines.indexOf(QStringLiteral("alive"), terminated) > terminated;
        if (!keptUp && timeout < 8s) continue;
        EXPECT_EQ(result.exitCode, 124);
        EXPECT_TRUE(result.timedOut);
        EXPECT_FALSE(result.cancelled);
        EXPECT_TRUE(keptUp) << "SIGTERM came first and SIGKILL waited while the child lived on; " << lines.size()
                            << " lines, \"terminated\" at " << terminated;
        break;
    }
}

TEST(LiveProcessRunner, ACancelBeforeLaunchStartsNothing) {
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("ran"));
    const QString script = writeScript(dir, "touch", "touch '" + marker.toUtf8() + "'\necho out\n");
    std::stop_source stop;
    stop.request_stop();
    LineLog log;
    const ProcessRunner::Result result = runOnce(script, {}, &log, 60, OutputLimit::uncapped(), stop.get_token());
    EXPECT_EQ(result, (ProcessRunner::Result{143, {}, {}, false, true}));
    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_TRUE(log.of(Stream::standardOutput).isEmpty());
}

TEST(LiveProcessRunner, ACancelDuringTheRunEndsTheChildAndItsChildren) {
    std::stop_source stop;
    LineLog log;
    ProcessRunner::Result result;
    std::thread worker([&] {
        result = runOnce(QStringLiteral("/bin/sh"), {"-c", "sleep 300 & echo \"grandchild=$!\"; wait"}, &log, 120,
                         OutputLimit::uncapped(), stop.get_token());
    });
    const auto start = Clock::now();
    while (log.pidNamed("grandchild") == 0 && secondsSince(start) < 30) std::this_thread::sleep_for(20ms);
    const pid_t grandchild = log.pidNamed("grandchild");
    stop.request_stop();
    worker.join();
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, SIGTERM);
    EXPECT_TRUE(waitForEnd(grandchild, 20s)) << "the child's process group was signalled";
    if (!hasEnded(grandchild)) ::kill(grandchild, SIGKILL);
}

TEST(LiveProcessRunner, AGrandchildHoldingThePipesIsLeftBehindAfterTheDrainLimit) {
    LineLog log;
    const auto start = Clock::now();
    const ProcessRunner::Result result =
        runOnce(QStringLiteral("/bin/sh"), {"-c", "echo \"group=$$\"; (sleep 20; echo late) & echo early"}, &log, 120,
                OutputLimit::uncapped(), {}, {250ms, 6000ms});
    const double elapsed = secondsSince(start);
    if (const pid_t group = log.pidNamed("group"); group > 0) ::kill(-group, SIGKILL);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.standardOutput.contains(QStringLiteral("early")));
    EXPECT_FALSE(result.standardOutput.contains(QStringLiteral("late")));
    EXPECT_FALSE(log.of(Stream::standardOutput).contains(QStringLiteral("late")));
    // Longer than the default's limit, so that only the injected one explains the time taken.
    EXPECT_GE(elapsed, 6.0) << "the pipes are read for the injected drain limit";
}

TEST(LiveProcessRunner, TheWatchdogEndsTheChildsGroupWhenTheApplicationDies) {
    LineLog log;
    ProcessRunner::Result helperResult;
    std::thread helper([&] {
        helperResult = runOnce(test::buildDir() + QStringLiteral("/tests/external_watchdog_helper"), {}, &log, 120);
    });
    const auto start = Clock::now();
    while ((log.pidNamed("helper") == 0 || log.pidNamed("child") == 0 || log.pidNamed("grandchild") == 0) &&
           secondsSince(start) < 60)
        std::this_thread::sleep_for(20ms);
    const pid_t helperPid = log.pidNamed("helper");
    const pid_t child = log.pidNamed("child");
    const pid_t grandchild = log.pidNamed("grandchild");
    // The child prints before the helper has put it under watch; a crash in
    // between is not what this test is about.
    QString folder;
    for (const auto& [pid, arguments] : childrenOf(helperPid))
        if (arguments.value(2) == LiveProcessRunner::watchdogScript())
            folder = QString::fromLocal8Bit(arguments.last());
    while (!folder.isEmpty() && !QFileInfo::exists(folder + QLatin1Char('/') + QString::number(child)) &&
           secondsSince(start) < 60)
        std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(folder.isEmpty()) << "the helper runs a watchdog";
    if (helperPid > 0) ::kill(helperPid, SIGKILL);  // the application "crashes"
    helper.join();
    ASSERT_GT(helperPid, 0);
    ASSERT_GT(child, 0);
    ASSERT_GT(grandchild, 0);
    EXPECT_EQ(helperResult.exitCode, SIGKILL);
    EXPECT_TRUE(waitForEnd(child, 20s));
    EXPECT_TRUE(waitForEnd(grandchild, 20s));
    if (!hasEnded(child)) ::kill(-child, SIGKILL);
}

TEST(LiveProcessRunner, TheWatchdogWaitsWithoutWakingOrStartingProcessesWhileTheChildRuns) {
    // One run first: the watchdog outlives it and serves the next.
    ASSERT_EQ(runOnce(QStringLiteral("/bin/true"), {}).exitCode, 0);
    std::stop_source stop;
    LineLog log;
    ProcessRunner::Result result;
    std::thread worker([&] {
        result = runOnce(QStringLiteral("/bin/sh"), {"-c", "echo \"child=$$\"; exec sleep 300"}, &log, 120,
                         OutputLimit::uncapped(), stop.get_token());
    });
    const auto start = Clock::now();
    while (log.pidNamed("child") == 0 && secondsSince(start) < 30) std::this_thread::sleep_for(20ms);
    const pid_t child = log.pidNamed("child");
    QList<pid_t> watchdogs;
    QString folder;
    for (const auto& [pid, arguments] : childrenOf(::getpid()))
        if (arguments.value(2) == LiveProcessRunner::watchdogScript()) {
            watchdogs.append(pid);
            folder = QString::fromLocal8Bit(arguments.last());
        }
    const pid_t watchdog = watchdogs.value(0);
    while (watchdog > 0 && !waitsReadingItsInput(watchdog) && secondsSince(start) < 30)
        std::this_thread::sleep_for(20ms);
    const bool waiting = watchdog > 0 && waitsReadingItsInput(watchdog);
    const QStringList watched = QDir(folder).entryList(QDir::Files);
    const qint64 switchesBefore = contextSwitches(watchdog);
    // A watchdog that polled once a second would have run, and started a
    // process, twice by now.
    std::this_thread::sleep_for(2500ms);
    const qint64 switchesAfter = contextSwitches(watchdog);
    const auto started = childrenOf(watchdog);
    stop.request_stop();
    worker.join();

    ASSERT_GT(child, 0);
    ASSERT_EQ(watchdogs.size(), 1) << "one watchdog serves every run";
    EXPECT_TRUE(waiting);
    EXPECT_EQ(watched, QStringList{QString::number(child)});
    EXPECT_GE(switchesBefore, 0);
    EXPECT_EQ(switchesAfter, switchesBefore) << "the watchdog ran while the child did";
    EXPECT_TRUE(started.empty());
    EXPECT_TRUE(result.cancelled);
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty()) << "the child was released before it was reaped";
}

// Lines that come fast are read together, yet none waits for the next: the
// child below stops after a burst until the test has seen its last line.
TEST(LiveProcessRunner, ALineAfterABurstArrivesWhileTheChildStillRuns) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("go"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    LineLog log;
    ProcessRunner::Result result;
    std::thread worker([&] {
        result = runOnce(QStringLiteral("/bin/sh"),
                         {"-c",
                          "for i in 1 2 3 4 5 6; do echo \"burst $i\"; sleep 0.02; done; echo waiting; "
                          "read -r go < \"$1\"; echo done",
                          "sh", fifo},
                         &log);
    });
    const auto start = Clock::now();
    while (!log.of(Stream::standardOutput).contains(QStringLiteral("waiting")) && secondsSince(start) < 60)
        std::this_thread::sleep_for(10ms);
    const bool arrived = log.of(Stream::standardOutput).contains(QStringLiteral("waiting"));
    // Lets the child go in either case, so that the run ends.
    QFile go(fifo);
    if (go.open(QIODevice::WriteOnly)) go.write("go\n");
    go.close();
    worker.join();
    EXPECT_TRUE(arrived) << "the last line of a burst was held back";
    EXPECT_EQ(result.exitCode, 0);
    QStringList expected;
    for (int i = 1; i <= 6; ++i) expected << QStringLiteral("burst %1").arg(i);
    expected << QStringLiteral("waiting") << QStringLiteral("done");
    EXPECT_EQ(log.of(Stream::standardOutput), expected);
}

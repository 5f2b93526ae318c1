#include "DefaultProcessRunner.h"

#include "AppLog.h"
#include "BoundedDataBuffer.h"
#include "LineBuffer.h"

#include <QFile>
#include <QProcessEnvironment>

#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvel {

using ProcessRunner::LineCallback;
using ProcessRunner::OutputLimit;
using ProcessRunner::Stream;
using Clock = std::chrono::steady_clock;

namespace {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~UniqueFd() { reset(); }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);  // close errors carry no meaning here
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

void notify(int eventFd) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(eventFd, &one, sizeof one);
}

void consume(int eventFd) {
    uint64_t value = 0;
    [[maybe_unused]] const ssize_t n = ::read(eventFd, &value, sizeof value);
}

QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The state shared with the cancellation callback, which may run on any thread.
struct RunState {
    std::mutex lock;
    pid_t pid = 0;
    bool finished = false;
    bool timedOut = false;
    bool cancelled = false;
    bool inOwnProcessGroup = false;
    UniqueFd wake;  // wakes the supervising thread on cancellation

    void cancel() {
        {
            std::lock_guard guard(lock);
            if (finished) return;
            cancelled = true;
        }
        if (wake.valid()) notify(wake.get());
    }

    bool isCancelled() {
        std::lock_guard guard(lock);
        return cancelled;
    }

    void terminate(bool forceKill) {
        pid_t target;
        bool group;
        {
            std::lock_guard guard(lock);
            if (finished || pid <= 0) return;
            target = pid;
            group = inOwnProcessGroup;
        }
        // The child is not reaped before supervision ends, so `target` cannot
        // have been reused by another process.
        if (forceKill) {
            if (group) ::kill(-target, SIGKILL);
            ::kill(target, SIGKILL);
        } else {
            if (group) ::kill(-target, SIGTERM);
            ::kill(target, SIGTERM);
        }
    }
};

// Counts the readers that have reached the end of their stream.
struct DrainLatch {
    std::mutex mutex;
    std::condition_variable changed;
    int open = 0;

    // Under the lock as well: the first reader already runs when the second is counted.
    void enter() {
        std::lock_guard guard(mutex);
        ++open;
    }
    void done() {
        std::lock_guard guard(mutex);
        --open;
        changed.notify_all();
    }
    bool waitFor(std::chrono::milliseconds limit) {
        std::unique_lock guard(mutex);
        return changed.wait_for(guard, limit, [this] { return open == 0; });
    }
};

struct PipeReader {
    PipeReader(Stream stream, OutputLimit limit, qint64 maxLineBytes)
        : stream(stream), retained(limit), lines(maxLineBytes) {}

    Stream stream;
    UniqueFd readEnd;
    UniqueFd writeEnd;
    BoundedDataBuffer retained;
    LineBuffer lines;
    std::thread thread;

    // Reads until end of stream or until `stopFd` is signalled (drain abandoned).
    void readAll(int stopFd, const LineCallback& onLine, DrainLatch& latch) {
        QByteArray chunk(65536, Qt::Uninitialized);
        const auto deliver = [&](const QStringList& complete) {
            if (!onLine) return;
            for (const QString& line : complete) onLine(line, stream);
        };
        pollfd fds[2] = {{readEnd.get(), POLLIN, 0}, {stopFd, POLLIN, 0}};
        bool abandoned = false;
        for (;;) {
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (fds[1].revents) {
                abandoned = true;
                break;
            }
            if (!fds[0].revents) continue;
            const ssize_t n = ::read(readEnd.get(), chunk.data(), chunk.size());
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) break;
            const QByteArrayView bytes(chunk.constData(), n);
            retained.append(bytes);
            deliver(lines.append(bytes));
        }
        if (!abandoned) deliver(lines.flush());
        latch.done();
    }
};

// Spawns `argv[0]` with the given descriptors as standard input, output and
// error (-1: the null device), every other descriptor closed, a clean signal
// mask and default dispositions, leading a new process group. Returns 0 or the
// error number.
int spawnChild(pid_t& pid, char* const argv[], char* const envp[], int inFd, int outFd, int errFd) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    if (int rc = posix_spawn_file_actions_init(&actions)) return rc;
    if (int rc = posix_spawnattr_init(&attr)) {
        posix_spawn_file_actions_destroy(&actions);
        return rc;
    }
    int rc = 0;
    const auto step = [&rc](int result) {
        if (rc == 0) rc = result;
    };
    if (outFd >= 0)
        step(posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO));
    else
        step(posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0));
    if (errFd >= 0)
        step(posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO));
    else
        step(posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0));
    if (inFd >= 0)
        step(posix_spawn_file_actions_adddup2(&actions, inFd, STDIN_FILENO));
    else
        step(posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0));
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    step(posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1));
#endif
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    step(posix_spawnattr_setsigmask(&attr, &none));
    step(posix_spawnattr_setsigdefault(&attr, &all));
    step(posix_spawnattr_setpgroup(&attr, 0));
    step(posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
    if (rc == 0) rc = posix_spawn(&pid, argv[0], &actions, &attr, argv, envp);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return rc;
}

// Owned C strings for argv / envp.
class CStringList {
public:
    explicit CStringList(QList<QByteArray> items) : items_(std::move(items)) {
        for (QByteArray& item : items_) pointers_.push_back(item.data());
        pointers_.push_back(nullptr);
    }
    char* const* data() const { return pointers_.data(); }

private:
    QList<QByteArray> items_;
    std::vector<char*> pointers_;
};

CStringList environmentBlock() {
    QList<QByteArray> entries;
    for (const QString& entry : ProcessRunner::defaultEnvironment().toStringList()) entries.append(entry.toLocal8Bit());
    return CStringList(std::move(entries));
}

int openPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

int decodeStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return WTERMSIG(status);
    return status;
}

// Waits for the child to end, sending the time-out and cancellation signals on
// the way. Returns its termination status.
int supervise(RunState& state, pid_t pid, std::optional<Clock::time_point> timeoutAt,
              std::chrono::milliseconds killDelay) {
    const UniqueFd pidFd(openPidFd(pid));
    std::optional<Clock::time_point> killAt;
    bool terminating = false;
    const auto beginTermination = [&](Clock::time_point now) {
        if (terminating) return;
        terminating = true;
        state.terminate(false);
        killAt = now + killDelay;
    };
    for (;;) {
        int status = 0;
        const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
        if (reaped == pid) return decodeStatus(status);
        if (reaped < 0 && errno != EINTR) return -1;  // reaped by someone else: status unknown

        const Clock::time_point now = Clock::now();
        if (timeoutAt && now >= *timeoutAt) {
            timeoutAt.reset();
            {
                std::lock_guard guard(state.lock);
                state.timedOut = true;
            }
            beginTermination(now);
        }
        if (state.isCancelled()) beginTermination(now);
        if (killAt && now >= *killAt) {
            killAt.reset();
            state.terminate(true);
        }

        int waitMs = -1;
        for (const auto& due : {timeoutAt, killAt}) {
            if (!due) continue;
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*due - now).count();
            const int bounded = static_cast<int>(std::clamp<long long>(ms, 0, 60000));
            waitMs = waitMs < 0 ? bounded : std::min(waitMs, bounded);
        }
        // Without a pid descriptor the exit is noticed by polling.
        if (!pidFd.valid() && (waitMs < 0 || waitMs > 20)) waitMs = 20;
        pollfd fds[2] = {{state.wake.get(), POLLIN, 0}, {pidFd.get(), POLLIN, 0}};
        if (::poll(fds, pidFd.valid() ? 2 : 1, waitMs) > 0 && (fds[0].revents & POLLIN)) consume(state.wake.get());
    }
}

// The reading end of a pipe whose writing end only this process holds, never
// written and never closed: a reader sees end of file when, and only when, the
// application is gone, however it ended. -1 while no pipe could be made.
int lifelineReadEnd() {
    static std::mutex lock;
    static int readEnd = -1;
    std::lock_guard guard(lock);
    if (readEnd < 0) {
        int fds[2];
        // Close-on-exec: no child, and so no watchdog, ever holds the writing end.
        if (::pipe2(fds, O_CLOEXEC) == 0) readEnd = fds[0];
    }
    return readEnd;
}

pid_t startWatchdog(pid_t child, char* const envp[]) {
    const int lifeline = lifelineReadEnd();
    if (lifeline < 0) return 0;  // with the null device as its input it would end the child at once
    const CStringList argv({QByteArrayLiteral("/bin/sh"), QByteArrayLiteral("-c"),
                            DefaultProcessRunner::watchdogScript(), QByteArrayLiteral("sh"),
                            QByteArray::number(::getpid()), QByteArray::number(child)});
    pid_t pid = 0;
    return spawnChild(pid, argv.data(), envp, lifeline, -1, -1) == 0 ? pid : 0;
}

// Once the child is reaped the watchdog has nothing left to guard, and the
// child's number may be handed to an unrelated process: end it and its sleep.
void stopWatchdog(pid_t watchdog) {
    if (watchdog <= 0) return;
    ::kill(-watchdog, SIGKILL);
    ::kill(watchdog, SIGKILL);
    while (::waitpid(watchdog, nullptr, 0) < 0 && errno == EINTR) {
    }
}

std::optional<Clock::time_point> deadlineAfter(double seconds) {
    if (!(seconds < 1e9)) return std::nullopt;  // NaN or effectively unlimited
    return Clock::now() +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(0.0, seconds)));
}

}  // namespace

QByteArray DefaultProcessRunner::watchdogScript() {
    // Blocked in a read of the lifeline until the application is gone: no
    // process, no wake-up while the child runs.
    return QByteArrayLiteral(
        "trap '' INT HUP TERM\n"
        "while read -r line; do :; done\n"
        "kill -0 \"$2\" 2>/dev/null || exit 0\n"
        "kill -TERM \"-$2\" \"$2\" 2>/dev/null\n"
        "sleep 3\n"
        "kill -KILL \"-$2\" \"$2\" 2>/dev/null");
}

ProcessRunner::Result DefaultProcessRunner::run(const QString& executable, const QStringList& arguments,
                                                double timeoutSeconds, OutputLimit limit, const LineCallback& onLine,
                                                std::stop_token stop) {
    RunState state;
    state.wake = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    const std::stop_callback onStop(stop, [&state] { state.cancel(); });

    ProcessRunner::Result result;
    if (state.isCancelled()) {
        std::lock_guard guard(state.lock);
        state.finished = true;
        result.exitCode = ProcessRunner::cancelledExitCode;
        result.cancelled = true;
        return result;
    }

    const qint64 maxErrorLine = limit.isCapped() ? std::max<qint64>(*limit.bytes, 1) : LineBuffer::defaultMaxLineBytes;
    PipeReader out(Stream::standardOutput, limit, maxStandardOutputLineBytes);
    PipeReader err(Stream::standardError, limit, maxErrorLine);
    PipeReader* const readers[] = {&out, &err};
    UniqueFd readersStop(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    DrainLatch latch;

    int setupError = state.wake.valid() && readersStop.valid() ? 0 : errno;
    for (PipeReader* reader : readers) {
        int fds[2];
        if (setupError == 0 && ::pipe2(fds, O_CLOEXEC) != 0) setupError = errno;
        if (setupError != 0) break;
        reader->readEnd = UniqueFd(fds[0]);
        reader->writeEnd = UniqueFd(fds[1]);
    }
    const auto launchFailure = [&](int error) {
        return QStringLiteral("Failed to launch %1: %2").arg(executable, errorText(error));
    };
    const auto finish = [&](int exitCode, const QString& launchError) {
        std::lock_guard guard(state.lock);
        state.finished = true;
        state.pid = 0;
        result.standardOutput = QString::fromUtf8(out.retained.snapshot());
        result.standardError = launchError.isEmpty() ? QString::fromUtf8(err.retained.snapshot()) : launchError;
        result.timedOut = state.timedOut;
        result.cancelled = state.cancelled;
        result.exitCode = state.timedOut ? ProcessRunner::timedOutExitCode : exitCode;
        return result;
    };
    if (setupError != 0) return finish(ProcessRunner::launchFailedExitCode, launchFailure(setupError));

    for (PipeReader* reader : readers) {
        try {
            latch.enter();
            reader->thread = std::thread(
                [reader, stopFd = readersStop.get(), &onLine, &latch] { reader->readAll(stopFd, onLine, latch); });
        } catch (const std::system_error& e) {
            latch.done();
            setupError = e.code().value();
            break;
        }
    }
    // Waits for the readers (at most the drain limit), then makes sure none is
    // still blocked before the caller's descriptors go away.
    const auto drainAndJoin = [&] {
        for (PipeReader* reader : readers) reader->writeEnd.reset();
        if (!latch.waitFor(timing_.drainLimit)) {
            qCDebug(AppLog::coordinator())
                << "Timed out draining subprocess pipes; finishing without the trailing output";
            notify(readersStop.get());
        }
        for (PipeReader* reader : readers)
            if (reader->thread.joinable()) reader->thread.join();
    };
    if (setupError != 0) {
        notify(readersStop.get());
        drainAndJoin();
        return finish(ProcessRunner::launchFailedExitCode, launchFailure(setupError));
    }

    const std::optional<Clock::time_point> timeoutAt = deadlineAfter(timeoutSeconds);
    if (state.isCancelled()) {
        drainAndJoin();
        return finish(ProcessRunner::cancelledExitCode, {});
    }

    QList<QByteArray> argvItems{QFile::encodeName(executable)};
    for (const QString& argument : arguments) argvItems.append(argument.toUtf8());
    const CStringList argv(std::move(argvItems));
    const CStringList envp = environmentBlock();
    pid_t pid = 0;
    const int spawnError = spawnChild(pid, argv.data(), envp.data(), -1, out.writeEnd.get(), err.writeEnd.get());
    if (spawnError != 0) {
        drainAndJoin();
        return finish(ProcessRunner::launchFailedExitCode, launchFailure(spawnError));
    }
    {
        std::lock_guard guard(state.lock);
        state.pid = pid;
        state.inOwnProcessGroup = true;  // POSIX_SPAWN_SETPGROUP, set before exec
    }
    for (PipeReader* reader : readers) reader->writeEnd.reset();
    const pid_t watchdog = startWatchdog(pid, envp.data());

    const int status = supervise(state, pid, timeoutAt, timing_.killDelay);
    {
        std::lock_guard guard(state.lock);
        state.pid = 0;  // reaped: never signal this number again
    }
    stopWatchdog(watchdog);
    drainAndJoin();
    return finish(status, {});
}

}  // namespace quorvel

#include "LiveProcessRunner.h"

#include "AppLog.h"
#include "BoundedDataBuffer.h"
#include "LineBuffer.h"

#include <QFile>
#include <QProcessEnvironment>

#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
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
    void wait() {
        std::unique_lock guard(mutex);
        changed.wait(guard, [this] { return open == 0; });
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

    // Reads until end of stream or until `stopFd` is signalled (drain abandoned).
    //
    // Every read wakes this thread, and a wake-up costs more than the lines it
    // brings: when lines come faster than `gather`, the reader lets them
    // collect for the rest of that interval after its last read and takes them
    // together, for as long as the interval keeps finding some waiting. At the
    // rate the output comes the pause never lets the pipe fill past half, so
    // a chatty child never waits for the reader; once `exitedFd` is signalled
    // (the child has ended) nothing is held back.
    void readAll(int stopFd, int exitedFd, std::chrono::milliseconds gather, const LineCallback& onLine) {
        thread_local QByteArray chunk(65536, Qt::Uninitialized);
        const auto deliver = [&](const QStringList& complete) {
            if (!onLine) return;
            for (const QString& line : complete) onLine(line, stream);
        };
        const int pipeSize = ::fcntl(readEnd.get(), F_GETPIPE_SZ);
        const double halfPipe = pipeSize > 0 ? pipeSize / 2.0 : 32768.0;
        bool abandoned = false;
        bool exited = false;
        std::optional<Clock::time_point> lastRead;
        Clock::duration pause{0};  // zero: read each chunk as it comes
        for (;;) {
            // Syscalls are few on purpose: a cycle is one wait and one read.
            if (pause.count() > 0 && !exited) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(*lastRead + pause - Clock::now());
                pollfd wait[2] = {{stopFd, POLLIN, 0}, {exitedFd, POLLIN, 0}};
                if (left.count() > 0 && ::poll(wait, 2, int(left.count())) > 0) {
                    if (wait[0].revents) {
                        abandoned = true;
                        break;
                    }
                    exited = wait[1].revents != 0;
                }
            } else {
                pollfd wait[2] = {{readEnd.get(), POLLIN, 0}, {stopFd, POLLIN, 0}};
                if (::poll(wait, 2, -1) < 0) {
                    if (errno == EINTR) continue;
                    break;
                }
                if (wait[1].revents) {
                    abandoned = true;
                    break;
                }
                if (!wait[0].revents) continue;
            }
            // The reading end does not block.
            const ssize_t n = ::read(readEnd.get(), chunk.data(), chunk.size());
            if (n < 0 && errno == EAGAIN) {
                // Nothing came during the pause: the lines have slowed down; take the next as it comes.
                pause = Clock::duration{0};
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            const Clock::time_point now = Clock::now();
            if (lastRead && n < chunk.size() && (pause.count() > 0 || now - *lastRead < gather)) {
                const auto sinceLast = std::chrono::duration_cast<Clock::duration>(now - *lastRead);
                // As long as the bytes just read took, scaled to half a pipe.
                const auto halfFull = std::chrono::duration_cast<Clock::duration>(sinceLast * (halfPipe / double(n)));
                pause = std::min<Clock::duration>(gather, halfFull);
            } else {
                pause = Clock::duration{0};
            }
            lastRead = now;
            const QByteArrayView bytes(chunk.constData(), n);
            retained.append(bytes);
            deliver(lines.append(bytes));
        }
        if (!abandoned) deliver(lines.flush());
    }
};

// What a run shares with the threads that read its pipes. They hold it as well,
// so it outlives the last step a reader takes after reporting its end.
struct RunPipes {
    RunPipes(OutputLimit limit, qint64 maxErrorLine)
        : out(Stream::standardOutput, limit, LiveProcessRunner::maxStandardOutputLineBytes),
          err(Stream::standardError, limit, maxErrorLine) {}

    PipeReader out;
    PipeReader err;
    UniqueFd stop{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};    // read no further: the drain was given up
    UniqueFd exited{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};  // the child has ended: hold nothing back
    DrainLatch latch;
};

// The threads that read the runs' pipes, kept for the next run when their
// stream has ended: a thread started for every stream cost more than reading a
// download's output. A task never waits for a thread (a blocked reader must not
// hold up another run's); a thread left without work for a while ends.
class ReaderThreads {
public:
    static ReaderThreads& shared() {
        // Never destroyed: parked threads may still wait on it while the process ends.
        static auto* const threads = new ReaderThreads;
        return *threads;
    }

    // Runs `task` on a parked thread, or on a new one. Throws std::system_error
    // when no thread can be started.
    void start(std::function<void()> task) {
        {
            std::lock_guard guard(mutex_);
            if (!parked_.empty()) {
                Parked* parked = parked_.back();
                parked_.pop_back();
                parked->task = std::move(task);
                parked->wake.notify_one();
                return;
            }
        }
        std::thread([this, task = std::move(task)]() mutable { serve(std::move(task)); }).detach();
    }

private:
    static constexpr std::chrono::seconds idleLimit{30};

    struct Parked {
        std::function<void()> task;
        std::condition_variable wake;
    };

    void serve(std::function<void()> task) {
        Parked parked;
        for (;;) {
            task();
            task = nullptr;  // releases what the task held before the thread parks
            std::unique_lock guard(mutex_);
            parked_.push_back(&parked);
            if (!parked.wake.wait_for(guard, idleLimit, [&] { return bool(parked.task); })) {
                std::erase(parked_, &parked);
                return;
            }
            task = std::exchange(parked.task, nullptr);
        }
    }

    std::mutex mutex_;
    std::vector<Parked*> parked_;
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
// the way; `beforeReap` runs once it has ended, while its number is still its
// own. Returns its termination status.
int supervise(RunState& state, pid_t pid, std::optional<Clock::time_point> timeoutAt,
              std::chrono::milliseconds killDelay, const std::function<void()>& beforeReap) {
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
        siginfo_t ended{};
        const int checked = ::waitid(P_PID, id_t(pid), &ended, WEXITED | WNOHANG | WNOWAIT);
        if (checked == 0 && ended.si_pid == pid) {
            beforeReap();
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0)
                if (errno != EINTR) return -1;
            return decodeStatus(status);
        }
        if (checked < 0 && errno != EINTR) return -1;  // reaped by someone else: status unknown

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

// The application's orphan watchdog, one /bin/sh for all its children, started
// with the first. Its standard input is a pipe whose writing end only this
// process holds (close-on-exec, never written), so it sleeps in a read, without
// running, until the end of file that the application's end brings, however it
// ended. A child under watch is an empty file named by its number in a folder
// only this user may enter: watching and releasing one cost a file each and
// never wake the watchdog (a watchdog process per child cost more than reading
// the child's whole output). Then it sends each child's group and the child
// SIGTERM, 3 s later SIGKILL, and removes the folder.
class OrphanWatchdog {
public:
    static OrphanWatchdog& shared() {
        // Never destroyed: runs may still release children while the process ends.
        static auto* const watchdog = new OrphanWatchdog;
        return *watchdog;
    }

    // Starts the watchdog when none runs. Done before a child is spawned, so the
    // moment between its start and its watch, when the application's end would
    // leave it behind, is no longer than writing one name.
    void prepare(char* const envp[]) {
        std::lock_guard guard(lock_);
        ensureRunning(envp);
    }

    // Puts a running child under watch, starting the watchdog when none runs.
    void watch(pid_t child, char* const envp[]) {
        std::lock_guard guard(lock_);
        if (!ensureRunning(envp)) return;
        ::mknodat(folder_.get(), QByteArray::number(child).constData(), S_IFREG | 0600, 0);
    }

    // Before the child is reaped: from then on its number may belong to another process.
    void release(pid_t child) {
        std::lock_guard guard(lock_);
        if (folder_.valid()) ::unlinkat(folder_.get(), QByteArray::number(child).constData(), 0);
    }

private:
    // With the lock held.
    bool ensureRunning(char* const envp[]) {
        // A watchdog someone ended is replaced; the children it watched stay in the folder.
        if (watchdog_ > 0 && ::waitpid(watchdog_, nullptr, WNOHANG) == 0) return true;
        watchdog_ = 0;
        for (const QByteArray& base : {qgetenv("XDG_RUNTIME_DIR"), QByteArrayLiteral("/tmp")}) {
            if (folder_.valid() || base.isEmpty()) continue;
            QByteArray path = base + "/quorvel-children-XXXXXX";
            if (!::mkdtemp(path.data())) continue;  // made with mode 0700
            folder_ = UniqueFd(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            folderPath_ = path;
        }
        if (!folder_.valid()) return false;
        if (!lifelineReadEnd_.valid()) {
            int fds[2];
            if (::pipe2(fds, O_CLOEXEC) != 0) return false;
            lifelineReadEnd_ = UniqueFd(fds[0]);
            // The writing end stays open, unwritten, for as long as this process lives.
        }
        const CStringList argv({QByteArrayLiteral("/bin/sh"), QByteArrayLiteral("-c"),
                                LiveProcessRunner::watchdogScript(), QByteArrayLiteral("sh"), folderPath_});
        pid_t pid = 0;
        if (spawnChild(pid, argv.data(), envp, lifelineReadEnd_.get(), -1, -1) != 0) return false;
        watchdog_ = pid;
        return true;
    }

    std::mutex lock_;
    pid_t watchdog_ = 0;
    UniqueFd lifelineReadEnd_;
    UniqueFd folder_;
    QByteArray folderPath_;
};

std::optional<Clock::time_point> deadlineAfter(double seconds) {
    if (!(seconds < 1e9)) return std::nullopt;  // NaN or effectively unlimited
    return Clock::now() +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(0.0, seconds)));
}

}  // namespace

QByteArray LiveProcessRunner::watchdogScript() {
    return QByteArrayLiteral(
        "trap '' INT HUP TERM\n"
        "while read -r line; do :; done\n"
        "folder=$1\n"
        "cd \"$folder\" 2>/dev/null || exit 0\n"
        "set -- [0-9]*\n"
        "if [ -e \"$1\" ]; then\n"
        "    for child do kill -TERM \"-$child\" \"$child\" 2>/dev/null; done\n"
        "    sleep 3\n"
        "    for child do kill -KILL \"-$child\" \"$child\" 2>/dev/null; done\n"
        "fi\n"
        "cd / && rm -rf -- \"$folder\"");
}

ProcessRunner::Result LiveProcessRunner::run(const QString& executable, const QStringList& arguments,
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
    const auto pipes = std::make_shared<RunPipes>(limit, maxErrorLine);
    PipeReader& out = pipes->out;
    PipeReader& err = pipes->err;
    PipeReader* const readers[] = {&out, &err};

    int setupError = state.wake.valid() && pipes->stop.valid() && pipes->exited.valid() ? 0 : errno;
    for (PipeReader* reader : readers) {
        int fds[2];
        if (setupError == 0 && ::pipe2(fds, O_CLOEXEC) != 0) setupError = errno;
        if (setupError != 0) break;
        reader->readEnd = UniqueFd(fds[0]);
        reader->writeEnd = UniqueFd(fds[1]);
        // Only the reading end: the child's end stays blocking, as programs expect.
        if (::fcntl(fds[0], F_SETFL, O_NONBLOCK) != 0) setupError = errno;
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
            pipes->latch.enter();
            ReaderThreads::shared().start([pipes, reader, gather = timing_.gatherInterval, &onLine] {
                reader->readAll(pipes->stop.get(), pipes->exited.get(), gather, onLine);
                pipes->latch.done();
            });
        } catch (const std::system_error& e) {
            pipes->latch.done();
            setupError = e.code().value();
            break;
        }
    }
    // Waits for the readers (at most the drain limit), then until none still
    // reads: their line callback and the caller's descriptors end with the run.
    const auto drainAndJoin = [&] {
        for (PipeReader* reader : readers) reader->writeEnd.reset();
        notify(pipes->exited.get());
        if (!pipes->latch.waitFor(timing_.drainLimit)) {
            qCDebug(AppLog::coordinator())
                << "Timed out draining subprocess pipes; finishing without the trailing output";
            notify(pipes->stop.get());
            pipes->latch.wait();
        }
    };
    if (setupError != 0) {
        notify(pipes->stop.get());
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
    OrphanWatchdog::shared().prepare(envp.data());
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
    OrphanWatchdog::shared().watch(pid, envp.data());

    const int status =
        supervise(state, pid, timeoutAt, timing_.killDelay, [pid] { OrphanWatchdog::shared().release(pid); });
    {
        std::lock_guard guard(state.lock);
        state.pid = 0;  // reaped: never signal this number again
    }
    drainAndJoin();
    return finish(status, {});
}

}  // namespace quorvel

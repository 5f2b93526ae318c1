#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class QProcessEnvironment;

namespace quorvel {

// Values shared by every runner of child processes.
namespace ProcessRunner {

// How much of one output stream a run keeps for its result. Applies to
// standard output and standard error separately; every line is delivered to the
// line callback whatever the cap.
struct OutputLimit {
    // Keeps the last `bytes` bytes (negative counts as 0).
    static OutputLimit capped(qint64 bytes) { return OutputLimit{bytes < 0 ? 0 : bytes}; }
    static OutputLimit uncapped() { return OutputLimit{std::nullopt}; }

    bool isCapped() const { return bytes.has_value(); }

    std::optional<qint64> bytes;  // absent: uncapped
    friend bool operator==(const OutputLimit&, const OutputLimit&) = default;
};

// Outcome of one run. A run never fails with an error: launch failure, time-out
// and cancellation are all expressed here.
struct Result {
    // The child's exit status, or the number of the signal that ended it;
    // 124 when the time limit fired, 127 when the launch failed, 143 when the
    // run was cancelled before the child was started.
    int exitCode = 0;
    QString standardOutput;  // retained tail, UTF-8 with U+FFFD for bad bytes
    QString standardError;   // the same, or the launch-failure sentence
    bool timedOut = false;
    bool cancelled = false;
    friend bool operator==(const Result&, const Result&) = default;
};

enum class Stream { standardOutput, standardError };

// One complete line (without its terminator) and the stream it came from.
using LineCallback = std::function<void(const QString& line, Stream stream)>;

constexpr int timedOutExitCode = 124;
constexpr int launchFailedExitCode = 127;
constexpr int cancelledExitCode = 143;

// The environment of every child: this process's environment with PATH rebuilt
// (bundle tool folder first, then the current PATH, then the usual install
// folders; relative entries, empty entries and repeats dropped).
QProcessEnvironment defaultEnvironment();
// The same computation over explicit inputs.
QProcessEnvironment childEnvironment(const QProcessEnvironment& base, const QStringList& bundledFolders,
                                     const QString& homeDirectory);

}  // namespace ProcessRunner

// Starts outside programs as supervised child processes. Every program the
// application runs goes through this interface.
//
// `run` blocks the calling (worker) thread until the run is over and returns its
// Result; never call it on the GUI thread.
//  - `executable` is an absolute path; `arguments` reach the child unchanged (no
//    shell). The child gets its own process group, /dev/null as standard input,
//    ProcessRunner::defaultEnvironment() and no other inherited descriptors.
//  - After `timeoutSeconds` the child's group gets SIGTERM, 1.5 s later (the
//    live runner's default) SIGKILL;
//    the result then has exit code 124 and `timedOut`.
//  - A stop requested on `stop` is the caller's cancellation: before launch the
//    run returns 143 at once without starting anything; during the run the
//    child's group is signalled as on a time-out and the result has `cancelled`.
//  - `onLine` (may be empty) receives every line of both streams, LF, CR and
//    CR-LF all ending a line, empty lines skipped. It runs on the runner's two
//    reader threads, one per stream, so it may run for an output line and an
//    error line at the same time and must guard its own state. Lines of one
//    stream arrive in order. Every call happens before `run` returns.
//  - Once the child has exited the pipes are drained for at most 5 s (the live
//    runner's default; a grandchild may hold them open); later output is dropped.
class ProcessRunning {
public:
    virtual ~ProcessRunning() = default;

    virtual ProcessRunner::Result run(const QString& executable, const QStringList& arguments, double timeoutSeconds,
                                      ProcessRunner::OutputLimit limit, const ProcessRunner::LineCallback& onLine,
                                      std::stop_token stop) = 0;
};

namespace ProcessRunner {
// The application's shared runner (a LiveProcessRunner), made on first use.
std::shared_ptr<ProcessRunning> defaultRunner();
}  // namespace ProcessRunner

}  // namespace quorvel

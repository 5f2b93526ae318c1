#pragma once

#include "ProcessRunning.h"

#include <QByteArray>

#include <chrono>

namespace quorvel {

// The live runner: posix_spawn with the child leading its own process group,
// one reader thread per pipe (threads kept between runs), and the supervision
// (time-out, cancellation, drain) on the calling thread. Holds no state but
// its timing; instances are interchangeable.
//
// Children are under the application's orphan watchdog, a small /bin/sh that
// ends their groups when this application disappears first (crash, forced
// quit). It waits in a read of a pipe whose writing end only this process
// holds, so it learns of the application's end from the end of file, without
// polling; a child is watched from its start until just before it is reaped.
class LiveProcessRunner final : public ProcessRunning {
public:
    static constexpr qint64 maxStandardOutputLineBytes = 67108864;

    struct Timing {
        // From SIGTERM (time-out or cancellation) to SIGKILL.
        std::chrono::milliseconds killDelay{1500};
        // How long the pipes are read once the child has exited.
        std::chrono::milliseconds drainLimit{5000};
        // Lines of a stream that come faster than this are read together, at
        // most this long after they were written; zero reads each as it comes.
        std::chrono::milliseconds gatherInterval{250};
    };

    LiveProcessRunner() = default;
    explicit LiveProcessRunner(Timing timing) : timing_(timing) {}
    const Timing& timing() const { return timing_; }

    ProcessRunner::Result run(const QString& executable, const QStringList& arguments, double timeoutSeconds,
                              ProcessRunner::OutputLimit limit, const ProcessRunner::LineCallback& onLine,
                              std::stop_token stop) override;

    // The watchdog's script; its standard input is the lifeline pipe, $1 the
    // folder that names the children under watch.
    static QByteArray watchdogScript();

private:
    Timing timing_;
};

}  // namespace quorvel

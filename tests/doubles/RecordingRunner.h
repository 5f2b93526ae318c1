/*
 * Notes each run under a lock, then has the script answer it, or UnhurriedRunner when the script
 * is empty. The call is stored before the answer is sought, so a run still in progress is already
 * counted.
 */
#pragma once

#include "ProcessRunning.h"
#include "UnhurriedRunner.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <stop_token>
#include <vector>

namespace quorvel::test {

// A runner that records every run and hands it to `script`, by default the
// real runner. Thread-safe.
class RecordingRunner final : public ProcessRunning {
public:
    struct Call {
        QString executable;
        QStringList arguments;
        // Lets a script that blocks notice a stop request.
        std::stop_token stop;
    };
    using Script = std::function<ProcessRunner::Result(const Call&)>;

    explicit RecordingRunner(Script script = {}) : script_(std::move(script)) {}

    ProcessRunner::Result run(const QString& executable, const QStringList& arguments, double timeoutSeconds,
                              ProcessRunner::OutputLimit limit, const ProcessRunner::LineCallback& onLine,
                              std::stop_token stop) override {
        const Call call{executable, arguments, stop};
        {
            // Held only for the append, so runs can overlap and a script can read calls() without
            // deadlock.
            std::lock_guard lock(mutex_);
            calls_.push_back(call);
        }
        // A script sees neither the time limit, the output limit nor the line callback.
        if (script_) return script_(call);
        return UnhurriedRunner().run(executable, arguments, timeoutSeconds, limit, onLine, stop);
    }

    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    int count() const { return int(calls().size()); }

private:
    const Script script_;
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

}  // namespace quorvel::test

#pragma once

#include "ProcessRunning.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>
#include <vector>

namespace quorvel::test {

// An engine run answered in the test: lines printed, then the run's result.
struct EngineReply {
    QStringList lines;
    ProcessRunner::Result result;

    static EngineReply printing(QStringList lines) { return {std::move(lines), {}}; }
    static EngineReply failing(const QString& errorOutput) { return {{}, {1, {}, errorOutput, false, false}}; }
};

// A runner that starts nothing. "--version" is answered at once; every other run
// is answered by `respond`, and while the runner holds runs it waits until the
// test releases it or its stop is requested (then it reports a cancelled run, as
// the real runner does after killing the child). A runner that ignores stops
// answers late instead, like a child that finished just as it was stopped.
class HeldRunner final : public ProcessRunning {
public:
    // `run`: the run's number in starting order, from 0.
    using Respond = std::function<EngineReply(const QStringList& arguments, size_t run)>;

    explicit HeldRunner(Respond respond, bool honourStops = true)
        : respond_(std::move(respond)), honourStops_(honourStops) {}

    ProcessRunner::Result run(const QString&, const QStringList& arguments, double, ProcessRunner::OutputLimit,
                              const ProcessRunner::LineCallback& onLine, std::stop_token stop) override {
        const ProcessRunner::Result cancelled{ProcessRunner::cancelledExitCode, {}, {}, false, true};
        if (stop.stop_requested()) return cancelled;
        if (arguments == QStringList{QStringLiteral("--version")}) return {0, QStringLiteral("2023.03.04\n"), {}};

        auto state = std::make_shared<Run>();
        state->arguments = arguments;
        std::stop_callback wake(stop, [this] {
            std::lock_guard guard(mutex_);
            changed_.notify_all();
        });
        size_t index = 0;
        {
            std::unique_lock lock(mutex_);
            index = runs_.size();
            runs_.push_back(state);
            changed_.notify_all();
            changed_.wait(lock, [&] {
                return !holding_ || released_.count(index) > 0 || (honourStops_ && stop.stop_requested());
            });
        }
        if (honourStops_ && stop.stop_requested()) return cancelled;
        const EngineReply reply = respond_(arguments, index);
        if (onLine)
            for (const QString& line : reply.lines) onLine(line, ProcessRunner::Stream::standardOutput);
        return reply.result;
    }

    void hold() {
        std::lock_guard guard(mutex_);
        holding_ = true;
    }
    // Lets the run with this number (in starting order) finish, also one that
    // has not started yet.
    void release(size_t index) {
        std::lock_guard guard(mutex_);
        released_.insert(index);
        changed_.notify_all();
    }
    void releaseAll() {
        std::lock_guard guard(mutex_);
        holding_ = false;
        changed_.notify_all();
    }
    // Waits until `count` runs (version queries aside) have started.
    bool waitForRuns(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return runs_.size() >= count; });
    }
    size_t runCount() const {
        std::lock_guard guard(mutex_);
        return runs_.size();
    }
    // The link of each run: the engine gets it last, after "--".
    QStringList links() const {
        std::lock_guard guard(mutex_);
        QStringList result;
        for (const auto& run : runs_) result.append(run->arguments.last());
        return result;
    }

private:
    struct Run {
        QStringList arguments;
    };

    Respond respond_;
    const bool honourStops_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::shared_ptr<Run>> runs_;
    std::set<size_t> released_;
    bool holding_ = false;
};

}  // namespace quorvel::test

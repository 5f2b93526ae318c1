#pragma once

#include "ProcessRunning.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <mutex>

namespace quorvel::test {

// Stands in for the engine's listing runs: each link prints the entry lines set
// for it (or fails), and runs can be held until released, so a test controls
// when a check ends and sees cancellation arrive. Thread-safe.
class FakeListingEngine final : public ProcessRunning {
public:
    void setListing(const QString& url, const QStringList& entryLines) {
        std::lock_guard guard(mutex_);
        listings_[url] = entryLines;
    }
    void setFailing(const QString& url, bool failing) {
        std::lock_guard guard(mutex_);
        failing_[url] = failing;
    }
    // While held, listing runs wait (a stop still ends them).
    void hold() {
        std::lock_guard guard(mutex_);
        held_ = true;
    }
    void release() {
        {
            std::lock_guard guard(mutex_);
            held_ = false;
        }
        wake_.notify_all();
    }

    int runs(const QString& url) const {
        std::lock_guard guard(mutex_);
        return runs_.value(url);
    }
    int running() const {
        std::lock_guard guard(mutex_);
        return running_;
    }
    // The most listing runs of one link at the same time, and of all links.
    int mostAtOnceForOneLink() const {
        std::lock_guard guard(mutex_);
        return mostForOne_;
    }
    int mostAtOnce() const {
        std::lock_guard guard(mutex_);
        return mostAtOnce_;
    }
    // The links in the order their runs began; " (stopped)" marks a cancelled run.
    QStringList log() const {
        std::lock_guard guard(mutex_);
        // Deep copies: a shared copy would race (by the letter of the memory model)
        // with the next append, which checks the sharing with a relaxed load.
        QStringList copy;
        for (const QString& entry : log_) copy.append(QString(entry.constData(), entry.size()));
        return copy;
    }

    ProcessRunner::Result run(const QString&, const QStringList& arguments, double, ProcessRunner::OutputLimit,
                              const ProcessRunner::LineCallback& onLine, std::stop_token stop) override {
        if (arguments == QStringList{QStringLiteral("--version")}) return {0, QStringLiteral("2023.03.04\n"), {}};
        const QString url = arguments.last();
        std::unique_lock lock(mutex_);
        const qsizetype entry = log_.size();
        log_.append(url);
        ++runs_[url];
        mostForOne_ = std::max(mostForOne_, ++runningFor_[url]);
        mostAtOnce_ = std::max(mostAtOnce_, ++running_);
        const bool released = wake_.wait(lock, stop, [this] { return !held_; });
        --runningFor_[url];
        --running_;
        if (!released) {
            log_[entry] += QStringLiteral(" (stopped)");
            return {ProcessRunner::cancelledExitCode, {}, {}, false, true};
        }
        if (failing_.value(url)) return {1, {}, QStringLiteral("ERROR: HTTP Error 500: Internal Server Error")};
        const QStringList lines = listings_.value(url);
        lock.unlock();
        if (onLine)
            for (const QString& line : lines) onLine(line, ProcessRunner::Stream::standardOutput);
        return {0, lines.join(u'\n'), {}};
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    bool held_ = false;
    QHash<QString, QStringList> listings_;
    QHash<QString, bool> failing_;
    QHash<QString, int> runs_;
    QHash<QString, int> runningFor_;
    int running_ = 0;
    int mostForOne_ = 0;
    int mostAtOnce_ = 0;
    QStringList log_;
};

}  // namespace quorvel::test

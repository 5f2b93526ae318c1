#pragma once

#include "ProcessRunning.h"
#include "TestSupport.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>

namespace quorvel::test {

// The parts of an engine download command line that a stand-in engine needs.
struct DownloadCommand {
    static std::optional<DownloadCommand> of(const QStringList& arguments) {
        const qsizetype print = arguments.indexOf(QStringLiteral("--print-to-file"));
        const qsizetype output = arguments.indexOf(QStringLiteral("-o"));
        if (print < 0 || output < 0 || print + 2 >= arguments.size() || output + 1 >= arguments.size())
            return std::nullopt;
        DownloadCommand command;
        command.printFile = arguments.at(print + 2);
        command.folder = QFileInfo(arguments.at(output + 1)).path();
        command.url = arguments.last();
        command.fallback = arguments.contains(QStringLiteral("--extractor-args"));
        command.arguments = arguments;
        return command;
    }
    // Writes `bytes` as `name` in the workspace and prints its path.
    QString deliver(const QString& name, const QByteArray& bytes = QByteArray(2048, 'v')) const {
        const QString path = folder + QLatin1Char('/') + name;
        writeFile(path, bytes);
        writeFile(printFile, path.toUtf8() + '\n');
        return path;
    }

    QString printFile;
    QString folder;
    QString url;
    bool fallback = false;
    QStringList arguments;
};

// Stands in for the engine and ffprobe without starting anything. The version
// query and probes answer at once; a download prints a progress line every
// millisecond until it is released (or, with "lines=N" in its link, after N
// lines), then delivers "clip.mp4", or fails when its link holds "/fail". A
// stop ends it as cancelled; with stops held it first waits for letGo().
class StubEngine final : public ProcessRunning {
public:
    ProcessRunner::Result run(const QString& executable, const QStringList& arguments, double,
                              ProcessRunner::OutputLimit, const ProcessRunner::LineCallback& onLine,
                              std::stop_token stop) override {
        if (arguments == QStringList{QStringLiteral("--version")})
            return {0, QStringLiteral("2023.03.04"), {}, false, false};
        if (executable.endsWith(QLatin1String("ffprobe"))) return {0, QStringLiteral("240\n"), {}, false, false};
        const std::optional<DownloadCommand> command = DownloadCommand::of(arguments);
        if (!command) return {2, {}, QStringLiteral("unexpected command line"), false, false};
        const qsizetype at = command->url.indexOf(QLatin1String("lines="));
        const int lines = at < 0 ? -1 : command->url.mid(at + 6).toInt();

        std::unique_lock lock(mutex_);
        ++downloads_;
        ++running_;
        changed_.notify_all();
        for (int printed = 0;; ++printed) {
            if (stop.stop_requested()) {
                changed_.wait(lock, [this] { return !holdStops_; });
                --running_;
                return {ProcessRunner::cancelledExitCode, {}, {}, false, true};
            }
            if (releases_ > 0 || printed == lines) {
                if (printed != lines) --releases_;
                break;
            }
            lock.unlock();
            if (onLine)
                onLine(QStringLiteral("[download] %1% of 1.00MiB at 1.00MiB/s ETA 00:01")
                           .arg((printed % 99) + 0.5, 0, 'f', 1),
                       ProcessRunner::Stream::standardOutput);
            lock.lock();
            changed_.wait_for(lock, stop, std::chrono::milliseconds(1), [this] { return releases_ > 0; });
        }
        --running_;
        lock.unlock();
        if (command->url.contains(QLatin1String("/fail")))
            return {1, {}, QStringLiteral("ERROR: HTTP Error 500"), false, false};
        command->deliver(QStringLiteral("clip.mp4"));
        return {0, {}, {}, false, false};
    }

    void release(int count = 1) {
        std::lock_guard lock(mutex_);
        releases_ += count;
        changed_.notify_all();
    }
    void holdStops() {
        std::lock_guard lock(mutex_);
        holdStops_ = true;
    }
    void letGo() {
        std::lock_guard lock(mutex_);
        holdStops_ = false;
        changed_.notify_all();
    }
    // Downloads printing now (a stopped one that is held counts too).
    int running() const {
        std::lock_guard lock(mutex_);
        return running_;
    }
    int downloads() const {
        std::lock_guard lock(mutex_);
        return downloads_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    int releases_ = 0;
    int running_ = 0;
    int downloads_ = 0;
    bool holdStops_ = false;
};

}  // namespace quorvel::test

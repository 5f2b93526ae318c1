#pragma once

#include "ArtifactStoring.h"
#include "DownloadQueueCoordinator.h"
#include "ManualMainThreadExecutor.h"
#include "TestSupport.h"
#include "YtDlpTestDoubles.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quorvel::test {

// Events as the GUI thread received them, in order. Used on the GUI thread only.
class EventLog {
public:
    JobRunning::EventHandler handler() {
        return [this](const JobEvent& event) { events.push_back(event); };
    }

    // One word per event: the status kind name, "metadata", "completed",
    // "failed", "trimFailed" or "finished".
    QStringList trace() const {
        QStringList words;
        for (const JobEvent& event : events) words << word(event);
        return words;
    }
    // The trace with repeated words folded ("downloading downloading" once).
    QStringList phases() const {
        QStringList words;
        for (const QString& w : trace())
            if (words.isEmpty() || words.last() != w) words << w;
        return words;
    }
    template <class T>
    std::vector<T> all() const {
        std::vector<T> found;
        for (const JobEvent& event : events)
            if (const T* e = std::get_if<T>(&event)) found.push_back(*e);
        return found;
    }
    template <class T>
    std::optional<T> first() const {
        const std::vector<T> found = all<T>();
        if (found.empty()) return std::nullopt;
        return found.front();
    }
    std::vector<DownloadStatus> statuses() const {
        std::vector<DownloadStatus> found;
        for (const auto& e : all<JobEvents::StatusChanged>()) found.push_back(e.status);
        return found;
    }
    bool finished() const { return first<JobEvents::Finished>().has_value(); }
    bool ended() const {
        return first<JobEvents::Completed>() || first<JobEvents::Failed>() || first<JobEvents::TrimFailed>();
    }
    QString failure() const {
        const auto failed = first<JobEvents::Failed>();
        return failed ? failed->message : QString();
    }

    static QString word(const JobEvent& event) {
        if (const auto* s = std::get_if<JobEvents::StatusChanged>(&event))
            return DownloadStatus::kindName(s->status.kind);
        if (std::holds_alternative<JobEvents::MetadataUpdated>(event)) return QStringLiteral("metadata");
        if (std::holds_alternative<JobEvents::Completed>(event)) return QStringLiteral("completed");
        if (std::holds_alternative<JobEvents::Failed>(event)) return QStringLiteral("failed");
        if (std::holds_alternative<JobEvents::TrimFailed>(event)) return QStringLiteral("trimFailed");
        return QStringLiteral("finished");
    }

    std::vector<JobEvent> events;
};

inline VideoMetadata titledDetails(const QString& title) {
    VideoMetadata details;
    details.title = title;
    return details;
}

// A request that carries its details, so the job goes straight to the download.
inline JobRequest requestFor(const QString& url, const QUuid& id = QUuid::createUuid()) {
    JobRequest request;
    request.id = id;
    request.url = url;
    request.metadata = titledDetails(QStringLiteral("clip"));
    return request;
}

// Runs the manual executor's tasks on this thread until `done` holds.
inline bool pumpUntil(ManualMainThreadExecutor& executor, const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (executor.runPending() == 0) QThread::usleep(200);
    }
    return true;
}

// Waits, without running anything, until the manual executor holds a task: what
// a job thread handed to the GUI thread and now waits on or left there.
inline bool waitForPending(const ManualMainThreadExecutor& executor,
                           std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (executor.pendingCount() == 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QThread::usleep(200);
    }
    return true;
}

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

// Tools that a FixedResolver hands out: a folder that need not exist.
inline std::shared_ptr<FixedResolver> toolsAt(const QString& folder, bool withFFmpeg = true) {
    const auto tool = [&](const char* name) { return FixedResolver::at(folder + QLatin1Char('/') + name, name); };
    if (!withFFmpeg) return std::make_shared<FixedResolver>(tool("yt-dlp"));
    return std::make_shared<FixedResolver>(tool("yt-dlp"), tool("ffmpeg"), tool("ffprobe"));
}

// Command lines of other processes that mention `text` (a job's workspace
// folder is on every tool's command line of that job).
inline QStringList commandLinesMentioning(const QString& text) {
    QStringList found;
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString dir = it.next();
        bool numeric = false;
        const qint64 pid = it.fileName().toLongLong(&numeric);
        if (!numeric || pid == QCoreApplication::applicationPid()) continue;
        QByteArray line = readFile(dir + QStringLiteral("/cmdline"));
        line.replace('\0', ' ');
        if (QString::fromUtf8(line).contains(text)) found << QString::fromUtf8(line);
    }
    return found;
}

// Temporary folders for workspaces and deliveries.
struct JobFolders {
    QTemporaryDir root;
    QString workspaces() const { return root.filePath(QStringLiteral("jobs")); }
    QString downloads() const { return root.filePath(QStringLiteral("Downloads")); }
    QString workspaceOf(const QUuid& id) const { return LiveArtifactStore(workspaces()).makeWorkspace(id).directory(); }
    QStringList delivered() const { return entriesOf(downloads()); }
    // What a job left in its workspace: after a delivery only its record, which
    // the engine removes once the queue file holds the delivery.
    QStringList leftIn(const QUuid& id) const { return entriesOf(workspaceOf(id)); }

    static QStringList entriesOf(const QString& folder) {
        QStringList names;
        for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            names << info.fileName();
        return names;
    }
};

}  // namespace quorvel::test

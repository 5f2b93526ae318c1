#pragma once

#include "ArtifactStoring.h"
#include "DownloadQueueCoordinator.h"
#include "ManualMainThreadExecutor.h"
#include "StubEngine.h"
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

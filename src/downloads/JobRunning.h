#pragma once

#include "DownloadItem.h"
#include "DownloadOptions.h"
#include "DownloadPreferences.h"
#include "DownloadQuality.h"
#include "OutputPathTemplate.h"
#include "VideoMetadata.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <variant>

namespace quorvel {

class ArtifactStoring;

// One job as the engine hands it to the runner: built anew for every start from
// the queue item and the settings, never stored.
struct JobRequest {
    QUuid id;  // the queue item's id; also names the job's workspace
    QString url;
    DownloadOptions options;
    std::optional<VideoMetadata> metadata;    // absent: the job reads the details first
    std::optional<QString> existingFilePath;  // a kept file that a trim-only rerun may cut
    bool usedFallback = false;
    std::optional<double> initialProgress;
    std::optional<qint64> deliveredHeight;
    DownloadPreferences preferences;  // the settings', not the item's

    // A start of exactly 0 with no end is no trim (unlike DownloadItem::hasTrim).
    bool hasTrim() const {
        return (options.trimIn && *options.trimIn > 0) || (options.trimOut && *options.trimOut > 0);
    }
};

// What a running job reports. Every case carries the job id first.
namespace JobEvents {
struct StatusChanged {
    QUuid id;
    DownloadStatus status;
};
struct MetadataUpdated {
    QUuid id;
    VideoMetadata metadata;
};
struct Completed {
    QUuid id;
    QString filePath;
    bool usedFallback = false;
    bool sponsorBlockSkipped = false;
    std::optional<qint64> deliveredHeight;
    std::optional<EditorConversionOutcome> editorConversion;
    bool subtitlesMissing = false;
    // Seconds the delivered file lasts, when ffprobe could read it.
    std::optional<double> deliveredDuration;
};
struct Failed {
    QUuid id;
    QString message;  // a finished sentence for the user
    // The workspace holds a finished download and only its delivery failed: a
    // retry delivers it, so it stays whatever the message's words suggest.
    bool keepsDownload = false;
    // The failure says something about the engine (not about the link, the
    // video, the network or the local disk): it counts against its health.
    bool countsAgainstEngine = true;
};
struct TrimFailed {
    QUuid id;
    QString filePath;
    bool usedFallback = false;
    QString message;
    std::optional<double> deliveredDuration;  // of the whole download kept
};
// Sent only for a run that ended by itself, after its slot was freed and its
// terminal event applied.
struct Finished {
    QUuid id;
};
}  // namespace JobEvents

using JobEvent = std::variant<JobEvents::StatusChanged, JobEvents::MetadataUpdated, JobEvents::Completed,
                              JobEvents::Failed, JobEvents::TrimFailed, JobEvents::Finished>;

inline QUuid jobEventId(const JobEvent& event) {
    return std::visit([](const auto& e) { return e.id; }, event);
}

// The job runner as the download engine sees it. Every member is called on the
// GUI thread and never blocks it: the quick questions take a short lock, and the
// stops complete through `done`, posted to the GUI thread once the job's thread
// has really ended.
//
// Events reach the handler on the GUI thread. Statuses, details and the terminal
// event of one run arrive in order, and the terminal event before `Finished`;
// progress statuses from the output readers may arrive late, even after the
// terminal event, so the receiver keeps its own rules for late statuses.
class JobRunning {
public:
    using EventHandler = std::function<void(const JobEvent&)>;
    using Done = std::function<void()>;

    virtual ~JobRunning() = default;

    // At least 1; running jobs are never stopped because the limit dropped.
    virtual void setMaxConcurrent(qint64 limit) = 0;
    virtual qint64 maxConcurrentLimit() const = 0;
    virtual qint64 runningCount() const = 0;
    virtual qint64 availableSlots() const = 0;
    // True from start until the job's thread has ended (also while stopping).
    virtual bool isRunning(const QUuid& id) const = 0;

    // Refused silently while cancelling all, with no free slot, or when the id
    // still holds a slot.
    virtual void start(const JobRequest& request, const QString& downloadDirectory,
                       const OutputPathTemplate& outputTemplate, EventHandler handler) = 0;

    // Stops the job, keeps its workspace; no event of the run follows, except
    // the `Completed` of a file that was already moved into the download folder
    // (applied before `done`).
    virtual void pause(const QUuid& id, Done done) = 0;
    // Stops the job and deletes its workspace, also when it was not running; a
    // stop already under way (a pending pause) is waited for, not skipped.
    virtual void cancel(const QUuid& id, Done done) = 0;
    // Stops every job and keeps every workspace; starts are refused until done.
    virtual void cancelAll(Done done) = 0;

    virtual const ArtifactStoring& artifactStore() const = 0;
};

}  // namespace quorvel

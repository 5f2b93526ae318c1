#pragma once

#include "DownloadItem.h"
#include "JobRunning.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace quorvel {

class JobWorkspace;

// What a job is handing to the user, written into its workspace and flushed to
// disk right before the file takes its name in the download folder. Should the
// application die before the queue file says so, the next launch finds the
// file where the record says, with the recorded size, and takes the delivery
// as made instead of downloading it again.
struct DeliveryRecord {
    QString filePath;
    qint64 size = 0;
    bool usedFallback = false;
    bool sponsorBlockSkipped = false;
    std::optional<qint64> deliveredHeight;
    std::optional<EditorConversionOutcome> editorConversion;
    // Why the cut failed, when the whole download is delivered in its place.
    std::optional<QString> trimFailure;

    // Replaces the workspace's record, durably; an error sentence when it could not.
    std::optional<QString> write(const JobWorkspace& workspace) const;
    // The workspace's record; absent when there is none or it cannot be read.
    static std::optional<DeliveryRecord> read(const JobWorkspace& workspace);
    // A regular file of the recorded size stands at the recorded path.
    bool isInPlace() const;

    // The event the job would have sent for this delivery (`Completed`, or
    // `TrimFailed` after a failed cut).
    JobEvent event(const QUuid& id) const;

    friend bool operator==(const DeliveryRecord&, const DeliveryRecord&) = default;
};

}  // namespace quorvel

#pragma once

#include "DownloadItem.h"
#include "FileIdentity.h"
#include "JobRunning.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace quorvel {

class JobWorkspace;

// What a job is handing to the user, written into its workspace and flushed to
// disk right before the file takes its name in the download folder. Should the
// application die before the queue file says so, the next launch finds that
// very file where the record says and takes the delivery as made instead of
// downloading it again.
struct DeliveryRecord {
    QString filePath;
    FileIdentity file;
    bool usedFallback = false;
    bool sponsorBlockSkipped = false;
    std::optional<qint64> deliveredHeight;
    // Seconds the delivered file lasts, as ffprobe read it.
    std::optional<double> deliveredDuration;
    std::optional<EditorConversionOutcome> editorConversion;
    // Why the cut failed, when the whole download is delivered in its place.
    std::optional<QString> trimFailure;

    // Replaces the workspace's record, durably; an error sentence when it could not.
    // Its texts are kept without NULs and at most a few kilobytes long, so that
    // the reader takes every record written.
    std::optional<QString> write(const JobWorkspace& workspace) const;
    // The workspace's record; absent when there is none, it cannot be read, it
    // does not say which file it names, or it holds what no writer makes (a
    // link, a pipe or an oversized file in its place, a repeated key, a value
    // out of range, a NUL in a text).
    static std::optional<DeliveryRecord> read(const JobWorkspace& workspace);
    // The recorded file itself stands at the recorded path: same inode, size and
    // modification time (FileIdentity::isSameFileAs; the disk may have been
    // mounted again under another device number since).
    bool isInPlace() const;

    // The event the job would have sent for this delivery (`Completed`, or
    // `TrimFailed` after a failed cut).
    JobEvent event(const QUuid& id) const;

    friend bool operator==(const DeliveryRecord&, const DeliveryRecord&) = default;
};

}  // namespace quorvel

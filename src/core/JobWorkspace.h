#pragma once

#include "FileIdentity.h"
#include "Result.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

namespace quorvel {

// Why a workspace operation failed; `message` is a finished sentence.
struct WorkspaceError {
    enum class Kind { unverifiedArtifact, fileSystem };

    static WorkspaceError unverifiedArtifact(const QString& path);
    static WorkspaceError fileSystem(const QString& path, const QString& message);

    Kind kind = Kind::fileSystem;
    QString path;
    QString message;
    friend bool operator==(const WorkspaceError&, const WorkspaceError&) = default;
};

// The scratch folder of one download job, "quorvel-job-<ITEM ID>" inside a base
// folder private to this user. Copies refer to the same folder. Synchronous;
// each folder belongs to one job at a time.
class JobWorkspace {
public:
    static constexpr char directoryPrefix[] = "quorvel-job-";

    // Touches nothing on disk.
    JobWorkspace(const QUuid& itemID, const QString& baseDirectory);

    QUuid itemID() const { return itemID_; }
    QString baseDirectory() const { return baseDirectory_; }
    QString directory() const { return directory_; }
    // "output-path.txt": the engine writes the delivered file's path into it.
    QString printFilePath() const { return printFilePath_; }
    // "<directory>/download": the engine's own folder, apart from the files the
    // application keeps beside it, whatever the video's title is.
    QString engineDirectory() const;
    // "<engine directory>/%(title)s.%(ext)s", the engine's output template.
    QString outputTemplate() const;
    // "delivered.json": where the job's file went, noted before it went there.
    QString deliveryRecordPath() const { return deliveryRecordPath_; }

    // Notes that `file` is about to take `finalPath` (the move keeps what
    // identifies it); answers an error sentence when it could not, which stops
    // the move.
    using DeliveryNote = std::function<std::optional<QString>(const QString& finalPath, const FileIdentity& file)>;

    // Creates the folder (keeping what a previous run of the item left, so the
    // engine can continue partial files) and removes a stale printed-path file
    // and delivery record.
    std::optional<WorkspaceError> prepare() const;

    // Whether `path` is a non-empty regular file (not a link) inside this
    // workspace, both as written and with symbolic links resolved.
    bool verifyArtifact(const QString& path) const;

    // Moves the delivered file into `destinationFolder` under a cleaned name
    // (or the cleaned custom name), never replacing an existing entry: a taken
    // name gets " 2", " 3", ... before its extension. Subtitle side files that
    // lie beside `sideFilesOf` and share its stem (default: the source; the
    // engine's own download when the source was cut or converted from it)
    // follow under the final stem. On success the workspace is removed; on
    // failure it stays for a retry.
    //
    // With `note`, the move is noted first (again for each name tried), and on
    // success the workspace keeps the delivery record alone, until whoever
    // records the delivery removes it; a failed move drops the record.
    Result<QString, WorkspaceError> moveArtifact(const QString& source, const QString& destinationFolder,
                                                 const std::optional<QString>& customFilename = std::nullopt,
                                                 const std::optional<QString>& sideFilesOf = std::nullopt,
                                                 const DeliveryNote& note = {}) const;

    // Removes the folder with everything in it; failures are ignored.
    void cleanup() const;
    // Once the delivery is recorded elsewhere: removes the record, then the
    // folder unless something else is in it (a new run of the item may have
    // begun there meanwhile). Failures are ignored.
    void releaseDeliveryRecord() const;

    // The delivered file's name without hashtags, control characters, doubled
    // blanks and stray separators at the ends; only its control characters go
    // when nothing else would be left of it.
    static QString sanitizedFinalFilename(const QString& name);
    // `candidate` when nothing exists there, else the first free "<stem> n.<ext>".
    static QString nonCollidingPath(const QString& candidate);
    // "srt", "vtt", "ass", "lrc".
    static const QStringList& subtitleExtensions();

    // Makes `path` a folder only this user can enter: created with mode 0700,
    // tightened to 0700 when looser; refused (an error sentence) when it is a
    // symbolic link, not a folder or not owned by this user.
    static std::optional<QString> ensurePrivateDirectory(const QString& path);

private:
    QUuid itemID_;
    QString baseDirectory_;
    QString directory_;
    QString printFilePath_;
    QString deliveryRecordPath_;
};

// Deletes the workspaces no queued item owns any more; run once per launch.
namespace WorkspaceReaper {

inline constexpr char directoryPrefix[] = "quorvel-job-";

struct Result {
    qint64 removed = 0;
    qint64 kept = 0;
    friend bool operator==(const Result&, const Result&) = default;
};

// Every "quorvel-job-" entry of `baseDirectory` whose rest is not the
// identifier of a live item is deleted; others are left alone and not counted.
Result sweep(const QString& baseDirectory, const QSet<QUuid>& liveItemIDs);

}  // namespace WorkspaceReaper
}  // namespace quorvel

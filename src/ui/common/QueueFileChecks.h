#pragma once

#include "DownloadItem.h"
#include "Lifetime.h"
#include "MainThreadExecutor.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

// What a queue row needs to know from the disk.
struct QueueFileFacts {
    bool hasSubtitleSidecar = false;
    // The local file the row's thumbnail comes from: the first candidate that
    // is a regular file.
    std::optional<QString> thumbnailPath;
    friend bool operator==(const QueueFileFacts&, const QueueFileFacts&) = default;
};

// The fields of an item the facts depend on. The status counts too: a status
// change is when a file may have appeared or gone, so it is asked again then,
// but never for a progress report.
struct QueueFileQuery {
    DownloadStatus::Kind kind = DownloadStatus::Kind::queued;
    std::optional<QString> filePath;
    std::optional<QString> localThumbnailPath;
    QString subtitleLanguage;

    static QueueFileQuery of(const DownloadItem& item);
    friend bool operator==(const QueueFileQuery&, const QueueFileQuery&) = default;
};

// Answers the queue rows' questions to the disk away from the GUI thread and
// keeps the answers by item: asked when an item's query changes, never per
// paint. Questions that arrive while a batch is being answered wait for the
// next batch, so at most one background task runs at a time.
//
// Lives on the GUI thread; the background task works on copies only and its
// answer comes back through the executor (dropped once the checks are gone).
class QueueFileChecks {
public:
    // Runs a task off the GUI thread.
    using Background = std::function<void(std::function<void()> task)>;
    // The items whose facts changed.
    using Answered = std::function<void(const QList<QUuid>& ids)>;

    // `background` absent: BackgroundWork.
    QueueFileChecks(std::shared_ptr<MainThreadExecutor> executor, Background background, Answered answered);
    ~QueueFileChecks();
    QueueFileChecks(const QueueFileChecks&) = delete;
    QueueFileChecks& operator=(const QueueFileChecks&) = delete;

    // The latest answer for the item, if any has come (it may be for an older query).
    std::optional<QueueFileFacts> facts(const QUuid& id) const;
    // Asks again when the query differs from the last one for this item.
    void update(const QUuid& id, const QueueFileQuery& query);
    // Asks again for an item already answered, the query unchanged: a file may
    // have come or gone beside it since (a subtitle file saved later).
    void recheck(const QUuid& id);
    void forget(const QUuid& id);
    void clear();
    // Questions asked and not answered yet.
    bool isBusy() const { return inFlight_ || !pending_.isEmpty(); }

    // Reads the disk; any thread.
    static QueueFileFacts check(const QueueFileQuery& query);
    // The local files a thumbnail may be taken from, in order of preference: the
    // item's own thumbnail file, then the delivered file; only absolute paths.
    static QStringList thumbnailCandidates(const std::optional<QString>& localThumbnailPath,
                                           const std::optional<QString>& filePath);
    // Where a subtitle file of the delivered file would lie: the file's stem
    // with ".srt" and ".vtt", then with the wanted language before them. A
    // language that could leave the folder (a "/", a NUL, "..") is never joined
    // into a path.
    static QStringList subtitleSidecarCandidates(const std::optional<QString>& filePath,
                                                 const QString& subtitleLanguage);

private:
    struct Entry {
        QueueFileQuery query;
        std::optional<QueueFileFacts> facts;
    };
    struct Answer {
        QUuid id;
        QueueFileQuery query;
        QueueFileFacts facts;
    };

    void startBatch();
    void receive(const QList<Answer>& answers);

    std::shared_ptr<MainThreadExecutor> executor_;
    Background background_;
    Answered answered_;
    QHash<QUuid, Entry> entries_;
    QHash<QUuid, QueueFileQuery> pending_;
    bool inFlight_ = false;
    LifetimeToken lifetime_;
};

}  // namespace quorvel

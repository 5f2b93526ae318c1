#pragma once

#include "AppSettings.h"
#include "DownloadItem.h"
#include "HealthTracker.h"
#include "JobRunning.h"
#include "Lifetime.h"
#include "MainThreadExecutor.h"
#include "QueuePersistence.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

class ArtifactStoring;
class DiskSpaceChecking;
class QueueStoring;
struct DeliveryRecord;

// The download queue: owns the list of downloads (newest first), starts queued
// items on the job runner up to the concurrency limit, applies what running jobs
// report and keeps the engine's health window; its QueuePersistence keeps the
// queue file in step.
//
// Lives on the GUI thread: every member is called there and every callback and
// signal comes there. It never waits for the runner, the store or the file
// system: their answers come back through the main-thread executor.
//
// Saves begin once loadPersistedState() has merged the stored queue; changes made
// before that are kept and saved after the merge.
class DownloadEngine final : public QObject {
    Q_OBJECT

public:
    enum class BackgroundPriority { normal, low };
    // Runs short file-system work (free space, file sizes, the workspace sweep)
    // away from the GUI thread.
    using Background = std::function<void(std::function<void()> work, BackgroundPriority priority)>;
    using CoordinatorFactory =
        std::function<std::shared_ptr<JobRunning>(qint64 maxConcurrent, std::shared_ptr<ArtifactStoring> artifacts)>;
    using TerminalEventCallback = std::function<void(const QUuid& id, const DownloadStatus& status)>;

    using Timing = QueuePersistence::Timing;

    struct Setup {
        std::shared_ptr<QueueStoring> store;           // required
        std::shared_ptr<MainThreadExecutor> executor;  // required
        // The job runner; when absent, `makeCoordinator` builds it with the
        // concurrency of `initialSettings` (else of the defaults).
        std::shared_ptr<JobRunning> coordinator;
        CoordinatorFactory makeCoordinator;
        // Where job workspaces live; when absent, the coordinator's, else a store
        // on the file store's workspace folder.
        std::shared_ptr<ArtifactStoring> artifactStore;
        std::shared_ptr<const DiskSpaceChecking> diskChecker;  // absent: LiveDiskSpaceChecker
        Background background;                                 // absent: the global thread pool
        QList<DownloadItem> initialItems;
        std::optional<AppSettings> initialSettings;
        Timing timing;
    };

    // One download as the New Download form, the URL scheme or a channel asks for it.
    struct EnqueueRequest {
        // The new item's id, when it must be known beforehand (a hand-over opened
        // again after a restart finds its items by it); absent: a new one.
        std::optional<QUuid> id;
        QString url;  // as entered; stored unchanged
        DownloadOptions options;
        std::optional<VideoMetadata> metadata;
        bool forceDuplicate = false;
    };

    static inline const QString interruptedMessage =
        QStringLiteral("Interrupted by app restart. Click Retry to resume.");

    explicit DownloadEngine(Setup setup, QObject* parent = nullptr);
    ~DownloadEngine() override;

    // ---- state ----
    const QList<DownloadItem>& items() const { return items_; }
    // The duplicate key (normalizeURL) of each item's link, row for row with
    // items(); made once, when the item joins the queue, whose links never change.
    const QList<QString>& duplicateKeys() const { return keys_; }
    // Row of the first item with this id, or -1.
    qsizetype indexOf(const QUuid& id) const;
    const DownloadItem* item(const QUuid& id) const;
    HealthTracker& health() { return health_; }
    JobRunning& coordinator() { return *coordinator_; }
    bool hasLoadedPersistedState() const { return persistence_.isLoaded(); }

    void setOnTerminalEvent(TerminalEventCallback callback) { onTerminalEvent_ = std::move(callback); }
    void setOnHealthChanged(std::function<void()> callback) { onHealthChanged_ = std::move(callback); }

    // ---- health ----
    void recordHealth(bool success);
    void recordBinaryLaunchFailure(bool failed);
    void resetHealth();

    // ---- scheduling ----
    // Asks for a scheduling pass and returns at once; requests during a pass
    // cause exactly one more.
    void pump();

    // ---- persistence and launch ----
    // Loads the stored queue and settings, keeps items added meanwhile first,
    // fails jobs an earlier run left unfinished (or completes them, when their
    // workspace shows the file was delivered) and saves. `done` runs once the
    // repaired queue has been written, or has failed to be.
    void loadPersistedState(std::function<void()> done = {});
    // Reclaims abandoned workspaces and schedules, now or once the load is done.
    void resumePendingWork();
    // The one sweep of this run over the workspace folder.
    void reapAbandonedWorkspaces();
    // Drops the pending save and writes the queue now; `done` hears whether it
    // was written (at once, with false, when the stored queue was never loaded).
    void flushPersist(std::function<void(bool written)> done = {});
    // Asks for a save in the usual pace; `done` runs once the list as it is now,
    // or later, is on disk: after a failed save it waits for one that succeeds.
    void whenSaved(std::function<void()> done);
    void updateCachedSettings(const AppSettings& settings);

    // ---- queue operations ----
    // The new item's id, or the id of the unfinished item already holding the link.
    QUuid enqueue(const EnqueueRequest& request);
    // One id per input, in input order; the items added arrive in one change of the list.
    QList<QUuid> enqueueBatch(const QList<DownloadItem>& batch);
    // The queue item a request makes (a new id; title, site, length and
    // thumbnail from its details), for a batch of requests.
    static DownloadItem itemFor(const EnqueueRequest& request);
    void resume(const QUuid& id);
    void pause(const QUuid& id);
    void retry(const QUuid& id);
    void retryTrim(const QUuid& id) { retry(id); }
    void restartDownload(const QUuid& id);
    void redownload(const QUuid& id) { restartDownload(id); }
    void remove(const QUuid& id) { remove(QList<QUuid>{id}); }
    void remove(const QList<QUuid>& ids);
    // Stops every job; the queue itself is left as it is.
    void cancelAll(std::function<void()> done = {});
    void removeAll();
    void removeCompleted();

    // The duplicate key of a link.
    static QString normalizeURL(const QString& link);

signals:
    // Row-level changes of items(), for a list model over the queue: each
    // "about to" signal comes right before the list changes, its partner right after.
    void itemsAboutToBeInserted(int first, int last);
    void itemsInserted(int first, int last);
    void itemsAboutToBeRemoved(int first, int last);
    void itemsRemoved(int first, int last);
    void itemChanged(int row);
    void healthChanged();

private:
    // ---- events ----
    void handleEvent(const JobEvent& event);
    void applyStatusChanged(const JobEvents::StatusChanged& event);
    void applyCompleted(const JobEvents::Completed& event);
    void applyFailed(const JobEvents::Failed& event);
    void applyTrimFailed(const JobEvents::TrimFailed& event);
    void notifyHealthChanged();

    // ---- status writes ----
    // The guarded write of a job's or a queue operation's status; false when the
    // item was not there or kept its status.
    bool setStatus(const QUuid& id, const DownloadStatus& incoming, bool forcePersist);
    void setMetadata(const QUuid& id, const VideoMetadata& meta);
    // After a delivery's status is written: reads the file's size off the GUI
    // thread, then saves at once and tells of the health and the terminal status.
    void finishDelivery(const QUuid& id, const QString& filePath, const DownloadStatus& terminal);

    // ---- scheduling ----
    void runPass();
    void walkQueue(const AppSettings& settings, std::optional<qint64> destinationFree,
                   std::optional<qint64> workspaceFree);
    void finishPass();
    JobRequest makeRequest(const DownloadItem& item, const AppSettings& settings) const;
    JobRunning::EventHandler makeEventHandler();

    // ---- persistence ----
    // Drops the finished items the store pruned from its copy of the list.
    void adoptPruning(const QSet<QUuid>& pruned);
    // `delivered`: the deliveries found in place for jobs the last run left running.
    void finishLoad(const QList<DownloadItem>& loaded, const AppSettings& settings,
                    const QHash<QUuid, DeliveryRecord>& delivered, std::function<void()> done);
    void activateLaunch();
    void releaseWorkspaceIfTerminal(const QUuid& id, const QString& message);

    // ---- queue helpers ----
    // `keys` are the items' duplicate keys, one each.
    void insertAtFront(QList<DownloadItem> newItems, QList<QString> keys);
    void removeWhere(const std::function<bool(const DownloadItem&)>& doomed);
    void changed(qsizetype row) { emit itemChanged(int(row)); }
    // Queued for a new download: the delivered file and its facts go, the options stay.
    void requeueForDownload(DownloadItem& item) const;
    void finishRetry(const QUuid& id, std::optional<qint64> keptFileSize);
    // Runs `work` off the GUI thread, then `then` back on it unless the engine is gone.
    template <class Result>
    void offThread(std::function<Result()> work, std::function<void(Result)> then,
                   BackgroundPriority priority = BackgroundPriority::normal);

    QList<DownloadItem> items_;
    QList<QString> keys_;  // row for row with items_
    HealthTracker health_;
    const std::shared_ptr<QueueStoring> store_;
    const std::shared_ptr<MainThreadExecutor> executor_;
    std::shared_ptr<JobRunning> coordinator_;
    std::shared_ptr<const DiskSpaceChecking> diskChecker_;
    std::shared_ptr<const ArtifactStoring> artifactStore_;
    Background background_;
    QueuePersistence persistence_;
    std::optional<AppSettings> cachedSettings_;

    bool pendingLaunchActivation_ = false;
    bool hasReapedWorkspaces_ = false;
    bool reapInFlight_ = false;

    bool pumpActive_ = false;
    bool pumpPending_ = false;
    bool passWaitsForReap_ = false;

    TerminalEventCallback onTerminalEvent_;
    std::function<void()> onHealthChanged_;

    // Work that outlives a call holds this weakly and does nothing once it is gone.
    LifetimeToken lifetime_;
};

}  // namespace quorvel

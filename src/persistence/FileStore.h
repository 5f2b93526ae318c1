#pragma once

#include "AppSettings.h"
#include "ArtifactStoring.h"
#include "DownloadItem.h"
#include "EncodedRecordCache.h"
#include "LibraryEntry.h"
#include "LoadOutcome.h"
#include "MonitoredChannel.h"
#include "QueueRecordCache.h"
#include "SerialExecutor.h"
#include "StateFolder.h"
#include "Timestamp.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <future>
#include <memory>
#include <optional>

namespace quorvel {

// The one owner of the data folder and its four state files ("queue.json",
// "channels.json", "library.json", "settings.json"), each a versioned envelope.
//
// Every operation runs on the store's own worker thread, one at a time in the order
// asked for, and never on the caller's thread. Each returns a future that is ready
// when the operation has finished; the optional `done` callback runs on the worker
// right after the operation, with its result (hop to the main thread yourself).
// Problems end in a log line of the store category, a LoadOutcome, or the
// write-failure flag; a queue save also tells its `done` whether it was written.
class FileStore {
public:
    static constexpr qint64 currentSchemaVersion = 1;
    static constexpr qint64 maxCompletedQueueHistory = 500;
    static constexpr qint64 maxFailedQueueHistory = 100;
    static constexpr double maxFailedItemAge = 604800.0;  // 7 days
    static constexpr qint64 maxChannelVideoHistory = 500;
    static constexpr qint64 maxCorruptBackups = 3;
    static constexpr qint64 maxLibraryEntries = 10000;
    static const QStringList& retiredSettingsKeys();  // "autoUpdateYtDlp"

    using NowProvider = std::function<Timestamp()>;
    template <class T>
    using Done = std::function<void(const T&)>;
    // The items kept and whether they are on disk.
    using SavedItems = std::function<void(const QList<DownloadItem>& kept, bool written)>;

    struct LegacyCleanupReport {
        bool removedLegacyEngine = false;
        bool removedLegacyEngineDir = false;
        QStringList removedStaleEngineFiles;
        qint64 prunedCorruptBackups = 0;
        bool rewroteSettingsWithoutRetiredKeys = false;

        bool didChangeAnything() const;
        friend bool operator==(const LegacyCleanupReport&, const LegacyCleanupReport&) = default;
    };

    // `directory` absent: the default data folder. `nowProvider` is the clock of the
    // failed-item age limit only (the system clock when not given). The folder is
    // created here.
    FileStore(std::optional<QString> directory, std::shared_ptr<ArtifactStoring> artifactStore,
              qint64 maxCompletedQueueCount = maxCompletedQueueHistory,
              qint64 maxFailedQueueCount = maxFailedQueueHistory, double maxFailedAge = maxFailedItemAge,
              NowProvider nowProvider = {});
    // Finishes every operation already asked for.
    ~FileStore();
    FileStore(const FileStore&) = delete;
    FileStore& operator=(const FileStore&) = delete;

    // The application's instance, made on first use: the default data folder, workspaces
    // in the system temporary folder, the standard limits and the system clock.
    static std::shared_ptr<FileStore> shared();
    // "Quorvel" in the user's data folder ($XDG_DATA_HOME), or in the home folder.
    static QString defaultDirectory();
    QString directory() const { return directory_; }

    std::future<QList<DownloadItem>> loadItems(Done<QList<DownloadItem>> done = {});
    // Applies the history limits, writes the rest and returns it in the given order
    // (also when the write failed). Workspaces of dropped items are deleted once
    // the file no longer holds them.
    std::future<QList<DownloadItem>> saveItems(QList<DownloadItem> items, SavedItems done = {});
    std::future<QList<MonitoredChannel>> loadChannels(Done<QList<MonitoredChannel>> done = {});
    std::future<void> saveChannels(QList<MonitoredChannel> channels, std::function<void()> done = {});
    // Absent only when "library.json" does not exist.
    std::future<std::optional<QList<LibraryEntry>>> loadLibrary(Done<std::optional<QList<LibraryEntry>>> done = {});
    std::future<void> saveLibrary(QList<LibraryEntry> entries, std::function<void()> done = {});
    std::future<AppSettings> loadSettings(Done<AppSettings> done = {});
    std::future<void> saveSettings(AppSettings settings, std::function<void()> done = {});

    // Also with `done`, so the main thread can read them without waiting on the future.
    std::future<LoadOutcomes> lastLoadOutcomes(Done<LoadOutcomes> done = {});
    // Whether a state file's last write failed: raised by a failed write, it stands
    // until every file that failed has been written since.
    std::future<bool> lastWriteFailed(Done<bool> done = {});
    // Told the new value whenever the flag flips, on the store's worker, from inside
    // the write that flipped it. An empty function removes the callback.
    std::future<void> setOnWriteFailedChanged(std::function<void(bool)> callback);

    // Deletes one job's workspace folder; a missing folder or a refused deletion is ignored.
    std::future<void> cleanupWorkspace(QUuid itemID, std::function<void()> done = {});
    // Where the store's artifact store makes job workspaces.
    QString workspaceBaseDirectory() const;

    // Deletes what older versions left in the data folder; once per launch.
    std::future<LegacyCleanupReport> performLegacyCleanup(Done<LegacyCleanupReport> done = {});

private:
    template <class Fn, class Callback>
    auto run(Fn fn, Callback done);

    // Worker side.
    QList<DownloadItem> doLoadItems();
    struct SavedQueue {
        QList<DownloadItem> kept;
        bool written = false;
    };
    SavedQueue doSaveItems(const QList<DownloadItem>& items);
    QList<MonitoredChannel> doLoadChannels();
    void doSaveChannels(const QList<MonitoredChannel>& channels);
    std::optional<QList<LibraryEntry>> doLoadLibrary();
    void doSaveLibrary(const QList<LibraryEntry>& entries);
    AppSettings doLoadSettings();
    void doSaveSettings(const AppSettings& settings);
    LegacyCleanupReport doPerformLegacyCleanup();
    bool rewriteSettingsDroppingRetiredKeys();
    // The set-aside copy this launch's load of `document` reported, if any.
    std::optional<QString> reportedBackupOf(const QString& document) const;
    JsonResult<QByteArray> encode(const QJsonValue& data) const;
    JsonResult<QByteArray> encodeQueue(const QList<DownloadItem>& items);

    const QString directory_;
    const std::shared_ptr<ArtifactStoring> artifactStore_;
    const qint64 maxCompletedQueueCount_;
    const qint64 maxFailedQueueCount_;
    const double maxFailedAge_;
    const NowProvider nowProvider_;

    // Touched on the worker only.
    StateFolder folder_;
    LoadOutcomes outcomes_;
    QueueRecordCache queueRecords_;
    qsizetype lastSavedItemCount_ = 0;  // the queue's length at the last load or save
    EncodedRecordCache<LibraryEntry> libraryRecords_;

    // Last, so it stops (finishing queued work) before the state above goes away.
    SerialExecutor executor_;
};

}  // namespace quorvel

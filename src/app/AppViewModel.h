#pragma once

#include "AppSettings.h"
#include "ChannelMonitorService.h"
#include "DownloadEngine.h"
#include "DownloadRequestRouter.h"
#include "EditorCompatibility.h"
#include "LibraryService.h"
#include "Lifetime.h"
#include "LoadOutcome.h"
#include "MainThreadExecutor.h"
#include "MainWindowPresenter.h"
#include "PreviewViewModel.h"
#include "QuitController.h"
#include "SettingsStore.h"
#include "SidebarSelection.h"
#include "UpdateCoordinator.h"
#include "UpdaterBridge.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

class BinaryResolving;
class FileStore;
class ProcessRunning;

// The composition root and the one model every screen receives: builds every
// service, wires them together, loads the four state files (the settings on
// their own, and queue, library, channels in that order), runs the launch work
// once the main window is up,
// and queues what the New Download form asks for (requests from outside the form
// go through its DownloadRequestRouter). Publishes what the window shell shows
// (destination, active downloads, data-recovery and disk-write notices); screens
// bind to the services through its constant properties.
//
// Lives on the main thread. It never waits: loads and saves complete through
// callbacks on the executor, and callbacks the services hold into it do nothing
// once it is gone.
class AppViewModel : public QObject {
    Q_OBJECT
    // The selected destination: a SidebarSelection value (its enumerator's number).
    Q_PROPERTY(int selection READ selectionValue WRITE setSelectionValue NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedQueueItemID READ selectedQueueItemIDText WRITE setSelectedQueueItemIDText NOTIFY
                   selectedQueueItemIDChanged)
    Q_PROPERTY(quorvel::DownloadEngine* engine READ engine CONSTANT)
    Q_PROPERTY(quorvel::ChannelMonitorService* channels READ channels CONSTANT)
    Q_PROPERTY(quorvel::LibraryService* library READ library CONSTANT)
    Q_PROPERTY(quorvel::UpdaterBridge* updater READ updater CONSTANT)
    Q_PROPERTY(quorvel::PreviewViewModel* preview READ previewVM CONSTANT)
    Q_PROPERTY(quorvel::UpdateCoordinator* updates READ updates CONSTANT)
    // Screens write preferences here and nowhere else: the record is refused
    // until the stored one has been read.
    Q_PROPERTY(quorvel::AppSettings settings READ settings WRITE setSettings NOTIFY settingsChanged)
    Q_PROPERTY(bool settingsLoaded READ settingsLoaded NOTIFY settingsLoadedChanged)
    Q_PROPERTY(int queueCount READ queueCount NOTIFY queueCountChanged)
    // Null when absent: an empty text is still a notice.
    Q_PROPERTY(QVariant dataRecoveryNotice READ dataRecoveryNoticeValue NOTIFY dataRecoveryNoticeChanged)
    Q_PROPERTY(QVariant dataRecoveryBackupPath READ dataRecoveryBackupPathValue NOTIFY dataRecoveryNoticeChanged)
    Q_PROPERTY(bool lastWriteFailed READ lastWriteFailed WRITE setLastWriteFailed NOTIFY lastWriteFailedChanged)

public:
    using Document = QuitController::Document;

    // What a Download request did with the form's link. Only `queued` and
    // `resumed` cleared the form; the others left the link in place.
    enum class DownloadOutcome {
        noLink,              // the field is empty: nothing happened
        invalidLink,         // not a web link: the form says so under the field
        needsSignIn,         // the details need a browser sign-in the settings do not name
        blockedByDuplicate,  // the same output is already in the queue, unfinished
        alreadyDownloaded,   // the same output was downloaded: the queue or the library has it
        resumed,             // the same output was paused in the queue and goes on
        queued,              // a new download
    };
    Q_ENUM(DownloadOutcome)

    struct Dependencies {
        // Required.
        std::shared_ptr<FileStore> store;
        std::shared_ptr<ProcessRunning> runner;
        std::shared_ptr<BinaryResolving> binaryResolver;
        // Default: the Qt event loop of the application object.
        std::shared_ptr<MainThreadExecutor> executor;

        // Services built from the ones above when not handed in.
        std::unique_ptr<LibraryService> library;
        std::unique_ptr<DownloadEngine> engine;
        std::unique_ptr<ChannelMonitorService> channels;
        std::unique_ptr<SettingsStore> settingsStore;
        std::unique_ptr<PreviewViewModel> previewVM;
        std::unique_ptr<UpdateCoordinator> updates;

        // The clipboard's text, absent when it holds none. Default: the
        // application's clipboard.
        std::function<std::optional<QString>()> clipboardText;
    };

    struct RecoveryNotice {
        std::optional<QString> message;
        std::optional<QString> backupPath;
        friend bool operator==(const RecoveryNotice&, const RecoveryNotice&) = default;
    };

    // Builds what is missing, wires everything and starts loading the state files.
    explicit AppViewModel(Dependencies dependencies, QObject* parent = nullptr);
    ~AppViewModel() override;

    // The application's: the shared file store and process runner, and the tools
    // of the installation, verified against its checksum manifest.
    static std::unique_ptr<AppViewModel> makeLive();

    // ---- services ----
    DownloadEngine* engine() const { return engine_.get(); }
    ChannelMonitorService* channels() const { return channels_.get(); }
    LibraryService* library() const { return library_.get(); }
    UpdaterBridge* updater() const { return updater_.get(); }
    PreviewViewModel* previewVM() const { return previewVM_.get(); }
    SettingsStore* settingsStore() const { return settingsStore_.get(); }
    UpdateCoordinator* updates() const { return updates_.get(); }
    const std::shared_ptr<FileStore>& store() const { return store_; }
    // Links, files and channel uploads that ask for downloads from outside the form.
    DownloadRequestRouter& requests() { return *requests_; }
    MainWindowPresenter& windowPresenter() { return windowPresenter_; }

    // ---- published state ----
    SidebarSelection selection() const { return selection_; }
    void setSelection(SidebarSelection selection);
    const std::optional<QUuid>& selectedQueueItemID() const { return selectedQueueItemID_; }
    void setSelectedQueueItemID(const std::optional<QUuid>& id);
    int queueCount() const { return queueCount_; }
    const std::optional<QString>& dataRecoveryNotice() const { return dataRecoveryNotice_; }
    const std::optional<QString>& dataRecoveryBackupPath() const { return dataRecoveryBackupPath_; }
    // The banner's dismissal.
    Q_INVOKABLE void dismissDataRecoveryNotice();
    bool lastWriteFailed() const { return lastWriteFailed_; }
    void setLastWriteFailed(bool failed);

    const AppSettings& settings() const { return settingsStore_->settings(); }
    // Ignored (and logged) until the stored settings have been read, so that an
    // early edit cannot save the defaults over them.
    void setSettings(const AppSettings& settings);
    bool settingsLoaded() const { return settingsLoaded_; }
    // All four documents are read and the notices are set.
    bool hasLoaded() const { return hasLoaded_; }
    bool hasLaunched() const { return hasLaunched_; }

    // ---- derived state ----
    std::optional<EditorCompatibility::Notice> editorNotice() const;
    std::optional<EditorCompatibility::ResolutionDrop> editorResolutionDrop() const;
    // The first three queue items.
    QList<DownloadItem> recentItems() const;

    // ---- launch, health, quit ----
    // The launch work, once: legacy clean-up, health, free space of the download
    // folder, the engine's start (after its queue has loaded), the channel poll (after the stored channels),
    // the status feed and release check. Later calls do nothing.
    void onLaunch();
    void refreshHealth();
    // Stops the channel poll and the status-feed timer.
    void stopSchedulers();
    static RecoveryNotice recoveryNotice(const LoadOutcomes& outcomes);

    // ---- download requests ----
    // Queues the link in the New Download form with the form's options; true
    // queues it even when the same output is already in the queue.
    DownloadOutcome downloadNow(bool forceDuplicate = false);
    // The clipboard's link into the form, queued at once with Smart Mode; text
    // that is no link is reported there.
    Q_INVOKABLE void pasteFromClipboard();
    // Brings the main window forward, on `selection` when given.
    void showMainWindow(std::optional<SidebarSelection> selection = std::nullopt);

signals:
    void selectionChanged();
    void selectedQueueItemIDChanged();
    void settingsChanged();
    void settingsLoadedChanged();
    void queueCountChanged();
    void dataRecoveryNoticeChanged();
    void lastWriteFailedChanged();
    // One state file has been read (and the queue's repair written).
    void documentLoaded(quorvel::AppViewModel::Document document);
    // The whole load has finished.
    void loaded();

private:
    int selectionValue() const { return int(selection_); }
    void setSelectionValue(int value);
    QString selectedQueueItemIDText() const;
    void setSelectedQueueItemIDText(const QString& text);
    static QVariant nullable(const std::optional<QString>& text) { return text ? QVariant(*text) : QVariant(); }
    QVariant dataRecoveryNoticeValue() const { return nullable(dataRecoveryNotice_); }
    QVariant dataRecoveryBackupPathValue() const { return nullable(dataRecoveryBackupPath_); }

    void bindEngine();
    void bindQueueSources();
    void loadPersistedState();
    void finishLoad();
    void refreshQueueCount();
    void performLegacyCleanup();
    // Runs `task` on the main thread later, unless the view model is gone by then.
    void post(std::function<void()> task);

    std::shared_ptr<FileStore> store_;
    std::shared_ptr<ProcessRunning> runner_;
    std::shared_ptr<BinaryResolving> binaryResolver_;
    std::shared_ptr<MainThreadExecutor> executor_;
    std::function<std::optional<QString>()> clipboardText_;

    // In the order they are built; destroyed in reverse.
    std::unique_ptr<UpdaterBridge> updater_;
    std::unique_ptr<LibraryService> library_;
    std::unique_ptr<DownloadEngine> engine_;
    std::unique_ptr<ChannelMonitorService> channels_;
    std::unique_ptr<SettingsStore> settingsStore_;
    std::unique_ptr<PreviewViewModel> previewVM_;
    std::unique_ptr<UpdateCoordinator> updates_;
    std::unique_ptr<DownloadRequestRouter> requests_;
    MainWindowPresenter windowPresenter_;

    SidebarSelection selection_ = SidebarSelection::newDownload;
    std::optional<QUuid> selectedQueueItemID_;
    int queueCount_ = 0;
    std::optional<QString> dataRecoveryNotice_;
    std::optional<QString> dataRecoveryBackupPath_;
    bool lastWriteFailed_ = false;
    bool settingsLoaded_ = false;
    bool hasLoaded_ = false;
    bool hasLaunched_ = false;
    bool channelsLoaded_ = false;
    // Launched before the stored channels were in: the poll starts when they are.
    bool channelSchedulerPending_ = false;
    // What the form's defaults and the cookie re-read compare a new record with.
    AppSettings previousSettings_;

    // Work that outlives a call holds this weakly.
    LifetimeToken lifetime_;
};

}  // namespace quorvel

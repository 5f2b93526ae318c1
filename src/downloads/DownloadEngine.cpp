#include "DownloadEngine.h"

#include "AppLog.h"
#include "ArtifactStoring.h"
#include "CrashPoints.h"
#include "DeliveryRecord.h"
#include "DiskSpacePolicy.h"
#include "DownloadErrorPresenter.h"
#include "DownloadFormat.h"
#include "DuplicateDownload.h"
#include "JobWorkspace.h"
#include "LiveDiskSpaceChecker.h"
#include "QueueStoring.h"

#include <QFileInfo>
#include <QHash>
#include <QThreadPool>

#include <algorithm>
#include <type_traits>
#include <utility>

namespace quorvel {

namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// The id as log lines name it: upper case, without braces.
QByteArray idText(const QUuid& id) {
    return Json::uuidText(id).toUtf8();
}

const char* boolText(bool value) {
    return value ? "true" : "false";
}

void runInThreadPool(std::function<void()> work, DownloadEngine::BackgroundPriority priority) {
    QThreadPool::globalInstance()->start(std::move(work), priority == DownloadEngine::BackgroundPriority::low ? -1 : 0);
}

// Size of a regular file at `path`; absent when there is none.
std::optional<qint64> regularFileSize(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile()) return std::nullopt;
    return info.size();
}

// Free space as measured off the GUI thread, answered by path.
class MeasuredSpace final : public DiskSpaceChecking {
public:
    explicit MeasuredSpace(QHash<QString, std::optional<qint64>> measured) : measured_(std::move(measured)) {}
    std::optional<qint64> availableFreeBytes(const QString& path) const override {
        return measured_.value(path, std::nullopt);
    }

private:
    QHash<QString, std::optional<qint64>> measured_;
};

// A failed trim that names the full download it kept (whether the file is still
// there is asked of the disk).
bool keepsDownloadOfFailedTrim(const DownloadItem& item) {
    return item.status.kind == DownloadStatus::Kind::trimFailed && item.hasTrim() && item.filePath &&
           !item.filePath->isEmpty();
}

// Names the volume that is short: jobs are assembled in the workspace folder,
// which may lie on another drive than the download folder.
QString lowDiskSpaceMessage(const DiskSpacePolicy::Assessment& space, const QString& workspaceFolder) {
    const QString available = DownloadFormat::bytes(space.available.value_or(0));
    const QString required = DownloadFormat::bytes(space.required);
    if (space.volume == DiskSpacePolicy::Volume::workspace)
        return QStringLiteral(
                   "Low disk space: only %1 free on the drive of the temporary folder %3 (%2 required). "
                   "Please free up space and retry.")
            .arg(available, required, workspaceFolder);
    return QStringLiteral(
               "Low disk space: only %1 free on destination drive (%2 required). Please free up space "
               "and retry.")
        .arg(available, required);
}

// A job the last run of the application left running is gone now.
bool wasLeftRunning(const DownloadItem& item) {
    return item.status.isRunning() || item.status.kind == DownloadStatus::Kind::pausing;
}

// The facts of a delivered download in its item, which becomes completed.
void takeCompletion(DownloadItem& item, const JobEvents::Completed& event) {
    item.filePath = event.filePath;
    item.usedFallback = event.usedFallback;
    item.sponsorBlockSkipped = event.sponsorBlockSkipped;
    item.deliveredHeight = event.deliveredHeight;
    item.editorConversion = event.editorConversion;
    // The length of what was delivered (a cut, a section), not of the source.
    if (event.deliveredDuration) item.duration = event.deliveredDuration;
    item.subtitlesMissing = event.subtitlesMissing;
    item.subtitlesSpokenLanguage.reset();
    if (event.subtitlesMissing) {
        const SubtitleAvailability availability =
            SubtitleAvailability::assess(item.options.subtitleLanguage, item.metadata);
        if (availability.kind == SubtitleAvailability::Kind::translationOnly)
            item.subtitlesSpokenLanguage = availability.spokenLanguage;
    }
    item.status = DownloadStatus::completed();
}

// The whole download kept after a failed cut.
void takeTrimFailure(DownloadItem& item, const JobEvents::TrimFailed& event) {
    item.filePath = event.filePath;
    item.usedFallback = event.usedFallback;
    if (event.deliveredDuration) item.duration = event.deliveredDuration;
    item.status = DownloadStatus::trimFailed(event.message);
}

bool isHeld(const DownloadStatus& status) {
    return status.kind == DownloadStatus::Kind::pausing || status.kind == DownloadStatus::Kind::paused;
}

// Fills the transfer figures a report left out from what the item already shows.
DownloadStatus merged(const DownloadStatus& incoming, const DownloadStatus& current, std::optional<qint64> itemTotal) {
    using Kind = DownloadStatus::Kind;
    DownloadStatus next = incoming;
    if (incoming.kind != Kind::downloading && incoming.kind != Kind::retryingFallback) return next;
    if (current.kind == incoming.kind) {
        if (!next.totalBytes) next.totalBytes = current.totalBytes ? current.totalBytes : itemTotal;
        if (!next.speedBps) next.speedBps = current.speedBps;
        if (!next.etaSeconds) next.etaSeconds = current.etaSeconds;
    } else if (incoming.kind == Kind::downloading && !next.totalBytes) {
        next.totalBytes = itemTotal;
    }
    return next;
}

}  // namespace

template <class Result>
void DownloadEngine::offThread(std::function<Result()> work, std::function<void(Result)> then,
                               BackgroundPriority priority) {
    LifetimeWatch alive = lifetime_.watch();
    std::shared_ptr<MainThreadExecutor> executor = executor_;
    background_(
        [alive, executor, work = std::move(work), then = std::move(then)]() mutable {
            Result result = work();
            executor->post([alive, then = std::move(then), result = std::move(result)]() mutable {
                if (alive.expired()) return;
                then(std::move(result));
            });
        },
        priority);
}

DownloadEngine::DownloadEngine(Setup setup, QObject* parent)
    : QObject(parent),
      health_(20, 0.35, 3),
      store_(std::move(setup.store)),
      executor_(std::move(setup.executor)),
      background_(setup.background ? std::move(setup.background) : Background(&runInThreadPool)),
      persistence_(store_, executor_, items_, setup.timing,
                   [this](const QSet<QUuid>& pruned) { adoptPruning(pruned); }) {
    Q_ASSERT(store_ && executor_);
    diskChecker_ = setup.diskChecker ? std::move(setup.diskChecker) : std::make_shared<LiveDiskSpaceChecker>();

    std::shared_ptr<ArtifactStoring> artifacts = std::move(setup.artifactStore);
    if (artifacts) {
        artifactStore_ = artifacts;
    } else if (setup.coordinator) {
        // Shares the coordinator's ownership: it lives as long as the coordinator.
        artifactStore_ = std::shared_ptr<const ArtifactStoring>(setup.coordinator, &setup.coordinator->artifactStore());
    } else {
        artifacts = std::make_shared<LiveArtifactStore>(store_->workspaceBaseDirectory());
        artifactStore_ = artifacts;
    }

    if (setup.coordinator) {
        coordinator_ = std::move(setup.coordinator);
    } else {
        Q_ASSERT(setup.makeCoordinator);
        const AppSettings settings = setup.initialSettings ? *setup.initialSettings : AppSettings::defaults();
        coordinator_ = setup.makeCoordinator(std::max<qint64>(1, settings.maxConcurrentDownloads), artifacts);
    }

    items_ = std::move(setup.initialItems);
    keys_ = DuplicateDownload::keysOf(items_);
    cachedSettings_ = std::move(setup.initialSettings);
}

DownloadEngine::~DownloadEngine() = default;

qsizetype DownloadEngine::indexOf(const QUuid& id) const {
    for (qsizetype row = 0; row < items_.size(); ++row) {
        if (items_[row].id == id) return row;
    }
    return -1;
}

const DownloadItem* DownloadEngine::item(const QUuid& id) const {
    const qsizetype row = indexOf(id);
    return row < 0 ? nullptr : &items_[row];
}

QString DownloadEngine::normalizeURL(const QString& link) {
    return DuplicateDownload::normalizeURL(link);
}

// ---- health ----

void DownloadEngine::notifyHealthChanged() {
    if (onHealthChanged_) onHealthChanged_();
    emit healthChanged();
}

void DownloadEngine::recordHealth(bool success) {
    health_.record(success);
    notifyHealthChanged();
}

void DownloadEngine::recordBinaryLaunchFailure(bool failed) {
    health_.recordBinaryLaunchFailure(failed);
    notifyHealthChanged();
}

void DownloadEngine::resetHealth() {
    health_.reset();
    notifyHealthChanged();
}

// ---- job events ----

JobRunning::EventHandler DownloadEngine::makeEventHandler() {
    LifetimeWatch alive = lifetime_.watch();
    return [this, alive](const JobEvent& event) {
        if (alive.expired()) return;
        handleEvent(event);
    };
}

void DownloadEngine::handleEvent(const JobEvent& event) {
    std::visit(Overloaded{
                   [this](const JobEvents::StatusChanged& e) { applyStatusChanged(e); },
                   [this](const JobEvents::MetadataUpdated& e) {
                       setMetadata(e.id, e.metadata);
                       // Reading the details worked, whether or not the item is still there.
                       recordHealth(true);
                   },
                   [this](const JobEvents::Completed& e) { applyCompleted(e); },
                   [this](const JobEvents::Failed& e) { applyFailed(e); },
                   [this](const JobEvents::TrimFailed& e) { applyTrimFailed(e); },
                   [this](const JobEvents::Finished&) { pump(); },
               },
               event);
}

void DownloadEngine::applyStatusChanged(const JobEvents::StatusChanged& event) {
    const DownloadStatus& status = event.status;
    switch (status.kind) {
        case DownloadStatus::Kind::trimming:
            qCInfo(AppLog::job(), "Job [%s] entered trim phase", idText(event.id).constData());
            break;
        case DownloadStatus::Kind::retryingFallback:
            qCWarning(AppLog::job(), "Job [%s] entered fallback: %s", idText(event.id).constData(),
                      qUtf8Printable(status.message));
            break;
        case DownloadStatus::Kind::merging:
            qCInfo(AppLog::job(), "Job [%s] entered merge phase", idText(event.id).constData());
            break;
        case DownloadStatus::Kind::converting:
            if (!status.progress || *status.progress == 0)
                qCInfo(AppLog::job(), "Job [%s] entered conversion phase", idText(event.id).constData());
            break;
        default:
            break;
    }
    setStatus(event.id, status, false);
}

void DownloadEngine::applyCompleted(const JobEvents::Completed& event) {
    qCInfo(AppLog::job(), "Download completed [%s] file=%s fallback=%s", idText(event.id).constData(),
           qUtf8Printable(event.filePath), boolText(event.usedFallback));
    const qsizetype row = indexOf(event.id);
    // A late or repeated completion changes nothing.
    if (row < 0 || items_.at(row).status.isTerminal()) return;
    health_.record(true);

    takeCompletion(items_[row], event);
    changed(row);
    CrashPoints::reach("completion applied");

    finishDelivery(event.id, event.filePath, DownloadStatus::completed());
}

void DownloadEngine::applyFailed(const JobEvents::Failed& event) {
    qCWarning(AppLog::job(), "Download failed [%s]: %s", idText(event.id).constData(), qUtf8Printable(event.message));
    // A typo, a removed video or a full disk says nothing about the engine.
    if (event.countsAgainstEngine) health_.record(false);
    // The engine did not start at all: down until a version probe says otherwise.
    if (event.message.contains(QStringLiteral("Video library not found")) ||
        event.message.contains(QStringLiteral("Failed to launch")))
        health_.recordBinaryLaunchFailure(true);
    const DownloadStatus failed = DownloadStatus::failed(event.message);
    const bool applied = setStatus(event.id, failed, false);
    // A message that names files (a failed move) is no verdict on the video.
    if (!event.keepsDownload) releaseWorkspaceIfTerminal(event.id, event.message);
    notifyHealthChanged();
    // A failure for an item that is gone or already finished reaches nobody.
    if (applied && onTerminalEvent_) onTerminalEvent_(event.id, failed);
}

void DownloadEngine::applyTrimFailed(const JobEvents::TrimFailed& event) {
    qCWarning(AppLog::job(), "Trim failed, source retained [%s] file=%s", idText(event.id).constData(),
              qUtf8Printable(event.filePath));
    const qsizetype row = indexOf(event.id);
    if (row < 0 || items_.at(row).status.isTerminal()) return;
    // The download itself worked.
    health_.record(true);

    takeTrimFailure(items_[row], event);
    changed(row);

    finishDelivery(event.id, event.filePath, DownloadStatus::trimFailed(event.message));
}

void DownloadEngine::finishDelivery(const QUuid& id, const QString& filePath, const DownloadStatus& terminal) {
    // The size of the file, not of the transfer: the progress line rounds, and
    // extracting the sound or cutting the video made another file. Read before
    // anyone hears of the delivery, so the library records it too.
    offThread<std::optional<qint64>>(
        [filePath] { return regularFileSize(filePath); },
        [this, id, filePath, terminal](std::optional<qint64> size) {
            const qsizetype row = indexOf(id);
            // Retried or removed meanwhile: the size belongs to nothing shown.
            if (size && *size > 0 && row >= 0 && items_.at(row).filePath == filePath &&
                items_.at(row).totalBytes != size) {
                items_[row].totalBytes = size;
                changed(row);
            }
            CrashPoints::reach("saving delivery");
            // The workspace's record of the delivery goes once the queue file holds it.
            auto release = [workspace = artifactStore_->makeWorkspace(id), background = background_] {
                CrashPoints::reach("delivery saved");
                background([workspace] { workspace.releaseDeliveryRecord(); }, BackgroundPriority::low);
            };
            persistence_.whenSaved(std::move(release), true);
            notifyHealthChanged();
            if (onTerminalEvent_) onTerminalEvent_(id, terminal);
        });
}

// ---- status writes ----

bool DownloadEngine::setStatus(const QUuid& id, const DownloadStatus& incoming, bool forcePersist) {
    using Kind = DownloadStatus::Kind;
    const qsizetype row = indexOf(id);
    if (row < 0) return false;
    const DownloadStatus& current = items_.at(row).status;
    // A finished item is never reopened by a report; a held one ignores running reports.
    if (current.isTerminal()) return false;
    if (isHeld(current) && incoming.isRunning()) return false;

    DownloadStatus next = merged(incoming, current, items_.at(row).totalBytes);
    // Progress never moves back, also across an attempt that restarts at 0.
    if (const auto floor = current.progressValue(); floor && *floor > 0) next = next.floored(*floor);
    if (next.kind == Kind::converting && next.progress && current.kind == Kind::converting && current.progress &&
        *current.progress > *next.progress)
        return false;

    DownloadItem& item = items_[row];
    item.status = next;
    if (const auto progress = next.progressValue()) item.lastProgress = progress;
    if (next.kind == Kind::downloading && next.totalBytes) item.totalBytes = next.totalBytes;
    changed(row);

    persistence_.statusWritten(next, forcePersist);
    return true;
}

void DownloadEngine::setMetadata(const QUuid& id, const VideoMetadata& meta) {
    const qsizetype row = indexOf(id);
    if (row < 0) return;
    DownloadItem& item = items_[row];
    item.title = meta.title;
    item.source = meta.extractor;
    item.duration = meta.duration;
    item.thumbnailURL = meta.thumbnail;
    // A thumbnail already saved next to the item stays unless the details bring one.
    if (meta.localThumbnailPath) item.localThumbnailPath = meta.localThumbnailPath;
    item.metadata = meta;
    changed(row);
    persistence_.requestSave(false);
}

// ---- scheduling ----

void DownloadEngine::pump() {
    if (pumpActive_) {
        pumpPending_ = true;
        return;
    }
    pumpActive_ = true;
    LifetimeWatch alive = lifetime_.watch();
    executor_->post([this, alive] {
        if (!alive.expired()) runPass();
    });
}

void DownloadEngine::runPass() {
    // Jobs make workspaces: none starts while the sweep could still take them for abandoned.
    if (reapInFlight_) {
        passWaitsForReap_ = true;
        return;
    }
    if (!cachedSettings_) {
        LifetimeWatch alive = lifetime_.watch();
        std::shared_ptr<MainThreadExecutor> executor = executor_;
        store_->loadSettings([this, alive, executor](const AppSettings& loaded) {
            executor->post([this, alive, loaded] {
                if (alive.expired()) return;
                if (!cachedSettings_) cachedSettings_ = loaded;
                runPass();
            });
        });
        return;
    }

    const AppSettings settings = *cachedSettings_;
    coordinator_->setMaxConcurrent(std::max<qint64>(1, settings.maxConcurrentDownloads));
    const bool anyQueued = std::any_of(items_.cbegin(), items_.cend(), [](const DownloadItem& item) {
        return item.status.kind == DownloadStatus::Kind::queued;
    });
    if (!anyQueued || coordinator_->availableSlots() <= 0) {
        finishPass();
        return;
    }

    // Free space is measured once per pass, off the GUI thread.
    const QString destination = settings.downloadFolder();
    const QString workspaces = artifactStore_->workspaceBaseDirectory();
    std::shared_ptr<const DiskSpaceChecking> checker = diskChecker_;
    using Measured = std::pair<std::optional<qint64>, std::optional<qint64>>;
    offThread<Measured>(
        [checker, destination, workspaces] {
            return Measured{checker->availableFreeBytes(destination), checker->availableFreeBytes(workspaces)};
        },
        [this, settings](Measured free) { walkQueue(settings, free.first, free.second); });
}

void DownloadEngine::walkQueue(const AppSettings& settings, std::optional<qint64> destinationFree,
                               std::optional<qint64> workspaceFree) {
    // A sweep started while free space was being measured is waited for too.
    if (reapInFlight_) {
        passWaitsForReap_ = true;
        return;
    }
    const QString destination = settings.downloadFolder();
    const QString workspaces = artifactStore_->workspaceBaseDirectory();
    const MeasuredSpace measured({{workspaces, workspaceFree}, {destination, destinationFree}});
    const OutputPathTemplate outputTemplate = settings.resolvedOutputTemplate();

    const QList<DownloadItem>& items = items_;
    QList<QUuid> ids;
    ids.reserve(items.size());
    for (const DownloadItem& item : items) ids.append(item.id);

    // Newest first: the front of the list starts first. Starting a job leaves
    // the list as it is, so each item is mostly found where the walk expects it.
    qsizetype expected = 0;
    for (const QUuid& id : ids) {
        if (coordinator_->availableSlots() <= 0) break;
        const qsizetype row = expected < items.size() && items.at(expected).id == id ? expected : indexOf(id);
        expected = row + 1;
        if (row < 0 || items.at(row).status.kind != DownloadStatus::Kind::queued) continue;
        // An item stays queued until its job reports; never start it twice.
        if (coordinator_->isRunning(id)) continue;

        const DiskSpacePolicy::Assessment space =
            DiskSpacePolicy::hasSufficientSpaceForJob(destination, workspaces, items.at(row).totalBytes, measured);
        if (!space.sufficient) {
            setStatus(id, DownloadStatus::failed(lowDiskSpaceMessage(space, workspaces)), false);
            continue;
        }
        coordinator_->start(makeRequest(items.at(row), settings), destination, outputTemplate, makeEventHandler());
    }
    finishPass();
}

void DownloadEngine::finishPass() {
    pumpActive_ = false;
    if (pumpPending_) {
        pumpPending_ = false;
        pump();
    }
}

JobRequest DownloadEngine::makeRequest(const DownloadItem& item, const AppSettings& settings) const {
    JobRequest request;
    request.id = item.id;
    request.url = item.url;
    request.options = item.options;
    // The queue file keeps only a summary of the details (no channel, formats or
    // languages): a job started from it reads them again. Details that came with
    // the item in this run are not read twice.
    if (item.metadata && !item.metadata->isStoredSummary()) request.metadata = item.metadata;
    // A kept file lets a retried trim cut it again without downloading.
    request.existingFilePath = item.filePath;
    request.usedFallback = item.usedFallback;
    request.initialProgress = item.lastProgress;
    request.deliveredHeight = item.deliveredHeight;
    request.preferences = settings.preferences;
    return request;
}

// ---- persistence ----

void DownloadEngine::adoptPruning(const QSet<QUuid>& pruned) {
    // Only finished items are ever pruned; one retried since the save stays.
    removeWhere([&](const DownloadItem& item) { return item.status.isTerminal() && pruned.contains(item.id); });
}

void DownloadEngine::flushPersist(std::function<void(bool written)> done) {
    persistence_.flush(std::move(done));
}

void DownloadEngine::whenSaved(std::function<void()> done) {
    persistence_.whenSaved(std::move(done));
}

void DownloadEngine::loadPersistedState(std::function<void()> done) {
    const bool started =
        persistence_.read([this, done](const QList<DownloadItem>& stored, const AppSettings& settings) {
            // A job the last run left running may have delivered its file before
            // the queue file heard of it; its workspace tells.
            QList<QUuid> unfinished;
            for (const DownloadItem& item : stored)
                if (wasLeftRunning(item)) unfinished.append(item.id);
            if (unfinished.isEmpty()) {
                finishLoad(stored, settings, {}, done);
                return;
            }
            using Found = QHash<QUuid, DeliveryRecord>;
            offThread<Found>(
                [artifacts = artifactStore_, unfinished] {
                    Found found;
                    for (const QUuid& id : unfinished) {
                        const JobWorkspace workspace = artifacts->makeWorkspace(id);
                        const std::optional<DeliveryRecord> record = DeliveryRecord::read(workspace);
                        if (record && record->isInPlace()) {
                            found.insert(id, *record);
                        } else {
                            // The item comes back interrupted: a record kept now
                            // could later vouch for a file that another download
                            // put at its path.
                            workspace.releaseDeliveryRecord();
                        }
                    }
                    return found;
                },
                [this, stored, settings, done](Found delivered) { finishLoad(stored, settings, delivered, done); });
        });
    if (!started && done) done();
}

void DownloadEngine::finishLoad(const QList<DownloadItem>& loaded, const AppSettings& settings,
                                const QHash<QUuid, DeliveryRecord>& delivered, std::function<void()> done) {
    // Items added before the load stay first; a stored item whose id is present is dropped.
    QSet<QUuid> present;
    for (const DownloadItem& item : std::as_const(items_)) present.insert(item.id);
    QList<DownloadItem> appended;
    QList<QUuid> recovered;
    for (const DownloadItem& stored : loaded) {
        if (present.contains(stored.id)) continue;
        present.insert(stored.id);
        DownloadItem item = stored;
        // Only jobs the last run left running have a delivery found for them.
        if (const auto record = delivered.constFind(item.id); record != delivered.constEnd()) {
            std::visit(
                Overloaded{[&item](const JobEvents::Completed& e) { takeCompletion(item, e); },
                           [&item](const JobEvents::TrimFailed& e) { takeTrimFailure(item, e); }, [](const auto&) {}},
                record->event(item.id));
            item.totalBytes = record->file.size;
            recovered.append(item.id);
            qCInfo(AppLog::job(), "Recovered delivered download [%s] file=%s", idText(item.id).constData(),
                   qUtf8Printable(record->filePath));
        } else if (wasLeftRunning(item)) {
            // Its progress, file and workspace stay for a retry.
            item.status = DownloadStatus::failed(interruptedMessage);
        }
        appended.append(std::move(item));
    }
    if (!appended.isEmpty()) {
        const int first = int(items_.size());
        const int last = first + int(appended.size()) - 1;
        emit itemsAboutToBeInserted(first, last);
        keys_.append(DuplicateDownload::keysOf(appended));
        items_.append(std::move(appended));
        emit itemsInserted(first, last);
    }
    cachedSettings_ = settings;
    // Each workspace goes only once the queue file holds its delivery.
    if (!recovered.isEmpty()) {
        persistence_.whenSaved([store = store_, recovered] {
            for (const QUuid& id : recovered) store->cleanupWorkspace(id);
        });
    }
    persistence_.startSaving(std::move(done));

    if (pendingLaunchActivation_) {
        pendingLaunchActivation_ = false;
        activateLaunch();
    }
}

void DownloadEngine::resumePendingWork() {
    if (persistence_.isLoaded()) {
        pendingLaunchActivation_ = false;
        activateLaunch();
    } else {
        pendingLaunchActivation_ = true;
    }
}

void DownloadEngine::activateLaunch() {
    reapAbandonedWorkspaces();
    pump();
}

void DownloadEngine::reapAbandonedWorkspaces() {
    if (!persistence_.isLoaded() || hasReapedWorkspaces_) return;
    hasReapedWorkspaces_ = true;
    reapInFlight_ = true;

    QSet<QUuid> live;
    for (const DownloadItem& item : std::as_const(items_)) live.insert(item.id);
    const QString base = artifactStore_->workspaceBaseDirectory();
    offThread<WorkspaceReaper::Result>(
        [base, live] {
            const WorkspaceReaper::Result result = WorkspaceReaper::sweep(base, live);
            if (result.removed > 0)
                qCInfo(AppLog::engine(), "Reclaimed %lld abandoned job workspace(s)", qlonglong(result.removed));
            return result;
        },
        [this](WorkspaceReaper::Result) {
            reapInFlight_ = false;
            if (passWaitsForReap_) {
                passWaitsForReap_ = false;
                runPass();
            }
        },
        BackgroundPriority::low);
}

void DownloadEngine::updateCachedSettings(const AppSettings& settings) {
    cachedSettings_ = settings;
    LifetimeWatch alive = lifetime_.watch();
    executor_->post([this, alive, limit = std::max<qint64>(1, settings.maxConcurrentDownloads)] {
        if (alive.expired()) return;
        coordinator_->setMaxConcurrent(limit);
        pump();
    });
}

void DownloadEngine::releaseWorkspaceIfTerminal(const QUuid& id, const QString& message) {
    // A retry continues the partial download, unless retrying cannot help.
    if (!DownloadErrorPresenter::isTerminal(message, std::nullopt)) return;
    store_->cleanupWorkspace(id);
    qCInfo(AppLog::engine(), "Released partial download for a failure retrying cannot fix");
}

// ---- queue operations ----

void DownloadEngine::insertAtFront(QList<DownloadItem> newItems, QList<QString> keys) {
    Q_ASSERT(keys.size() == newItems.size());
    if (newItems.isEmpty()) return;
    const int last = int(newItems.size()) - 1;
    emit itemsAboutToBeInserted(0, last);
    if (newItems.size() == 1) {
        // The lists keep room at their front: one link added to a long queue moves none of it.
        items_.prepend(std::move(newItems.first()));
        keys_.prepend(std::move(keys.first()));
    } else {
        // Many at once: one new list, the queue moved once behind them.
        QList<DownloadItem> items;
        items.reserve(newItems.size() + items_.size());
        items.append(std::move(newItems));
        items.append(std::move(items_));
        items_ = std::move(items);
        keys.reserve(keys.size() + keys_.size());
        keys.append(std::move(keys_));
        keys_ = std::move(keys);
    }
    emit itemsInserted(0, last);
}

void DownloadEngine::removeWhere(const std::function<bool(const DownloadItem&)>& doomed) {
    // From the back, one run of neighbouring rows at a time, so earlier rows keep their numbers.
    qsizetype row = items_.size();
    while (row > 0) {
        --row;
        if (!doomed(items_.at(row))) continue;
        qsizetype first = row;
        while (first > 0 && doomed(items_.at(first - 1))) --first;
        emit itemsAboutToBeRemoved(int(first), int(row));
        items_.remove(first, row - first + 1);
        keys_.remove(first, row - first + 1);
        emit itemsRemoved(int(first), int(row));
        row = first;
    }
}

void DownloadEngine::requeueForDownload(DownloadItem& item) const {
    item.filePath.reset();
    item.status = DownloadStatus::queued();
    item.usedFallback = false;
    item.totalBytes.reset();
    // The delivered file's length goes with it; the video's own stays.
    item.duration = item.metadata ? item.metadata->duration : std::nullopt;
    // An item that names no browser takes the one chosen now.
    std::optional<BrowserCookieSource>& cookies = item.options.browserCookies;
    if (!cookies || *cookies == BrowserCookieSource::none)
        cookies = cachedSettings_ ? cachedSettings_->browserCookieSource() : AppSettings{}.browserCookieSource();
}

DownloadItem DownloadEngine::itemFor(const EnqueueRequest& request) {
    const std::optional<VideoMetadata>& meta = request.metadata;
    DownloadItem fields;
    if (request.id) fields.id = *request.id;
    fields.url = request.url;
    if (meta) {
        fields.title = meta->title;
        fields.source = meta->extractor;
        fields.duration = meta->duration;
        fields.thumbnailURL = meta->thumbnail;
        fields.localThumbnailPath = meta->localThumbnailPath;
    }
    fields.options = request.options;
    fields.metadata = meta;
    return DownloadItem::make(std::move(fields));
}

QUuid DownloadEngine::enqueue(const EnqueueRequest& request) {
    // An id the queue holds already names that item: never a second one.
    if (request.id && indexOf(*request.id) >= 0) return *request.id;
    QString key = normalizeURL(request.url);
    if (!request.forceDuplicate) {
        for (qsizetype row = 0; row < keys_.size(); ++row) {
            const DownloadItem& existing = items_.at(row);
            if (keys_.at(row) != key || existing.status.isTerminal()) continue;
            const QUuid id = existing.id;
            if (existing.status.kind == DownloadStatus::Kind::paused) {
                qCInfo(AppLog::job(), "Re-enqueued paused item [%s] — resuming", idText(id).constData());
                resume(id);
            } else {
                qCInfo(AppLog::job(), "Skipped duplicate enqueue for already active item [%s]", idText(id).constData());
            }
            return id;
        }
    }

    DownloadItem item = itemFor(request);
    const QUuid id = item.id;
    insertAtFront({std::move(item)}, {std::move(key)});
    qCInfo(AppLog::job(), "Enqueued download [%s] url=%s quality=%s", idText(id).constData(),
           qUtf8Printable(AppLog::redactedLink(request.url)), qUtf8Printable(request.options.quality.shortName()));
    persistence_.requestSave(false);
    pump();
    return id;
}

QList<QUuid> DownloadEngine::enqueueBatch(const QList<DownloadItem>& batch) {
    QList<QUuid> result;
    if (batch.isEmpty()) return result;

    QHash<QString, qsizetype> liveRows;
    for (qsizetype row = 0; row < items_.size(); ++row) {
        if (items_.at(row).status.isTerminal()) continue;
        if (!liveRows.contains(keys_.at(row))) liveRows.insert(keys_.at(row), row);
    }

    // An input whose id the queue holds already is that item: never a second one.
    QSet<QUuid> ids;
    ids.reserve(items_.size() + batch.size());
    for (const DownloadItem& item : std::as_const(items_)) ids.insert(item.id);

    QHash<QString, QUuid> addedForKey;
    QList<qsizetype> addedInputs;
    QList<QString> addedKeys;
    result.reserve(batch.size());
    qsizetype resumed = 0;
    for (qsizetype input = 0; input < batch.size(); ++input) {
        const QUuid& id = batch.at(input).id;
        if (ids.contains(id)) {
            result.append(id);
            continue;
        }
        QString key = normalizeURL(batch.at(input).url);
        if (const auto live = liveRows.constFind(key); live != liveRows.constEnd()) {
            if (items_.at(*live).status.kind == DownloadStatus::Kind::paused) {
                DownloadItem& existing = items_[*live];
                existing.lastProgress = existing.status.progress.value_or(0);
                existing.status = DownloadStatus::queued();
                changed(*live);
                ++resumed;
            }
            result.append(items_.at(*live).id);
        } else if (const auto repeat = addedForKey.constFind(key); repeat != addedForKey.constEnd()) {
            result.append(*repeat);
        } else {
            ids.insert(id);
            addedForKey.insert(key, id);
            result.append(id);
            addedInputs.append(input);
            addedKeys.append(std::move(key));
        }
    }

    // As if each had been enqueued in turn: the last input ends up first.
    const qsizetype addedCount = addedInputs.size();
    QList<DownloadItem> added;
    added.reserve(addedCount);
    for (qsizetype i = addedCount; i-- > 0;) {
        DownloadItem item = batch.at(addedInputs.at(i));
        if (const auto& meta = item.metadata) {
            item.title = meta->title;
            item.source = meta->extractor;
            item.duration = meta->duration;
            item.thumbnailURL = meta->thumbnail;
            item.localThumbnailPath = meta->localThumbnailPath;
        }
        added.append(std::move(item));
    }
    std::reverse(addedKeys.begin(), addedKeys.end());
    insertAtFront(std::move(added), std::move(addedKeys));
    if (addedCount == 0 && resumed == 0) return result;
    const qsizetype skipped = batch.size() - addedCount - resumed;
    qCInfo(AppLog::job(), "Batch enqueued %lld download(s), resumed %lld, skipped %lld duplicate(s)",
           qlonglong(addedCount), qlonglong(resumed), qlonglong(skipped));
    persistence_.requestSave(false);
    pump();
    return result;
}

void DownloadEngine::resume(const QUuid& id) {
    const qsizetype row = indexOf(id);
    if (row < 0 || items_.at(row).status.kind != DownloadStatus::Kind::paused) return;
    DownloadItem& item = items_[row];
    const double progress = item.status.progress.value_or(0);
    qCInfo(AppLog::job(), "Resuming download [%s] from progress=%f", idText(id).constData(), progress);
    // The next job starts from here, in the workspace the pause kept.
    item.lastProgress = progress;
    item.status = DownloadStatus::queued();
    changed(row);
    persistence_.requestSave(false);
    pump();
}

void DownloadEngine::pause(const QUuid& id) {
    const qsizetype row = indexOf(id);
    if (row < 0 || !items_.at(row).status.isPausable()) return;
    DownloadItem& item = items_[row];
    const double progress = item.status.progressValue().value_or(item.lastProgress.value_or(0));
    item.lastProgress = progress;
    changed(row);
    qCInfo(AppLog::job(), "Pausing download [%s] at progress=%f", idText(id).constData(), progress);
    setStatus(id, DownloadStatus::pausing(progress), true);

    LifetimeWatch alive = lifetime_.watch();
    coordinator_->pause(id, [this, alive, id, progress] {
        if (alive.expired()) return;
        const qsizetype now = indexOf(id);
        // A job that finished or failed before it could be stopped keeps its outcome.
        if (now >= 0 && items_.at(now).status.kind == DownloadStatus::Kind::pausing) {
            setStatus(id, DownloadStatus::paused(progress), true);
            qCInfo(AppLog::job(), "Download paused [%s] at progress=%f", idText(id).constData(), progress);
        }
        // A job that ended on its own just before the pause reached it freed its
        // slot without asking for a pass.
        pump();
    });
}

void DownloadEngine::retry(const QUuid& id) {
    if (indexOf(id) < 0) return;
    LifetimeWatch alive = lifetime_.watch();
    coordinator_->pause(id, [this, alive, id] {
        if (alive.expired()) return;
        const DownloadItem* current = item(id);
        // A failed trim whose full download is still on disk only needs the cut again.
        if (current && keepsDownloadOfFailedTrim(*current)) {
            const QString path = *current->filePath;
            offThread<std::optional<qint64>>([path] { return regularFileSize(path); },
                                             [this, id, path](std::optional<qint64> size) {
                                                 const DownloadItem* now = item(id);
                                                 const bool same = now && now->filePath == path;
                                                 finishRetry(id, same ? size : std::nullopt);
                                             });
            return;
        }
        finishRetry(id, std::nullopt);
    });
}

void DownloadEngine::finishRetry(const QUuid& id, std::optional<qint64> keptFileSize) {
    const qsizetype row = indexOf(id);
    if (row >= 0) {
        DownloadItem& item = items_[row];
        if (keepsDownloadOfFailedTrim(item) && keptFileSize && *keptFileSize > 0) {
            item.status = DownloadStatus::queued();
        } else {
            // The last progress stays: the next job continues the partial download.
            requeueForDownload(item);
        }
        changed(row);
        persistence_.requestSave(false);
    }
    pump();
}

void DownloadEngine::restartDownload(const QUuid& id) {
    if (indexOf(id) < 0) return;
    LifetimeWatch alive = lifetime_.watch();
    coordinator_->cancel(id, [this, alive, id] {
        if (alive.expired()) return;
        const qsizetype row = indexOf(id);
        if (row >= 0) {
            // From scratch; the options, trim points and earlier delivery facts stay.
            DownloadItem& item = items_[row];
            item.lastProgress.reset();
            requeueForDownload(item);
            changed(row);
            persistence_.requestSave(false);
        }
        pump();
    });
}

void DownloadEngine::remove(const QList<QUuid>& ids) {
    if (ids.isEmpty()) return;
    const QSet<QUuid> doomed(ids.cbegin(), ids.cend());
    qCInfo(AppLog::job(), "Removing %lld download(s) from queue", qlonglong(doomed.size()));
    // Out of the list first: the stopped jobs' last reports then find nothing.
    removeWhere([&](const DownloadItem& item) { return doomed.contains(item.id); });
    persistence_.requestSave(false);

    LifetimeWatch alive = lifetime_.watch();
    auto outstanding = std::make_shared<qsizetype>(doomed.size());
    for (const QUuid& id : doomed) {
        coordinator_->cancel(id, [this, alive, outstanding] {
            if (--*outstanding > 0 || alive.expired()) return;
            pump();
        });
    }
}

void DownloadEngine::cancelAll(std::function<void()> done) {
    coordinator_->cancelAll(done ? std::move(done) : [] {});
}

void DownloadEngine::removeAll() {
    QList<QUuid> ids;
    ids.reserve(items_.size());
    for (const DownloadItem& item : std::as_const(items_)) ids.append(item.id);
    if (!items_.isEmpty()) {
        emit itemsAboutToBeRemoved(0, int(items_.size()) - 1);
        const int last = int(items_.size()) - 1;
        items_.clear();
        keys_.clear();
        emit itemsRemoved(0, last);
    }
    persistence_.requestSave(false);

    LifetimeWatch alive = lifetime_.watch();
    std::shared_ptr<QueueStoring> store = store_;
    coordinator_->cancelAll([this, alive, store, ids] {
        for (const QUuid& id : ids) store->cleanupWorkspace(id);
        // Links queued while the jobs were stopping could not start; they can now.
        if (!alive.expired()) pump();
    });
}

void DownloadEngine::removeCompleted() {
    const auto completed = [](const DownloadItem& item) { return item.status.kind == DownloadStatus::Kind::completed; };
    for (const DownloadItem& item : std::as_const(items_)) {
        if (completed(item)) store_->cleanupWorkspace(item.id);
    }
    removeWhere(completed);
    persistence_.requestSave(false);
}

}  // namespace quorvel

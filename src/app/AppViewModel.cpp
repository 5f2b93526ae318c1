/*
 * Builds the services in an order where later ones may use earlier ones, joins them with callbacks
 * and signals, and posts the load of the stored state for a later turn of the main thread. The
 * load runs as two chains side by side, the settings alone and queue, library, channels one after
 * another; the chain that ends second calls finishLoad, which publishes the notices and emits
 * loaded. Launch work may come before or after that, so a flag keeps a channel poll that was asked
 * for too early. A download goes from the form through the duplicate check to the engine, and a
 * completed one from the engine into the library. Callbacks that can arrive late carry a lifetime
 * watch and test it before they touch the model.
 */
#include "AppViewModel.h"

#include "AppLog.h"
#include "DownloadQueueCoordinator.h"
#include "FileStore.h"
#include "LiveBinaryResolver.h"
#include "LiveLibraryFileSystem.h"
#include "LiveMainThreadExecutor.h"
#include "LiveMediaProber.h"
#include "LiveQueueStore.h"
#include "ProcessRunning.h"
#include "SidecarIntegrity.h"
#include "TranslationContext.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

#include <utility>

namespace quorvel {

namespace {

constexpr TranslationContext translated{"AppViewModel"};

// The clipboard belongs to QGuiApplication, so a process with only a core application gets an
// absent text instead of a call that needs a GUI. A null string also counts as absent; an empty
// one passes through and is dropped by pasteFromClipboard after trimming.
std::optional<QString> applicationClipboardText() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return std::nullopt;
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isNull()) return std::nullopt;
    return text;
}

// The sentence of one state file that did not load cleanly; `backupPath` takes
// the path of a set-aside copy.
QString recoverySentence(const LoadOutcome& outcome, const QString& document, std::optional<QString>& backupPath) {
    switch (outcome.kind) {
        case LoadOutcome::Kind::Clean:
            return {};
        case LoadOutcome::Kind::Partial: {
            // The singular text has one placeholder, for the document; the plural takes the count
            // first and the document second. With "library", one skipped and 12 recovered give "1
            // library entry could not be read and was skipped. 12 entries restored."
            const QString skipped = outcome.skipped == 1
                                        ? translated("1 %1 entry could not be read and was skipped.").arg(document)
                                        : translated("%1 %2 entries could not be read and were skipped.")
                                              .arg(outcome.skipped)
                                              .arg(document);
            // Zero takes the plural form: "0 entries restored."
            const QString restored = outcome.recovered == 1 ? translated("1 entry restored.")
                                                            : translated("%1 entries restored.").arg(outcome.recovered);
            return skipped + u' ' + restored;
        }
        case LoadOutcome::Kind::Reset:
            // Without a copy the caller's backupPath is left alone, so a path stored for an
            // earlier document survives.
            if (!outcome.backupPath) return translated("Your %1 could not be read and was reset.").arg(document);
            backupPath = outcome.backupPath;
            // One call, so a path holding "%1" stays as it is.
            return translated("Your %1 could not be read and was reset. The original was kept at %2.")
                .arg(document, *outcome.backupPath);
    }
    return {};
}

}  // namespace

// ---- construction ----

AppViewModel::AppViewModel(Dependencies deps, QObject* parent)
    : QObject(parent),
      store_(std::move(deps.store)),
      runner_(std::move(deps.runner)),
      binaryResolver_(std::move(deps.binaryResolver)),
      executor_(deps.executor ? std::move(deps.executor) : std::make_shared<LiveMainThreadExecutor>()),
      clipboardText_(deps.clipboardText ? std::move(deps.clipboardText) : &applicationClipboardText) {
    // Tests the members, since the pointers in deps have been moved from by now. Q_ASSERT does
    // nothing in a release build, so passing all three is the caller's duty.
    Q_ASSERT(store_ && runner_ && binaryResolver_);
    // One watch is copied into the callbacks below; it expires when the destructor ends lifetime_.
    const LifetimeWatch alive = lifetime_.watch();

    updater_ = std::make_unique<UpdaterBridge>(true);

    library_ = deps.library ? std::move(deps.library)
                            : std::make_unique<LibraryService>(
                                  store_, std::make_shared<LiveLibraryFileSystem>(),
                                  std::make_shared<LiveMediaProber>(binaryResolver_, runner_), executor_);

    if (deps.engine) {
        engine_ = std::move(deps.engine);
    } else {
        DownloadEngine::Setup setup;
        setup.store = std::make_shared<LiveQueueStore>(store_);
        setup.executor = executor_;
        // Captures the shared services by value and not the view model, so the engine can call the
        // factory whenever it needs a coordinator and the services stay alive for it.
        setup.makeCoordinator = [runner = runner_, resolver = binaryResolver_, executor = executor_](
                                    qint64 maxConcurrent, std::shared_ptr<ArtifactStoring> artifacts) {
            return std::make_shared<DownloadQueueCoordinator>(maxConcurrent, runner, std::move(artifacts), resolver,
                                                              executor);
        };
        engine_ = std::make_unique<DownloadEngine>(std::move(setup));
    }

    channels_ = deps.channels ? std::move(deps.channels)
                              : std::make_unique<ChannelMonitorService>(ChannelMonitorService::Dependencies{
                                    store_, runner_, binaryResolver_, executor_, std::nullopt});

    settingsStore_ = deps.settingsStore ? std::move(deps.settingsStore)
                                        : std::make_unique<SettingsStore>(AppSettings::defaults(), store_, executor_);
    // The first settingsChanged compares against this snapshot. Without it, that change would be
    // measured against a default-constructed record and not the one the store started with.
    previousSettings_ = settingsStore_->settings();

    if (deps.previewVM) {
        previewVM_ = std::move(deps.previewVM);
    } else {
        PreviewViewModel::Services services;
        services.mainThread = executor_;
        // These callbacks need no lifetime check: the form is declared after the engine, the
        // library and the settings store, so it is destroyed before them. Moving previewVM_ up in
        // the header would break that. They read through the services at each call, so the form
        // sees the current queue and settings and not a copy from construction.
        services.queueItems = [this] { return engine_->items(); };
        services.queueKeys = [this] { return engine_->duplicateKeys(); };
        services.libraryCopies = [this](const QString& link) { return library_->copiesOf(link); };
        previewVM_ = std::make_unique<PreviewViewModel>(
            binaryResolver_, runner_, [this] { return settingsStore_->settings().defaultOptions.quality; },
            [this](bool success) { engine_->recordHealth(success); }, [this] { return settingsStore_->settings(); },
            std::move(services));
    }

    updates_ = deps.updates ? std::move(deps.updates)
                            : std::make_unique<UpdateCoordinator>(UpdateCoordinator::Options::live(), executor_);
    // The coordinator receives plain pointers to the engine and its health record, which stay
    // valid because updates_ is destroyed before engine_.
    updates_->attach(engine_.get(), &engine_->health(), [this, alive] {
        if (!alive.expired()) refreshHealth();
    });

    // Passes a saved record on to the engine's cached settings and to the form. Changes to the
    // record in memory take another way, the settingsChanged handler in bindQueueSources.
    settingsStore_->setOnSaved([this, alive](const AppSettings& saved) {
        if (alive.expired()) return;
        engine_->updateCachedSettings(saved);
        previewVM_->syncWithSettings(saved);
    });

    // Takes references to three services, so it can be built only once they exist and must be
    // destroyed before them.
    requests_ = std::make_unique<DownloadRequestRouter>(
        *engine_, *previewVM_, *settingsStore_, executor_,
        DownloadRequestRouter::Window{[this] { showMainWindow(); },
                                      [this](SidebarSelection chosen) { setSelection(chosen); }});

    previewVM_->refreshDuplicateState(engine_->items(), engine_->duplicateKeys());
    bindEngine();
    bindQueueSources();
    // The channel and its entries are copied into a posted task: the references end with the
    // callback, while the router handles the videos in a later turn. post adds the lifetime check.
    channels_->setOnNewVideos([this](const MonitoredChannel& channel, const QList<FlatPlaylistEntry>& entries) {
        post([this, channel, entries] { requests_->handleNewVideos(channel, entries); });
    });

    // Posted and not called, so that whoever makes the view model can connect to documentLoaded
    // and loaded before the first read begins.
    post([this] { loadPersistedState(); });
}

AppViewModel::~AppViewModel() {
    // Nothing the services still report reaches a half-destroyed model.
    lifetime_.end();
    channels_->setOnNewVideos({});
    engine_->setOnTerminalEvent({});
    engine_->setOnHealthChanged({});
    settingsStore_->setOnSaved({});
    // The store is shared and may outlive the view model, so its callback has to be taken back
    // explicitly.
    store_->setOnWriteFailedChanged({});
}

// The executor, the clipboard reader and the services stay unset here, so the constructor fills in
// its defaults.
std::unique_ptr<AppViewModel> AppViewModel::makeLive() {
    Dependencies deps;
    deps.store = FileStore::shared();
    deps.runner = ProcessRunner::defaultRunner();
    auto integrity = std::make_shared<SidecarIntegrity>(SidecarIntegrity::Policy::requireVerification);
    deps.binaryResolver =
        std::make_shared<LiveBinaryResolver>(std::move(integrity), SidecarIntegrity::Policy::requireVerification);
    return std::make_unique<AppViewModel>(std::move(deps));
}

void AppViewModel::post(std::function<void()> task) {
    // The watch is taken when the task is posted but tested when it runs, which covers a view
    // model destroyed while the task was waiting.
    executor_->post([alive = lifetime_.watch(), task = std::move(task)] {
        if (!alive.expired()) task();
    });
}

void AppViewModel::bindEngine() {
    const LifetimeWatch alive = lifetime_.watch();
    // Other statuses are left out, so a failed download never reaches the library from here. The
    // event carries only the id; if the queue no longer holds that item, nothing is recorded.
    engine_->setOnTerminalEvent([this, alive](const QUuid& id, const DownloadStatus& status) {
        if (alive.expired() || status.kind != DownloadStatus::Kind::completed) return;
        if (const DownloadItem* item = engine_->item(id)) library_->record(*item);
    });
    // The engine calls this and emits healthChanged together, so one refresh is enough.
    engine_->setOnHealthChanged([this, alive] {
        if (!alive.expired()) refreshHealth();
    });
}

void AppViewModel::bindQueueSources() {
    // Shared by all three signals: a changed item can alter the count as much as an added or
    // removed one, by reaching a terminal status. The form is told as well, because its duplicate
    // state rests on the queue's items.
    const auto itemsChanged = [this] {
        refreshQueueCount();
        previewVM_->queueItemsChanged();
    };
    connect(engine_.get(), &DownloadEngine::itemsInserted, this, itemsChanged);
    connect(engine_.get(), &DownloadEngine::itemsRemoved, this, itemsChanged);
    connect(engine_.get(), &DownloadEngine::itemChanged, this, itemsChanged);
    // A download the library keeps counts as downloaded while its file is there.
    connect(library_.get(), &LibraryService::entriesChanged, previewVM_.get(), &PreviewViewModel::libraryChanged);
    connect(library_.get(), &LibraryService::missingIDsChanged, previewVM_.get(), &PreviewViewModel::libraryChanged);

    connect(settingsStore_.get(), &SettingsStore::settingsChanged, this, [this] {
        // The exchange stores the new record and returns the old one in a single step, so the next
        // change is compared with this one. `current` refers to the member just updated. The
        // posted preview fetch runs after the defaults have been applied and settingsChanged has
        // been emitted.
        const AppSettings previous = std::exchange(previousSettings_, settingsStore_->settings());
        const AppSettings& current = previousSettings_;
        // A new browser sign-in may open a video that needed one.
        if (previous.browserCookieSource() != current.browserCookieSource() && previewVM_->isPreviewErrorAgeGated())
            post([this] { previewVM_->fetchPreview(); });
        previewVM_->applyDefaultChanges(previous, current);
        emit settingsChanged();
    });
}

// ---- loading ----

void AppViewModel::loadPersistedState() {
    const LifetimeWatch alive = lifetime_.watch();
    const std::shared_ptr<MainThreadExecutor> executor = executor_;
    // Set before the reads start, so a write that fails during the load is reported too. The store
    // may call from its own thread; the callback therefore holds the executor itself and touches
    // the view model only in the posted task, on the main thread.
    store_->setOnWriteFailedChanged([executor, alive, this](bool failed) {
        executor->post([alive, this, failed] {
            if (!alive.expired()) setLastWriteFailed(failed);
        });
    });

    // The preferences first and on their own: the screens show and take them
    // at once, however long the library's check of its files takes.
    settingsStore_->refreshFromDisk([this, alive] {
        if (alive.expired()) return;
        // Set before the signals, so a screen that reacts by writing a preference is no longer
        // refused by setSettings.
        settingsLoaded_ = true;
        emit settingsLoadedChanged();
        emit documentLoaded(Document::settings);
        // If the settings arrive first, channelsLoaded_ is still false and the channels' callback
        // calls finishLoad later. If they arrive last, the call is made here. Either way it
        // happens once.
        if (channelsLoaded_) finishLoad();
    });
    // The nesting keeps the order: the library's load takes the engine's items, so it cannot start
    // until the queue has been read.
    engine_->loadPersistedState([this, alive] {
        if (alive.expired()) return;
        emit documentLoaded(Document::queue);
        library_->load(engine_->items(), [this, alive] {
            if (alive.expired()) return;
            emit documentLoaded(Document::library);
            channels_->loadPersistedState([this, alive] {
                if (alive.expired()) return;
                channelsLoaded_ = true;
                // True only if onLaunch ran before this point and stopSchedulers has not cleared
                // the flag since. The exchange resets it, so the postponed start happens once.
                if (std::exchange(channelSchedulerPending_, false)) channels_->startScheduler();
                emit documentLoaded(Document::channels);
                if (settingsLoaded_) finishLoad();
            });
        });
    });
}

void AppViewModel::finishLoad() {
    // Both chains are in, so the engine works with the stored preferences before loaded is
    // emitted.
    engine_->updateCachedSettings(settingsStore_->settings());
    const LifetimeWatch alive = lifetime_.watch();
    const std::shared_ptr<MainThreadExecutor> executor = executor_;
    struct Read {
        LoadOutcomes outcomes;
        bool writeFailed = false;
    };
    // Shared by the two store callbacks, which may run after this method has returned: the first
    // fills in the outcomes, the second adds the write state and passes the whole record to the
    // main thread.
    auto read = std::make_shared<Read>();
    store_->lastLoadOutcomes([read](const LoadOutcomes& outcomes) { read->outcomes = outcomes; });
    // The store runs its operations in order: this answer comes after the one above.
    store_->lastWriteFailed([read, executor, alive, this](bool failed) {
        read->writeFailed = failed;
        executor->post([read, alive, this] {
            if (alive.expired()) return;
            const RecoveryNotice notice = recoveryNotice(read->outcomes);
            // A clean load leaves both values absent, as they started, and emits nothing.
            if (notice.message != dataRecoveryNotice_ || notice.backupPath != dataRecoveryBackupPath_) {
                dataRecoveryNotice_ = notice.message;
                dataRecoveryBackupPath_ = notice.backupPath;
                emit dataRecoveryNoticeChanged();
            }
            setLastWriteFailed(read->writeFailed);
            previewVM_->queueItemsChanged();
            updates_->refreshHealth();
            refreshQueueCount();
            // Set after the notices, the write state and the queue count, so a listener to loaded
            // finds them in place.
            hasLoaded_ = true;
            emit loaded();
        });
    });
}

AppViewModel::RecoveryNotice AppViewModel::recoveryNotice(const LoadOutcomes& outcomes) {
    // Needed for more than speed: joining no sentences would give a message that is present but
    // empty, and an empty text still counts as a notice.
    if (outcomes.isClean()) return {};
    const std::pair<const LoadOutcome*, QString> documents[] = {
        {&outcomes.items, translated("queue")},
        {&outcomes.channels, translated("channel")},
        {&outcomes.settings, translated("settings")},
        {&outcomes.library, translated("library")},
    };
    RecoveryNotice notice;
    QStringList sentences;
    // The sentences follow the order of the table. Two skipped queue entries and a reset settings
    // file give the queue's sentence first, then the settings' one. If several files were set
    // aside, backupPath ends as the last one's path, while each path still stands in its own
    // sentence.
    for (const auto& [outcome, word] : documents) {
        const QString sentence = recoverySentence(*outcome, word, notice.backupPath);
        if (!sentence.isEmpty()) sentences << sentence;
    }
    notice.message = sentences.join(u' ');
    return notice;
}

// ---- launch, health, quit ----

void AppViewModel::onLaunch() {
    if (hasLaunched_) return;
    // Set before the work, so a call that comes back in while it runs returns at once.
    hasLaunched_ = true;
    performLegacyCleanup();
    updates_->refreshHealth();
    previewVM_->checkDiskSpace(settingsStore_->settings().downloadFolder());
    engine_->resumePendingWork();
    // The first pass checks the stored channels: it waits for them as the engine
    // waits for its queue.
    if (channelsLoaded_)
        channels_->startScheduler();
    else
        channelSchedulerPending_ = true;
    updates_->startLaunchSequence();
}

void AppViewModel::performLegacyCleanup() {
    // Runs on the store's own thread; only the log line comes of it.
    store_->performLegacyCleanup([](const FileStore::LegacyCleanupReport& report) {
        // A clean-up that found nothing to do leaves no line in the log.
        if (!report.didChangeAnything()) return;
        const auto yesNo = [](bool value) { return value ? "true" : "false"; };
        // The count is cast because %lld reads exactly a long long from the variable arguments,
        // whatever integer type the report uses.
        qCInfo(AppLog::store(),
               "Legacy cleanup removed %s (dir removed: %s), pruned %lld corrupt backup(s), rewrote settings: %s",
               qUtf8Printable(report.removedStaleEngineFiles.join(QStringLiteral(", "))),
               yesNo(report.removedLegacyEngineDir), static_cast<long long>(report.prunedCorruptBackups),
               yesNo(report.rewroteSettingsWithoutRetiredKeys));
    });
}

void AppViewModel::refreshHealth() {
    updates_->refreshHealth();
}

void AppViewModel::stopSchedulers() {
    // Cleared first: if the stored channels are still being read, their callback would otherwise
    // start the poll after it was stopped.
    channelSchedulerPending_ = false;
    channels_->stopScheduler();
    updates_->stopPolling();
}

// ---- published state ----

void AppViewModel::setSelection(SidebarSelection selection) {
    // Setting the current destination again emits nothing, which also keeps a two-way binding from
    // going round in circles.
    if (selection_ == selection) return;
    selection_ = selection;
    emit selectionChanged();
}

void AppViewModel::setSelectionValue(int value) {
    // A number that matches no destination is dropped; the selection stays and no signal is sent.
    if (const auto destination = toSidebarSelection(value)) setSelection(*destination);
}

void AppViewModel::setSelectedQueueItemID(const std::optional<QUuid>& id) {
    if (selectedQueueItemID_ == id) return;
    selectedQueueItemID_ = id;
    emit selectedQueueItemIDChanged();
}

QString AppViewModel::selectedQueueItemIDText() const {
    return selectedQueueItemID_ ? selectedQueueItemID_->toString(QUuid::WithoutBraces) : QString();
}

void AppViewModel::setSelectedQueueItemIDText(const QString& text) {
    // Text that is not a UUID, the empty text included, parses to a null id and clears the
    // selection. Braces are optional when parsing, so the text from selectedQueueItemIDText reads
    // back to the same id.
    const QUuid id = QUuid::fromString(text);
    setSelectedQueueItemID(id.isNull() ? std::nullopt : std::optional<QUuid>(id));
}

void AppViewModel::dismissDataRecoveryNotice() {
    // Message and path share one signal and go together; a second dismissal does nothing.
    if (!dataRecoveryNotice_ && !dataRecoveryBackupPath_) return;
    dataRecoveryNotice_.reset();
    dataRecoveryBackupPath_.reset();
    emit dataRecoveryNoticeChanged();
}

void AppViewModel::setLastWriteFailed(bool failed) {
    if (lastWriteFailed_ == failed) return;
    lastWriteFailed_ = failed;
    emit lastWriteFailedChanged();
}

void AppViewModel::setSettings(const AppSettings& settings) {
    if (!settingsLoaded_) {
        qCWarning(AppLog::store(), "Settings change ignored: the stored settings have not been read yet");
        // A bound control returns to the value that stands.
        emit settingsChanged();
        return;
    }
    // Nothing is emitted here: screens hear of the change through the store's own settingsChanged,
    // which bindQueueSources relays.
    settingsStore_->setSettings(settings);
}

void AppViewModel::refreshQueueCount() {
    // Counted afresh and not adjusted up or down, so the number cannot drift from the queue. Five
    // items with two in a terminal status give 3.
    int count = 0;
    for (const DownloadItem& item : engine_->items())
        if (!item.status.isTerminal()) ++count;
    // A change that leaves the number as it was, such as one within an unfinished download, emits
    // nothing.
    if (count == queueCount_) return;
    queueCount_ = count;
    emit queueCountChanged();
}

// ---- derived state ----

std::optional<EditorCompatibility::Notice> AppViewModel::editorNotice() const {
    // Without a preview the rule is still asked, with the formats absent.
    const auto& preview = previewVM_->preview();
    return EditorCompatibility::notice(preview ? preview->formats : std::nullopt, previewVM_->selectedQuality(),
                                       settings().preferences.editorCompatibleVideo);
}

std::optional<EditorCompatibility::ResolutionDrop> AppViewModel::editorResolutionDrop() const {
    const auto& preview = previewVM_->preview();
    return EditorCompatibility::av1ResolutionDrop(preview ? preview->formats : std::nullopt,
                                                  previewVM_->selectedQuality(),
                                                  settings().preferences.editorCompatibleVideo);
}

QList<DownloadItem> AppViewModel::recentItems() const {
    // mid stops at the end of the list, so a queue of two gives two items and an empty one gives
    // none.
    return engine_->items().mid(0, 3);
}

void AppViewModel::showMainWindow(std::optional<SidebarSelection> selection) {
    // Sets no destination itself; the presenter gets the choice together with the means to apply
    // it.
    windowPresenter_.show(selection, [this](SidebarSelection chosen) { setSelection(chosen); });
}

// ---- download requests ----

AppViewModel::DownloadOutcome AppViewModel::downloadNow(bool forceDuplicate) {
    PreviewViewModel& form = *previewVM_;
    // The trimmed link is the one compared, looked up and queued below, so spaces around a pasted
    // link do not make it a different one.
    const QString link = form.pasteURL().trimmed();
    if (link.isEmpty()) return DownloadOutcome::noLink;
    if (!PreviewViewModel::isValidURL(link)) {
        form.setPreviewError(translated("Paste a valid video URL first."));
        return DownloadOutcome::invalidLink;
    }
    // The details need a browser sign-in the settings do not name yet.
    if (form.previewURL() == link && form.needsBrowserSignIn()) return DownloadOutcome::needsSignIn;

    // Worked out again for this very link, since the form's state may date from an earlier queue
    // or another link.
    form.refreshDuplicateState(engine_->items(), engine_->duplicateKeys(), link);
    // A copy, so it stays as it is while the form changes.
    const std::optional<DuplicateDownload> duplicate = form.duplicate();
    // Blocks only the same output. For a link already held in one quality, asking for another
    // falls through and is queued; asking for the same one ends as alreadyDownloaded, resumed or
    // blockedByDuplicate by its state. A forced request skips all of this.
    if (!forceDuplicate && duplicate && duplicate->isSameOutput) {
        if (duplicate->existing.state.kind == DuplicateDownload::State::Kind::downloaded)
            return DownloadOutcome::alreadyDownloaded;
        if (duplicate->existing.state.kind != DuplicateDownload::State::Kind::paused)
            return DownloadOutcome::blockedByDuplicate;
        // The paused item goes on under its own id, so no second entry appears in the queue.
        engine_->resume(duplicate->existing.id);
        setSelection(SidebarSelection::queue);
        form.clearAfterEnqueue(settings());
        return DownloadOutcome::resumed;
    }

    DownloadEngine::EnqueueRequest request;
    // A handed-over link keeps its hand-over's id: opened again, it is found queued.
    request.id = requests_->handedOverID(link);
    request.url = link;
    // The form's details may belong to a link typed earlier. They are used only when they were
    // fetched for this one; otherwise the cache is asked, so a download does not carry another
    // video's metadata.
    request.metadata = form.previewURL() == link ? form.preview() : form.cachedMetadata(link);
    // The same link with another output is wanted too: past the engine's own rule.
    request.forceDuplicate = forceDuplicate || duplicate.has_value();
    request.options = form.downloadOptions();
    // Replaces whatever the form's options hold, so the browser sign-in is the one in the settings
    // at this moment.
    request.options.browserCookies = settings().browserCookieSource();
    engine_->enqueue(request);

    // Comes after the enqueue because the request takes its details and options from the form.
    form.clearAfterEnqueue(settings());
    setSelection(SidebarSelection::queue);
    return DownloadOutcome::queued;
}

void AppViewModel::pasteFromClipboard() {
    const std::optional<QString> text = clipboardText_();
    if (!text) return;
    const QString link = text->trimmed();
    if (link.isEmpty()) return;
    // Switched before the link is checked, so the form that shows the error is the one on screen.
    setSelection(SidebarSelection::newDownload);
    // The form says why nothing came of it; its field keeps what it held.
    if (!PreviewViewModel::isValidURL(link)) return previewVM_->setPreviewError(PreviewViewModel::whyNotALink(link));
    previewVM_->setPasteURL(link);
    // The form is prepared first because downloadNow reads its options from there. The request is
    // not forced, so pasting the same link twice does not queue the same output twice. The outcome
    // is not used: when nothing was queued or resumed, the link simply stays in the form.
    if (settings().isSmartModeEnabled) {
        previewVM_->prepareSmartDownload();
        downloadNow(false);
    } else {
        previewVM_->fetchPreview();
    }
}

}  // namespace quorvel

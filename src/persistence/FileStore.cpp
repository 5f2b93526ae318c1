/*
 * Loads and saves the queue, channels, library and settings as JSON files in one folder. The
 * public calls queue a task for the worker and return its future; the `do...` methods run there
 * and share the folder, the load outcomes and the record caches without locks. A load tries the
 * versioned document, then, except for the library, an older bare form that it rewrites at once; a
 * file that yields nothing is set aside. List saves apply their limits before writing. Clean-up
 * passes on the backup paths the loads recorded, so it belongs after them.
 */
#include "FileStore.h"

#include "AppLog.h"
#include "CompactQueueRecord.h"
#include "MemoryRelease.h"
#include "VersionedDocument.h"

#include <QDir>
#include <QSet>
#include <QStandardPaths>

#include <utility>

namespace quorvel {

namespace {

const QString kQueueFile = QStringLiteral("queue.json");
const QString kChannelsFile = QStringLiteral("channels.json");
const QString kLibraryFile = QStringLiteral("library.json");
const QString kSettingsFile = QStringLiteral("settings.json");

// Turns a type's fromJson into a reader that gives nothing on failure. The reason for the failure
// is dropped here, which is why the loads can log how many records they skipped but not why.
template <class T>
auto optionalReader() {
    return [](const QJsonValue& value) { return T::fromJson(value).toOptional(); };
}

template <class T>
QJsonArray toJsonArray(const QList<T>& values) {
    QJsonArray array;
    for (const T& value : values) array.append(value.toJson());
    return array;
}

enum class StatusGroup { completed, failed, other };

// Decides which limit of doSaveItems applies. A failed trim counts as a failure; a status not
// named here, including one added later, lands in `other`, which is never dropped from the queue.
StatusGroup groupOf(const DownloadStatus& status) {
    switch (status.kind) {
        case DownloadStatus::Kind::completed:
            return StatusGroup::completed;
        case DownloadStatus::Kind::failed:
        case DownloadStatus::Kind::trimFailed:
            return StatusGroup::failed;
        default:
            return StatusGroup::other;
    }
}

}  // namespace

// The clean-up looks for these keys in the settings file. A key added here disappears at the next
// clean-up, as long as AppSettings itself no longer writes it.
const QStringList& FileStore::retiredSettingsKeys() {
    static const QStringList keys{QStringLiteral("autoUpdateYtDlp")};
    return keys;
}

// The clean-up also removes stale temporary files, but the report does not record them, so a run
// that removed nothing else gives false.
bool FileStore::LegacyCleanupReport::didChangeAnything() const {
    return removedLegacyEngine || removedLegacyEngineDir || !removedStaleEngineFiles.isEmpty() ||
           prunedCorruptBackups > 0 || rewroteSettingsWithoutRetiredKeys;
}

QString FileStore::defaultDirectory() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) base = QDir::homePath();
    return base + QStringLiteral("/Quorvel");
}

// `folder_` is built from `directory_`, so `directory_` has to stay declared before it in the
// class: members are initialised in the order of declaration, not of this list. An empty
// `nowProvider` falls back to Timestamp::now. `artifactStore` may be null, and its users test for
// that.
FileStore::FileStore(std::optional<QString> directory, std::shared_ptr<ArtifactStoring> artifactStore,
                     qint64 maxCompletedQueueCount, qint64 maxFailedQueueCount, double maxFailedAge,
                     NowProvider nowProvider)
    : directory_(directory.value_or(defaultDirectory())),
      artifactStore_(std::move(artifactStore)),
      maxCompletedQueueCount_(maxCompletedQueueCount),
      maxFailedQueueCount_(maxFailedQueueCount),
      maxFailedAge_(maxFailedAge),
      nowProvider_(nowProvider ? std::move(nowProvider) : NowProvider(&Timestamp::now)),
      folder_(directory_) {}

FileStore::~FileStore() = default;

// The instance is built on the first call, and the language runs that initialisation once even if
// several threads arrive together.
std::shared_ptr<FileStore> FileStore::shared() {
    // Never destroyed: it lives as long as the process, and its worker must not be
    // joined during static destruction.
    static auto* instance = new std::shared_ptr<FileStore>(
        std::make_shared<FileStore>(std::nullopt, std::make_shared<LiveArtifactStore>()));
    return *instance;
}

// Runs `fn` on the worker and then `done` on the same thread, before the result is returned to the
// future. A slow callback therefore holds up the work queued behind it, and a callback that
// touches the user interface has to switch threads itself. If `fn` throws, `done` is not called.
// The void case has a branch of its own because a void result cannot be stored in a variable.
template <class Fn, class Callback>
auto FileStore::run(Fn fn, Callback done) {
    return executor_.submit([fn = std::move(fn), done = std::move(done)]() mutable {
        if constexpr (std::is_void_v<std::invoke_result_t<Fn&>>) {
            fn();
            if (done) done();
        } else {
            auto result = fn();
            if (done) done(result);
            return result;
        }
    });
}

std::future<QList<DownloadItem>> FileStore::loadItems(Done<QList<DownloadItem>> done) {
    return run(
        [this] {
            QList<DownloadItem> items = doLoadItems();
            // The next save compares its length with this count to see how far the queue has
            // grown. Without this line, items that were merely loaded could count as newly added.
            lastSavedItemCount_ = items.size();
            return items;
        },
        std::move(done));
}

// Does not use run(), because this callback takes two values: the items kept and whether they
// reached the disk. The future carries only the items, so it alone does not tell a caller that the
// write failed. The callback has to come before the return, which moves the list out of `saved`.
std::future<QList<DownloadItem>> FileStore::saveItems(QList<DownloadItem> items, SavedItems done) {
    return executor_.submit([this, items = std::move(items), done = std::move(done)] {
        SavedQueue saved = doSaveItems(items);
        if (done) done(saved.kept, saved.written);
        return std::move(saved.kept);
    });
}

std::future<QList<MonitoredChannel>> FileStore::loadChannels(Done<QList<MonitoredChannel>> done) {
    return run([this] { return doLoadChannels(); }, std::move(done));
}

std::future<void> FileStore::saveChannels(QList<MonitoredChannel> channels, std::function<void()> done) {
    return run([this, channels = std::move(channels)] { doSaveChannels(channels); }, std::move(done));
}

std::future<std::optional<QList<LibraryEntry>>> FileStore::loadLibrary(Done<std::optional<QList<LibraryEntry>>> done) {
    return run([this] { return doLoadLibrary(); }, std::move(done));
}

std::future<void> FileStore::saveLibrary(QList<LibraryEntry> entries, std::function<void()> done) {
    return run([this, entries = std::move(entries)] { doSaveLibrary(entries); }, std::move(done));
}

std::future<AppSettings> FileStore::loadSettings(Done<AppSettings> done) {
    return run([this] { return doLoadSettings(); }, std::move(done));
}

std::future<void> FileStore::saveSettings(AppSettings settings, std::function<void()> done) {
    return run([this, settings = std::move(settings)] { doSaveSettings(settings); }, std::move(done));
}

// Reads the outcomes on the worker because the loads change them there without a lock. The caller
// gets a copy, which later loads do not alter.
std::future<LoadOutcomes> FileStore::lastLoadOutcomes(Done<LoadOutcomes> done) {
    return run([this] { return outcomes_; }, std::move(done));
}

std::future<bool> FileStore::lastWriteFailed(Done<bool> done) {
    return run([this] { return folder_.lastWriteFailed(); }, std::move(done));
}

// Goes through the worker so that the callback is not replaced while a write there is using
// `folder_`.
std::future<void> FileStore::setOnWriteFailedChanged(std::function<void(bool)> callback) {
    return executor_.submit(
        [this, callback = std::move(callback)]() mutable { folder_.setOnWriteFailedChanged(std::move(callback)); });
}

// Without an artifact store there is nothing to remove, but `done` is still called.
std::future<void> FileStore::cleanupWorkspace(QUuid itemID, std::function<void()> done) {
    return run(
        [this, itemID] {
            if (artifactStore_) artifactStore_->makeWorkspace(itemID).cleanup();
        },
        std::move(done));
}

// Answers on the caller's thread, unlike the loads and saves. It reads only the `artifactStore_`
// pointer, which no task on the worker reassigns.
QString FileStore::workspaceBaseDirectory() const {
    return artifactStore_ ? artifactStore_->workspaceBaseDirectory() : LiveArtifactStore::defaultBaseDirectory();
}

std::future<FileStore::LegacyCleanupReport> FileStore::performLegacyCleanup(Done<LegacyCleanupReport> done) {
    return run([this] { return doPerformLegacyCleanup(); }, std::move(done));
}

// Stamps the file with Timestamp::now and not with `nowProvider_`, so a clock passed to the
// constructor affects only the age limit in doSaveItems.
JsonResult<QByteArray> FileStore::encode(const QJsonValue& data) const {
    return DocumentCodec::encodeEnvelope(currentSchemaVersion, Timestamp::now(), data);
}

JsonResult<QByteArray> FileStore::encodeQueue(const QList<DownloadItem>& items) {
    return queueRecords_.encodeFile(items, currentSchemaVersion, Timestamp::now());
}

// ---- queue ----

QList<DownloadItem> FileStore::doLoadItems() {
    const StateFolder::ReadResult file = folder_.read(kQueueFile);
    // Set aside before a save could replace bytes we could not read.
    if (file.readFailed) {
        outcomes_.items = LoadOutcome::reset(folder_.preserveUnreadable(kQueueFile));
        return {};
    }
    // With no bytes and no read failure there is nothing to report: the queue is empty and
    // `outcomes_.items` keeps the value it had.
    if (!file.bytes) return {};

    if (const auto document =
            DocumentCodec::decodeLenient<CompactQueueRecord>(*file.bytes, optionalReader<CompactQueueRecord>())) {
        const std::vector<CompactQueueRecord> records = document->restored();
        const qint64 total = qint64(document->data.size());
        const qint64 restored = qint64(records.size());
        // One readable record, or a list that was empty to begin with, is enough to accept the
        // document. Of 10 records with 2 damaged, 8 are restored and the outcome is partial(8, 2).
        // If all 10 are damaged, the code goes on to the older form and, when that fails too, sets
        // the file aside instead of returning an empty queue that the next save would write over
        // it.
        if (restored > 0 || total == 0) {
            const qint64 skipped = total - restored;
            if (skipped == 0) {
                outcomes_.items = LoadOutcome::clean();
            } else {
                qCWarning(AppLog::store(), "Skipped %lld unreadable queue record(s); restored %lld", skipped, restored);
                outcomes_.items = LoadOutcome::partial(restored, skipped);
            }
            QList<DownloadItem> items;
            items.reserve(restored);
            for (const CompactQueueRecord& record : records) items.append(record.toDownloadItem());
            return items;
        }
    }

    if (auto legacy = DocumentCodec::decodeBareArray<DownloadItem>(*file.bytes, optionalReader<DownloadItem>())) {
        // As read: the legacy items still carry the metadata the compact records leave out.
        QList<DownloadItem> items(legacy->begin(), legacy->end());
        // A failed rewrite does not fail the load: the decoded items are returned either way.
        folder_.write(kQueueFile, encodeQueue(items), QStringLiteral("Failed to migrate queue schema: %1"));
        outcomes_.items = LoadOutcome::clean();
        return items;
    }

    outcomes_.items = LoadOutcome::reset(folder_.preserveUnreadable(kQueueFile));
    return {};
}

// Collects the identifiers to keep and then filters the input by them, so the kept items stay in
// their original order. `completed` and `failed` hold pointers into `items`, which must therefore
// stay unchanged until the selection is done.
FileStore::SavedQueue FileStore::doSaveItems(const QList<DownloadItem>& items) {
    const Timestamp now = nowProvider_();

    QList<const DownloadItem*> completed;
    QList<const DownloadItem*> failed;
    QSet<QUuid> keep;
    for (const DownloadItem& item : items) {
        switch (groupOf(item.status)) {
            case StatusGroup::completed:
                completed.append(&item);
                break;
            case StatusGroup::failed:
                failed.append(&item);
                break;
            case StatusGroup::other:
                keep.insert(item.id);
                break;
        }
    }

    // The engine keeps its queue newest first, so the first ones are the newest.
    QList<QUuid> droppedCompleted;
    // With a limit of 2 and completed items A, B and C in that order, A and B are kept and C is
    // dropped.
    for (qsizetype i = 0; i < completed.size(); ++i) {
        if (i < maxCompletedQueueCount_) {
            keep.insert(completed[i]->id);
        } else {
            droppedCompleted.append(completed[i]->id);
        }
    }

    QList<QUuid> droppedFailed;
    QList<const DownloadItem*> recentFailed;
    for (const DownloadItem* item : failed) {
        // Age is tested before the count, so an outdated failure takes no place from a recent one:
        // with a limit of 2 and the failures recent, outdated, recent, both recent ones stay. An
        // item exactly at the age limit is kept, and so is one whose creation time lies in the
        // future, since its age is negative.
        const double age = now.secondsSinceReferenceDate - item->createdAt.secondsSinceReferenceDate;
        if (age > maxFailedAge_) {
            droppedFailed.append(item->id);
        } else {
            recentFailed.append(item);
        }
    }
    for (qsizetype i = 0; i < recentFailed.size(); ++i) {
        if (i < maxFailedQueueCount_) {
            keep.insert(recentFailed[i]->id);
        } else {
            droppedFailed.append(recentFailed[i]->id);
        }
    }

    // Mostly nothing is dropped: then the list is handed back as it came.
    SavedQueue saved;
    QList<DownloadItem>& kept = saved.kept;
    // `keep` is a set, so the sizes match only if nothing was dropped and no identifier occurs
    // twice. For the identifiers A, A, B with nothing dropped it holds 2 against 3 items; the
    // filter then runs and still keeps all three.
    if (keep.size() == items.size()) {
        kept = items;
    } else {
        kept.reserve(keep.size());
        for (const DownloadItem& item : items) {
            if (keep.contains(item.id)) kept.append(item);
        }
    }
    // The trimmed list is returned even when this write fails; `written` is what tells the two
    // cases apart.
    saved.written = folder_.write(kQueueFile, encodeQueue(kept), QStringLiteral("Failed to save queue: %1"));
    // Dropped items' workspaces go with them, once the file no longer names
    // them; nothing to report when there is none. An identifier that also names
    // a kept item keeps its workspace.
    if (artifactStore_ && saved.written) {
        for (const QUuid& id : droppedFailed + droppedCompleted)
            if (!keep.contains(id)) artifactStore_->makeWorkspace(id).cleanup();
    }
    // A batch of links handed over has left what making its items took.
    if (kept.size() - std::exchange(lastSavedItemCount_, kept.size()) >= largeWorkRecords) releaseFreedMemory();
    return saved;
}

// ---- channels ----

QList<MonitoredChannel> FileStore::doLoadChannels() {
    const StateFolder::ReadResult file = folder_.read(kChannelsFile);
    // Set aside before a save could replace bytes we could not read.
    if (file.readFailed) {
        outcomes_.channels = LoadOutcome::reset(folder_.preserveUnreadable(kChannelsFile));
        return {};
    }
    // Nothing to decode is not a reset, so the recorded outcome is left alone.
    if (!file.bytes) return {};

    if (const auto document =
            DocumentCodec::decodeLenient<MonitoredChannel>(*file.bytes, optionalReader<MonitoredChannel>())) {
        std::vector<MonitoredChannel> channels = document->restored();
        const qint64 total = qint64(document->data.size());
        const qint64 restored = qint64(channels.size());
        // A document whose records are all unreadable must not pass for an empty list. It falls
        // through to the bare array and, failing that, to the reset at the end, which sets the
        // file aside before a save can replace it.
        if (restored > 0 || total == 0) {
            const qint64 skipped = total - restored;
            if (skipped == 0) {
                outcomes_.channels = LoadOutcome::clean();
            } else {
                qCWarning(AppLog::store(), "Skipped %lld unreadable channel record(s); restored %lld", skipped,
                          restored);
                outcomes_.channels = LoadOutcome::partial(restored, skipped);
            }
            return QList<MonitoredChannel>(channels.begin(), channels.end());
        }
    }

    if (auto legacy =
            DocumentCodec::decodeBareArray<MonitoredChannel>(*file.bytes, optionalReader<MonitoredChannel>())) {
        QList<MonitoredChannel> channels(legacy->begin(), legacy->end());
        // Once this write has succeeded, the next load finds the versioned document and takes the
        // branch above.
        folder_.write(kChannelsFile, encode(toJsonArray(channels)),
                      QStringLiteral("Failed to migrate channels schema: %1"));
        outcomes_.channels = LoadOutcome::clean();
        return channels;
    }

    outcomes_.channels = LoadOutcome::reset(folder_.preserveUnreadable(kChannelsFile));
    return {};
}

void FileStore::doSaveChannels(const QList<MonitoredChannel>& channels) {
    QJsonArray array;
    // Takes each channel by value, so that shortening its history changes only what is written and
    // not the caller's list.
    for (MonitoredChannel channel : channels) {
        // resize() cuts from the end, so the identifiers at the front of the history are the ones
        // that survive.
        if (channel.lastSeenVideoIDs.size() > maxChannelVideoHistory)
            channel.lastSeenVideoIDs.resize(maxChannelVideoHistory);
        array.append(channel.toJson());
    }
    folder_.write(kChannelsFile, encode(array), QStringLiteral("Failed to save channels: %1"));
}

// ---- library ----

std::optional<QList<LibraryEntry>> FileStore::doLoadLibrary() {
    const StateFolder::ReadResult file = folder_.read(kLibraryFile);
    // Set aside before a save could replace bytes we could not read.
    if (file.readFailed) {
        outcomes_.library = LoadOutcome::reset(folder_.preserveUnreadable(kLibraryFile));
        return QList<LibraryEntry>{};
    }
    // Only a missing file gives nullopt. An empty or unreadable one gives an empty list, so the
    // caller can tell a library that has no file yet from one without usable entries.
    if (!file.exists) return std::nullopt;
    if (!file.bytes) return QList<LibraryEntry>{};

    const auto document = DocumentCodec::decodeLenient<LibraryEntry>(*file.bytes, optionalReader<LibraryEntry>());
    // Stays 0 when the file cannot be decoded, just as for an empty library. The test below
    // therefore has to ask for `!document` as well, or a damaged file would be reported as clean.
    const qint64 total = document ? qint64(document->data.size()) : 0;
    std::vector<LibraryEntry> entries;
    if (document) entries = document->restored();
    const qint64 restored = qint64(entries.size());
    // A file of which nothing can be read is set aside before a save could replace it.
    if (!document || (total > 0 && restored == 0)) {
        outcomes_.library = LoadOutcome::reset(folder_.preserveUnreadable(kLibraryFile));
        return QList<LibraryEntry>{};
    }
    if (restored < total) {
        qCWarning(AppLog::store(), "Skipped %lld unreadable library record(s); restored %lld", total - restored,
                  restored);
        outcomes_.library = LoadOutcome::partial(restored, total - restored);
    } else {
        outcomes_.library = LoadOutcome::clean();
    }
    return QList<LibraryEntry>(entries.begin(), entries.end());
}

void FileStore::doSaveLibrary(const QList<LibraryEntry>& entries) {
    // The explicit return type matters: without it the lambda would return a copy, and encodeFile
    // would copy each entry merely to compare it with its cached record.
    const auto same = [](const LibraryEntry& entry) -> const LibraryEntry& { return entry; };
    // Keeps the front of the list, so entries beyond the limit are lost from the end.
    const QList<LibraryEntry> kept = entries.size() > maxLibraryEntries ? entries.first(maxLibraryEntries) : entries;
    folder_.write(kLibraryFile, libraryRecords_.encodeFile(kept, same, currentSchemaVersion, Timestamp::now()),
                  QStringLiteral("Failed to save library: %1"));
    // Counts the records encoded afresh, not the length of the list: saving 5,000 entries of which
    // one changed counts as 1.
    if (libraryRecords_.lastEncodedCount() >= largeWorkRecords) releaseFreedMemory();
}

// ---- settings ----

AppSettings FileStore::doLoadSettings() {
    const StateFolder::ReadResult file = folder_.read(kSettingsFile);
    // Set aside before a save could replace bytes we could not read.
    if (file.readFailed) {
        outcomes_.settings = LoadOutcome::reset(folder_.preserveUnreadable(kSettingsFile));
        return AppSettings::defaults();
    }
    // The defaults are only returned here; nothing is written until settings are saved.
    if (!file.bytes) return AppSettings::defaults();

    if (auto document = DocumentCodec::decodeStrict<AppSettings>(*file.bytes, optionalReader<AppSettings>())) {
        outcomes_.settings = LoadOutcome::clean();
        return document->data;
    }
    // A bare settings object is the older form. An object with "data" is an envelope
    // that is damaged: reading it as bare settings would give all defaults and then
    // overwrite the user's file, so it is set aside instead.
    const auto object = DocumentCodec::parseObject(*file.bytes);
    if (object && !object->contains(QStringLiteral("data"))) {
        if (auto settings = AppSettings::fromJson(*object)) {
            // Encodes the decoded settings again instead of wrapping the old object, so keys that
            // AppSettings does not write are not carried over.
            folder_.write(kSettingsFile, encode(settings.value().toJson()),
                          QStringLiteral("Failed to migrate settings schema: %1"));
            outcomes_.settings = LoadOutcome::clean();
            return settings.value();
        }
    }
    outcomes_.settings = LoadOutcome::reset(folder_.preserveUnreadable(kSettingsFile));
    return AppSettings::defaults();
}

void FileStore::doSaveSettings(const AppSettings& settings) {
    folder_.write(kSettingsFile, encode(settings.toJson()), QStringLiteral("Failed to save settings: %1"));
}

// ---- legacy clean-up ----

FileStore::LegacyCleanupReport FileStore::doPerformLegacyCleanup() {
    LegacyCleanupReport report;
    StateFolder::LegacyEngineCleanup engine = folder_.removeLegacyEngineCopies();
    report.removedLegacyEngine = engine.removedLegacyEngine;
    report.removedLegacyEngineDir = engine.removedLegacyEngineDir;
    report.removedStaleEngineFiles = std::move(engine.removedStaleEngineFiles);
    for (const QString& document : {kQueueFile, kChannelsFile, kSettingsFile, kLibraryFile}) {
        // The backup path comes from `outcomes_`, which only the loads fill in. A clean-up that
        // runs before them has no path from this session to pass on.
        report.prunedCorruptBackups +=
            folder_.pruneCorruptBackups(document, maxCorruptBackups, reportedBackupOf(document));
        // Runs on the worker, so no write of ours is in flight: these are from a killed process.
        folder_.removeStaleTemporaryFiles(document);
    }
    report.rewroteSettingsWithoutRetiredKeys = rewriteSettingsDroppingRetiredKeys();
    return report;
}

// A further state file needs a branch here as well as a place in the clean-up's list; without the
// branch its backups would be pruned with no reported path.
std::optional<QString> FileStore::reportedBackupOf(const QString& document) const {
    if (document == kQueueFile) return outcomes_.items.backupPath;
    if (document == kChannelsFile) return outcomes_.channels.backupPath;
    if (document == kLibraryFile) return outcomes_.library.backupPath;
    if (document == kSettingsFile) return outcomes_.settings.backupPath;
    return std::nullopt;
}

// Returns true only if the file was actually rewritten. Wherever the content cannot be decoded in
// full, the file is left as it is, because a rewrite from guessed settings would lose the user's
// values.
bool FileStore::rewriteSettingsDroppingRetiredKeys() {
    const StateFolder::ReadResult file = folder_.read(kSettingsFile);
    if (!file.bytes) return false;
    bool mentionsRetiredKey = false;
    // A plain search of the bytes, which spares parsing the file when no retired key occurs. The
    // quotes are part of the search, so looking for "abc" does not match a longer key "abcd".
    for (const QString& key : retiredSettingsKeys())
        if (file.bytes->contains('"' + key.toUtf8() + '"')) mentionsRetiredKey = true;
    if (!mentionsRetiredKey) return false;

    const JsonResult<QJsonValue> parsed = Json::parse(*file.bytes);
    std::optional<AppSettings> settings;
    QString problem;
    if (!parsed) {
        problem = parsed.error().description();
    } else if (parsed.value().isObject() && parsed.value().toObject().contains(QStringLiteral("data"))) {
        // An object with `data` is not tried as bare settings when this fails, since that could
        // yield defaults, which would then be stored over the user's choices.
        auto document = DocumentCodec::decodeStrict<AppSettings>(*file.bytes, optionalReader<AppSettings>());
        if (document) {
            settings = document->data;
        } else {
            problem = QStringLiteral("The settings envelope is damaged.");
        }
    } else {
        auto bare = AppSettings::fromJson(parsed.value());
        if (bare) {
            settings = bare.value();
        } else {
            problem = bare.error().description();
        }
    }
    // Each path that leaves `settings` empty has set `problem`, so the warning has a reason to
    // show.
    if (!settings) {
        qCWarning(AppLog::store()).noquote()
            << QStringLiteral("Leaving settings.json untouched (cannot decode safely): %1").arg(problem);
        return false;
    }

    // The settings write only their own keys, so the retired ones are gone.
    const JsonResult<QByteArray> bytes = encode(settings->toJson());
    if (!bytes) return false;
    // The error comes back as a value here, and this method logs it itself.
    if (const auto error = folder_.writeQuietly(kSettingsFile, bytes)) {
        qCWarning(AppLog::store()).noquote() << QStringLiteral("Could not rewrite settings.json: %1").arg(*error);
        return false;
    }
    qCInfo(AppLog::store()).noquote() << QStringLiteral("Rewrote settings.json without retired key(s): %1")
                                             .arg(retiredSettingsKeys().join(QStringLiteral(", ")));
    return true;
}

}  // namespace quorvel

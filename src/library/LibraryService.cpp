#include "LibraryService.h"

#include "AppLog.h"
#include "LiveMainThreadExecutor.h"
#include "NameCollation.h"
#include "TextSearch.h"

#include <QDir>
#include <QFileInfo>

#include <sys/resource.h>

#include <algorithm>

namespace quorvel {

namespace {

// The library's disk work yields to what the user is doing.
void lowerThisThreadsPriority() {
    // On Linux the nice value belongs to the calling thread.
    ::setpriority(PRIO_PROCESS, 0, 10);
}

QString standardizedPath(const QUrl& fileUrl) {
    if (!fileUrl.isLocalFile()) return {};
    return QDir::cleanPath(QFileInfo(fileUrl.toLocalFile()).absoluteFilePath());
}

}  // namespace

LibraryService::LibraryService(std::shared_ptr<FileStore> store, std::shared_ptr<LibraryFileSystem> fileSystem,
                               std::shared_ptr<MediaProbing> prober, std::shared_ptr<MainThreadExecutor> mainThread,
                               QObject* parent)
    : QObject(parent),
      store_(std::move(store)),
      fileSystem_(std::move(fileSystem)),
      prober_(std::move(prober)),
      mainThread_(mainThread ? std::move(mainThread) : std::make_shared<LiveMainThreadExecutor>()) {
    fileWorker_.post(lowerThisThreadsPriority);
    importWorker_.post(lowerThisThreadsPriority);
}

LibraryService::~LibraryService() {
    stop_.request_stop();
}

void LibraryService::MainHop::operator()(std::function<void()> task) const {
    executor->post([alive = alive, task = std::move(task)] {
        if (!alive.expired()) task();
    });
}

LibraryService::MainHop LibraryService::mainHop() const {
    return {mainThread_, alive_};
}

bool LibraryService::contains(const QUuid& id) const {
    return std::any_of(entries_.cbegin(), entries_.cend(), [&](const LibraryEntry& e) { return e.id == id; });
}

void LibraryService::setEntries(QList<LibraryEntry> entries) {
    entries_ = std::move(entries);
    // Texts of entries long gone are dropped now and then; the rest refill lazily.
    if (searchTexts_.size() > 2 * entries_.size() + 64) searchTexts_.clear();
    emit entriesChanged();
}

// ---- loading and recording

void LibraryService::load(const QList<DownloadItem>& queue, std::function<void()> done) {
    store_->loadLibrary([this, hop = mainHop(), queue,
                         done = std::move(done)](const std::optional<QList<LibraryEntry>>& stored) {
        hop([this, hop, queue, stored, done] {
            if (!stored) {
                QList<LibraryEntry> seeded;
                for (const DownloadItem& item : queue)
                    if (auto entry = LibraryEntry::fromCompleted(item, item.totalBytes, item.createdAt))
                        seeded.append(*entry);
                qCInfo(AppLog::store()).noquote()
                    << QStringLiteral("Seeded library with %1 finished download(s) from the queue").arg(seeded.size());
                finishLoad(seeded, true, done);
                return;
            }

            // A run that ended between the queue's save and the library's left
            // finished downloads the library never got: their files say so.
            QSet<QUuid> known;
            for (const LibraryEntry& entry : *stored) known.insert(entry.id);
            for (const LibraryEntry& entry : std::as_const(entries_)) known.insert(entry.id);
            QList<DownloadItem> unrecorded;
            for (const DownloadItem& item : queue)
                if (!known.contains(item.id) && LibraryEntry::fromCompleted(item, std::nullopt, item.createdAt))
                    unrecorded.append(item);
            if (unrecorded.isEmpty()) {
                finishLoad(*stored, false, done);
                return;
            }
            fileWorker_.post([this, hop, stored = *stored, unrecorded, done, fileSystem = fileSystem_] {
                QList<LibraryEntry> missed;
                for (const DownloadItem& item : unrecorded) {
                    if (!fileSystem->fileExists(*item.filePath)) continue;
                    missed.append(
                        *LibraryEntry::fromCompleted(item, fileSystem->fileSize(*item.filePath), item.createdAt));
                }
                hop([this, stored, missed, done] {
                    if (!missed.isEmpty())
                        qCInfo(AppLog::store()).noquote()
                            << QStringLiteral("Recorded %1 finished download(s) the library had missed")
                                   .arg(missed.size());
                    finishLoad(stored + missed, !missed.isEmpty(), done);
                });
            });
        });
    });
}

void LibraryService::finishLoad(const QList<LibraryEntry>& loaded, bool changed, const std::function<void()>& done) {
    // Entries recorded before the file was read win over stored ones.
    QSet<QUuid> current;
    for (const LibraryEntry& entry : std::as_const(entries_)) current.insert(entry.id);
    QList<LibraryEntry> merged = entries_;
    const bool hadCurrent = !merged.isEmpty();
    for (const LibraryEntry& entry : loaded)
        if (!current.contains(entry.id)) merged.append(entry);
    std::stable_sort(merged.begin(), merged.end(),
                     [](const LibraryEntry& a, const LibraryEntry& b) { return a.addedAt > b.addedAt; });
    setEntries(std::move(merged));

    loaded_ = true;
    if (changed || hadCurrent) save();
    refreshFileState(done);
}

void LibraryService::record(const DownloadItem& item) {
    std::optional<LibraryEntry> entry = LibraryEntry::fromCompleted(item, std::nullopt, Timestamp::now());
    if (!entry) return;
    QList<LibraryEntry> updated = entries_;
    updated.removeIf([&](const LibraryEntry& e) { return e.id == entry->id; });
    updated.prepend(*entry);
    setEntries(std::move(updated));
    if (missingIDs_.remove(entry->id)) emit missingIDsChanged();
    save();
}

// ---- importing

void LibraryService::importFiles(const QList<QUrl>& fileUrls, std::function<void(const ImportResult&)> done) {
    imports_.enqueue([this, fileUrls, done = std::move(done)](std::function<void()> finished) {
        QSet<QString> known;
        for (const LibraryEntry& entry : std::as_const(entries_)) known.insert(entry.filePath);

        importWorker_.post([this, hop = mainHop(), fileUrls, known, done, finished, fileSystem = fileSystem_,
                            prober = prober_, stop = stop_.get_token()]() mutable {
            QList<QUrl> candidates;
            for (const QUrl& url : std::as_const(fileUrls)) candidates += fileSystem->mediaFiles(url);

            ImportResult result;
            QList<LibraryEntry> added;
            for (const QUrl& candidate : std::as_const(candidates)) {
                if (stop.stop_requested()) return;
                const QString path = standardizedPath(candidate);
                if (known.contains(path)) {
                    ++result.alreadyInLibrary;
                    continue;
                }
                const QUrl fileUrl = QUrl::fromLocalFile(path);
                const std::optional<MediaProbeResult> probe = prober->probe(fileUrl, stop);
                if (!probe) {
                    ++result.unreadable;
                    continue;
                }
                known.insert(path);
                added.append(
                    LibraryEntry::fromImportedFile(fileUrl, *probe, fileSystem->fileSize(path), Timestamp::now()));
            }
            result.added = added.size();

            hop([this, result, added, done, finished] {
                if (added.isEmpty()) {
                    if (done) done(result);
                    finished();
                    return;
                }
                setEntries(added + entries_);
                save();
                refreshFileState([result, done, finished] {
                    if (done) done(result);
                    finished();
                });
            });
        });
    });
}

// ---- file state

void LibraryService::refreshFileState(std::function<void()> done) {
    // In turn with relinks, tag changes and trash moves: its snapshot then holds the
    // paths they left, and a relink asked for earlier is not undone by its result.
    fileChanges_.enqueue([this, done = std::move(done)](std::function<void()> finished) {
        QList<std::pair<QUuid, QString>> snapshot;
        snapshot.reserve(entries_.size());
        for (const LibraryEntry& entry : std::as_const(entries_)) snapshot.append({entry.id, entry.filePath});

        fileWorker_.post(
            [this, hop = mainHop(), snapshot, done, finished, fileSystem = fileSystem_, stop = stop_.get_token()] {
                FileState state;
                for (const auto& [id, path] : snapshot) {
                    if (stop.stop_requested()) return;
                    if (!fileSystem->fileExists(path)) {
                        state.missing.insert(id);
                        continue;
                    }
                    QStringList tags = fileSystem->tags(path);
                    if (!tags.isEmpty()) state.tags.insert(id, std::move(tags));
                }
                hop([this, state = std::move(state), done, finished]() mutable {
                    publishFileState(std::move(state));
                    if (done) done();
                    finished();
                });
            });
    });
}

void LibraryService::publishFileState(FileState state) {
    if (state.missing != missingIDs_) {
        missingIDs_ = std::move(state.missing);
        emit missingIDsChanged();
    }
    if (state.tags != tagsByID_) {
        tagsByID_ = std::move(state.tags);
        emit tagsByIDChanged();
    }
}

void LibraryService::setTagsOf(const QUuid& id, const QStringList& tags) {
    if (tags.isEmpty()) {
        if (tagsByID_.remove(id)) emit tagsByIDChanged();
        return;
    }
    const auto it = tagsByID_.constFind(id);
    if (it != tagsByID_.cend() && *it == tags) return;
    tagsByID_.insert(id, tags);
    emit tagsByIDChanged();
}

// ---- changes to files

void LibraryService::relink(const QUuid& id, const QUrl& fileUrl, std::function<void()> done) {
    fileChanges_.enqueue([this, id, fileUrl, done = std::move(done)](std::function<void()> finished) {
        const QString path = standardizedPath(fileUrl);
        if (path.isEmpty() || !contains(id)) {
            if (done) done();
            finished();
            return;
        }
        fileWorker_.post([this, hop = mainHop(), id, path, done, finished, fileSystem = fileSystem_] {
            const std::optional<qint64> size = fileSystem->fileSize(path);
            const QStringList tags = fileSystem->tags(path);
            hop([this, id, path, size, tags, done, finished] {
                const auto it =
                    std::find_if(entries_.cbegin(), entries_.cend(), [&](const LibraryEntry& e) { return e.id == id; });
                if (it != entries_.cend()) {
                    QList<LibraryEntry> updated = entries_;
                    updated[it - entries_.cbegin()] = it->relocated(path, size);
                    setEntries(std::move(updated));
                    if (missingIDs_.remove(id)) emit missingIDsChanged();
                    setTagsOf(id, tags);
                    save();
                }
                if (done) done();
                finished();
            });
        });
    });
}

void LibraryService::setTag(const QString& tag, bool applied, const QSet<QUuid>& ids,
                            std::function<void(const QList<LibraryEntry>&)> done) {
    const QString name = tag.trimmed();
    if (name.isEmpty()) {
        if (done) done({});
        return;
    }
    fileChanges_.enqueue([this, name, applied, ids, done = std::move(done)](std::function<void()> finished) {
        QList<LibraryEntry> targets;
        for (const LibraryEntry& entry : std::as_const(entries_))
            // A missing file is neither tagged nor reported.
            if (ids.contains(entry.id) && !missingIDs_.contains(entry.id)) targets.append(entry);
        if (targets.isEmpty()) {
            if (done) done({});
            finished();
            return;
        }
        fileWorker_.post([this, hop = mainHop(), name, applied, targets, done, finished, fileSystem = fileSystem_,
                          stop = stop_.get_token()] {
            // Each change starts from the file's own tags, not from the last scan: a
            // file manager may have tagged it since, and those tags must survive.
            QList<TagWrite> writes;
            QList<FileOperationOutcome> outcomes;
            for (const LibraryEntry& entry : targets) {
                if (stop.stop_requested()) return;
                const QStringList current = fileSystem->tags(entry.filePath);
                QStringList updated = current;
                if (applied && !current.contains(name)) updated.append(name);
                if (!applied) updated.removeAll(name);
                writes.append({entry, updated});
                outcomes.append(updated == current ? std::nullopt : fileSystem->setTags(updated, entry.filePath));
            }
            hop([this, writes, outcomes, done, finished] {
                QList<LibraryEntry> failed;
                for (qsizetype i = 0; i < writes.size(); ++i) {
                    if (outcomes[i]) {
                        qCWarning(AppLog::store()).noquote()
                            << QStringLiteral("Could not update file tags: %1").arg(outcomes[i]->description);
                        failed.append(writes[i].entry);
                    } else if (contains(writes[i].entry.id)) {
                        setTagsOf(writes[i].entry.id, writes[i].tags);
                    }
                }
                if (done) done(failed);
                finished();
            });
        });
    });
}

void LibraryService::remove(const QSet<QUuid>& ids) {
    if (ids.isEmpty()) return;
    QList<LibraryEntry> kept = entries_;
    if (kept.removeIf([&](const LibraryEntry& e) { return ids.contains(e.id); }) > 0) setEntries(std::move(kept));
    bool missingChanged = false;
    bool tagsChanged = false;
    for (const QUuid& id : ids) {
        missingChanged |= missingIDs_.remove(id);
        tagsChanged |= tagsByID_.remove(id);
    }
    if (missingChanged) emit missingIDsChanged();
    if (tagsChanged) emit tagsByIDChanged();
    save();
}

void LibraryService::moveToTrash(const QSet<QUuid>& ids, std::function<void(const QList<LibraryEntry>&)> done) {
    fileChanges_.enqueue([this, ids, done = std::move(done)](std::function<void()> finished) {
        QSet<QUuid> drop;
        QList<LibraryEntry> toTrash;
        for (const LibraryEntry& entry : std::as_const(entries_)) {
            if (!ids.contains(entry.id)) continue;
            // A file already gone is only dropped: the disk is not touched.
            if (missingIDs_.contains(entry.id))
                drop.insert(entry.id);
            else
                toTrash.append(entry);
        }
        fileWorker_.post([this, hop = mainHop(), drop, toTrash, done, finished, fileSystem = fileSystem_,
                          stop = stop_.get_token()] {
            QList<FileOperationOutcome> outcomes;
            for (const LibraryEntry& entry : toTrash) {
                if (stop.stop_requested()) return;
                outcomes.append(fileSystem->moveToTrash(entry.fileURL()));
            }
            hop([this, drop, toTrash, outcomes, done, finished]() mutable {
                QList<LibraryEntry> failed;
                for (qsizetype i = 0; i < toTrash.size(); ++i) {
                    if (outcomes[i]) {
                        qCWarning(AppLog::store()).noquote()
                            << QStringLiteral("Could not move library file to Trash: %1").arg(outcomes[i]->description);
                        failed.append(toTrash[i]);
                    } else {
                        drop.insert(toTrash[i].id);
                    }
                }
                remove(drop);
                if (done) done(failed);
                finished();
            });
        });
    });
}

// ---- reading

QStringList LibraryService::allTags() const {
    QStringList all;
    QSet<QString> seen;
    for (const QStringList& tags : tagsByID_)
        for (const QString& tag : tags)
            if (!seen.contains(tag)) {
                seen.insert(tag);
                all.append(tag);
            }
    std::stable_sort(all.begin(), all.end(),
                     [](const QString& a, const QString& b) { return NameCollation::compare(a, b) < 0; });
    return all;
}

QStringList LibraryService::tags(const LibraryEntry& entry) const {
    return tagsByID_.value(entry.id);
}

QList<LibraryEntry> LibraryService::entries(LibraryFilter filter, const QString& query,
                                            const std::optional<QString>& tag) const {
    // The same test as LibraryEntry::matches, over texts folded once per entry.
    const QString trimmed = query.trimmed();
    const QString foldedQuery = trimmed.isEmpty() ? QString() : TextSearch::folded(trimmed);
    QList<LibraryEntry> kept;
    for (const LibraryEntry& entry : entries_) {
        if (!LibraryFilters::matches(filter, entry)) continue;
        if (!foldedQuery.isEmpty() && !matchesQuery(entry, foldedQuery)) continue;
        if (tag && !tagsByID_.value(entry.id).contains(*tag)) continue;
        kept.append(entry);
    }
    return kept;
}

bool LibraryService::matchesQuery(const LibraryEntry& entry, const QString& foldedQuery) const {
    auto it = searchTexts_.find(entry.id);
    if (it == searchTexts_.end() || it->title != entry.title || it->channel != entry.channel ||
        it->site != entry.site) {
        SearchText text{entry.title,
                        entry.channel,
                        entry.site,
                        TextSearch::folded(entry.title),
                        entry.channel ? TextSearch::folded(*entry.channel) : QString(),
                        entry.site ? TextSearch::folded(*entry.site) : QString()};
        it = searchTexts_.insert(entry.id, std::move(text));
    }
    return it->foldedTitle.contains(foldedQuery) || (it->channel && it->foldedChannel.contains(foldedQuery)) ||
           (it->site && it->foldedSite.contains(foldedQuery));
}

// ---- saving

void LibraryService::save() {
    // Until the stored library has been read, a write would replace it with only
    // what was recorded meanwhile; loading merges those entries and writes them.
    if (!loaded_) return;
    const quint64 sequence = ++savesScheduled_;
    // The store runs its operations one at a time in the order asked for, so the
    // writes land in the order of the changes and the last holds the latest list.
    pendingSave_ =
        store_
            ->saveLibrary(entries_,
                          [this, sequence, hop = mainHop()] { hop([this, sequence] { noteSaveWritten(sequence); }); })
            .share();
}

void LibraryService::noteSaveWritten(quint64 sequence) {
    savesWritten_ = std::max(savesWritten_, sequence);
    std::vector<std::function<void()>> ready;
    std::erase_if(flushWaiters_, [&](auto& waiter) {
        if (waiter.first > savesWritten_) return false;
        ready.push_back(std::move(waiter.second));
        return true;
    });
    for (auto& done : ready)
        if (done) done();
}

std::shared_future<void> LibraryService::flushSaves(std::function<void()> done) {
    if (savesWritten_ >= savesScheduled_) {
        if (done) done();
    } else {
        flushWaiters_.emplace_back(savesScheduled_, std::move(done));
    }
    if (pendingSave_.valid()) return pendingSave_;
    std::promise<void> nothingPending;
    nothingPending.set_value();
    return nothingPending.get_future().share();
}

}  // namespace quorvel

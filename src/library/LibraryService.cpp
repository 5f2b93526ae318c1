/*
 * Holds the library in memory as an ordered list plus an index of search keys by id, and keeps the
 * stored copy, the missing-file marks and the file tags in step with it. That state is read and
 * changed on the main thread; disk work goes to workers, whose results come back through MainHop.
 * Imports wait in one queue and file changes in another, and a task keeps its turn until it calls
 * `finished`. An edit to the entries is repeated on the writer's copy through save(), which does
 * nothing until the stored library has been loaded.
 */
#include "LibraryService.h"

#include "AppLog.h"
#include "LiveMainThreadExecutor.h"
#include "MemoryRelease.h"
#include "NameCollation.h"
#include "ParallelImport.h"
#include "TextSearch.h"
#include "WebLink.h"
#include "WorkerPool.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace quorvel {

namespace {

// Tidies a path so that two spellings can be compared as text: /a/../b/x.mp4 becomes /b/x.mp4.
// Links are not resolved, so a file reached through one keeps that path. A URL that isn't a local
// file gives an empty string, which relink() takes as nothing to do.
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
      mainThread_(mainThread ? std::move(mainThread) : std::make_shared<LiveMainThreadExecutor>()),
      writer_(store_) {
    fileWorker_.post(lowerThisThreadsPriority);
    importWorker_.post(lowerThisThreadsPriority);
}

LibraryService::~LibraryService() {
    stop_.request_stop();
}

// The check is made inside the posted task, not when it is posted, because the service may go
// between the two. A task that finds it gone is dropped along with the callbacks it carries, which
// is why these tasks can use `this`.
void LibraryService::MainHop::operator()(std::function<void()> task) const {
    executor->post([alive = alive, task = std::move(task)] {
        if (!alive.expired()) task();
    });
}

LibraryService::MainHop LibraryService::mainHop() const {
    return {mainThread_, lifetime_.watch()};
}

// Takes the ids out of both the list and the index and returns those that were really there. It
// sends no signal and saves nothing: record() and remove() do that. The list is walked once for
// the whole set, not once per id.
QList<QUuid> LibraryService::takeOut(const QSet<QUuid>& ids) {
    QList<QUuid> removed;
    for (const QUuid& id : ids)
        if (index_.remove(id)) removed.append(id);
    if (!removed.isEmpty()) entries_.removeIf([&](const LibraryEntry& e) { return ids.contains(e.id); });
    return removed;
}

// ---- loading and recording

namespace {

bool newerFirst(const LibraryEntry& a, const LibraryEntry& b) {
    return a.addedAt > b.addedAt;
}

// The same list with free places before its first entry, so that the entries
// recorded next go to the front without moving the others.
QList<LibraryEntry> withRoomAtFront(QList<LibraryEntry> entries) {
    // With 100 entries this leaves 64 + 50 = 114 free places, and with none still 64.
    const qsizetype room = 64 + entries.size() / 2;
    QList<LibraryEntry> roomy(room + entries.size());
    std::move(entries.begin(), entries.end(), roomy.begin() + room);
    // Removing from the front only moves where the list begins.
    roomy.remove(0, room);
    return roomy;
}

}  // namespace

void LibraryService::load(const QList<DownloadItem>& queue, std::function<void()> done) {
    store_->loadLibrary(
        [this, hop = mainHop(), queue, done = std::move(done)](const std::optional<QList<LibraryEntry>>& stored) {
            // Sorting and keying ten thousand entries is no work for the main thread
            // (nor for the store, which other files wait for).
            hop([this, queue, stored, done] {
                // Coming back through the main thread first makes sure the service still exists
                // before importWorker_ is touched. The file system travels as a shared pointer, so
                // it lives as long as the task that uses it.
                importWorker_.post([this, hop = mainHop(), queue, stored, done, fileSystem = fileSystem_] {
                    hop([this, prepared = prepare(queue, stored, *fileSystem), done]() mutable {
                        finishLoad(std::move(prepared), std::move(done));
                    });
                });
            });
        });
}

// Works from its arguments, not from entries_, which may change on the main thread meanwhile.
// Without a stored list the library is filled from the queue (seeded); a stored list, even an
// empty one, is kept and topped up with what it missed (recovered). Either flag makes finishLoad()
// write the result back.
LibraryService::Prepared LibraryService::prepare(const QList<DownloadItem>& queue,
                                                 const std::optional<QList<LibraryEntry>>& stored,
                                                 LibraryFileSystem& fileSystem) {
    Prepared prepared;
    prepared.seeded = !stored.has_value();
    if (prepared.seeded) {
        for (const DownloadItem& item : queue)
            if (auto entry = LibraryEntry::fromCompleted(item, item.totalBytes, item.createdAt))
                prepared.entries.append(*entry);
        qCInfo(AppLog::store()).noquote()
            << QStringLiteral("Seeded library with %1 finished download(s) from the queue")
                   .arg(prepared.entries.size());
    } else {
        prepared.entries = *stored;
        // A run that ended between the queue's save and the library's left
        // finished downloads the library never got: their files say so.
        QSet<QUuid> known;
        for (const LibraryEntry& entry : *stored) known.insert(entry.id);
        qsizetype missed = 0;
        for (const DownloadItem& item : queue) {
            // Building the entry without a size is a test that needs no disk access; the size is
            // read further down, for files that turn out to exist.
            if (known.contains(item.id) || !LibraryEntry::fromCompleted(item, std::nullopt, item.createdAt)) continue;
            if (!fileSystem.fileExists(*item.filePath)) continue;
            prepared.entries.append(
                *LibraryEntry::fromCompleted(item, fileSystem.fileSize(*item.filePath), item.createdAt));
            ++missed;
        }
        if (missed > 0) {
            prepared.recovered = true;
            qCInfo(AppLog::store()).noquote()
                << QStringLiteral("Recorded %1 finished download(s) the library had missed").arg(missed);
        }
    }
    std::stable_sort(prepared.entries.begin(), prepared.entries.end(), newerFirst);
    // Every copy of an entry below then shares its channel's and site's text.
    LibraryEntryKeys::SharedTexts shared;
    for (LibraryEntry& entry : prepared.entries) shared.intern(entry);
    prepared.index.reserve(prepared.entries.size());
    for (const LibraryEntry& entry : std::as_const(prepared.entries))
        prepared.index.insert(entry.id, IndexedEntry(entry, &shared));
    // The writer's own copy, so that neither side copies the list when it next changes.
    prepared.writerCopy = prepared.entries;
    prepared.writerCopy.detach();
    prepared.entries = withRoomAtFront(std::move(prepared.entries));
    return prepared;
}

void LibraryService::finishLoad(Prepared prepared, std::function<void()> done) {
    // Entries recorded before the file was read win over stored ones; the merge
    // of the two newest-first lists is the stable sort of both by date.
    const bool hadCurrent = !entries_.isEmpty();
    QHash<QUuid, IndexedEntry> index = std::move(prepared.index);
    if (hadCurrent) {
        QList<LibraryEntry> recent = entries_;
        std::stable_sort(recent.begin(), recent.end(), newerFirst);
        QList<LibraryEntry> stored = std::move(prepared.entries);
        // index_ still holds just the entries recorded meanwhile, so this drops the stored version
        // of those and keeps the rest. It has to happen before index_ is replaced below.
        stored.removeIf([&](const LibraryEntry& e) { return index_.contains(e.id); });
        QList<LibraryEntry> merged;
        merged.reserve(recent.size() + stored.size());
        // std::merge needs both lists sorted by the same rule, and on equal dates it takes from
        // the first. Recent dates 9 and 4 with stored dates 7 and 4 give 9, 7, the recent 4, then
        // the stored 4.
        std::merge(std::make_move_iterator(recent.begin()), std::make_move_iterator(recent.end()),
                   std::make_move_iterator(stored.begin()), std::make_move_iterator(stored.end()),
                   std::back_inserter(merged), newerFirst);
        for (auto it = index_.cbegin(); it != index_.cend(); ++it) index.insert(it.key(), it.value());
        entries_ = std::move(merged);
        prepared.writerCopy = entries_;
    } else {
        entries_ = std::move(prepared.entries);
    }
    index_ = std::move(index);
    emit entriesChanged();
    emit entriesReset();

    loaded_ = true;
    // A library read back unchanged isn't written again. nextWrite() is called only when there is
    // a write, because it counts one as scheduled, and flushSaves() would wait for a write that
    // never came.
    const bool write = prepared.seeded || prepared.recovered || hadCurrent;
    writer_.reset(std::move(prepared.writerCopy), write, write ? nextWrite() : std::function<void()>());
    const bool large = entries_.size() >= largeWorkRecords;
    refreshFileState([this, large, done = std::move(done)] {
        // What reading, keying and checking the library left behind.
        if (large) fileWorker_.post(&releaseFreedMemory);
        if (done) done();
    });
}

// A download already in the library is taken out and put back at the front, reported as removed
// and then as inserted, so that its id is never listed twice. An item that fromCompleted() turns
// down is ignored. The id's missing mark is cleared without looking at the disk.
void LibraryService::record(const DownloadItem& item) {
    std::optional<LibraryEntry> made = LibraryEntry::fromCompleted(item, std::nullopt, Timestamp::now());
    if (!made) return;
    const IndexedEntry indexed(std::move(*made));
    const QUuid id = indexed.entry.id;
    if (const QList<QUuid> replaced = takeOut({id}); !replaced.isEmpty()) emit entriesRemoved(replaced);
    // A list of its own (nothing else holds it) grows at the front without a copy.
    entries_.prepend(indexed.entry);
    index_.insert(id, indexed);
    if (missingIDs_.remove(id)) emit missingIDsChanged();
    emit entriesChanged();
    emit entriesInserted({id});
    save([entry = indexed.entry](QList<LibraryEntry>& list) {
        list.removeIf([&](const LibraryEntry& e) { return e.id == entry.id; });
        list.prepend(entry);
    });
}

// ---- importing

void LibraryService::importFiles(const QList<QUrl>& fileUrls, std::function<void(const ImportResult&)> done) {
    // A cancel stops this import also while it waits for those before it.
    const std::stop_token cancelled = importCancel_.get_token();
    if (importsPending_++ == 0) emit importingChanged();
    imports_.enqueue([this, fileUrls, cancelled, done = std::move(done)](std::function<void()> finished) {
        auto result = std::make_shared<ImportResult>();
        const auto finish = [this, result, cancelled, done, finished] {
            result->cancelled = cancelled.stop_requested();
            if (--importsPending_ == 0) {
                importProgress_ = {};
                emit importingChanged();
                emit importProgressChanged();
            }
            if (done) done(*result);
            finished();
        };
        // Collected when this import's turn comes, not when it was asked for, so that files added
        // by the imports before it count as known. The worker gets the set as its own copy and so
        // needn't read entries_.
        QSet<QString> known;
        for (const LibraryEntry& entry : std::as_const(entries_)) known.insert(entry.filePath);

        importWorker_.post([this, hop = mainHop(), fileUrls, known, result, finish, cancelled, fileSystem = fileSystem_,
                            prober = prober_, stop = stop_.get_token()]() mutable {
            // Either the service going or the user's cancel stops it.
            std::stop_source either;
            // If a stop was already requested, the callback runs right here, so an import
            // cancelled while it waited looks into no folder. `either` is declared before both
            // callbacks because they refer to it and must be destroyed first.
            const std::stop_callback onStop(stop, [&] { either.request_stop(); });
            const std::stop_callback onCancel(cancelled, [&] { either.request_stop(); });

            QStringList candidates;
            for (const QUrl& url : std::as_const(fileUrls)) {
                if (either.stop_requested()) break;
                for (const QUrl& file : fileSystem->mediaFiles(url)) candidates << standardizedPath(file);
            }
            // Known paths and a path seen earlier in this import are not probed again.
            QStringList fresh;
            qint64 already = 0;
            for (const QString& path : std::as_const(candidates)) {
                if (known.contains(path)) {
                    ++already;
                    continue;
                }
                known.insert(path);
                fresh << path;
            }
            // Known files count as done straight away: 10 candidates with 3 known add 10 to the
            // total and 3 to done, leaving 7 for the deliveries. A path found twice in this import
            // counts as known the second time. The amounts are added, not assigned, because queued
            // imports share one progress until the last of them ends.
            hop([this, result, already, total = qint64(candidates.size())] {
                result->alreadyInLibrary = already;
                importProgress_.total += total;
                importProgress_.done += already;
                emit importProgressChanged();
            });

            ParallelImport::probe(fresh, *prober, *fileSystem, ParallelImport::threadCount(), importBatch,
                                  either.get_token(), hop, [this, result, finish](ParallelImport::Delivery delivery) {
                                      result->unreadable += delivery.unreadable;
                                      importProgress_.done += delivery.looked;
                                      emit importProgressChanged();
                                      if (!delivery.entries.empty()) addImported(std::move(delivery.entries), *result);
                                      if (!delivery.last) return;
                                      // With nothing added there is no new file to check, so the
                                      // import ends here. Otherwise it ends after a scan, so that
                                      // the new entries' tags and missing marks are known when
                                      // `done` runs.
                                      if (result->added == 0) return finish();
                                      refreshFileState(finish);
                                  });
        });
    });
}

void LibraryService::addImported(std::vector<IndexedEntry> added, ImportResult& result) {
    // One block at the front, the first file found first.
    QList<LibraryEntry> block;
    QList<QUuid> ids;
    // Going backwards keeps the order: for A, B, C it prepends C, then B, then A. The block made
    // below for the writer has the same order, so both lists agree. A later delivery goes in front
    // of an earlier one.
    for (auto it = added.crbegin(); it != added.crend(); ++it) {
        entries_.prepend(it->entry);
        index_.insert(it->entry.id, *it);
    }
    for (const IndexedEntry& each : added) {
        block.append(each.entry);
        ids.append(each.entry.id);
    }
    result.added += qint64(added.size());
    emit entriesChanged();
    emit entriesInserted(ids);
    save([block](QList<LibraryEntry>& list) { list = block + list; });
}

void LibraryService::cancelImports() {
    // Each import took its token when it was asked for, so this reaches the waiting ones as well
    // as the running one. A stop source can't be reset; the fresh one lets later imports start
    // uncancelled.
    importCancel_.request_stop();
    importCancel_ = std::stop_source();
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
                // Holds just the exceptions: an id in neither part has a file that is there and no
                // tags to show. A missing file isn't asked for its tags, so those known before are
                // dropped when the state is published.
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

// Replaces both parts whole but reports just the ids that differ. If A and B were missing and now
// B and C are, then A and C are reported and B is not. An id whose mark and tags both changed is
// reported once, since the ids are gathered in a set. A part that came back the same sends no
// signal.
void LibraryService::publishFileState(FileState state) {
    QSet<QUuid> changed;
    if (state.missing != missingIDs_) {
        for (const QUuid& id : std::as_const(state.missing))
            if (!missingIDs_.contains(id)) changed.insert(id);
        for (const QUuid& id : std::as_const(missingIDs_))
            if (!state.missing.contains(id)) changed.insert(id);
        missingIDs_ = std::move(state.missing);
        emit missingIDsChanged();
    }
    if (state.tags != tagsByID_) {
        for (auto it = state.tags.cbegin(); it != state.tags.cend(); ++it)
            if (tagsByID_.value(it.key()) != it.value()) changed.insert(it.key());
        for (auto it = tagsByID_.cbegin(); it != tagsByID_.cend(); ++it)
            if (!state.tags.contains(it.key())) changed.insert(it.key());
        tagsByID_ = std::move(state.tags);
        emit tagsByIDChanged();
    }
    if (!changed.isEmpty()) emit entriesUpdated(changed.values());
}

// Returns whether anything changed, so that callers can tell whether to report the entry. An empty
// list removes the id instead of being stored, as a scan also leaves out files without tags;
// otherwise publishFileState() would see a difference where there is none.
bool LibraryService::setTagsOf(const QUuid& id, const QStringList& tags) {
    if (tags.isEmpty()) {
        if (!tagsByID_.remove(id)) return false;
        emit tagsByIDChanged();
        return true;
    }
    const auto it = tagsByID_.constFind(id);
    if (it != tagsByID_.cend() && *it == tags) return false;
    tagsByID_.insert(id, tags);
    emit tagsByIDChanged();
    return true;
}

// ---- changes to files

void LibraryService::relink(const QUuid& id, const QUrl& fileUrl, std::function<void(RelinkOutcome)> done) {
    fileChanges_.enqueue([this, id, fileUrl, done = std::move(done)](std::function<void()> finished) {
        const QString path = standardizedPath(fileUrl);
        // Checked when the turn comes, so a relink whose entry was removed while it waited ends
        // here. This way out must call finished() too, or the changes queued behind it would not
        // start.
        if (path.isEmpty() || !contains(id)) {
            if (done) done(RelinkOutcome::nothing);
            finished();
            return;
        }
        fileWorker_.post([this, hop = mainHop(), id, path, done, finished, fileSystem = fileSystem_] {
            // A text file or a folder would clear the missing mark and then fail to play.
            const bool media =
                fileSystem->fileExists(path) && !fileSystem->mediaFiles(QUrl::fromLocalFile(path)).isEmpty();
            const std::optional<qint64> size = media ? fileSystem->fileSize(path) : std::nullopt;
            const QStringList tags = media ? fileSystem->tags(path) : QStringList();
            hop([this, id, path, media, size, tags, done, finished] {
                // Looked up again because remove() doesn't wait in the queue and may have taken
                // the entry out while the worker read the file. The outcome then stays `nothing`,
                // whether or not the file is media.
                const auto it =
                    std::find_if(entries_.begin(), entries_.end(), [&](const LibraryEntry& e) { return e.id == id; });
                RelinkOutcome outcome = RelinkOutcome::nothing;
                if (it != entries_.end() && !media) {
                    outcome = RelinkOutcome::notMedia;
                } else if (it != entries_.end()) {
                    outcome = RelinkOutcome::relinked;
                    const LibraryEntry moved = it->relocated(path, size);
                    *it = moved;
                    index_.insert(id, IndexedEntry(moved));
                    emit entriesChanged();
                    if (missingIDs_.remove(id)) emit missingIDsChanged();
                    setTagsOf(id, tags);
                    emit entriesUpdated({id});
                    save([moved](QList<LibraryEntry>& list) {
                        for (LibraryEntry& e : list)
                            if (e.id == moved.id) e = moved;
                    });
                }
                if (done) done(outcome);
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
                // With tags [a, b], adding c writes [a, b, c] and removing a writes [b]. Adding b
                // leaves the list as it was, so the file isn't written and the change counts as
                // made. Each target adds one item to both lists, which lets the results be matched
                // by position.
                QStringList updated = current;
                if (applied && !current.contains(name)) updated.append(name);
                if (!applied) updated.removeAll(name);
                writes.append({entry, updated});
                outcomes.append(updated == current ? std::nullopt : fileSystem->setTags(updated, entry.filePath));
            }
            hop([this, writes, outcomes, done, finished] {
                QList<LibraryEntry> failed;
                QList<QUuid> changed;
                for (qsizetype i = 0; i < writes.size(); ++i) {
                    // A failed write leaves the known tags as they were. After a successful one
                    // the file's full list is taken over, including tags set by other programs. An
                    // entry removed meanwhile is skipped, or its tags would stay behind without an
                    // owner.
                    if (outcomes[i]) {
                        qCWarning(AppLog::store()).noquote()
                            << QStringLiteral("Could not update file tags: %1").arg(outcomes[i]->description);
                        failed.append(writes[i].entry);
                    } else if (contains(writes[i].entry.id) && setTagsOf(writes[i].entry.id, writes[i].tags)) {
                        changed.append(writes[i].entry.id);
                    }
                }
                if (!changed.isEmpty()) emit entriesUpdated(changed);
                if (done) done(failed);
                finished();
            });
        });
    });
}

// Acts at once, without a turn in fileChanges_, and leaves the files on disk alone. Marks and tags
// are cleared for all the given ids, also those the list no longer holds, and the writer gets the
// same set.
void LibraryService::remove(const QSet<QUuid>& ids) {
    if (ids.isEmpty()) return;
    const QList<QUuid> removed = takeOut(ids);
    if (!removed.isEmpty()) emit entriesChanged();
    bool missingChanged = false;
    bool tagsChanged = false;
    for (const QUuid& id : ids) {
        // |= evaluates its right side even when the flag is already set, which || would not: the
        // later ids must be cleared too.
        missingChanged |= missingIDs_.remove(id);
        tagsChanged |= tagsByID_.remove(id);
    }
    if (missingChanged) emit missingIDsChanged();
    if (tagsChanged) emit tagsByIDChanged();
    if (!removed.isEmpty()) emit entriesRemoved(removed);
    save(
        [ids](QList<LibraryEntry>& list) { list.removeIf([&](const LibraryEntry& e) { return ids.contains(e.id); }); });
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
                // Entries whose file could not be moved stay in the library and go to `done`.
                // remove() takes out the trashed and the missing ones together, with one save, and
                // returns at once if there are none.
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

// Folds the query once for the whole search, so that it can be compared with texts folded
// beforehand. A query of blanks becomes empty, which accepts() takes as no text condition. The tag
// is passed on untouched and has to match exactly.
LibraryService::Query LibraryService::Query::make(LibraryFilter filter, const QString& query,
                                                  const std::optional<QString>& tag) {
    const QString trimmed = query.trimmed();
    return {filter, trimmed.isEmpty() ? QString() : TextSearch::folded(trimmed), tag};
}

bool LibraryService::accepts(const Query& query, const IndexedEntry& indexed) const {
    // The test of LibraryEntry::matches, over texts folded beforehand.
    if (!LibraryFilters::matches(query.filter, indexed.entry)) return false;
    if (!query.foldedQuery.isEmpty() && !indexed.keys.contains(query.foldedQuery)) return false;
    if (query.tag) {
        const auto tags = tagsByID_.constFind(indexed.entry.id);
        if (tags == tagsByID_.cend() || !tags->contains(*query.tag)) return false;
    }
    return true;
}

QList<LibraryEntry> LibraryService::copiesOf(const QString& link) const {
    const QString key = WebLink::duplicateKey(link);
    QList<LibraryEntry> copies;
    // An entry without a link has an empty linkKey, so an empty key would match all of those.
    if (key.isEmpty()) return copies;
    QSet<QUuid> found;
    for (const IndexedEntry& indexed : index_)
        if (indexed.keys.linkKey == key && !isMissing(indexed.entry)) found.insert(indexed.entry.id);
    if (found.isEmpty()) return copies;
    // The index has no order of its own; this second pass gives the copies in the library's order.
    for (const LibraryEntry& entry : entries_)
        if (found.contains(entry.id)) copies.append(entry);
    return copies;
}

// The pointer leads into index_ and holds until that hash next changes, so use it at once and
// don't store it.
const IndexedEntry* LibraryService::find(const QUuid& id) const {
    const auto it = index_.constFind(id);
    return it == index_.cend() ? nullptr : &*it;
}

QList<LibraryEntry> LibraryService::entries(LibraryFilter filter, const QString& query,
                                            const std::optional<QString>& tag) const {
    const Query prepared = Query::make(filter, query, tag);
    QList<LibraryEntry> kept;
    for (const LibraryEntry& entry : entries_)
        if (const IndexedEntry* indexed = find(entry.id); indexed && accepts(prepared, *indexed)) kept.append(entry);
    return kept;
}

// ---- saving

void LibraryService::save(LibraryWriter::Edit edit) {
    // Until the stored library has been read, a write would replace it with only
    // what was recorded meanwhile; loading merges those entries and writes them.
    if (!loaded_) return;
    writer_.change(std::move(edit), nextWrite());
}

// Numbers the next write and makes its future the one flushSaves() hands out. The returned
// function marks that write as finished, so call this once for each write given to writer_.
std::function<void()> LibraryService::nextWrite() {
    const quint64 sequence = ++savesScheduled_;
    auto written = std::make_shared<std::promise<void>>();
    pendingSave_ = written->get_future().share();
    return [this, written, sequence, hop = mainHop()] {
        // Set before the hop, so a main thread blocked on the future is released without having to
        // run the posted task first.
        written->set_value();
        hop([this, sequence] { noteSaveWritten(sequence); });
    };
}

void LibraryService::noteSaveWritten(quint64 sequence) {
    savesWritten_ = std::max(savesWritten_, sequence);
    std::vector<std::function<void()>> ready;
    // With 5 written, waiters for 4 and 5 are taken and one for 6 stays. They are moved out before
    // the first one runs, because a callback may call flushSaves() and so change flushWaiters_.
    std::erase_if(flushWaiters_, [&](auto& waiter) {
        if (waiter.first > savesWritten_) return false;
        ready.push_back(std::move(waiter.second));
        return true;
    });
    for (auto& done : ready)
        if (done) done();
}

std::shared_future<void> LibraryService::flushSaves(std::function<void()> done) {
    // With no write outstanding, `done` runs before this returns. Otherwise it waits for the
    // newest write scheduled so far, and later ones don't hold it up.
    if (savesWritten_ >= savesScheduled_) {
        if (done) done();
    } else {
        flushWaiters_.emplace_back(savesScheduled_, std::move(done));
    }
    // This is the newest write's future, already set if that write has finished. Before the first
    // write there is none, and an invalid future can't be waited on, so the caller gets one that
    // is already set.
    if (pendingSave_.valid()) return pendingSave_;
    std::promise<void> nothingPending;
    nothingPending.set_value();
    return nothingPending.get_future().share();
}

}  // namespace quorvel

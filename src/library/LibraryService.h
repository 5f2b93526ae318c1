#pragma once

#include "DownloadItem.h"
#include "FileStore.h"
#include "LibraryEntry.h"
#include "LibraryEntryKeys.h"
#include "LibraryFileSystem.h"
#include "LibraryFilter.h"
#include "LibraryWriter.h"
#include "Lifetime.h"
#include "MainThreadExecutor.h"
#include "MediaProbing.h"
#include "OperationQueue.h"
#include "SerialExecutor.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace quorvel {

// The user's media library: finished downloads and imported files, which of their
// files are missing, and the tags of those present. Lives on the main thread; its
// disk work (file checks, probes, tags, the trash) runs on two worker threads of
// its own and comes back to the main thread, so nothing here waits for a file.
// Every change of the list is written to "library.json" through the file store,
// once load() has read the stored file (loading merges and writes what came
// earlier); tags live on the files themselves.
//
// Callbacks named `done` run on the main thread, and not at all once the service
// is gone. Tag changes, trash moves, relinks and file-state refreshes run one after
// another, each from the state the previous one left; so do imports.
//
// The main thread's work per change does not grow with the library: an entry is
// added at the front without copying the list, the file is written from a copy
// the writer keeps on its own thread, and the texts a search and a sort need are
// derived once per entry (for a loaded library, off the main thread).
class LibraryService : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<quorvel::LibraryEntry> entries READ entries NOTIFY entriesChanged)
    Q_PROPERTY(QSet<QUuid> missingIDs READ missingIDs NOTIFY missingIDsChanged)
    Q_PROPERTY(quorvel::LibraryService::TagMap tagsByID READ tagsByID NOTIFY tagsByIDChanged)

public:
    using TagMap = QHash<QUuid, QStringList>;

    struct ImportResult {
        qint64 added = 0;
        qint64 alreadyInLibrary = 0;  // its path was an entry's, or came earlier in the same import
        qint64 unreadable = 0;        // the probe found no audio or video in it
        bool cancelled = false;       // stopped by cancelImports(); what it added stays
        friend bool operator==(const ImportResult&, const ImportResult&) = default;
    };
    // Of the imports running and waiting: the media files found so far, and how
    // many of them have been looked at.
    struct ImportProgress {
        qint64 done = 0;
        qint64 total = 0;
        friend bool operator==(const ImportProgress&, const ImportProgress&) = default;
    };
    // Found files are handed over in blocks of this many, and the rest at the end.
    static constexpr int importBatch = 50;

    // `mainThread` absent: the Qt event loop of the application object.
    LibraryService(std::shared_ptr<FileStore> store, std::shared_ptr<LibraryFileSystem> fileSystem,
                   std::shared_ptr<MediaProbing> prober, std::shared_ptr<MainThreadExecutor> mainThread = {},
                   QObject* parent = nullptr);
    // Stops probes and scans still running; saves already handed to the store complete.
    ~LibraryService() override;

    // Newest first after loading; additions go to the front.
    const QList<LibraryEntry>& entries() const { return entries_; }
    // Entries whose file was not found at the last file-state refresh.
    const QSet<QUuid>& missingIDs() const { return missingIDs_; }
    // Tags of each present file that has any; never an empty list.
    const TagMap& tagsByID() const { return tagsByID_; }

    // Once at start-up, after the queue has loaded: reads "library.json" (or, when
    // there is none, seeds it from the queue's finished items), adds the finished
    // items it lacks whose files are there, keeps entries recorded meanwhile,
    // sorts newest first, saves when something changed, then refreshes the file
    // state.
    void load(const QList<DownloadItem>& queue, std::function<void()> done = {});
    // A completed download becomes the newest entry (replacing one with its id).
    // Anything else is ignored.
    void record(const DownloadItem& item);
    // Adds the media files found at the given files and folders that are not yet
    // in the library, probing several new ones at once; they join the library
    // in blocks as they are found. Imports run one after another.
    void importFiles(const QList<QUrl>& fileUrls, std::function<void(const ImportResult&)> done = {});
    // Stops the import running and those waiting; each ends with what it has
    // added so far, its result marked cancelled.
    void cancelImports();
    bool isImporting() const { return importsPending_ > 0; }
    const ImportProgress& importProgress() const { return importProgress_; }
    // Recomputes missingIDs and tagsByID from the disk; publishes only what changed.
    void refreshFileState(std::function<void()> done = {});
    enum class RelinkOutcome {
        relinked,
        // Not an audio or video file: the entry stays as it was.
        notMedia,
        // The entry left the library meanwhile, or the address names no local file.
        nothing,
    };
    // Points an entry at its moved file, when that is an audio or video file.
    void relink(const QUuid& id, const QUrl& fileUrl, std::function<void(RelinkOutcome)> done = {});
    // Adds (`applied`) or removes one tag on the present files of `ids`; `done`
    // gets the entries whose files could not be changed.
    void setTag(const QString& tag, bool applied, const QSet<QUuid>& ids,
                std::function<void(const QList<LibraryEntry>&)> done = {});
    // Drops entries; their files stay.
    void remove(const QSet<QUuid>& ids);
    // Moves the files to the trash and drops their entries (missing files are only
    // dropped); `done` gets the entries whose files could not be moved, which stay.
    void moveToTrash(const QSet<QUuid>& ids, std::function<void(const QList<LibraryEntry>&)> done = {});

    // Every tag in use, once each, in name order.
    QStringList allTags() const;
    QStringList tags(const LibraryEntry& entry) const;
    // The entries of the kind that match the query and carry the tag (exactly), in
    // library order.
    QList<LibraryEntry> entries(LibraryFilter filter, const QString& query, const std::optional<QString>& tag) const;
    bool isMissing(const LibraryEntry& entry) const { return missingIDs_.contains(entry.id); }
    // The entries downloaded from the same link (by its duplicate key) whose
    // files were there at the last check, newest first.
    QList<LibraryEntry> copiesOf(const QString& link) const;

    // A search prepared once for testing many entries.
    struct Query {
        LibraryFilter filter = LibraryFilter::all;
        QString foldedQuery;  // empty: every entry matches
        std::optional<QString> tag;
        // The query is trimmed (a blank one matches everything); the tag is not.
        static Query make(LibraryFilter filter, const QString& query, const std::optional<QString>& tag);
    };
    bool accepts(const Query& query, const IndexedEntry& entry) const;
    // The entry with this id, with its keys; null when it is not in the library.
    // Valid until the library next changes.
    const IndexedEntry* find(const QUuid& id) const;

    // `done` runs once every save scheduled so far has been written (at once when
    // there is none). The future is the same moment, for a worker that may wait.
    std::shared_future<void> flushSaves(std::function<void()> done = {});

signals:
    void entriesChanged();
    void missingIDsChanged();
    void tagsByIDChanged();

    // Row-level changes by id, for a view that follows the library entry by entry.
    // Each comes once the values above hold the change.
    // New entries, now at the front of entries() in this order.
    void entriesInserted(const QList<QUuid>& ids);
    void entriesRemoved(const QList<QUuid>& ids);
    // An entry's fields, its missing mark or its tags changed. An id may already
    // have left the library (a file-state refresh describes the entries it began with).
    void entriesUpdated(const QList<QUuid>& ids);
    // The whole list was replaced (loading).
    void entriesReset();

    void importingChanged();
    void importProgressChanged();

private:
    struct FileState {
        QSet<QUuid> missing;
        TagMap tags;
    };
    struct TagWrite {
        LibraryEntry entry;
        QStringList tags;
    };
    // The stored (or seeded) list, sorted, with its keys: built off the main thread.
    struct Prepared {
        QList<LibraryEntry> entries;
        QList<LibraryEntry> writerCopy;  // the same, not shared with `entries`
        QHash<QUuid, IndexedEntry> index;
        bool seeded = false;
        bool recovered = false;  // finished downloads the stored library had missed were added
    };
    static Prepared prepare(const QList<DownloadItem>& queue, const std::optional<QList<LibraryEntry>>& stored,
                            LibraryFileSystem& fileSystem);
    void finishLoad(Prepared prepared, std::function<void()> done);

    // Hands work back to the main thread and drops it once the service is gone.
    // Safe to copy and call on any thread.
    struct MainHop {
        std::shared_ptr<MainThreadExecutor> executor;
        LifetimeWatch alive;
        void operator()(std::function<void()> task) const;
    };
    MainHop mainHop() const;

    // Hands the change to the writer, once the stored library has been read.
    void save(LibraryWriter::Edit edit);
    // Counts a write for flushSaves(); the result goes to the writer.
    std::function<void()> nextWrite();
    void publishFileState(FileState state);
    // Whether the published tags changed.
    bool setTagsOf(const QUuid& id, const QStringList& tags);
    void noteSaveWritten(quint64 sequence);
    bool contains(const QUuid& id) const { return index_.contains(id); }
    // Removes the entries from the list and the index; the ids that were there.
    QList<QUuid> takeOut(const QSet<QUuid>& ids);
    // A block of imported entries joins the front of the library.
    void addImported(std::vector<IndexedEntry> added, ImportResult& result);

    QList<LibraryEntry> entries_;
    // Every entry of entries_ by id, with its keys.
    QHash<QUuid, IndexedEntry> index_;
    QSet<QUuid> missingIDs_;
    TagMap tagsByID_;

    const std::shared_ptr<FileStore> store_;
    const std::shared_ptr<LibraryFileSystem> fileSystem_;
    const std::shared_ptr<MediaProbing> prober_;
    const std::shared_ptr<MainThreadExecutor> mainThread_;

    bool loaded_ = false;
    std::shared_future<void> pendingSave_;
    quint64 savesScheduled_ = 0;
    quint64 savesWritten_ = 0;
    std::vector<std::pair<quint64, std::function<void()>>> flushWaiters_;

    OperationQueue fileChanges_;
    OperationQueue imports_;
    int importsPending_ = 0;
    ImportProgress importProgress_;
    std::stop_source importCancel_;
    std::stop_source stop_;
    LifetimeToken lifetime_;

    LibraryWriter writer_;
    // Last: joined first, before the state above goes away.
    SerialExecutor fileWorker_;    // existence checks, tags, trash, sizes of relinks
    SerialExecutor importWorker_;  // folder listings, probes, the keys of a loaded library
};

}  // namespace quorvel

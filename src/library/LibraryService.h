#pragma once

#include "DownloadItem.h"
#include "FileStore.h"
#include "LibraryEntry.h"
#include "LibraryFileSystem.h"
#include "LibraryFilter.h"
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
        friend bool operator==(const ImportResult&, const ImportResult&) = default;
    };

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
    // in the library, probing each new one.
    void importFiles(const QList<QUrl>& fileUrls, std::function<void(const ImportResult&)> done = {});
    // Recomputes missingIDs and tagsByID from the disk; publishes only what changed.
    void refreshFileState(std::function<void()> done = {});
    // Points an entry at its moved file.
    void relink(const QUuid& id, const QUrl& fileUrl, std::function<void()> done = {});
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

    // `done` runs once every save scheduled so far has been written (at once when
    // there is none). The future is the same moment, for a worker that may wait.
    std::shared_future<void> flushSaves(std::function<void()> done = {});

signals:
    void entriesChanged();
    void missingIDsChanged();
    void tagsByIDChanged();

private:
    struct FileState {
        QSet<QUuid> missing;
        TagMap tags;
    };
    struct TagWrite {
        LibraryEntry entry;
        QStringList tags;
    };

    // Hands work back to the main thread and drops it once the service is gone.
    // Safe to copy and call on any thread.
    struct MainHop {
        std::shared_ptr<MainThreadExecutor> executor;
        std::weak_ptr<int> alive;
        void operator()(std::function<void()> task) const;
    };
    MainHop mainHop() const;

    // An entry's searchable texts, folded once: a query walks the whole library
    // on every keystroke.
    struct SearchText {
        QString title;
        std::optional<QString> channel, site;
        QString foldedTitle, foldedChannel, foldedSite;
    };
    bool matchesQuery(const LibraryEntry& entry, const QString& foldedQuery) const;

    // The end of load(): merges `loaded` behind what was recorded meanwhile,
    // sorts, saves when `changed` or something was recorded, refreshes.
    void finishLoad(const QList<LibraryEntry>& loaded, bool changed, const std::function<void()>& done);
    void save();
    void setEntries(QList<LibraryEntry> entries);
    void publishFileState(FileState state);
    void setTagsOf(const QUuid& id, const QStringList& tags);
    void noteSaveWritten(quint64 sequence);
    bool contains(const QUuid& id) const;

    QList<LibraryEntry> entries_;
    QSet<QUuid> missingIDs_;
    TagMap tagsByID_;
    mutable QHash<QUuid, SearchText> searchTexts_;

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
    std::stop_source stop_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);

    // Last: joined first, before the state above goes away.
    SerialExecutor fileWorker_;    // existence checks, tags, trash, sizes of relinks
    SerialExecutor importWorker_;  // folder listings, probes
};

}  // namespace quorvel

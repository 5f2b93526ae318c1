#pragma once

#include "ArtifactStoring.h"
#include "DownloadItem.h"
#include "FileStore.h"
#include "LibraryFileSystem.h"
#include "MediaProbing.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>

namespace quorvel::test {

// A temporary folder on the disk under the build tree: /tmp may be a tmpfs,
// which keeps no user attributes.
class DiskTempDir {
public:
    // The parent must exist before QTemporaryDir is constructed, because it creates only the last
    // folder, replacing XXXXXX with a unique suffix. The folder and its contents are deleted with
    // this object.
    DiskTempDir() : dir_(ensureParent() + QStringLiteral("/library-XXXXXX")) {}
    bool isValid() const { return dir_.isValid(); }
    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }

private:
    static QString ensureParent() {
        const QString parent = buildDir() + QStringLiteral("/test-tmp");
        QDir().mkpath(parent);
        return parent;
    }
    QTemporaryDir dir_;
};

// A file store with its state and workspace folders in `dir`.
inline std::shared_ptr<FileStore> makeStore(const DiskTempDir& dir) {
    // The store receives only paths, so `dir` must outlive it. A second store made from the same
    // `dir` gets the same two folders, which lets a test check what persisted.
    return std::make_shared<FileStore>(dir.filePath(QStringLiteral("state")),
                                       std::make_shared<LiveArtifactStore>(dir.filePath(QStringLiteral("ws"))));
}

// Runs a file store operation and waits for its callback. A condition variable
// rather than the returned future: ThreadSanitizer cannot see a future's wait.
template <class Result, class Start>
Result awaitStore(Start start) {
    // The callback refers to these locals, so `start` must lead to exactly one call: with none
    // this blocks forever, and a later one would touch a dead stack frame.
    std::mutex mutex;
    std::condition_variable wake;
    std::optional<Result> result;
    start([&](const Result& r) {
        std::lock_guard lock(mutex);
        result = r;
        // Notifying while the mutex is held keeps `wake` alive: the waiter cannot see the result
        // and return until the callback lets go of the lock.
        wake.notify_all();
    });
    // Locked only after `start` returns, so a callback made directly inside `start` does not
    // deadlock. The predicate then finds the result already there.
    std::unique_lock lock(mutex);
    wake.wait(lock, [&] { return result.has_value(); });
    return *result;
}
inline std::optional<QList<LibraryEntry>> readLibrary(FileStore& store) {
    // The optional is itself the awaited result, so an empty one still ends the wait and is
    // returned as such.
    return awaitStore<std::optional<QList<LibraryEntry>>>([&](auto done) { store.loadLibrary(done); });
}
inline void writeLibrary(FileStore& store, const QList<LibraryEntry>& entries) {
    // The save callback carries no value; `true` only marks that it arrived and says nothing about
    // success.
    awaitStore<bool>([&](auto done) { store.saveLibrary(entries, [done] { done(true); }); });
}

// An in-memory disk for the service's logic. Safe on any thread.
class FakeFileSystem final : public LibraryFileSystem {
public:
    void addFile(const QString& path, qint64 size = 1000, QStringList tags = {}) {
        std::lock_guard lock(mutex_);
        files_.insert(path, File{size, std::move(tags)});
    }
    // A file that is there but holds no audio or video (a text file).
    void addOtherFile(const QString& path, qint64 size = 100) {
        std::lock_guard lock(mutex_);
        files_.insert(path, File{size, {}});
        others_.insert(path);
    }
    void removeFile(const QString& path) {
        std::lock_guard lock(mutex_);
        files_.remove(path);
        others_.remove(path);
    }
    // From now on tagging and trashing this path are refused, while reads still work. Removing the
    // file does not lift the refusal.
    void failWritesTo(const QString& path) {
        std::lock_guard lock(mutex_);
        failing_.insert(path);
    }
    // The listing is returned as given, without checking that its files were added.
    void setFolder(const QUrl& folder, QList<QUrl> media) {
        std::lock_guard lock(mutex_);
        folders_.insert(folder, std::move(media));
    }
    QStringList storedTags(const QString& path) const {
        std::lock_guard lock(mutex_);
        // An unknown path yields an empty list, just like a file without tags.
        return files_.value(path).tags;
    }
    QStringList trashed() const {
        std::lock_guard lock(mutex_);
        return trashed_;
    }
    int writes() const { return writes_; }

    bool fileExists(const QString& path) override {
        std::lock_guard lock(mutex_);
        return files_.contains(path);
    }
    std::optional<qint64> fileSize(const QString& path) override {
        std::lock_guard lock(mutex_);
        const auto it = files_.constFind(path);
        if (it == files_.cend()) return std::nullopt;
        return it->size;
    }
    QStringList tags(const QString& path) override { return storedTags(path); }
    FileOperationOutcome setTags(const QStringList& tags, const QString& path) override {
        // Counted before the checks, so `writes()` includes refused attempts.
        ++writes_;
        std::lock_guard lock(mutex_);
        if (failing_.contains(path) || !files_.contains(path))
            return FileOperationError{path + QStringLiteral(": refused")};
        files_[path].tags = tags;
        return std::nullopt;
    }
    FileOperationOutcome moveToTrash(const QUrl& fileUrl) override {
        ++writes_;
        std::lock_guard lock(mutex_);
        const QString path = fileUrl.toLocalFile();
        if (failing_.contains(path) || !files_.contains(path))
            return FileOperationError{path + QStringLiteral(": refused")};
        files_.remove(path);
        trashed_.append(path);
        return std::nullopt;
    }
    QList<QUrl> mediaFiles(const QUrl& fileOrFolder) override {
        std::lock_guard lock(mutex_);
        // A registered folder wins, matched by its exact URL. Otherwise a known media file yields
        // itself, and a text file or unknown path yields an empty list.
        if (folders_.contains(fileOrFolder)) return folders_.value(fileOrFolder);
        const QString path = fileOrFolder.toLocalFile();
        return files_.contains(path) && !others_.contains(path) ? QList<QUrl>{fileOrFolder} : QList<QUrl>{};
    }

private:
    struct File {
        qint64 size = 0;
        QStringList tags;
    };
    mutable std::mutex mutex_;
    QHash<QString, File> files_;
    QHash<QUrl, QList<QUrl>> folders_;
    QSet<QString> failing_;
    QSet<QString> others_;
    QStringList trashed_;
    std::atomic<int> writes_{0};
};

// Answers from a table of paths; anything else is unreadable.
class FakeProber final : public MediaProbing {
public:
    void set(const QString& path, MediaProbeResult result) {
        std::lock_guard lock(mutex_);
        results_.insert(path, result);
    }
    int probes() const { return probes_; }
    std::optional<MediaProbeResult> probe(const QUrl& fileUrl, std::stop_token) override {
        // Counts unreadable files too. The stop token is ignored because the answer is immediate.
        ++probes_;
        std::lock_guard lock(mutex_);
        const auto it = results_.constFind(fileUrl.toLocalFile());
        if (it == results_.cend()) return std::nullopt;
        return *it;
    }

private:
    mutable std::mutex mutex_;
    QHash<QString, MediaProbeResult> results_;
    std::atomic<int> probes_{0};
};

// Probes that wait until the test lets them end (or they are stopped), telling
// how many ran at once. Every file is a readable video.
class HeldProber final : public MediaProbing {
public:
    // Lets `count` more probes end, whichever come first.
    void release(int count) {
        {
            std::lock_guard lock(mutex_);
            // Unused allowance carries over to later probes. With three waiting, `release(2)` ends
            // two and the third stays.
            allowance_ += count;
        }
        // Wakes all waiters because they wait for different paths; a single wake-up could go to
        // one that still may not end.
        changed_.notify_all();
    }
    // Lets the probes of these files end.
    void release(const QStringList& paths) {
        {
            std::lock_guard lock(mutex_);
            // Paths stay allowed, so later probes of them end at once.
            for (const QString& path : paths) allowed_.insert(path);
        }
        changed_.notify_all();
    }
    int started() const {
        std::lock_guard lock(mutex_);
        return started_;
    }
    int mostAtOnce() const {
        std::lock_guard lock(mutex_);
        return mostAtOnce_;
    }
    std::optional<MediaProbeResult> probe(const QUrl& fileUrl, std::stop_token stop) override {
        const QString path = fileUrl.toLocalFile();
        std::unique_lock lock(mutex_);
        ++started_;
        // Waiting probes count as running, so three held together give a peak of 3, which stays
        // after they end.
        mostAtOnce_ = std::max(mostAtOnce_, ++running_);
        // Returns the predicate's value: false only when stopped while still not allowed. A probe
        // already released succeeds even if a stop was requested.
        const bool ends = changed_.wait(lock, stop, [&] { return allowed_.contains(path) || allowance_ > 0; });
        --running_;
        if (!ends) return std::nullopt;
        // Named paths do not spend the allowance. The lock is still held since the predicate
        // passed, so no other probe can take the same unit.
        if (!allowed_.contains(path)) --allowance_;
        return MediaProbeResult{LibraryMediaKind::video, 1.0, 720};
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    QSet<QString> allowed_;
    int allowance_ = 0;
    int started_ = 0;
    int running_ = 0;
    int mostAtOnce_ = 0;
};

// Counts the emissions of one signal while alive.
class SignalCount {
public:
    template <class Object, class Signal>
    SignalCount(Object* object, Signal signal) {
        // Using `context_` as receiver drops the connection when this object dies. It also runs
        // the count in the thread that created it, so emissions from other threads are counted
        // only once that thread's event loop runs.
        QObject::connect(object, signal, &context_, [this] { ++count_; });
    }
    int count() const { return count_; }

private:
    QObject context_;
    int count_ = 0;
};

// Builds only the record and creates no file. Each call gets a fresh id, even for the same path.
// The title drops just the last suffix: "a.b.mp4" gives "a.b".
inline DownloadItem completedItem(const QString& path, double createdAt = 100, qint64 totalBytes = 5000) {
    DownloadItem item;
    item.id = QUuid::createUuid();
    item.url = QStringLiteral("https://www.example.com/watch?v=1");
    item.title = QFileInfo(path).completeBaseName();
    item.status = DownloadStatus::completed();
    item.filePath = path;
    item.totalBytes = totalBytes;
    item.createdAt = Timestamp{createdAt};
    return item;
}

}  // namespace quorvel::test

#pragma once

#include "ProcessRunning.h"
#include "SerialExecutor.h"
#include "ThumbnailFetcher.h"
#include "WorkerPool.h"

#include <QFuture>
#include <QHash>
#include <QSet>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

namespace quorvel {

// What a row knows that a thumbnail can come from; any part may be absent.
struct ThumbnailRequest {
    std::optional<QString> remoteURL;  // the remote thumbnail link as stored
    std::optional<QString> mediaPath;  // the full path of the media file
    std::optional<double> duration;    // seconds
};

// What a store is built with; the defaults are the live ones.
struct ThumbnailStoreOptions {
    ThumbnailFetchSettings network;
    std::function<std::optional<QString>()> resolveFFmpeg;  // empty: the verified ffmpeg
    std::shared_ptr<ProcessRunning> runner;                 // null: the shared runner
    int workers = 4;
};

// The disk cache of small JPEG thumbnails for queue rows, library entries and
// the preview. A thumbnail is the remote image when the remote thumbnail
// policy accepts its link and the download works, else a frame of the local
// file taken with the verified ffmpeg. Each is made once per source and kept
// under a name derived from that source; one that could not be made is not
// tried again while the store lives. Once per store the folder is trimmed to
// its newest 400 files when it holds more than 500.
//
// A serialised object: its bookkeeping runs on its own executor, the work
// (network, decoding, encoding, ffmpeg, the trim) on its network thread and
// workers, never on the caller's thread. Any thread may ask, any number of
// times at once; requests for one source share one producer. Failures are
// silent: they only mean no thumbnail.
class ThumbnailStore {
public:
    using Callback = std::function<void(std::optional<QString> file)>;
    // Blocking; runs on a worker, once per store.
    using FFmpegResolver = std::function<std::optional<QString>()>;

    static constexpr int pruneThreshold = 500;
    static constexpr int pruneKeep = 400;

    using Options = ThumbnailStoreOptions;

    // The process's store over defaultDirectory(), made on first use. It stops
    // its threads when the application object is destroyed; later requests
    // get no thumbnail.
    static ThumbnailStore& shared();
    // The user's cache folder ($XDG_CACHE_HOME), then "Quorvel/Thumbnails".
    static QString defaultDirectory();
    // The installation's own ffmpeg when it passes the checksum check.
    static std::optional<QString> resolveVerifiedFFmpeg();

    // The folder is created (with its parents) on the store's executor; a
    // failure only makes every production fail.
    explicit ThumbnailStore(QString directory, Options options = {});
    // Stops as shutdown() does.
    ~ThumbnailStore();
    ThumbnailStore(const ThumbnailStore&) = delete;
    ThumbnailStore& operator=(const ThumbnailStore&) = delete;

    const QString& directory() const { return directory_; }

    // The path of the thumbnail's JPEG file in the cache folder, or nothing.
    // `done` runs once, on the store's executor (on the caller's thread, at
    // once, after a shutdown): keep it short and hop to your own thread.
    void thumbnail(const ThumbnailRequest& request, Callback done);
    // The same as a future; views continue it with `.then(context, ...)`.
    QFuture<std::optional<QString>> thumbnail(const ThumbnailRequest& request);

    // Ends what is running (downloads aborted, ffmpeg stopped), answers every
    // waiting request and refuses new ones. Blocks until done; never call it
    // from a callback of this store.
    void shutdown();

    // The first 16 bytes of the SHA-256 of the text's UTF-8, as 32 lower-case
    // hex digits.
    static QString digest(const QString& text);
    // "r-" and the digest of the vetted link's text.
    static QString remoteKey(const QUrl& vettedLink);
    // "f-" and the digest of the path, "|", the modification time (seconds
    // since 1970 in the shortest form that reads back, always with a
    // fraction), "|" and the size. Nothing when the file can't be examined.
    static std::optional<QString> frameKey(const QString& mediaPath);
    // The trim: when `directory` holds more than 500 entries (of any kind),
    // deletes the oldest by modification time (unknown times first) until 400
    // remain. Failures are skipped.
    static void prune(const QString& directory);

private:
    using Producer = std::function<void(const QString& destination, std::function<void(bool written)> done)>;

    // These run on executor_ and alone touch the fields below it.
    void lookup(const ThumbnailRequest& request, Callback done);
    void lookupLocal(const ThumbnailRequest& request, Callback done);
    void whenFFmpegResolved(std::function<void()> next);
    void produce(const QString& key, const Producer& producer, Callback done);
    void productionEnded(const QString& key, bool written);
    QString destination(const QString& key) const;

    const QString directory_;
    const FFmpegResolver resolveFFmpeg_;
    const std::shared_ptr<ProcessRunning> runner_;
    std::stop_source stop_;
    std::atomic<bool> stopping_{false};
    std::mutex shutdownMutex_;

    QHash<QString, std::vector<Callback>> inFlight_;
    QSet<QString> failedKeys_;
    enum class FFmpegState { unresolved, resolving, resolved };
    FFmpegState ffmpegState_ = FFmpegState::unresolved;
    std::optional<QString> ffmpegPath_;
    std::vector<std::function<void()>> waitingForFFmpeg_;
    bool hasPruned_ = false;

    SerialExecutor executor_;
    WorkerPool workers_;
    ThumbnailFetcher fetcher_;
};

}  // namespace quorvel

/*
 * Answers a thumbnail request with the path of a cached JPEG, making the file first when it is not
 * there yet. A request is posted to the executor, where the remote link is tried first and a frame
 * of the local file second; both go through one production step that checks the disk, earlier
 * failures and running work before it starts anything. Downloads, decoding and ffmpeg run
 * elsewhere and post only a success flag back, so the maps and the ffmpeg state need no lock.
 * Shutdown relies on that path: it empties the stages in the order in which they feed each other.
 */
#include "ThumbnailStore.h"

#include "LiveBinaryResolver.h"
#include "RemoteThumbnailPolicy.h"
#include "SidecarIntegrity.h"
#include "ThumbnailFrames.h"
#include "ThumbnailImage.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QStandardPaths>

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <limits>

namespace quorvel {

ThumbnailStore& ThumbnailStore::shared() {
    static ThumbnailStore* const instance = [] {
        // Never deleted: a view may still ask while the process ends. Its
        // threads stop while Qt is still whole.
        auto* store = new ThumbnailStore(defaultDirectory());
        qAddPostRoutine([] { ThumbnailStore::shared().shutdown(); });
        return store;
    }();
    return *instance;
}

QString ThumbnailStore::defaultDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/Quorvel/Thumbnails");
}

// A failed check gives nothing rather than an unverified path, and whenFFmpegResolved keeps that
// answer for the life of the store.
std::optional<QString> ThumbnailStore::resolveVerifiedFFmpeg() {
    LiveBinaryResolver resolver(std::make_shared<SidecarIntegrity>(), SidecarIntegrity::Policy::requireVerification);
    const SidecarResolution resolved = resolver.ffmpegPath();
    if (!resolved.isOk()) return std::nullopt;
    return resolved.value().path;
}

ThumbnailStore::ThumbnailStore(QString directory, Options options)
    : directory_(std::move(directory)),
      resolveFFmpeg_(options.resolveFFmpeg ? std::move(options.resolveFFmpeg) : FFmpegResolver(&resolveVerifiedFFmpeg)),
      runner_(options.runner ? std::move(options.runner) : ProcessRunner::defaultRunner()),
      workers_(options.workers),
      fetcher_(std::move(options.network)) {
    // Posted before any lookup can be, so the folder has been attempted by the time the first
    // production starts. The path is captured by value.
    executor_.post([directory = directory_] { QDir().mkpath(directory); });
}

// The members are destroyed in reverse order, fetcher and workers before the executor they post
// to, but only after shutdown() has emptied all three.
ThumbnailStore::~ThumbnailStore() {
    shutdown();
}

void ThumbnailStore::shutdown() {
    // A second caller waits here until the first has finished, then returns at the flag, so
    // shutdown() has completed for both when it returns.
    std::lock_guard lock(shutdownMutex_);
    if (stopping_.exchange(true)) return;
    stop_.request_stop();
    // Every task that started work before it saw the stop has now posted it...
    executor_.drain();
    // ...so every download ends, every worker task finishes and reports back,
    // and the reports answer the waiting requests.
    fetcher_.stop();
    // Must follow the fetcher's stop, because a finished download posts a decoding task. The last
    // drain then runs the productionEnded calls those tasks posted; with the flag set, a failed
    // download's fallback answers nothing instead of starting new work.
    workers_.waitForIdle();
    executor_.drain();
}

void ThumbnailStore::thumbnail(const ThumbnailRequest& request, Callback done) {
    if (stopping_) {
        done(std::nullopt);
        return;
    }
    executor_.post([this, request, done = std::move(done)]() mutable { lookup(request, std::move(done)); });
}

QFuture<std::optional<QString>> ThumbnailStore::thumbnail(const ThumbnailRequest& request) {
    // QPromise can only be moved, while a std::function must be copyable, so the callback holds it
    // through a shared pointer.
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    QFuture<std::optional<QString>> future = promise->future();
    promise->start();
    thumbnail(request, [promise](std::optional<QString> file) {
        promise->addResult(std::move(file));
        promise->finish();
    });
    return future;
}

void ThumbnailStore::lookup(const ThumbnailRequest& request, Callback done) {
    if (stopping_) return done(std::nullopt);
    const std::optional<QUrl> link = RemoteThumbnailPolicy::fetchURL(request.remoteURL);
    if (!link) return lookupLocal(request, std::move(done));

    // Nothing is fetched when this is built; produce() calls it only if the file must be made. The
    // body goes from the network callback to a worker, since decoding and encoding would hold up
    // other downloads.
    const Producer download = [this, link = *link](const QString& destination, std::function<void(bool)> written) {
        fetcher_.fetch(link, [this, destination, written](std::optional<QByteArray> body) {
            if (!body) return written(false);
            workers_.post([body = std::move(*body), destination, written] {
                const std::optional<QImage> image = ThumbnailImage::decode(body);
                written(image && ThumbnailImage::writeJpeg(*image, destination));
            });
        });
    };
    // A remote thumbnail that can't be had falls back to a local frame.
    produce(remoteKey(*link), download, [this, request, done = std::move(done)](std::optional<QString> file) mutable {
        // Runs on the executor, either from productionEnded or at once from produce(). A link that
        // failed before therefore goes straight to the local frame without another download.
        if (file) return done(std::move(file));
        lookupLocal(request, std::move(done));
    });
}

void ThumbnailStore::lookupLocal(const ThumbnailRequest& request, Callback done) {
    if (stopping_ || !request.mediaPath || request.mediaPath->isEmpty()) return done(std::nullopt);
    // A relative and an absolute spelling of one file must give the same key, or its frame would
    // be made twice.
    const QString mediaPath = QFileInfo(*request.mediaPath).absoluteFilePath();
    // A file that isn't there (yet) records nothing: it is looked at afresh next time.
    const std::optional<QString> key = frameKey(mediaPath);
    if (!key) return done(std::nullopt);

    whenFFmpegResolved([this, mediaPath, duration = request.duration, key = *key, done = std::move(done)]() mutable {
        // ffmpegPath_ is copied here, on the executor, so that the worker never reads the field.
        // It may be empty when resolving failed; extractFrame receives it as it is.
        const Producer frame = [this, mediaPath, duration, ffmpeg = ffmpegPath_](const QString& destination,
                                                                                 std::function<void(bool)> written) {
            workers_.post([this, mediaPath, duration, ffmpeg, destination, written] {
                written(ThumbnailFrames::extractFrame(mediaPath, duration, ffmpeg, destination, *runner_,
                                                      stop_.get_token()));
            });
        };
        produce(key, frame, std::move(done));
    });
}

void ThumbnailStore::whenFFmpegResolved(std::function<void()> next) {
    // Resolved also covers a failed attempt. The first caller starts the worker task, later ones
    // only join the list, and once the answer is in, callers continue at once.
    if (ffmpegState_ == FFmpegState::resolved) return next();
    waitingForFFmpeg_.push_back(std::move(next));
    if (ffmpegState_ == FFmpegState::resolving) return;
    ffmpegState_ = FFmpegState::resolving;
    // Resolving may hash the executable: a worker's job, once per store.
    workers_.post([this] {
        std::optional<QString> path = resolveFFmpeg_();
        executor_.post([this, path = std::move(path)] {
            ffmpegPath_ = path;
            ffmpegState_ = FFmpegState::resolved;
            // The state is set before the continuations run, so one that asks again passes
            // straight through instead of queueing. The list is emptied first and so isn't changed
            // while it is walked.
            for (auto& next : std::exchange(waitingForFFmpeg_, {})) next();
        });
    });
}

QString ThumbnailStore::destination(const QString& key) const {
    return directory_ + QLatin1Char('/') + key + QStringLiteral(".jpg");
}

// Runs a producer at most once at a time for a key. The disk is checked first, so a file that
// turns up after a recorded failure is still served; then come known failures, then running work
// to join.
void ThumbnailStore::produce(const QString& key, const Producer& producer, Callback done) {
    const QString file = destination(key);
    if (QFileInfo::exists(file)) return done(file);
    if (failedKeys_.contains(key)) return done(std::nullopt);
    if (const auto running = inFlight_.find(key); running != inFlight_.end()) {
        running->push_back(std::move(done));
        return;
    }
    if (stopping_) return done(std::nullopt);
    // Waits for the first real production, so a session answered wholly from the cache never trims
    // the folder.
    if (!hasPruned_) {
        hasPruned_ = true;
        workers_.post([directory = directory_] { prune(directory); });
    }
    inFlight_[key].push_back(std::move(done));
    // The producer must report back on every path: without a report the key would stay in flight,
    // and its requests, with later ones for the same key, would never be answered. The report may
    // come from any thread, as it is only posted.
    producer(file,
             [this, key](bool written) { executor_.post([this, key, written] { productionEnded(key, written); }); });
}

void ThumbnailStore::productionEnded(const QString& key, bool written) {
    // The key is taken out before the callbacks run. A callback may start another production, as
    // the local fallback does, and that changes inFlight_ while this separate list is being
    // walked.
    const std::vector<Callback> waiting = inFlight_.take(key);
    if (!written) failedKeys_.insert(key);
    const std::optional<QString> answer = written ? std::optional(destination(key)) : std::nullopt;
    for (const Callback& done : waiting) done(answer);
}

QString ThumbnailStore::digest(const QString& text) {
    const QByteArray hash = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(hash.left(16).toHex());
}

QString ThumbnailStore::remoteKey(const QUrl& vettedLink) {
    // The fully encoded form gives one ASCII text for the link, whichever way its characters were
    // held.
    return QStringLiteral("r-") + digest(vettedLink.toString(QUrl::FullyEncoded));
}

// A changed size or time gives a new key, so an edited file gets a new frame and the old one stays
// until a trim. A 1000-byte file /v/a.mp4 changed at 1700000000.5 is hashed as
// "/v/a.mp4|1700000000.5|1000".
std::optional<QString> ThumbnailStore::frameKey(const QString& mediaPath) {
    struct stat info {};
    if (mediaPath.isEmpty() || ::stat(QFile::encodeName(mediaPath).constData(), &info) != 0) return std::nullopt;
    const double seconds = double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    if (written.ec != std::errc()) return std::nullopt;
    // to_chars writes no terminating zero, so the length comes from the end pointer. A whole
    // second comes out as "1700000000" and gets ".0" added below.
    QString time = QString::fromLatin1(buffer, written.ptr - buffer);
    if (!time.contains(QLatin1Char('.'))) time += QStringLiteral(".0");
    return QStringLiteral("f-") +
           digest(mediaPath + QLatin1Char('|') + time + QLatin1Char('|') + QString::number(qint64(info.st_size)));
}

void ThumbnailStore::prune(const QString& directory) {
    // Hidden and special entries count as well, so that the total covers whatever fills the
    // folder.
    const QFileInfoList entries = QDir(directory).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    // With 500 entries nothing happens; with 501 the oldest 101 go and 400 remain. The gap leaves
    // room for new files before the next trim has work.
    if (entries.size() <= pruneThreshold) return;
    std::vector<std::pair<qint64, QFileInfo>> aged;
    aged.reserve(size_t(entries.size()));
    for (const QFileInfo& entry : entries) {
        const QDateTime modified = entry.lastModified();
        // The times are read once, before sorting, so a file touched meanwhile can't upset the
        // comparison. An unknown time becomes the smallest value and sorts first.
        aged.emplace_back(modified.isValid() ? modified.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(),
                          entry);
    }
    std::stable_sort(aged.begin(), aged.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const qsizetype excess = entries.size() - pruneKeep;
    for (qsizetype i = 0; i < excess; ++i) {
        const QFileInfo& entry = aged[size_t(i)].second;
        // A link goes itself; what it points to is never touched.
        if (entry.isDir() && !entry.isSymLink()) {
            QDir(entry.absoluteFilePath()).removeRecursively();
        } else {
            QFile::remove(entry.absoluteFilePath());
        }
    }
}

}  // namespace quorvel

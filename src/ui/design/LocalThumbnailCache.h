#pragma once

#include "LruCostCache.h"
#include "SerialExecutor.h"

#include <QImage>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

namespace quorvel {

// Decoded thumbnail pictures in memory, small and recently used: at most 100
// pictures and 32 MiB of pixels, none larger than 512 pixels on its longer
// side. A serialised object: each request (look-up, decoding from the file,
// storing, eviction) runs whole on its own thread before the next, so decoding
// never runs on the caller's thread and a picture once stored is never decoded
// again while it is held.
class LocalThumbnailCache {
public:
    static constexpr int limit = 100;
    static constexpr qint64 maximumCacheCost = 33'554'432;
    static constexpr int maximumThumbnailPixelSize = 512;

    // Reads the picture in `path` no larger than `maxPixelSize` on its longer
    // side (never enlarged), turned upright; nothing when it can't.
    using Decoder = std::function<std::optional<QImage>(const QString& path, int maxPixelSize)>;
    // Runs once, on the cache's thread: keep it short and hop to your own.
    using Callback = std::function<void(std::optional<QImage>)>;

    // The process's cache; it stops when the application object goes away.
    static LocalThumbnailCache& shared();

    explicit LocalThumbnailCache(Decoder decoder = decode);
    ~LocalThumbnailCache();
    LocalThumbnailCache(const LocalThumbnailCache&) = delete;
    LocalThumbnailCache& operator=(const LocalThumbnailCache&) = delete;

    // The picture of the file for a place of `targetSize` points on screen
    // (drawn at two pixels a point), or nothing: for a size that is not finite
    // and positive (without touching the file), or a file that can't be decoded.
    void thumbnail(const QString& path, QSizeF targetSize, Callback done);

    // Answers waiting requests with nothing, and every later one at once.
    void shutdown();

    // Twice the larger side, at most 512, truncated, at least 1; nothing for a
    // size that is not finite and positive.
    static std::optional<int> pixelSize(QSizeF targetSize);
    static std::optional<QImage> decode(const QString& path, int maxPixelSize);
    // Bytes per row times rows.
    static qint64 cost(const QImage& image);

    // What is held now, after the requests made before; blocks. For tests.
    int count();
    qint64 totalCost();

    struct Key {
        QString path;
        int maxPixelSize = 0;
        friend bool operator==(const Key&, const Key&) = default;
    };

private:
    const Decoder decoder_;
    std::atomic<bool> stopped_{false};
    // Touched only on executor_.
    LruCostCache<Key, QImage> cache_{limit, maximumCacheCost};
    SerialExecutor executor_;
};

size_t qHash(const LocalThumbnailCache::Key& key, size_t seed = 0);

}  // namespace quorvel

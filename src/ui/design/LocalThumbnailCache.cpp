/*
 * Answers thumbnail requests from memory or by decoding the file. The caller's thread only turns
 * the target size into a pixel limit and posts a task; on executor_ the task looks in cache_,
 * decodes on a miss, stores the picture and calls back. The atomic stopped_ is the one state both
 * sides read, and shutdown sets it before draining so that waiting tasks skip their decoding.
 */
#include "LocalThumbnailCache.h"

#include <QCoreApplication>
#include <QHashFunctions>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace quorvel {

LocalThumbnailCache& LocalThumbnailCache::shared() {
    static LocalThumbnailCache cache;
    static const bool registered = [] {
        qAddPostRoutine([] { LocalThumbnailCache::shared().shutdown(); });
        return true;
    }();
    Q_UNUSED(registered);
    return cache;
}

LocalThumbnailCache::LocalThumbnailCache(Decoder decoder) : decoder_(std::move(decoder)) {}

LocalThumbnailCache::~LocalThumbnailCache() {
    shutdown();
}

void LocalThumbnailCache::shutdown() {
    stopped_ = true;
    // A task on the executor must not wait for its own queue to empty.
    if (!executor_.isCurrent()) executor_.drain();
}

std::optional<int> LocalThumbnailCache::pixelSize(QSizeF targetSize) {
    const double width = targetSize.width(), height = targetSize.height();
    if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0) return std::nullopt;
    // Capped while still a double, so a huge size can't overflow the int: 40.3 by 30 gives 80, 300
    // by 200 gives 512, and 0.2 by 0.2 truncates to 0 and becomes 1.
    const double pixels = std::min(2.0 * std::max(width, height), double(maximumThumbnailPixelSize));
    return std::max(1, static_cast<int>(pixels));
}

qint64 LocalThumbnailCache::cost(const QImage& image) {
    return qint64(image.bytesPerLine()) * image.height();
}

std::optional<QImage> LocalThumbnailCache::decode(const QString& path, int maxPixelSize) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && std::max(size.width(), size.height()) > maxPixelSize) {
        // Decoders that can (JPEG) decode straight to the smaller size.
        QSize scaled = size.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio);
        // A 10000 by 10 picture limited to 512 would scale to a height of 0; this keeps one row.
        reader.setScaledSize(scaled.expandedTo(QSize(1, 1)));
    }
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    if (std::max(image.width(), image.height()) > maxPixelSize) {
        // Formats whose size is known only after reading.
        image = image.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (image.isNull()) return std::nullopt;
    }
    return image;
}

void LocalThumbnailCache::thumbnail(const QString& path, QSizeF targetSize, Callback done) {
    const std::optional<int> pixels = pixelSize(targetSize);
    // These refusals call back on the caller's own thread, before thumbnail returns.
    if (!pixels || stopped_) {
        done(std::nullopt);
        return;
    }
    executor_.post([this, key = Key{path, *pixels}, done = std::move(done)] {
        if (stopped_) {
            done(std::nullopt);
            return;
        }
        if (std::optional<QImage> held = cache_.value(key)) {
            done(std::move(held));
            return;
        }
        std::optional<QImage> image = decoder_(key.path, key.maxPixelSize);
        // Failures are not stored, so the next request for the file tries again.
        if (image) cache_.insert(key, *image, cost(*image));
        done(std::move(image));
    });
}

int LocalThumbnailCache::count() {
    return executor_.submit([this] { return cache_.count(); }).get();
}

qint64 LocalThumbnailCache::totalCost() {
    return executor_.submit([this] { return cache_.totalCost(); }).get();
}

size_t qHash(const LocalThumbnailCache::Key& key, size_t seed) {
    return qHashMulti(seed, key.path, key.maxPixelSize);
}

}  // namespace quorvel

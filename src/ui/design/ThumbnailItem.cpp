/*
 * Loads a picture in two asynchronous steps and paints it cropped into a rounded frame. `load`
 * asks the shared provider for a file, then the cache for the decoded image, and `show` takes the
 * result. Both answers come back through the shared executor and count only while the item lives
 * and its generation is the one the load began with. `load` and `cancel` each raise the
 * generation, which is how running work is dropped without being stopped. Provider, executor and
 * cache are shared by all items.
 */
#include "ThumbnailItem.h"

#include "LiveMainThreadExecutor.h"
#include "LocalThumbnailCache.h"
#include "ThumbnailStore.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quorvel {

namespace {

struct Shared {
    ThumbnailProvider provider;
    std::shared_ptr<MainThreadExecutor> executor;
    LocalThumbnailCache* cache = nullptr;
};

Shared& shared() {
    static Shared state;
    return state;
}

// Made on first use, so an executor set before then is the only one ever created; setting null
// brings the live one back at the next load.
std::shared_ptr<MainThreadExecutor> executor() {
    Shared& state = shared();
    if (!state.executor) state.executor = std::make_shared<LiveMainThreadExecutor>();
    return state.executor;
}

LocalThumbnailCache& cache() {
    LocalThumbnailCache* cache = shared().cache;
    return cache ? *cache : LocalThumbnailCache::shared();
}

std::optional<QString> text(const QString& value) {
    if (value.isEmpty()) return std::nullopt;
    return value;
}

}  // namespace

ThumbnailItem::ThumbnailItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    // Together with `show` this covers both orders: the picture may be lost before the opacity
    // reaches 0 or after.
    connect(this, &QQuickItem::opacityChanged, this, [this] {
        // The fade-out has ended: the old picture is no longer seen.
        if (opacity() == 0 && !hasImage_ && !image_.isNull()) {
            image_ = QImage();
            update();
        }
    });
}

ThumbnailItem::~ThumbnailItem() = default;

void ThumbnailItem::setProvider(ThumbnailProvider provider) {
    shared().provider = std::move(provider);
}

void ThumbnailItem::setExecutor(std::shared_ptr<MainThreadExecutor> executor) {
    shared().executor = std::move(executor);
}

void ThumbnailItem::setCache(LocalThumbnailCache* cache) {
    shared().cache = cache;
}

ThumbnailProvider ThumbnailItem::storeProvider(ThumbnailStore& store) {
    // Holds the store by reference: it must outlive the provider and the items that use it.
    return [&store](const ThumbnailRequest& request, std::function<void(std::optional<QString>)> done) {
        store.thumbnail(request, std::move(done));
    };
}

void ThumbnailItem::setRemoteURL(const QString& url) {
    if (url == remoteURL_) return;
    remoteURL_ = url;
    emit remoteURLChanged();
    load();
}

void ThumbnailItem::setMediaPath(const QString& path) {
    if (path == mediaPath_) return;
    mediaPath_ = path;
    emit mediaPathChanged();
    load();
}

void ThumbnailItem::setDuration(const QVariant& duration) {
    if (duration == duration_) return;
    duration_ = duration;
    emit durationChanged();
}

void ThumbnailItem::setRadius(qreal radius) {
    if (radius == radius_) return;
    radius_ = radius;
    emit radiusChanged();
    update();
}

void ThumbnailItem::componentComplete() {
    QQuickPaintedItem::componentComplete();
    load();
}

void ThumbnailItem::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickPaintedItem::itemChange(change, value);
    if (change != ItemSceneChange) return;
    // Shown again: load afresh; taken off screen: whatever runs no longer matters.
    if (value.window)
        load();
    else
        cancel();
}

void ThumbnailItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // A layout gives the size after the item is made: the first load waits for it.
    if (loadPending_ && canLoad()) load();
}

bool ThumbnailItem::canLoad() const {
    return isComponentComplete() && window() && width() > 0 && height() > 0;
}

void ThumbnailItem::cancel() {
    ++generation_;
    loadPending_ = false;
}

void ThumbnailItem::load() {
    // Raised even when no load can start, so a late answer for the former address or path is not
    // shown.
    ++generation_;
    if (!canLoad()) {
        // Before completion nothing needs remembering, since `componentComplete` loads anyway.
        loadPending_ = isComponentComplete();
        return;
    }
    loadPending_ = false;
    const ThumbnailProvider& provider = shared().provider;
    if (!provider) {
        show(std::nullopt);
        return;
    }
    ThumbnailRequest request;
    request.remoteURL = text(remoteURL_);
    request.mediaPath = text(mediaPath_);
    bool numeric = false;
    const double seconds = duration_.toDouble(&numeric);
    if (numeric && std::isfinite(seconds)) request.duration = seconds;

    const quint64 generation = generation_;
    const QSizeF target = size();
    const LifetimeWatch alive = lifetime_.watch();
    // The lifetime is checked first: reading `generation_` goes through the item, which may be
    // gone.
    auto current = [this, alive, generation] { return !alive.expired() && generation == generation_; };
    std::shared_ptr<MainThreadExecutor> hop = executor();
    // The provider may answer on any thread, so this callback only posts and leaves the item alone
    // until the posted part has checked `current`. It holds the executor itself, which therefore
    // stays alive even if another is set meanwhile.
    provider(request, [this, hop, current, target](std::optional<QString> file) {
        hop->post([this, hop, current, target, file = std::move(file)] {
            if (!current()) return;
            if (!file) {
                show(std::nullopt);
                return;
            }
            cache().thumbnail(*file, target, [this, hop, current](std::optional<QImage> image) {
                hop->post([this, current, image = std::move(image)] {
                    // Checked again, because the item may have changed or gone while the image was
                    // decoded.
                    if (current()) show(image);
                });
            });
        });
    });
}

void ThumbnailItem::show(std::optional<QImage> image) {
    const bool had = hasImage_;
    hasImage_ = image.has_value();
    // Without a new picture the old one stays painted until the fade-out ends.
    if (image) image_ = std::move(*image);
    // At opacity 0 no further opacity change may come to release the old picture, so it goes here.
    if (!hasImage_ && opacity() == 0) image_ = QImage();
    // Also sent when one picture replaces another, since `imageSize` shares the signal.
    if (had != hasImage_ || hasImage_) emit hasImageChanged();
    update();
}

void ThumbnailItem::paint(QPainter* painter) {
    if (image_.isNull() || width() <= 0 || height() <= 0) return;
    painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF frame(0, 0, width(), height());
    QPainterPath clip;
    clip.addRoundedRect(frame, radius_, radius_);
    painter->setClipPath(clip);
    // Fill the frame, keeping the aspect ratio: crop the picture's overflow.
    const qreal scale = std::max(frame.width() / image_.width(), frame.height() / image_.height());
    // The part of the picture that is seen, in its own pixels: for a picture of 200 by 100 in a
    // frame of 100 by 100 the scale is 1, and the middle 100 by 100 is drawn, from x = 50.
    const QSizeF shown(frame.width() / scale, frame.height() / scale);
    const QRectF source(QPointF((image_.width() - shown.width()) / 2, (image_.height() - shown.height()) / 2), shown);
    painter->drawImage(frame, image_, source);
}

}  // namespace quorvel

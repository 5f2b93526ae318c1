#pragma once

#include "Lifetime.h"

#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

class LocalThumbnailCache;
class MainThreadExecutor;
class ThumbnailStore;
struct ThumbnailRequest;

// Where a thumbnail's picture file comes from: given what a row knows of its
// item, it answers once, on any thread, with an image file or nothing.
using ThumbnailProvider =
    std::function<void(const ThumbnailRequest& request, std::function<void(std::optional<QString> file)> done)>;

// The picture of a queue row, library entry or preview: asks the provider for
// an image file, has the shared decoded-picture cache decode it for its size on
// screen, and paints it filling its rounded frame (cropped, not letterboxed).
//
// A load starts when the item is shown with a size, and again when `remoteURL`
// or `mediaPath` changes; a change of duration or size alone doesn't reload.
// The old picture stays until the new one is decoded; a load that has been
// superseded (or the item hidden) is ignored when it ends. `hasImage` tells
// whether a picture is there: a view fades on it, and once the item's opacity
// reaches 0 without a picture the old one is let go.
class ThumbnailItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString remoteURL READ remoteURL WRITE setRemoteURL NOTIFY remoteURLChanged)
    Q_PROPERTY(QString mediaPath READ mediaPath WRITE setMediaPath NOTIFY mediaPathChanged)
    // Seconds; anything not a finite number is no duration.
    Q_PROPERTY(QVariant duration READ duration WRITE setDuration NOTIFY durationChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY hasImageChanged)
    // The pixel size of the picture painted; empty without one.
    Q_PROPERTY(QSize imageSize READ imageSize NOTIFY hasImageChanged)

public:
    explicit ThumbnailItem(QQuickItem* parent = nullptr);
    ~ThumbnailItem() override;

    // The provider of every thumbnail item (none by default: no pictures), and
    // the executor that brings results back to the GUI thread. GUI thread only.
    static void setProvider(ThumbnailProvider provider);
    static void setExecutor(std::shared_ptr<MainThreadExecutor> executor);
    // The provider over a thumbnail store.
    static ThumbnailProvider storeProvider(ThumbnailStore& store);
    // The cache items decode through (the shared one by default). For tests.
    static void setCache(LocalThumbnailCache* cache);

    QString remoteURL() const { return remoteURL_; }
    void setRemoteURL(const QString& url);
    QString mediaPath() const { return mediaPath_; }
    void setMediaPath(const QString& path);
    QVariant duration() const { return duration_; }
    void setDuration(const QVariant& duration);
    qreal radius() const { return radius_; }
    void setRadius(qreal radius);
    bool hasImage() const { return hasImage_; }
    QSize imageSize() const { return hasImage_ ? image_.size() : QSize(); }

    void paint(QPainter* painter) override;

signals:
    void remoteURLChanged();
    void mediaPathChanged();
    void durationChanged();
    void radiusChanged();
    void hasImageChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void load();
    void cancel();
    void show(std::optional<QImage> image);
    bool canLoad() const;

    QString remoteURL_;
    QString mediaPath_;
    QVariant duration_;
    qreal radius_ = 8;
    QImage image_;
    bool hasImage_ = false;
    bool loadPending_ = false;
    quint64 generation_ = 0;
    // Expires with the item; results check it on the GUI thread before touching it.
    LifetimeToken lifetime_;
};

}  // namespace quorvel

#pragma once

#include <QImage>
#include <QQuickPaintedItem>

namespace quorvel {

// What a thumbnail shows while it has no picture: the whole area in the raised
// colour with a centred symbol, a waveform for audio and a play sign for video,
// 0.38 times the shorter side, in the tertiary colour.
class MediaThumbnailPlaceholder : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isAudio READ isAudio WRITE setIsAudio NOTIFY isAudioChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(QString symbol READ symbol NOTIFY isAudioChanged)
    Q_PROPERTY(qreal symbolSize READ symbolSize NOTIFY symbolSizeChanged)

public:
    explicit MediaThumbnailPlaceholder(QQuickItem* parent = nullptr);

    static QString symbolFor(bool isAudio);
    static qreal symbolSizeFor(QSizeF size);

    bool isAudio() const { return isAudio_; }
    void setIsAudio(bool isAudio);
    qreal radius() const { return radius_; }
    void setRadius(qreal radius);
    QString symbol() const { return symbolFor(isAudio_); }
    qreal symbolSize() const { return symbolSizeFor(size()); }

    void paint(QPainter* painter) override;

signals:
    void isAudioChanged();
    void radiusChanged();
    void symbolSizeChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void render();

    bool isAudio_ = false;
    qreal radius_ = 8;
    QImage symbolImage_;
};

}  // namespace quorvel

/*
 * Draws a rounded background with a symbol in its middle. The symbol is prepared ahead in render,
 * which stores it in symbolImage_ and asks for a repaint; paint then only draws it. Changes of
 * theme, kind, size, window or pixel ratio therefore go through render, while a new radius needs
 * just a repaint.
 */
#include "MediaThumbnailPlaceholder.h"

#include "AppThemeObject.h"
#include "IconMap.h"

#include <QPainter>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>

namespace quorvel {

MediaThumbnailPlaceholder::MediaThumbnailPlaceholder(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(AppThemeObject::instance(), &AppThemeObject::changed, this, &MediaThumbnailPlaceholder::render);
}

QString MediaThumbnailPlaceholder::symbolFor(bool isAudio) {
    return isAudio ? QStringLiteral("waveform") : QStringLiteral("play.rectangle.fill");
}

qreal MediaThumbnailPlaceholder::symbolSizeFor(QSizeF size) {
    // For example, 160 by 90 gives 0.38 * 90 = 34.2.
    return 0.38 * std::min(size.width(), size.height());
}

void MediaThumbnailPlaceholder::setIsAudio(bool isAudio) {
    if (isAudio == isAudio_) return;
    isAudio_ = isAudio;
    emit isAudioChanged();
    render();
}

void MediaThumbnailPlaceholder::setRadius(qreal radius) {
    if (radius == radius_) return;
    radius_ = radius;
    emit radiusChanged();
    update();
}

void MediaThumbnailPlaceholder::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged) render();
}

void MediaThumbnailPlaceholder::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // A mere move leaves the symbol as it is.
    if (newGeometry.size() == oldGeometry.size()) return;
    emit symbolSizeChanged();
    render();
}

void MediaThumbnailPlaceholder::render() {
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Rounded up to whole device pixels: 34.2 at a ratio of 1.5 is 51.3, so 52. An item without
    // area gives 0, for which tinted returns a null image and paint stops after the background.
    const int pixels = static_cast<int>(std::ceil(symbolSize() * ratio));
    symbolImage_ = IconMap::tinted(symbol(), QSize(pixels, pixels), AppThemeObject::instance()->tertiary());
    symbolImage_.setDevicePixelRatio(ratio);
    update();
}

void MediaThumbnailPlaceholder::paint(QPainter* painter) {
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(AppThemeObject::instance()->raised());
    painter->drawRoundedRect(QRectF(0, 0, width(), height()), radius_, radius_);
    if (symbolImage_.isNull()) return;
    const qreal side = symbolSize();
    painter->drawImage(QRectF((width() - side) / 2, (height() - side) / 2, side, side), symbolImage_);
}

}  // namespace quorvel

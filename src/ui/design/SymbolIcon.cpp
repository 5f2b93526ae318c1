/*
 * Keeps a tinted image of the named symbol and paints it centred in the item. A new name or
 * colour, a resize, another window or another pixel density goes through `render`, which replaces
 * the image and schedules a repaint; `paint` only draws what is there.
 */
#include "SymbolIcon.h"

#include "IconMap.h"

#include <QPainter>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>

namespace quorvel {

SymbolIcon::SymbolIcon(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setImplicitSize(size_, size_);
    setAntialiasing(true);
}

void SymbolIcon::setName(const QString& name) {
    if (name == name_) return;
    name_ = name;
    emit nameChanged();
    render();
}

void SymbolIcon::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    emit colorChanged();
    render();
}

void SymbolIcon::setSize(qreal size) {
    if (size == size_) return;
    size_ = size;
    // No render here: where the item follows its implicit size, the resize reaches
    // `geometryChange`, which renders.
    setImplicitSize(size_, size_);
    emit sizeChanged();
}

bool SymbolIcon::valid() const {
    return !IconMap::fallbackPath(name_).isEmpty();
}

void SymbolIcon::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged) render();
}

void SymbolIcon::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) render();
}

void SymbolIcon::render() {
    // Drawn here, on the GUI thread: icon themes are not for the render thread.
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const qreal side = std::min(width(), height());
    // Rounded up so that the image is no smaller than the square it fills: 15 points at a ratio of
    // 1.25 are 18.75 pixels, so 19.
    const int pixels = static_cast<int>(std::ceil(side * ratio));
    image_ = IconMap::tinted(name_, QSize(pixels, pixels), color_);
    image_.setDevicePixelRatio(ratio);
    update();
}

void SymbolIcon::paint(QPainter* painter) {
    if (image_.isNull()) return;
    const qreal side = std::min(width(), height());
    // An item 24 wide and 16 high draws a square of 16, starting 4 from the left.
    const QRectF target((width() - side) / 2, (height() - side) / 2, side, side);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, image_);
}

}  // namespace quorvel

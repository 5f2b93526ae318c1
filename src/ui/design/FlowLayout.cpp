/*
 * Wraps a row of items into lines: one function computes the positions from sizes alone, and a Qt
 * Quick item applies them to its children. Changes to the spacings, the width or the children go
 * to scheduleLayout(), which waits for the window's polish step or, without a window, lays out at
 * once. Both ways end in forceLayout(), where `layingOut_` keeps the geometry changes of one
 * layout from starting another.
 */
#include "FlowLayout.h"

#include <algorithm>

namespace quorvel {

FlowArrangement arrangeFlow(const QList<QSizeF>& sizes, std::optional<qreal> availableWidth, qreal spacing,
                            qreal lineSpacing) {
    FlowArrangement result{{}, QSizeF(0, 0)};
    if (sizes.isEmpty()) return result;
    qreal x = 0, y = 0, lineHeight = 0, widest = 0;
    for (const QSizeF& size : sizes) {
        // With width 100, spacing 8 and items 40, 50 and 30 wide, the second ends at 48 + 50 = 98
        // and stays; the third would start at 106, so it opens a new line at x 0.
        if (x > 0 && availableWidth && x + size.width() > *availableWidth) {
            y += lineHeight + lineSpacing;
            x = 0;
            lineHeight = 0;
        }
        result.frames.append(QRectF(QPointF(x, y), size));
        // Taken before the spacing is added, so the gap after a line's last item doesn't count.
        widest = std::max(widest, x + size.width());
        x += size.width() + spacing;
        lineHeight = std::max(lineHeight, size.height());
    }
    result.size = QSizeF(availableWidth ? std::min(*availableWidth, widest) : widest, y + lineHeight);
    return result;
}

FlowLayout::FlowLayout(QQuickItem* parent) : QQuickItem(parent) {}

void FlowLayout::setSpacing(qreal spacing) {
    if (spacing == spacing_) return;
    spacing_ = spacing;
    emit spacingChanged();
    scheduleLayout();
}

void FlowLayout::setLineSpacing(qreal lineSpacing) {
    if (lineSpacing == lineSpacing_) return;
    lineSpacing_ = lineSpacing;
    emit lineSpacingChanged();
    scheduleLayout();
}

void FlowLayout::componentComplete() {
    QQuickItem::componentComplete();
    forceLayout();
}

void FlowLayout::itemChange(ItemChange change, const ItemChangeData& value) {
    if (change == ItemChildAddedChange) {
        watch(value.item);
        scheduleLayout();
    } else if (change == ItemChildRemovedChange) {
        // Undoes watch(), so a child that has moved elsewhere no longer triggers layouts here.
        disconnect(value.item, nullptr, this, nullptr);
        scheduleLayout();
    } else if (change == ItemVisibleHasChanged && value.boolValue) {
        // forceLayout() does nothing while the flow is hidden, so changes made meanwhile are
        // caught up on when it shows again.
        scheduleLayout();
    }
    QQuickItem::itemChange(change, value);
}

void FlowLayout::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Height plays no part in the wrapping.
    if (newGeometry.width() != oldGeometry.width()) scheduleLayout();
}

void FlowLayout::watch(QQuickItem* child) {
    connect(child, &QQuickItem::widthChanged, this, &FlowLayout::scheduleLayout);
    connect(child, &QQuickItem::heightChanged, this, &FlowLayout::scheduleLayout);
    connect(child, &QQuickItem::visibleChanged, this, &FlowLayout::scheduleLayout);
}

void FlowLayout::scheduleLayout() {
    // Properties set while the component is still being built are skipped here;
    // componentComplete() makes the first layout with all of them in place.
    if (layingOut_ || !isComponentComplete()) return;
    // Without a window there is no frame to lay out before.
    if (window())
        polish();
    else
        forceLayout();
}

void FlowLayout::updatePolish() {
    forceLayout();
}

QList<QQuickItem*> FlowLayout::laidOutChildren() const {
    QList<QQuickItem*> children;
    // As in Qt's positioners: hidden children and children without an area take no place.
    for (QQuickItem* child : childItems())
        if (child->isVisible() && child->width() > 0 && child->height() > 0) children.append(child);
    return children;
}

void FlowLayout::forceLayout() {
    if (layingOut_ || !isVisible()) return;
    layingOut_ = true;
    const QList<QQuickItem*> children = laidOutChildren();
    QList<QSizeF> sizes;
    sizes.reserve(children.size());
    for (QQuickItem* child : children) sizes.append(child->size());

    // The natural width is one line of everything; the width given is what the lines fill.
    const FlowArrangement natural = arrangeFlow(sizes, std::nullopt, spacing_, lineSpacing_);
    // This must come before width() is read: without a width of its own the item takes the
    // implicit one, and the second pass has to wrap at that.
    setImplicitWidth(natural.size.width());
    const FlowArrangement flow = arrangeFlow(sizes, width(), spacing_, lineSpacing_);
    for (qsizetype i = 0; i < children.size(); ++i) children[i]->setPosition(flow.frames[i].topLeft());
    setImplicitHeight(flow.size.height());
    if (flow.size.width() != contentWidth_) {
        contentWidth_ = flow.size.width();
        emit contentWidthChanged();
    }
    layingOut_ = false;
}

}  // namespace quorvel

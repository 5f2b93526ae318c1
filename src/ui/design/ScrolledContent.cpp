#include "ScrolledContent.h"

#include <QQuickItem>

#include <algorithm>
#include <functional>

namespace quorvel {

ScrolledContent::ScrolledContent(QObject* parent) : QObject(parent) {}

void ScrolledContent::setNatural(qreal height) {
    if (height == natural_) return;
    natural_ = height;
    emit naturalChanged();
    update();
}

void ScrolledContent::setPointerInside(bool inside) {
    if (inside == pointerInside_) return;
    pointerInside_ = inside;
    emit pointerInsideChanged();
    update();
}

void ScrolledContent::update() {
    const qreal next = pointerInside_ ? std::max(height_, natural_) : natural_;
    if (next == height_) return;
    height_ = next;
    emit heightChanged();
}

qreal ScrolledContent::contentYShowing(qreal top, qreal bottom, qreal contentY, qreal viewport) const {
    qreal next = contentY;
    if (bottom > contentY + viewport) next = bottom - viewport;
    // Its top wins over its bottom where the whole does not fit.
    if (top < next) next = top;
    return std::clamp(next, qreal(0), std::max(qreal(0), height_ - viewport));
}

void ScrolledContent::layOut(QQuickItem* root) {
    if (!root) return;
    const std::function<void(QQuickItem*)> pass = [&](QQuickItem* item) {
        // Outer layouts first: they give the inner ones their sizes.
        if (item->inherits("QQuickLayout")) item->ensurePolished();
        for (QQuickItem* child : item->childItems())
            if (child->isVisible()) pass(child);
    };
    // A text given a new width wraps anew, and its layout's height tells the
    // layouts around it only on the next pass.
    constexpr int passes = 4;
    for (int i = 0; i < passes; ++i) {
        const QSizeF before(root->implicitWidth(), root->implicitHeight());
        pass(root);
        if (QSizeF(root->implicitWidth(), root->implicitHeight()) == before && i > 0) break;
    }
}

}  // namespace quorvel

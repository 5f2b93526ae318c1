/*
 * Places a menu by trying below, above, right and left of the button in turn, keeping the first
 * place that fits. offset supplies the window's rectangles and turns the result into button
 * coordinates.
 */
#include "MenuPlacement.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

namespace quorvel {

namespace MenuPlacement {

namespace {

// `start` moved back so that [start, start + length] lies within [low, high]
// where that is possible; the low edge wins when it is not.
qreal within(qreal start, qreal length, qreal low, qreal high) {
    // In 0 to 400, a length of 100 starting at 350 moves to 300; a length of 500 starts at 0.
    return std::max(low, std::min(start, high - length));
}

}  // namespace

QPointF place(const QRectF& button, const QSizeF& menu, const QRectF& bounds) {
    const qreal across = within(button.left(), menu.width(), bounds.left(), bounds.right());
    if (button.bottom() + menu.height() <= bounds.bottom()) return {across, button.bottom()};
    if (button.top() - menu.height() >= bounds.top()) return {across, button.top() - menu.height()};
    const qreal down = within(button.top(), menu.height(), bounds.top(), bounds.bottom());
    if (button.right() + menu.width() <= bounds.right()) return {button.right(), down};
    if (button.left() - menu.width() >= bounds.left()) return {button.left() - menu.width(), down};
    return {across, button.bottom()};
}

}  // namespace MenuPlacement

QPointF MenuPlacementObject::offset(QQuickItem* button, qreal menuWidth, qreal menuHeight) const {
    if (!button || !button->window()) return {0, button ? button->height() : 0};
    const QRectF inWindow = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
    const QQuickItem* content = button->window()->contentItem();
    const QRectF bounds(0, 0, content->width(), content->height());
    // A button at (350, 40) whose menu is placed at (300, 60) gives (-50, 20).
    return MenuPlacement::place(inWindow, {menuWidth, menuHeight}, bounds) - inWindow.topLeft();
}

}  // namespace quorvel

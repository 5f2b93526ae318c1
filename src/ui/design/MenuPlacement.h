#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

class QJSEngine;
class QQmlEngine;
class QQuickItem;

namespace quorvel {

// Where a menu opened from a button goes, so that it never covers the button
// (a second click would land on one of its items).
namespace MenuPlacement {

// The menu's top-left corner for a menu of `menu` size opened from `button`,
// both in the coordinates of `bounds`, the area it must stay in: below the
// button when it fits there, else above it, else beside it (right, then left);
// when it fits nowhere, below. Across (or down, beside the button) it starts
// at the button's edge and moves back inside the bounds where it can.
QPointF place(const QRectF& button, const QSizeF& menu, const QRectF& bounds);

}  // namespace MenuPlacement

// MenuPlacement for QML.
class MenuPlacementObject : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(MenuPlacement)
    QML_SINGLETON

public:
    explicit MenuPlacementObject(QObject* parent = nullptr) : QObject(parent) {}
    static MenuPlacementObject* create(QQmlEngine*, QJSEngine*) { return new MenuPlacementObject; }

    // Where a menu of the given size opens from `button`, relative to the
    // button, within the button's window (Menu.popup(button, x, y)).
    Q_INVOKABLE QPointF offset(QQuickItem* button, qreal menuWidth, qreal menuHeight) const;
};

}  // namespace quorvel

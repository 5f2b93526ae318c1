/*
 * Sends Return and Enter on a focused button back to it as Space, through one event filter on the
 * application object, and registers the factory that gives controls their accessible interface.
 */
#include "ControlAccessibility.h"

#include "ControlAccessible.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>

namespace quorvel {

void ControlAccessibility::install() {
    static bool installed = false;
    if (installed || !QCoreApplication::instance()) return;
    installed = true;
    QAccessible::installFactory(&ControlAccessible::create);
    QCoreApplication::instance()->installEventFilter(new ControlAccessibility(QCoreApplication::instance()));
}

bool ControlAccessibility::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // The keypad's Enter carries KeypadModifier, so that one is let through; Shift+Return or
    // Ctrl+Enter is left alone.
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || (key->modifiers() & ~Qt::KeypadModifier))
        return false;
    auto* button = qobject_cast<QQuickItem*>(watched);
    if (!button || !button->hasActiveFocus() || !button->inherits("QQuickAbstractButton") ||
        button->property("checkable").toBool() || button->property("leavesReturn").toBool())
        return false;
    // Press and release are translated one for one, so the button sees a whole click. The Space
    // passes through this filter again and drops out at the key test.
    QKeyEvent space(event->type(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), key->isAutoRepeat());
    QCoreApplication::sendEvent(button, &space);
    // A button that takes no Space leaves the key to the items around it.
    return space.isAccepted();
}

}  // namespace quorvel

#pragma once

// A window as assistive technology meets it: its accessibility tree walked
// from the window down, and what is wrong with it, one line per fault.
//
// Offscreen there is no platform accessibility (QAccessible::isActive() stays
// false), so Qt Quick exposes a control that sets no `Accessible` property of
// its own only when accessibility starts. AccessibilityOn starts it the way a
// screen reader does; `lookAgain` exposes what appeared since (a new screen, a
// menu's entries), as a running screen reader would find them.

#include "ControlAccessible.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QStringList>

#include <functional>

namespace quorvel::test {

class AccessibilityOn {
public:
    AccessibilityOn() { QAccessible::setActive(true); }
    ~AccessibilityOn() { QAccessible::setActive(false); }
    AccessibilityOn(const AccessibilityOn&) = delete;
    AccessibilityOn& operator=(const AccessibilityOn&) = delete;

    void lookAgain() const {
        QAccessible::setActive(false);
        QAccessible::setActive(true);
    }
};

// Every node below `root`, depth first, `root` excluded.
inline QList<QAccessibleInterface*> accessibleTree(QAccessibleInterface* root) {
    QList<QAccessibleInterface*> nodes;
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* at) {
        for (int i = 0; i < at->childCount(); ++i) {
            QAccessibleInterface* child = at->child(i);
            if (!child) continue;
            nodes << child;
            walk(child);
        }
    };
    if (root) walk(root);
    return nodes;
}

inline QList<QAccessibleInterface*> accessibleTree(QQuickWindow* window) {
    return accessibleTree(QAccessible::queryAccessibleInterface(window));
}

// The node of `object` in the window's tree; null when assistive technology
// cannot reach it there.
inline QAccessibleInterface* reachable(QQuickWindow* window, QObject* object) {
    for (QAccessibleInterface* node : accessibleTree(window))
        if (node->object() == object) return node;
    return nullptr;
}

// What a user acts on.
inline bool isInteractive(QAccessible::Role role) {
    switch (role) {
        case QAccessible::Button:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::MenuItem:
        case QAccessible::ComboBox:
        case QAccessible::SpinBox:
        case QAccessible::Slider:
        case QAccessible::PageTab:
            return true;
        default:
            return false;
    }
}

// The action a node of `role` is worked with.
inline QStringList expectedActions(QAccessible::Role role) {
    switch (role) {
        case QAccessible::CheckBox:
            return {QAccessibleActionInterface::toggleAction()};
        case QAccessible::SpinBox:
        case QAccessible::Slider:
            return {QAccessibleActionInterface::increaseAction(), QAccessibleActionInterface::decreaseAction()};
        default:
            return {QAccessibleActionInterface::pressAction()};
    }
}

inline bool isControl(const QObject* object) {
    return object->inherits("QQuickAbstractButton") || object->inherits("QQuickComboBox") ||
           object->inherits("QQuickSpinBox");
}

// The faults of the window's controls, one line each: a shown control
// assistive technology cannot reach; a dialog not named by its title; an interactive node without a name,
// without its action, or whose action does not go where a click goes (a
// control not served by ControlAccessible; a slider states its own steps); a
// state that says otherwise than the control (enabled, checked, focused).
inline QStringList controlProblems(QQuickWindow* window) {
    QStringList problems;
    const QList<QAccessibleInterface*> nodes = accessibleTree(window);
    QSet<const QObject*> seen;
    for (QAccessibleInterface* node : nodes) {
        seen.insert(node->object());
        auto* item = qobject_cast<QQuickItem*>(node->object());
        if (!item || !item->isVisible()) continue;
        const QString name = node->text(QAccessible::Name);
        const QString where = QStringLiteral("%1 \"%2\" (%3)")
                                  .arg(item->objectName(), name, QString::fromLatin1(item->metaObject()->className()));
        // A dialog reads as its title.
        if (node->role() == QAccessible::Dialog) {
            const QObject* popup = item->parent();
            const QString title = popup ? popup->property("title").toString() : QString();
            if (name.isEmpty() || name != title) problems << where + QStringLiteral(": not named by its title");
        }
        if (!isInteractive(node->role())) continue;
        if (name.trimmed().isEmpty()) problems << where + QStringLiteral(": no name");
        QAccessibleActionInterface* actions = node->actionInterface();
        for (const QString& action : expectedActions(node->role()))
            if (!actions || !actions->actionNames().contains(action))
                problems << where + QStringLiteral(": no \"%1\" action").arg(action);
        if (node->role() != QAccessible::Slider && !dynamic_cast<ControlAccessible*>(node))
            problems << where + QStringLiteral(": its actions are not a click's");
        const QAccessible::State state = node->state();
        if (state.disabled == item->isEnabled())
            problems << where +
                            (state.disabled ? QStringLiteral(": reads disabled") : QStringLiteral(": reads enabled"));
        if (state.focused != item->hasActiveFocus()) problems << where + QStringLiteral(": focus reads otherwise");
        if (item->property("checkable").toBool() &&
            (!state.checkable || state.checked != item->property("checked").toBool()))
            problems << where + QStringLiteral(": checked reads otherwise");
    }
    // Every shown control is there to reach.
    std::function<void(QQuickItem*)> look = [&](QQuickItem* at) {
        for (QQuickItem* child : at->childItems()) {
            if (!child->isVisible()) continue;
            if (isControl(child) && !seen.contains(child))
                problems << QStringLiteral("%1 (%2): not reachable")
                                .arg(child->objectName(), QString::fromLatin1(child->metaObject()->className()));
            // What a combo box or a spin box holds is read through it.
            if (!child->inherits("QQuickComboBox") && !child->inherits("QQuickSpinBox")) look(child);
        }
    };
    look(window->contentItem());
    return problems;
}

}  // namespace quorvel::test

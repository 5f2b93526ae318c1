/*
 * Answers assistive technology about a Qt Quick control by reading the item's properties at the
 * time of the call, and carries out its requests by sending the item key events or, for a spin
 * box's value, by setting the property. The factory yields an interface only for a known kind of
 * control whose item is exposed. That kind, fixed at construction, then decides the default role,
 * the value, the actions and the extra states. What the attached object declares is combined with
 * what the control itself reports. Parent and children are worked out from the item tree on
 * request, passing over items without an interface, and nothing of the tree is stored.
 */
#include "ControlAccessible.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <functional>
#include <optional>

namespace quorvel {

namespace {

// The item's `Accessible` attached object, which Qt Quick creates once the item
// sets an `Accessible` property or when accessibility starts after the item.
// A control made while accessibility is on makes one of its own before it
// knows its engine, holding its visible text; the names and states the screen
// gives are in the one its `Accessible` properties reach, which Qt reads too.
QObject* accessibleAttached(const QObject* item) {
    // Whichever attached object turns up first serves to learn the attached type's meta-object,
    // because the type itself is private to Qt Quick.
    QObject* any = nullptr;
    for (QObject* child : item->children())
        if (child->inherits("QQuickAccessibleAttached")) {
            any = child;
            break;
        }
    if (!any) return nullptr;
    auto* self = const_cast<QObject*>(item);
    // The false means look up without creating: merely asking about an item must not expose it. If
    // the lookup finds nothing, the child found above is used.
    QObject* given = qmlAttachedPropertiesObject(self, qmlAttachedPropertiesFunction(self, any->metaObject()), false);
    return given ? given : any;
}

// Qt Quick's own rule for an item in the accessibility tree.
bool isExposed(const QQuickItem* item) {
    const QObject* attached = accessibleAttached(item);
    return attached && !attached->property("ignored").toBool();
}

// A null object and a property that doesn't exist both read as false, so callers can pass the
// result of a lookup unchecked.
bool flag(const QObject* object, const char* name) {
    return object && object->property(name).toBool();
}

// Exact names are enough for subclasses: Qt asks its factories for the object's own class name
// first and then for each superclass in turn, so a Switch gets here as QQuickAbstractButton.
std::optional<ControlAccessible::Kind> kindOf(const QString& className) {
    using Kind = ControlAccessible::Kind;
    if (className == QLatin1String("QQuickAbstractButton")) return Kind::button;
    if (className == QLatin1String("QQuickComboBox")) return Kind::comboBox;
    if (className == QLatin1String("QQuickSpinBox")) return Kind::spinBox;
    if (className == QLatin1String("QQuickPopupItem")) return Kind::popup;
    return std::nullopt;
}

}  // namespace

// The lambda captures the item alone and the item is the connection's context, so the connection
// doesn't depend on this interface staying alive and ends with the item.
ControlAccessible::ControlAccessible(QQuickItem* item, Kind kind) : QAccessibleObject(item), kind_(kind) {
    // Qt Quick tells of no change of `enabled`; assistive technology learns it here.
    QObject::connect(item, &QQuickItem::enabledChanged, item, [item] {
        QAccessible::State changed;
        // The event names the states that changed, not their new values. The same event therefore
        // serves enabling and disabling, and the value is read from state().
        changed.disabled = true;
        QAccessibleStateChangeEvent event(item, changed);
        QAccessible::updateAccessibility(&event);
    });
}

// Null isn't an error here: it lets Qt go on to the other factories and the superclass names.
QAccessibleInterface* ControlAccessible::create(const QString& className, QObject* object) {
    const std::optional<Kind> kind = kindOf(className);
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!kind || !item || !isExposed(item)) return nullptr;
    return new ControlAccessible(item, *kind);
}

QString ControlAccessible::withoutMnemonic(const QString& text) {
    QString out;
    out.reserve(text.size());
    // For example "Save && &Quit" becomes "Save & Quit": the pair adds one "&" and skips its
    // second half, the lone one is dropped. A "&" at the very end is dropped too.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            // "&&" stands for "&"; a lone "&" marks the next letter.
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
                out += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        out += text[i];
    }
    return out;
}

// The cast holds because the constructor accepts nothing but a QQuickItem. object() turns null
// once the item is destroyed, which is why the callers test the result.
QQuickItem* ControlAccessible::item() const {
    return static_cast<QQuickItem*>(object());
}

QObject* ControlAccessible::popup() const {
    // This takes the QObject parent, which is the owning popup, and not parentItem(), which is the
    // item's place in the scene.
    QObject* owner = kind_ == Kind::popup && item() ? item()->parent() : nullptr;
    return owner && owner->inherits("QQuickPopup") ? owner : nullptr;
}

QWindow* ControlAccessible::window() const {
    return item() ? item()->window() : nullptr;
}

// Climbs to the nearest item above that has an interface, the mirror of childItems(), which
// descends through the same gaps. The window's content item ends the climb because the window's
// own interface stands in for it.
QAccessibleInterface* ControlAccessible::parent() const {
    QQuickItem* self = item();
    if (!self) return nullptr;
    QQuickWindow* window = self->window();
    QQuickItem* root = window ? window->contentItem() : nullptr;
    for (QQuickItem* above = self->parentItem(); above && above != root; above = above->parentItem())
        if (QAccessibleInterface* found = QAccessible::queryAccessibleInterface(above)) return found;
    return window ? QAccessible::queryAccessibleInterface(window) : nullptr;
}

// Each branch stops at its first item with an interface, since whatever lies below belongs to that
// item. If A has no interface but holds B and C, which do, and D with one follows A, the result is
// B, C, D.
QList<QQuickItem*> ControlAccessible::childItems() const {
    QList<QQuickItem*> found;
    // A combo box reads as one control with its choice as the value.
    if (!item() || kind_ == Kind::comboBox) return found;
    // The exposed items below, through those that are not.
    std::function<void(QQuickItem*)> collect = [&](QQuickItem* at) {
        for (QQuickItem* child : at->childItems()) {
            if (QAccessible::queryAccessibleInterface(child))
                found << child;
            else
                collect(child);
        }
    };
    collect(item());
    return found;
}

// The list is collected again on each call, so an index holds only until the item tree changes.
QAccessibleInterface* ControlAccessible::child(int index) const {
    const QList<QQuickItem*> children = childItems();
    return index >= 0 && index < children.size() ? QAccessible::queryAccessibleInterface(children[index]) : nullptr;
}

int ControlAccessible::childCount() const {
    return int(childItems().size());
}

// Items are compared, not interfaces. The result is -1 for null, for an object that isn't an item
// and for an item that childItems() doesn't return.
int ControlAccessible::indexOfChild(const QAccessibleInterface* child) const {
    auto* childItem = child ? qobject_cast<QQuickItem*>(child->object()) : nullptr;
    return childItem ? int(childItems().indexOf(childItem)) : -1;
}

QAccessibleInterface* ControlAccessible::focusChild() const {
    QQuickItem* self = item();
    QQuickWindow* window = self ? self->window() : nullptr;
    QQuickItem* focus = window ? window->activeFocusItem() : nullptr;
    if (!focus || !self->isAncestorOf(focus)) return nullptr;
    // Focus on an inner item without an interface is reported as the nearest holder that has one.
    // The climb is sure to meet `self` because isAncestorOf() held above; that test is false for
    // the item itself, so focus on the control gives null.
    for (; focus != self; focus = focus->parentItem())
        if (QAccessibleInterface* found = QAccessible::queryAccessibleInterface(focus)) return found;
    return nullptr;
}

QString ControlAccessible::text(QAccessible::Text kind) const {
    QQuickItem* self = item();
    if (!self) return {};
    const QObject* attached = accessibleAttached(self);
    switch (kind) {
        case QAccessible::Name: {
            QObject* owner = popup();
            // A control without a name of its own reads its label, a dialog its title.
            const QString label = owner ? owner->property("title").toString() : self->property("text").toString();
            QString name = attached ? attached->property("name").toString() : QString();
            if (name.isEmpty()) name = label;
            const bool menu = self->inherits("QQuickMenuItem") || self->inherits("QQuickMenuBarItem") ||
                              (owner && owner->inherits("QQuickMenu"));
            // Mnemonics are taken out only when the name is the label itself. A declared name that
            // differs from the label, such as "R&D", keeps its "&".
            return menu && name == label ? withoutMnemonic(name) : name;
        }
        case QAccessible::Description:
            return attached ? attached->property("description").toString() : QString();
        case QAccessible::Value:
            // The text as displayed, not the raw index or number behind it.
            if (kind_ == Kind::comboBox || kind_ == Kind::spinBox) return self->property("displayText").toString();
            return {};
        default:
            return {};
    }
}

QRect ControlAccessible::rect() const {
    QQuickItem* self = item();
    QQuickWindow* window = self ? self->window() : nullptr;
    if (!window) return {};
    // Mapping the whole rectangle gives the bounding box of a scaled or rotated item, and
    // toAlignedRect() rounds outwards: an extent from 10.4 to 20.6 becomes 10 to 21. Only the
    // corner then needs moving to screen coordinates.
    const QRect scene = self->mapRectToScene(QRectF(0, 0, self->width(), self->height())).toAlignedRect();
    return QRect(window->mapToGlobal(scene.topLeft()), scene.size());
}

QAccessible::Role ControlAccessible::role() const {
    QQuickItem* self = item();
    if (!self) return QAccessible::NoRole;
    // Qt Quick calls a menu bar's entries a menu bar.
    if (self->inherits("QQuickMenuBarItem")) return QAccessible::MenuItem;
    if (const QObject* attached = accessibleAttached(self)) {
        // NoRole counts as nothing declared, and the kind decides below.
        const auto role = attached->property("role").value<QAccessible::Role>();
        if (role != QAccessible::NoRole) return role;
    }
    switch (kind_) {
        case Kind::button:
            if (self->inherits("QQuickMenuItem")) return QAccessible::MenuItem;
            return flag(self, "checkable") ? QAccessible::CheckBox : QAccessible::Button;
        case Kind::comboBox:
            return QAccessible::ComboBox;
        case Kind::spinBox:
            return QAccessible::SpinBox;
        case Kind::popup:
            return popup() && popup()->inherits("QQuickMenu") ? QAccessible::PopupMenu : QAccessible::Dialog;
    }
    return QAccessible::NoRole;
}

QAccessible::State ControlAccessible::state() const {
    QAccessible::State state;
    QQuickItem* self = item();
    if (!self) return state;
    // What the screen declares (a chip's selection, a default button), then what
    // the control itself says.
    if (const QObject* attached = accessibleAttached(self)) {
        state.checkable = flag(attached, "checkable");
        state.checked = flag(attached, "checked");
        state.selectable = flag(attached, "selectable");
        state.selected = flag(attached, "selected");
        state.defaultButton = flag(attached, "defaultButton");
        state.focusable = flag(attached, "focusable");
    }
    const QQuickWindow* window = self->window();
    state.invisible = !window || !window->isVisible() || !self->isVisible() || qFuzzyIsNull(self->opacity());
    state.disabled = !self->isEnabled();
    // Added to the declared value, not put in its place: an item declared focusable stays so even
    // when Tab passes it by.
    state.focusable = state.focusable || self->activeFocusOnTab();
    state.focused = self->hasActiveFocus();
    switch (kind_) {
        case Kind::button:
            // A checkable control's own state replaces the declared one. On a plain button the
            // declared `checkable` and `checked` stand.
            if (flag(self, "checkable")) {
                state.checkable = true;
                state.checked = flag(self, "checked");
                // A button without a `checkState` property gives an invalid variant, which reads
                // as 0 (unchecked), so it never counts as mixed.
                state.checkStateMixed = self->property("checkState").toInt() == Qt::PartiallyChecked;
            }
            state.pressed = flag(self, "down");
            break;
        case Kind::comboBox: {
            // The list is a separate object, and its `visible` property tells whether the box is
            // open. A missing list reads as closed.
            const auto* list = self->property("popup").value<QObject*>();
            state.hasPopup = true;
            state.expandable = true;
            state.expanded = flag(list, "visible");
            state.editable = flag(self, "editable");
            break;
        }
        case Kind::spinBox:
            state.editable = flag(self, "editable");
            break;
        case Kind::popup:
            state.modal = flag(popup(), "modal");
            break;
    }
    return state;
}

// Decides which extra interfaces Qt may use: no actions for a popup, a value for a spin box alone.
// The casts are needed because each base class lies at its own address within the object, and the
// caller gets only a void pointer to read as that base.
void* ControlAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::ActionInterface && kind_ != Kind::popup)
        return static_cast<QAccessibleActionInterface*>(this);
    if (type == QAccessible::ValueInterface && kind_ == Kind::spinBox)
        return static_cast<QAccessibleValueInterface*>(this);
    return nullptr;
}

// This list is also the gate for doAction(), which ignores a name that isn't in it, so an action
// added there must be offered here.
QStringList ControlAccessible::actionNames() const {
    QQuickItem* self = item();
    if (!self) return {};
    QStringList names;
    switch (kind_) {
        case Kind::button:
            // Also a plain button that reads as a check box (a track's check mark).
            if (flag(self, "checkable") || flag(accessibleAttached(self), "checkable")) names << toggleAction();
            names << pressAction();
            break;
        case Kind::comboBox:
            names << pressAction();
            break;
        case Kind::spinBox:
            names << increaseAction() << decreaseAction();
            break;
        case Kind::popup:
            return {};
    }
    if (self->activeFocusOnTab()) names << setFocusAction();
    return names;
}

void ControlAccessible::doAction(const QString& actionName) {
    QQuickItem* self = item();
    // As a click: nothing on a control that is disabled or not shown.
    if (!self || !self->isEnabled() || !self->isVisible() || !actionNames().contains(actionName)) return;
    // Toggle and press both end in the Space at the bottom: on a checkable button the click itself
    // does the toggling.
    if (actionName == setFocusAction())
        self->forceActiveFocus(Qt::OtherFocusReason);
    else if (actionName == increaseAction())
        keyClick(Qt::Key_Up);
    else if (actionName == decreaseAction())
        keyClick(Qt::Key_Down);
    else
        keyClick(Qt::Key_Space);
}

// Empty for any action, so no shortcut is announced.
QStringList ControlAccessible::keyBindingsForAction(const QString&) const {
    return {};
}

// The events go straight to the item, so it needn't have the focus. The caller has made sure that
// the item exists.
void ControlAccessible::keyClick(int key) const {
    // Handling the press may destroy the control; the QPointer then turns null and the release
    // isn't sent.
    QPointer<QQuickItem> target = item();
    const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QString();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &press);
    if (!target) return;
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &release);
}

// Read by property name, like the limits below. Once the item is gone the result is an invalid
// variant.
QVariant ControlAccessible::currentValue() const {
    return item() ? item()->property("value") : QVariant();
}

void ControlAccessible::setCurrentValue(const QVariant& value) {
    QQuickItem* self = item();
    if (!self || !self->isEnabled()) return;
    const int from = self->property("from").toInt();
    const int to = self->property("to").toInt();
    // The ends are sorted first because a spin box may run backwards and std::clamp needs the
    // lower bound first: from 10 to 0, a request for 15 gives 10.
    const int wanted = std::clamp(value.toInt(), std::min(from, to), std::max(from, to));
    if (wanted == self->property("value").toInt()) return;
    // As a value typed in: the spin box tells its handler.
    self->setProperty("value", wanted);
    // Setting the property doesn't emit `valueModified`, the signal for a change made by the user,
    // so it is raised by hand. The return above keeps it from going out when the value stays the
    // same.
    QMetaObject::invokeMethod(self, "valueModified");
}

QVariant ControlAccessible::maximumValue() const {
    return item() ? item()->property("to") : QVariant();
}

QVariant ControlAccessible::minimumValue() const {
    return item() ? item()->property("from") : QVariant();
}

QVariant ControlAccessible::minimumStepSize() const {
    return item() ? item()->property("stepSize") : QVariant();
}

}  // namespace quorvel

#pragma once

#include <QAccessible>
#include <QAccessibleObject>
#include <QString>

class QQuickItem;

namespace quorvel {

// What assistive technology reaches of a control: every button (the design
// system's, Switch, CheckBox, menu and menu bar items, delegates), a combo box,
// a spin box and a dialog or menu itself. Qt Quick's own interface leaves these
// half working: a button's "Press" reaches nothing, "Toggle" flips a switch
// past its handler, "Increase" moves a spin box past its handler, and nothing
// reads as disabled. Here every action goes through the control's own keyboard
// click, so it does exactly what a click does; the state is read from the item.
//
// A control is exposed as Qt Quick exposes items: once it has its `Accessible`
// properties and is not ignored.
class ControlAccessible final : public QAccessibleObject,
                                public QAccessibleActionInterface,
                                public QAccessibleValueInterface {
public:
    enum class Kind { button, comboBox, spinBox, popup };

    ControlAccessible(QQuickItem* item, Kind kind);

    // The factory for QAccessible::installFactory: an interface for the controls
    // above, null for everything else.
    static QAccessibleInterface* create(const QString& className, QObject* object);

    // A menu's text as read aloud: "&File" is "File", "&&" is "&".
    static QString withoutMnemonic(const QString& text);

    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* focusChild() const override;
    QString text(QAccessible::Text kind) const override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant& value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    QQuickItem* item() const;
    // The popup the item stands for (a dialog, a menu); null for other kinds.
    QObject* popup() const;
    QList<QQuickItem*> childItems() const;
    // A press and a release of `key` sent to the control, as the keyboard
    // clicks it.
    void keyClick(int key) const;

    Kind kind_;
};

}  // namespace quorvel

// The controls of every screen (the design system's and Qt Quick's own) worked
// through the accessibility interface and the keyboard, offscreen: an action of
// assistive technology or a key does what a click does, and what the control
// says about itself is true.

#include "AccessibilityInventory.h"
#include "ControlAccessible.h"
#include "QmlTestSupport.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace quorvel;

namespace {

constexpr QByteArrayView controls = "import QtQuick.Controls\nimport QtQuick.Templates as T";

class ControlAccess : public ::testing::Test {
protected:
    test::QmlTestWindow qml;

    QQuickWindow* show(const QByteArray& body, QSize size = QSize(420, 520)) {
        QQuickWindow* window = qml.show(body, size, QByteArray(controls.data(), controls.size()));
        EXPECT_TRUE(window) << qml.error();
        if (!window) return nullptr;
        window->requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        return window;
    }
    QQuickItem* item(const char* name) const { return qml.window()->findChild<QQuickItem*>(name); }
    QAccessibleInterface* accessible(const char* name) const {
        QQuickItem* found = item(name);
        return found ? QAccessible::queryAccessibleInterface(found) : nullptr;
    }
    // The action through the accessibility interface; false when the control
    // is not there for assistive technology or offers no such action.
    bool act(const char* name, const QString& action) const {
        QAccessibleInterface* control = accessible(name);
        if (!control || !control->actionInterface() || !control->actionInterface()->actionNames().contains(action))
            return false;
        control->actionInterface()->doAction(action);
        return true;
    }
    QVariant value(const char* property) const { return qml.window()->property(property); }
    void setValue(const char* property, const QVariant& to) const { qml.window()->setProperty(property, to); }
};

const QByteArray everyControl = R"(
    id: root
    property string log
    property bool smartMode: false
    property int limit: 3
    Column {
        AccentButton { objectName: "accent"; text: "Download"; onClicked: root.log += "accent " }
        SecondaryButton { objectName: "secondary"; text: "Retry"; onClicked: root.log += "secondary " }
        IconButton { objectName: "icon"; text: "Delete"; symbol: "trash"; onClicked: root.log += "icon " }
        QualityToggleButton { objectName: "chip"; text: "1080p"; onClicked: root.log += "chip " }
        EnhancementToggleButton { objectName: "option"; text: "SponsorBlock"; onClicked: root.log += "option " }
        T.Button { objectName: "template"; Accessible.name: "Smart Mode"; onClicked: root.log += "template " }
        Button { objectName: "plain"; text: "OK"; Accessible.name: text; onClicked: root.log += "plain " }
        T.Button {
            objectName: "mark"; Accessible.name: "Select \"Intro\""; Accessible.role: Accessible.CheckBox
            Accessible.checkable: true; onClicked: root.log += "mark "
        }
        Switch {
            objectName: "switch"; Accessible.name: "Smart Mode"
            checked: root.smartMode; onToggled: root.smartMode = checked
        }
        CheckBox {
            objectName: "check"; Accessible.name: "Auto-queue"
            checked: root.smartMode; onToggled: root.smartMode = checked
        }
        SpinBox {
            objectName: "spin"; Accessible.name: "Limit"; from: 1; to: 20
            value: root.limit; onValueModified: root.limit = value
        }
        ComboBox { objectName: "combo"; Accessible.name: "Quality"; model: ["720p", "1080p"] }
    }
    Menu {
        objectName: "menu"
        MenuItem { objectName: "menuItem"; text: "&Open"; Accessible.name: text; onTriggered: root.log += "menu " }
    })";

}  // namespace

// Every kind of button is pressed as a click presses it; a switch and a check
// box toggled through assistive technology change the setting they show and
// keep showing it; a spin box steps its setting; a combo box opens its list.
TEST_F(ControlAccess, EveryControlsActionDoesWhatAClickDoes) {
    ASSERT_TRUE(show(everyControl));
    const test::AccessibilityOn accessibility;
    const QString press = QAccessibleActionInterface::pressAction();
    for (const char* button : {"accent", "secondary", "icon", "chip", "option", "template", "plain"}) {
        setValue("log", QString());
        ASSERT_TRUE(act(button, press)) << button;
        EXPECT_EQ(value("log").toString(), QString::fromLatin1(button) + " ") << button;
    }

    const QString toggle = QAccessibleActionInterface::toggleAction();
    // A button that reads as a check box is toggled by a click.
    setValue("log", QString());
    ASSERT_TRUE(act("mark", toggle));
    EXPECT_EQ(value("log").toString(), "mark ");
    for (const char* name : {"switch", "check"}) {
        ASSERT_TRUE(act(name, toggle)) << name;
        EXPECT_TRUE(value("smartMode").toBool()) << name;
        EXPECT_TRUE(accessible(name)->state().checked) << name;
        // Still bound to the setting: a change made elsewhere shows.
        setValue("smartMode", false);
        EXPECT_FALSE(item(name)->property("checked").toBool()) << name;
        EXPECT_FALSE(accessible(name)->state().checked) << name;
        // "Press" on a switch is a click too.
        ASSERT_TRUE(act(name, press)) << name;
        EXPECT_TRUE(value("smartMode").toBool()) << name;
        setValue("smartMode", false);
    }

    ASSERT_TRUE(act("spin", QAccessibleActionInterface::increaseAction()));
    EXPECT_EQ(value("limit").toInt(), 4);
    ASSERT_TRUE(act("spin", QAccessibleActionInterface::decreaseAction()));
    ASSERT_TRUE(act("spin", QAccessibleActionInterface::decreaseAction()));
    EXPECT_EQ(value("limit").toInt(), 2);
    accessible("spin")->valueInterface()->setCurrentValue(30);
    EXPECT_EQ(value("limit").toInt(), 20);
    setValue("limit", 7);
    EXPECT_EQ(accessible("spin")->valueInterface()->currentValue().toInt(), 7);

    auto* list = item("combo")->property("popup").value<QObject*>();
    ASSERT_TRUE(act("combo", press));
    EXPECT_TRUE(test::waitUntil([&] { return list->property("visible").toBool(); }));
    EXPECT_TRUE(accessible("combo")->state().expanded);
    EXPECT_EQ(accessible("combo")->text(QAccessible::Value), "720p");
    ASSERT_TRUE(act("combo", press));
    EXPECT_TRUE(test::waitUntil([&] { return !list->property("visible").toBool(); }));

    QObject* menu = qml.window()->findChild<QObject*>("menu");
    QMetaObject::invokeMethod(menu, "open");
    ASSERT_TRUE(test::waitUntil([&] { return menu->property("opened").toBool(); }));
    setValue("log", QString());
    ASSERT_TRUE(act("menuItem", press));
    EXPECT_EQ(value("log").toString(), "menu ");
    EXPECT_TRUE(test::waitUntil([&] { return !menu->property("visible").toBool(); }));
}

// A control that cannot be clicked says so and does nothing; its state follows
// `enabled` and `checked`.
TEST_F(ControlAccess, TheStateFollowsTheControlAndADisabledOneDoesNothing) {
    ASSERT_TRUE(show(R"(
        id: root
        property bool canDownload: false
        property bool updates: false
        property int presses: 0
        AccentButton {
            objectName: "download"; text: "Download"; enabled: root.canDownload
            onClicked: root.presses += 1
        }
        SecondaryButton { objectName: "hidden"; y: 60; text: "Hidden"; visible: false; onClicked: root.presses += 1 }
        Switch {
            objectName: "updates"; y: 120; Accessible.name: "Check for app updates automatically"
            enabled: false; checked: root.updates; onToggled: root.updates = checked
        }
        Button { objectName: "unnamed"; y: 180; text: "Plain"; onClicked: root.presses += 1 })"));
    const test::AccessibilityOn accessibility;
    const QString press = QAccessibleActionInterface::pressAction();
    EXPECT_TRUE(accessible("download")->state().disabled);
    EXPECT_TRUE(act("download", press));
    EXPECT_TRUE(act("hidden", press));
    EXPECT_TRUE(accessible("hidden")->state().invisible);
    EXPECT_TRUE(act("updates", QAccessibleActionInterface::toggleAction()));
    EXPECT_EQ(value("presses").toInt(), 0);
    EXPECT_FALSE(value("updates").toBool());
    EXPECT_TRUE(accessible("updates")->state().disabled);
    EXPECT_FALSE(accessible("updates")->state().checked);

    setValue("canDownload", true);
    EXPECT_FALSE(accessible("download")->state().disabled);
    EXPECT_TRUE(act("download", press));
    EXPECT_EQ(value("presses").toInt(), 1);

    setValue("updates", true);
    EXPECT_TRUE(accessible("updates")->state().checked);
    // A control that sets nothing for assistive technology reads its label.
    EXPECT_EQ(accessible("unnamed")->text(QAccessible::Name), "Plain");
    EXPECT_TRUE(act("unnamed", press));
    EXPECT_EQ(value("presses").toInt(), 2);
}

// Menus read without their mnemonic markers; a dialog reads as a dialog named
// by its title, also when the title changes while it is open.
TEST_F(ControlAccess, MenusReadWithoutMarkersAndDialogsByTheirTitles) {
    for (const auto& [text, spoken] : std::initializer_list<std::pair<const char*, const char*>>{
             {"&File", "File"}, {"Save && &Quit", "Save & Quit"}, {"Trailing&", "Trailing"}, {"Plain", "Plain"}})
        EXPECT_EQ(ControlAccessible::withoutMnemonic(QString::fromUtf8(text)), spoken) << text;

    ASSERT_TRUE(show(R"(
        id: root
        property string channel
        Menu {
            objectName: "menu"; title: "&Downloads"
            MenuItem { objectName: "entry"; text: "Clear &Completed" }
        }
        ConfirmDestructiveDialog {
            objectName: "confirm"
            title: root.channel.length > 0 ? "Stop monitoring " + root.channel + "?" : ""
            text: root.channel + " will no longer be checked for new uploads."
            confirmText: "Stop Monitoring"
        })"));
    const test::AccessibilityOn accessibility;
    QObject* menu = qml.window()->findChild<QObject*>("menu");
    QMetaObject::invokeMethod(menu, "open");
    ASSERT_TRUE(test::waitUntil([&] { return menu->property("opened").toBool(); }));
    ASSERT_TRUE(accessible("entry"));
    EXPECT_EQ(accessible("entry")->text(QAccessible::Name), "Clear Completed");
    EXPECT_EQ(accessible("entry")->role(), QAccessible::MenuItem);
    QAccessibleInterface* list = test::reachable(qml.window(), item("entry")->parentItem());
    for (QAccessibleInterface* above = accessible("entry")->parent(); above; above = above->parent())
        if (above->role() == QAccessible::PopupMenu) list = above;
    ASSERT_TRUE(list);
    EXPECT_EQ(list->text(QAccessible::Name), "Downloads");
    QMetaObject::invokeMethod(menu, "close");

    // The question's title is set as it opens, as a screen sets it.
    setValue("channel", QStringLiteral("Tom & Jerry"));
    QObject* confirm = qml.window()->findChild<QObject*>("confirm");
    QMetaObject::invokeMethod(confirm, "open");
    ASSERT_TRUE(test::waitUntil([&] { return confirm->property("opened").toBool(); }));
    auto* dialogItem = confirm->property("contentItem").value<QQuickItem*>()->parentItem();
    QAccessibleInterface* dialog = test::reachable(qml.window(), dialogItem);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->role(), QAccessible::Dialog);
    EXPECT_EQ(dialog->text(QAccessible::Name), "Stop monitoring Tom & Jerry?");
    QStringList inside;
    for (QAccessibleInterface* node : test::accessibleTree(dialog)) inside << node->text(QAccessible::Name);
    EXPECT_TRUE(inside.contains("Cancel")) << inside.join(", ").toStdString();
    EXPECT_TRUE(inside.contains("Stop Monitoring")) << inside.join(", ").toStdString();
}

// Return and keypad Enter click the focused button as Space does; a switch
// and a choice keep Space alone and leave Return to what lies around them. A dialog starts on its default button
// (Cancel in a destructive question, OK in an alert), which Return and Enter click; Escape closes it without acting.
TEST_F(ControlAccess, ReturnAndEnterClickTheFocusedButton) {
    ASSERT_TRUE(show(R"(
        id: root
        property string log
        property bool on: false
        Column {
            Keys.onReturnPressed: root.log += "form "
            SecondaryButton { objectName: "retry"; text: "Retry"; onClicked: root.log += "retry " }
            Switch { objectName: "switch"; Accessible.name: "On"; checked: root.on; onToggled: root.on = checked }
            QualityToggleButton { objectName: "choice"; text: "720p"; onClicked: root.log += "720p " }
            SecondaryButton { objectName: "ask"; text: "Ask"; onClicked: alert.open() }
        }
        ConfirmDestructiveDialog {
            id: alert
            objectName: "alert"
            title: "Delete all queue items?"
            confirmText: "Delete All"
            cancelObjectName: "cancel"
            onConfirmed: root.log += "deleted "
            onRejected: root.log += "cancelled "
        }
        AlertDialog {
            id: notice
            objectName: "notice"
            title: "Those files are already in your library."
            actionTitle: "Show in Library"
            onAccepted: root.log += "ok "
            onActionChosen: root.log += "shown "
        })"));
    QQuickWindow* window = qml.window();
    item("retry")->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_Return);
    QTest::keyClick(window, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_EQ(value("log").toString(), "retry retry retry ");

    item("switch")->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_FALSE(value("on").toBool());
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_TRUE(value("on").toBool());

    setValue("log", QString());
    item("choice")->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_Return);
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_EQ(value("log").toString(), "form 720p ");

    QObject* alert = window->findChild<QObject*>("alert");
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        setValue("log", QString());
        item("ask")->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_Return);
        ASSERT_TRUE(test::waitUntil([&] { return alert->property("opened").toBool(); }));
        // The destructive question starts on Cancel.
        EXPECT_TRUE(item("cancel")->hasActiveFocus());
        QTest::keyClick(window, key);
        EXPECT_TRUE(test::waitUntil([&] { return !alert->property("visible").toBool(); }));
        EXPECT_EQ(value("log").toString(), "cancelled ");
    }

    // An alert starts on its default button, which keypad Enter clicks;
    // Escape closes it without choosing.
    QObject* notice = window->findChild<QObject*>("notice");
    for (const Qt::Key key : {Qt::Key_Enter, Qt::Key_Escape}) {
        setValue("log", QString());
        QMetaObject::invokeMethod(notice, "open");
        ASSERT_TRUE(test::waitUntil([&] { return notice->property("opened").toBool(); }));
        EXPECT_TRUE(item("alertDismiss")->hasActiveFocus());
        QTest::keyClick(window, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_TRUE(test::waitUntil([&] { return !notice->property("visible").toBool(); }));
        EXPECT_EQ(value("log").toString(), key == Qt::Key_Enter ? "ok " : "");
    }
}

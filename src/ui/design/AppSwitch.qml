import QtQuick
import QtQuick.Controls
import Quorvel

// The application's on/off switch: the style's switch, ringed like the buttons
// while the keyboard is on it.
Switch {
    id: control

    Rectangle {
        objectName: "focusRing"
        readonly property Item around: control.indicator ?? control
        x: around === control ? -3 : around.x - 3
        y: around === control ? -3 : around.y - 3
        width: around.width + 6
        height: around.height + 6
        radius: height / 2
        color: "transparent"
        border.width: 2
        border.color: AppTheme.accent
        visible: control.visualFocus
    }
}

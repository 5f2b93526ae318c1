import QtQuick
import QtQuick.Controls
import Quorvel

// The application's check box, ringed like the buttons while the keyboard is on
// it. Its box is outlined in the secondary label's colour, which reads on every
// background the screens draw (the style's own outline fades into a dark
// window); checked, it is filled with the accent, outlined in the accent's
// legible shade, with a check mark in the accent's label colour.
CheckBox {
    id: control

    indicator: Rectangle {
        objectName: "checkBoxBox"
        implicitWidth: 16
        implicitHeight: 16
        x: Math.round(control.text ? (control.mirrored ? control.width - width - control.rightPadding
                                                       : control.leftPadding)
                                   : control.leftPadding + (control.availableWidth - width) / 2)
        y: Math.round(control.topPadding + (control.availableHeight - height) / 2)
        radius: 3
        color: control.checked ? AppTheme.accent : "transparent"
        border.width: 2
        border.color: control.checked ? AppTheme.accentText : AppTheme.secondary
        opacity: control.enabled ? 1 : 0.45

        SymbolIcon {
            anchors.centerIn: parent
            visible: control.checked
            name: "checkmark"
            size: 12
            color: AppTheme.accentContrastingText
        }

        // Part of the box: a ring beside it, sized through the control, never
        // settled on a height.
        Rectangle {
            objectName: "focusRing"
            anchors.fill: parent
            anchors.margins: -3
            radius: 5
            color: "transparent"
            border.width: 2
            border.color: AppTheme.accent
            visible: control.visualFocus
        }
    }
}

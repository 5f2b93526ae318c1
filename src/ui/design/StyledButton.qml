import QtQuick
import QtQuick.Templates as T
import Quorvel

// The common body of the application's buttons: an optional symbol and a text
// on a rounded plate. What it looks like in each state comes from `look`.
T.Button {
    id: control

    property alias styleKind: styleState.kind
    property alias tint: styleState.tint
    // Selected (quality chips) or active (option chips).
    property alias checkedLook: styleState.selected
    property string symbol
    property real radius: AppTheme.radiusLarge
    // A choice, a toggle or a step rather than an action: Return does not
    // click it but goes on to the form around it.
    property bool leavesReturn: false
    readonly property ButtonStyleState look: styleState

    hoverEnabled: true
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    scale: styleState.scale
    opacity: styleState.opacity
    Accessible.name: text

    MotionBehavior on scale {
        motion: styleState.motion
        animated: styleState.animated
    }

    ButtonStyleState {
        id: styleState
        enabled: control.enabled
        pointerInside: control.hovered
        pressed: control.down
    }

    contentItem: ButtonLabel {
        symbol: control.symbol
        text: control.text
        look: styleState
    }

    background: Rectangle {
        objectName: "plate"
        radius: control.radius
        color: styleState.fillColor
        border.width: styleState.strokeWidth
        border.color: styleState.strokeColor

        MotionBehavior on color {
            motion: styleState.motion
            animated: styleState.animated
        }

        // Where keyboard focus is.
        Rectangle {
            anchors.fill: parent
            anchors.margins: -3
            radius: control.radius + 3
            color: "transparent"
            border.width: 2
            border.color: AppTheme.accent
            visible: control.visualFocus
        }
    }
}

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
    property real radius: 8
    readonly property ButtonStyleState look: styleState

    hoverEnabled: true
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    scale: styleState.scale
    opacity: styleState.opacity
    Accessible.name: text

    Behavior on scale {
        enabled: styleState.animated
        NumberAnimation {
            duration: styleState.motionDuration
            easing: styleState.motionEasing
        }
    }

    ButtonStyleState {
        id: styleState
        enabled: control.enabled
        pointerInside: control.hovered
        pressed: control.down
    }

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight

        Row {
            id: row
            anchors.centerIn: parent
            spacing: 6

            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: control.symbol.length > 0
                name: control.symbol
                size: label.implicitHeight * 0.85
                color: label.color
            }

            Text {
                id: label
                anchors.verticalCenter: parent.verticalCenter
                text: control.text
                textFormat: Text.PlainText
                wrapMode: Text.NoWrap
                font.pointSize: styleState.fontSize
                font.weight: styleState.fontWeight
                color: styleState.labelColor

                Behavior on color {
                    enabled: styleState.animated
                    ColorAnimation {
                        duration: styleState.motionDuration
                        easing: styleState.motionEasing
                    }
                }
            }
        }
    }

    background: Rectangle {
        objectName: "plate"
        radius: control.radius
        color: styleState.fillColor
        border.width: styleState.strokeWidth
        border.color: styleState.strokeColor

        Behavior on color {
            enabled: styleState.animated
            ColorAnimation {
                duration: styleState.motionDuration
                easing: styleState.motionEasing
            }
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

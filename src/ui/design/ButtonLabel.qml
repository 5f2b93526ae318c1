import QtQuick
import Quorvel

// A button's optional symbol and its text, centred in the space the button
// gives them, in the colours, size and weight of its look.
Item {
    id: content

    property string symbol
    property string text
    required property ButtonStyleState look

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    Row {
        id: row
        anchors.centerIn: parent
        spacing: AppTheme.spacingSmall

        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: content.symbol.length > 0
            name: content.symbol
            size: label.implicitHeight * 0.85
            color: label.color
        }

        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            text: content.text
            textFormat: Text.PlainText
            wrapMode: Text.NoWrap
            font.pointSize: content.look.fontSize
            font.weight: content.look.fontWeight
            color: content.look.labelColor

            MotionBehavior on color {
                motion: content.look.motion
                animated: content.look.animated
            }
        }
    }
}

import QtQuick
import Quorvel

// The bookmarklet button's two labels on top of each other, one shown at a
// time, so the button keeps the width of the wider one.
Item {
    id: labels

    property bool copied
    property string text
    required property ButtonStyleState look

    implicitWidth: Math.max(copy.implicitWidth, done.implicitWidth)
    implicitHeight: Math.max(copy.implicitHeight, done.implicitHeight)

    ButtonLabel {
        id: copy
        anchors.fill: parent
        opacity: labels.copied ? 0 : 1
        text: labels.text
        look: labels.look
    }

    ButtonLabel {
        id: done
        objectName: "bookmarkletCopiedLabel"
        anchors.fill: parent
        opacity: labels.copied ? 1 : 0
        symbol: "checkmark"
        text: qsTr("Copied")
        look: labels.look
    }
}

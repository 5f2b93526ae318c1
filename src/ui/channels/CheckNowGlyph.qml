import QtQuick
import Quorvel

// The Check Now button's glyph: one clockwise turn a second while a check runs;
// still and dimmed instead when motion is reduced.
Item {
    id: root

    property bool turns: false
    property real glyphOpacity: 1
    property color color: AppTheme.secondary
    property real size: 14

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    SymbolIcon {
        id: glyph
        objectName: "checkNowGlyph"
        anchors.centerIn: parent
        name: "arrow.clockwise"
        size: root.size
        color: root.color
        opacity: root.glyphOpacity

        RotationAnimation on rotation {
            running: root.turns
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            direction: RotationAnimation.Clockwise
            onStopped: glyph.rotation = 0
        }
    }
}

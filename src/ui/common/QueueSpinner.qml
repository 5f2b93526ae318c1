pragma ComponentBehavior: Bound

import QtQuick
import Quorvel

// A small turning indicator of work without a measure, in a tint. It stands
// still under reduce motion.
Item {
    id: spinner

    property color tint: AppTheme.download
    property real size: 12

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Item {
        id: dots
        anchors.fill: parent

        Repeater {
            model: 8

            Rectangle {
                required property int index
                width: spinner.size * 0.2
                height: width
                radius: width / 2
                color: spinner.tint
                opacity: 0.25 + 0.75 * index / 7
                x: (spinner.size - width) / 2 + Math.cos(index * Math.PI / 4) * (spinner.size - width) / 2
                y: (spinner.size - height) / 2 + Math.sin(index * Math.PI / 4) * (spinner.size - height) / 2
            }
        }

        RotationAnimator on rotation {
            running: spinner.visible && !AppMotion.reduceMotion
            loops: Animation.Infinite
            from: 0
            to: 360
            duration: 1000
        }
    }
}

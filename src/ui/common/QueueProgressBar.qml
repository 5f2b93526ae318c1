import QtQuick
import QtQuick.Templates as T
import Quorvel

// A thin progress bar in a tint: the value fills from the leading edge and
// moves smoothly; without a value a short stretch sweeps across.
T.ProgressBar {
    id: bar

    property color tint: AppTheme.download
    // The stretch that sweeps across without a value.
    readonly property real sweepWidth: width * 0.3

    from: 0
    to: 1
    implicitWidth: 220
    implicitHeight: 4

    background: Rectangle {
        radius: 2
        color: AppTheme.withOpacity(bar.tint, 0.18)
    }

    contentItem: Item {
        clip: true

        // The whole width slid in from the left as far as the value.
        QueueProgressFill {
            objectName: "fill"
            visible: !bar.indeterminate
            width: parent.width
            height: parent.height
            radius: 2
            color: bar.tint
            position: bar.visualPosition
        }

        Rectangle {
            visible: bar.indeterminate
            height: parent.height
            width: bar.sweepWidth
            radius: 2
            color: bar.tint

            XAnimator on x {
                running: bar.indeterminate && bar.visible && !AppMotion.reduceMotion
                loops: Animation.Infinite
                from: -bar.sweepWidth
                to: bar.width
                duration: 1200
            }
        }
    }
}

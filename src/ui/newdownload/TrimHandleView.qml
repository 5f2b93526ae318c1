import QtQuick
import Quorvel

// One bound of the trim editor: a bar with a grip, in a frame wider than the bar
// so it is easy to catch. It reports its drags and hovering and steps its bound
// from the keyboard and from assistive technology; where it stands and what a
// step does is the editor's business.
Item {
    id: handle

    property bool isStart: true
    property bool isActive: false
    property bool isHovering: false
    // The bound's time code.
    property string formattedValue
    // The bound and the video's length, in seconds.
    property real seconds
    property real duration
    property int dragThreshold: 0

    // What assistive technology reads as the slider's value and its range.
    readonly property real value: handle.seconds
    readonly property real minimumValue: 0
    readonly property real maximumValue: handle.duration
    readonly property real stepSize: 1

    signal increment()
    signal decrement()
    // The drag's horizontal translation since it began.
    signal dragMoved(real translation)
    signal dragFinished()
    signal hoverMoved(bool inside)

    width: 28
    height: 44
    activeFocusOnTab: true

    Accessible.role: Accessible.Slider
    Accessible.name: look.accessibleName
    Accessible.description: handle.formattedValue
    Accessible.focusable: true
    Accessible.onIncreaseAction: handle.increment()
    Accessible.onDecreaseAction: handle.decrement()
    Keys.onLeftPressed: handle.decrement()
    Keys.onRightPressed: handle.increment()

    TrimHandleLook {
        id: look
        isStart: handle.isStart
        active: handle.isActive
        hovering: handle.isHovering
        reduceMotion: AppMotion.reduceMotion
    }

    // Only the drawing scales: the frame that takes the pointer keeps its size,
    // so a drag's translation stays in the track's points.
    Item {
        objectName: "drawing"
        anchors.centerIn: parent
        width: 14
        height: 42
        scale: look.scale

        MotionBehavior on scale {
            motion: AppMotion.HandleHover
            animated: look.animated
        }

        Rectangle {
            x: -look.shadowRadius / 2
            y: 1 - look.shadowRadius / 2
            width: parent.width + look.shadowRadius
            height: parent.height + look.shadowRadius
            radius: 6 + look.shadowRadius / 2
            color: Qt.rgba(0, 0, 0, look.shadowOpacity / 2)
        }

        Rectangle {
            anchors.fill: parent
            radius: 6
            color: AppTheme.withOpacity(AppTheme.accent, look.fillOpacity)
            border.width: look.outlineWidth
            border.color: Qt.rgba(1, 1, 1, look.outlineOpacity)

            MotionBehavior on color {
                motion: AppMotion.HandleHover
                animated: look.animated
            }

            Column {
                anchors.centerIn: parent
                spacing: 2.5

                Repeater {
                    model: 2

                    Rectangle {
                        width: 2
                        height: 8
                        radius: 1
                        color: Qt.rgba(1, 1, 1, 0.9)
                    }
                }
            }
        }

        // Where keyboard focus is.
        Rectangle {
            anchors.fill: parent
            anchors.margins: -3
            radius: 9
            color: "transparent"
            border.width: 2
            border.color: AppTheme.accent
            visible: handle.activeFocus
        }
    }

    HoverHandler {
        onHoveredChanged: handle.hoverMoved(hovered)
    }

    DragHandler {
        target: null
        dragThreshold: handle.dragThreshold
        yAxis.enabled: false
        onTranslationChanged: {
            if (active)
                handle.dragMoved(translation.x)
        }
        onActiveChanged: {
            if (!active)
                handle.dragFinished()
        }
    }
}

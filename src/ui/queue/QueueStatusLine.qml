pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Quorvel

// The status line of a queue row: the bar above the text, or a spinner or a
// symbol before it, as its queueStatus says. The leading text and the bar's
// value come apart from the look: they change with every progress report.
ColumnLayout {
    id: line

    required property queueStatus status
    required property string leadingText
    required property real progress
    required property string spoken

    // The tallest of its forms, the bar above a line of text: the row keeps
    // this room in every status.
    readonly property real room: bar.implicitHeight + spacing
                                 + Math.max(textRoom.implicitHeight, AppTheme.captionSize * 1.2)

    spacing: 2
    Accessible.role: Accessible.StaticText
    Accessible.name: line.spoken

    Text {
        id: textRoom
        visible: false
        text: "0"
        font.pointSize: AppTheme.captionSize
    }

    QueueProgressBar {
        id: bar
        objectName: "statusBar"
        visible: line.status.showsBar
        Layout.fillWidth: true
        Layout.maximumWidth: 220
        value: line.progress
        indeterminate: line.status.indeterminate
        tint: line.status.indicatorColor
    }

    RowLayout {
        id: labelRow
        // Under a bar the text changes with every report: the row takes the
        // line's width and its last text what is left, so a text that grows or
        // shrinks by a digit resizes no layout around it (a layout that changes
        // size while it is laid out asks for a second frame).
        Layout.fillWidth: line.status.showsBar
        spacing: line.status.spinning ? 5 : 4

        // The finished label arrives with a fade and a slight growth.
        states: State {
            name: "done"
            when: line.status.done
        }
        transitions: Transition {
            to: "done"
            enabled: !AppMotion.reduceMotion
            NumberAnimation {
                target: labelRow
                property: "scale"
                from: 0.85
                to: 1
                duration: AppMotion.revealDuration
                easing: AppMotion.revealEasing
            }
            NumberAnimation {
                target: labelRow
                property: "opacity"
                from: 0
                to: 1
                duration: AppMotion.revealDuration
                easing: AppMotion.revealEasing
            }
        }

        QueueSpinner {
            visible: line.status.spinning
            size: AppTheme.captionSize * 1.2
            tint: line.status.indicatorColor
        }

        SymbolIcon {
            visible: line.status.symbol.length > 0
            name: line.status.symbol
            size: AppTheme.captionSize * 1.1
            color: line.status.symbolColor
        }

        Repeater {
            model: line.status.partCount

            Text {
                id: partText
                required property int index
                readonly property queueStatusPart part: line.status.part(index)

                objectName: "statusPart" + index
                Layout.fillWidth: index === line.status.partCount - 1
                Layout.preferredWidth: Layout.fillWidth && line.status.showsBar ? 0 : -1
                text: index === 0 ? line.leadingText : part.text
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pointSize: part.small ? AppTheme.captionSize * 0.92 : AppTheme.captionSize
                color: part.color

                HoverHandler {
                    id: partHover
                    enabled: partText.part.help.length > 0
                }

                PlainToolTip {
                    visible: partHover.hovered
                    text: partText.part.help
                }
            }
        }
    }

    HoverHandler {
        id: lineHover
        enabled: line.status.help.length > 0
    }

    PlainToolTip {
        visible: lineHover.hovered
        text: line.status.help
    }
}

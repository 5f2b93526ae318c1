pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Quorvel

// Under a queue row's status line: why it failed, or how the finished
// download differs from what was asked. Each explanation is read as one.
ColumnLayout {
    id: area

    required property queueDetail detail

    visible: area.detail.count > 0
    spacing: 8

    Repeater {
        model: area.detail.count

        ColumnLayout {
            id: explanation
            required property int index
            readonly property queueExplanation entry: area.detail.entry(index)

            objectName: "explanation" + index
            Layout.fillWidth: true
            spacing: 2
            Accessible.role: Accessible.StaticText
            Accessible.name: entry.spoken

            RowLayout {
                Layout.fillWidth: true
                spacing: 4

                SymbolIcon {
                    visible: explanation.entry.symbol.length > 0
                    name: explanation.entry.symbol
                    size: AppTheme.captionSize * 1.1
                    color: explanation.entry.titleColor
                }

                Text {
                    objectName: "explanationTitle"
                    Layout.fillWidth: true
                    text: explanation.entry.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pointSize: AppTheme.captionSize
                    color: explanation.entry.titleColor
                }
            }

            Text {
                objectName: "explanationText"
                Layout.fillWidth: true
                visible: explanation.entry.explanation.length > 0
                text: explanation.entry.explanation
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pointSize: AppTheme.captionSize * 0.92
                color: AppTheme.secondary
            }

            HoverHandler {
                id: explanationHover
                enabled: explanation.entry.help.length > 0
            }

            PlainToolTip {
                visible: explanationHover.hovered
                text: explanation.entry.help
            }
        }
    }
}

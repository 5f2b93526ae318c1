import QtQuick
import QtQuick.Layouts
import Quorvel

// The title cell's thumbnail, title and second line.
RowLayout {
    id: parts

    required property LibraryCell cell

    spacing: 10

    HoverHandler {
        id: titleHover
    }

    PlainToolTip {
        visible: titleHover.hovered
        text: parts.cell.filePath
    }

    MediaThumbnail {
        Layout.preferredWidth: 48
        Layout.preferredHeight: 27
        mediaPath: parts.cell.mediaPath
        duration: parts.cell.duration
        isAudio: parts.cell.isAudio
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2

        Text {
            objectName: "libraryTitleText"
            Layout.fillWidth: true
            text: parts.cell.title
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            maximumLineCount: 1
            font.pointSize: AppTheme.calloutSize
            color: AppTheme.primaryText
        }

        RowLayout {
            visible: parts.cell.secondLine.length > 0
            spacing: 4

            SymbolIcon {
                visible: parts.cell.secondLineIsWarning
                name: "exclamationmark.triangle.fill"
                size: 10
                color: AppTheme.warningText
            }

            Text {
                text: parts.cell.secondLine
                textFormat: Text.PlainText
                font.pointSize: AppTheme.captionSize
                color: parts.cell.secondLineIsWarning ? AppTheme.warningText : AppTheme.supportText
            }
        }
    }
}

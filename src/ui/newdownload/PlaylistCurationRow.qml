import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Quorvel

// One entry of the playlist curation sheet: its check, its position in the whole
// playlist, its title and uploader (plain text, as the site gave them) and its
// running time.
Rectangle {
    id: row

    required property int index
    required property string positionText
    required property string title
    required property string uploader
    required property string durationText
    required property bool selected
    required property string checkSymbol
    required property string checkAccessibleName
    // The sheet the row belongs to: a check or a click on the text toggles the entry there.
    property PlaylistCurationModel curation

    objectName: "curationRow" + index
    implicitHeight: rowLayout.implicitHeight + 14
    radius: AppTheme.radiusMedium
    color: row.selected ? AppTheme.withOpacity(AppTheme.accent, 0.08) : "transparent"

    RowLayout {
        id: rowLayout
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 10

        T.Button {
            objectName: "curationCheck" + row.index
            implicitWidth: 24
            implicitHeight: 24
            Accessible.name: row.checkAccessibleName
            Accessible.role: Accessible.CheckBox
            Accessible.checkable: true
            Accessible.checked: row.selected
            onClicked: row.curation.toggle(row.index)

            background: Item {}
            contentItem: Item {
                SymbolIcon {
                    anchors.centerIn: parent
                    name: row.checkSymbol
                    size: 16
                    color: row.selected ? AppTheme.accentText : AppTheme.secondary
                }
            }
        }

        Text {
            objectName: "curationPosition"
            Layout.preferredWidth: 32
            text: row.positionText
            textFormat: Text.PlainText
            font.pointSize: AppTheme.captionSize
            font.weight: Font.DemiBold
            color: AppTheme.supportText
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: AppTheme.spacingXXSmall

            Text {
                objectName: "curationTitle"
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pointSize: AppTheme.calloutSize
                font.weight: Font.Medium
                color: AppTheme.primaryText
            }

            Text {
                Layout.fillWidth: true
                visible: row.uploader.length > 0
                text: row.uploader
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pointSize: AppTheme.captionSize * 0.92
                color: AppTheme.secondary
            }

            TapHandler {
                onTapped: row.curation.toggle(row.index)
            }
        }

        Text {
            text: row.durationText
            textFormat: Text.PlainText
            font.pointSize: AppTheme.captionSize * 0.92
            color: AppTheme.secondary
        }
    }
}

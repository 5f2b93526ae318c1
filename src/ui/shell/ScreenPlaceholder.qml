import QtQuick
import QtQuick.Layouts
import Quorvel

// A destination whose screen has not arrived yet: its title and a short line.
Item {
    id: placeholder

    property string title
    property string line

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 6

        Text {
            Layout.alignment: Qt.AlignHCenter
            text: placeholder.title
            textFormat: Text.PlainText
            font.pointSize: AppTheme.bodySize * 1.6
            font.weight: Font.DemiBold
            color: AppTheme.primaryText
        }

        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: placeholder.line
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pointSize: AppTheme.calloutSize
            color: AppTheme.secondary
        }
    }
}

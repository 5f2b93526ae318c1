import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvel

// The application's name and version.
Dialog {
    id: about

    property string applicationName
    property string versionLine

    title: qsTr("About Quorvel")
    anchors.centerIn: Overlay.overlay
    modal: true
    width: 320
    padding: AppTheme.spacingXXLarge
    standardButtons: Dialog.Ok

    contentItem: ColumnLayout {
        spacing: AppTheme.spacingMedium

        SymbolIcon {
            Layout.alignment: Qt.AlignHCenter
            name: "arrow.down.circle"
            size: 48
            color: AppTheme.accentText
        }

        Text {
            objectName: "aboutName"
            Layout.alignment: Qt.AlignHCenter
            text: about.applicationName
            textFormat: Text.PlainText
            font.pointSize: AppTheme.title2Size
            font.weight: Font.DemiBold
            color: AppTheme.primaryText
        }

        Text {
            objectName: "aboutVersion"
            Layout.alignment: Qt.AlignHCenter
            text: about.versionLine
            textFormat: Text.PlainText
            font.pointSize: AppTheme.calloutSize
            color: AppTheme.secondary
        }
    }
}

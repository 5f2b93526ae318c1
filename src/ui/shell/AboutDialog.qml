import QtQuick
import QtQuick.Layouts
import Quorvel

// The application's name and version, with OK as the default button.
AppDialog {
    id: about

    property string applicationName
    property string versionLine

    title: qsTr("About Quorvel")
    width: 320
    defaultButton: okButton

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

    buttons: [
        AccentButton {
            id: okButton
            objectName: "aboutOK"
            text: qsTr("OK")
            onClicked: about.accept()
        }
    ]
}

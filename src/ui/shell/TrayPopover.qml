import QtQuick
import QtQuick.Layouts
import Quorvel

// The tray icon's small window: the application's name and the way into its
// main window.
Window {
    id: popover

    required property AppViewModel vm
    required property StatusItem statusItem

    flags: Qt.Tool | Qt.FramelessWindowHint
    width: 320
    height: 180
    title: "Quorvel"
    color: AppTheme.canvas

    Shortcut {
        sequence: "Esc"
        onActivated: popover.statusItem.closePopover()
    }

    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.width: AppTheme.divider
        border.color: AppTheme.border

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: AppTheme.spacingXLarge
            spacing: AppTheme.spacingSmall

            Text {
                text: "Quorvel"
                textFormat: Text.PlainText
                font.pointSize: AppTheme.title3Size
                font.weight: Font.DemiBold
                color: AppTheme.primaryText
            }

            Item {
                Layout.fillHeight: true
            }

            AccentButton {
                objectName: "openMainWindow"
                Layout.alignment: Qt.AlignRight
                text: qsTr("Open Quorvel")
                onClicked: popover.statusItem.openMainWindow(-1)
            }
        }
    }
}

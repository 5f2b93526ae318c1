import QtQuick
import QtQuick.Layouts
import Quorvel

// The tray icon's small window. Quick downloads and recent activity take this
// place when they arrive; until then it says so and opens the main window.
Window {
    id: popover

    required property QtObject vm
    required property QtObject statusItem

    flags: Qt.Tool | Qt.FramelessWindowHint
    width: 320
    height: 180
    title: "Quorvel"
    color: AppTheme.canvas

    Shortcut {
        sequence: StandardKey.Cancel
        onActivated: popover.statusItem.closePopover()
    }

    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.width: 1
        border.color: AppTheme.border

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 16
            spacing: 6

            Text {
                text: "Quorvel"
                textFormat: Text.PlainText
                font.pointSize: AppTheme.bodySize * 1.2
                font.weight: Font.DemiBold
                color: AppTheme.primaryText
            }

            Text {
                Layout.fillWidth: true
                text: qsTr("Quick downloads and recent activity will appear here.")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pointSize: AppTheme.calloutSize
                color: AppTheme.secondary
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

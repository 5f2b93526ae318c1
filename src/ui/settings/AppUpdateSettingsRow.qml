import QtQuick
import QtQuick.Layouts
import Quorvel

// Updates of the application itself. This system has no self-updater: "Check
// for Updates…" says where updates come from, and automatic checks stay off.
ColumnLayout {
    id: updates

    required property AppUpdatesModel model

    Layout.fillWidth: true
    spacing: AppTheme.spacingSmall

    RowLayout {
        Layout.fillWidth: true
        spacing: AppTheme.spacingMedium

        Text {
            Layout.fillWidth: true
            text: "Quorvel"
            textFormat: Text.PlainText
            font.pointSize: AppTheme.bodySize
            color: AppTheme.primaryText
        }

        SecondaryButton {
            objectName: "checkForUpdatesButton"
            tint: AppTheme.accent
            text: qsTr("Check for Updates…")
            onClicked: updates.model.checkForAppUpdate()
        }

        PlainLabel {
            objectName: "automaticUpdatesCaption"
            text: updates.model.automaticUpdatesCaption
            font.pointSize: AppTheme.captionSize
            color: AppTheme.secondary
        }

        AppSwitch {
            objectName: "automaticUpdatesSwitch"
            enabled: false
            // Faded, so that it never passes for a switch that is merely off.
            opacity: enabled ? 1 : 0.4
            checked: updates.model.automaticUpdates
            Accessible.name: qsTr("Check for app updates automatically")
            onToggled: updates.model.automaticUpdates = checked
        }
    }

    SettingsCaption {
        text: qsTr("Quorvel is updated through your package manager or by installing a new build, so it doesn't check for updates itself.")
    }
}

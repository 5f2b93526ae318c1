import QtQuick
import QtQuick.Layouts
import Quorvel

// An on/off setting: its label, and the switch at the trailing edge, bound to
// the stored key `setting`. Clicking the label switches it too.
RowLayout {
    id: row

    property AppViewModel vm
    property string setting
    property string label
    property string accessibleName: label
    readonly property bool checked: stored.checked

    Layout.fillWidth: true
    spacing: AppTheme.spacingMedium

    SettingSwitch {
        id: stored
        vm: row.vm
        key: row.setting
    }

    Text {
        Layout.fillWidth: true
        text: row.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pointSize: AppTheme.bodySize
        color: AppTheme.primaryText

        TapHandler {
            enabled: toggle.enabled
            onTapped: stored.checked = !stored.checked
        }
    }

    AppSwitch {
        id: toggle
        objectName: row.objectName.length > 0 ? row.objectName + "Switch" : ""
        checked: stored.checked
        Accessible.name: row.accessibleName
        onToggled: stored.checked = checked
    }
}

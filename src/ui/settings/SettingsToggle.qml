import QtQuick
import QtQuick.Layouts
import Quorvel

// A setting switched on or off: its label, and the switch at the trailing edge.
// Clicking the label switches it too.
RowLayout {
    id: row

    property string label
    property bool checked
    property string accessibleName: label
    // The switch's new state, from the user.
    signal toggled(bool on)

    Layout.fillWidth: true
    spacing: AppTheme.spacingMedium

    Text {
        Layout.fillWidth: true
        text: row.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pointSize: AppTheme.bodySize
        color: AppTheme.primaryText

        TapHandler {
            enabled: toggle.enabled
            onTapped: row.toggled(!row.checked)
        }
    }

    AppSwitch {
        id: toggle
        objectName: row.objectName.length > 0 ? row.objectName + "Switch" : ""
        checked: row.checked
        Accessible.name: row.accessibleName
        onToggled: row.toggled(checked)
    }
}

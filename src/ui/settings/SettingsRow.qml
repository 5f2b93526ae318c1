import QtQuick
import QtQuick.Layouts
import Quorvel

// A labelled row of the Settings form: the label, then the controls given to it
// at the trailing edge.
RowLayout {
    id: row

    property string label

    Layout.fillWidth: true
    spacing: AppTheme.spacingMedium

    Text {
        Layout.fillWidth: true
        text: row.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pointSize: AppTheme.bodySize
        color: AppTheme.primaryText
    }
}

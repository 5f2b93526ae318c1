import QtQuick
import QtQuick.Layouts
import Quorvel

// One group of the Settings form: its header and, on a card, its rows.
ColumnLayout {
    id: section

    property string title
    default property alias rows: body.data

    Layout.fillWidth: true
    spacing: AppTheme.spacingSmall

    Text {
        Layout.leftMargin: AppTheme.spacingXSmall
        text: section.title
        textFormat: Text.PlainText
        font.pointSize: AppTheme.captionSize
        font.weight: Font.DemiBold
        color: AppTheme.secondary
        Accessible.role: Accessible.Heading
        Accessible.name: section.title
    }

    AppSurface {
        Layout.fillWidth: true
        padding: AppTheme.spacingLarge

        ColumnLayout {
            id: body
            width: parent.width
            spacing: AppTheme.spacingMedium
        }
    }
}

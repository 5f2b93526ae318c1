import QtQuick
import QtQuick.Layouts
import Quorvel

// The screen of a destination that has no view of its own: its symbol and its
// name, centred.
Item {
    id: placeholder

    required property AppViewModel vm

    DestinationModel {
        id: destination
        selection: placeholder.vm.selection
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * AppTheme.spacingXXLarge, 420)
        spacing: AppTheme.spacingSmall

        SymbolIcon {
            Layout.alignment: Qt.AlignHCenter
            name: destination.destinationSymbol
            size: 48
            color: AppTheme.tertiary
        }

        Text {
            objectName: "screenTitle"
            Layout.alignment: Qt.AlignHCenter
            text: destination.destinationTitle
            textFormat: Text.PlainText
            font.pointSize: AppTheme.title1Size
            font.weight: Font.DemiBold
            color: AppTheme.primaryText
        }
    }
}

import QtQuick
import QtQuick.Layouts
import Quorvel

// What a screen shows where its list would be when nothing is listed: a symbol,
// a title, a message and, when `actionText` is set, one button, all centred.
ColumnLayout {
    id: empty

    property string symbol
    property real symbolSize: AppTheme.spacingXXLarge + AppTheme.spacingXLarge
    property string title
    property string message
    property string actionText
    property string actionAccessibleName: actionText
    // A primary (accent) action, or a secondary one.
    property bool prominentAction: false
    property string titleObjectName
    property string messageObjectName
    property string actionObjectName

    signal actionTriggered()

    spacing: AppTheme.spacingMedium

    SymbolIcon {
        Layout.alignment: Qt.AlignHCenter
        visible: empty.symbol.length > 0
        name: empty.symbol
        size: empty.symbolSize
        color: AppTheme.secondary
    }

    PlainLabel {
        objectName: empty.titleObjectName
        Layout.fillWidth: true
        visible: text.length > 0
        horizontalAlignment: Text.AlignHCenter
        text: empty.title
        wrapMode: Text.Wrap
        font.pointSize: AppTheme.bodySize
        font.weight: Font.DemiBold
        color: AppTheme.primaryText
    }

    PlainLabel {
        objectName: empty.messageObjectName
        Layout.fillWidth: true
        visible: text.length > 0
        horizontalAlignment: Text.AlignHCenter
        text: empty.message
        wrapMode: Text.Wrap
        font.pointSize: AppTheme.captionSize
        color: AppTheme.secondary
    }

    // Only the shown button carries the name.
    AccentButton {
        objectName: empty.prominentAction ? empty.actionObjectName : ""
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: AppTheme.spacingXSmall
        visible: empty.prominentAction && empty.actionText.length > 0
        text: empty.actionText
        Accessible.name: empty.actionAccessibleName
        onClicked: empty.actionTriggered()
    }

    SecondaryButton {
        objectName: empty.prominentAction ? "" : empty.actionObjectName
        Layout.alignment: Qt.AlignHCenter
        visible: !empty.prominentAction && empty.actionText.length > 0
        tint: AppTheme.accent
        text: empty.actionText
        Accessible.name: empty.actionAccessibleName
        onClicked: empty.actionTriggered()
    }
}

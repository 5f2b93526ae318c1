import QtQuick
import QtQuick.Layouts
import Quorvel

// A short text, optionally after a small symbol, on a faint accent plate,
// always at its own size.
Rectangle {
    id: badge

    property alias text: label.text
    property alias font: label.font
    // A symbol of the icon map before the text; none when empty.
    property string symbol

    radius: AppTheme.radiusSmall
    color: AppTheme.withOpacity(AppTheme.accent, 0.12)
    implicitWidth: content.implicitWidth + 10
    implicitHeight: content.implicitHeight + 2 * AppTheme.spacingXXSmall
    width: implicitWidth
    height: implicitHeight
    Layout.minimumWidth: implicitWidth
    Layout.maximumWidth: implicitWidth
    Layout.minimumHeight: implicitHeight
    Layout.maximumHeight: implicitHeight

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 3

        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: badge.symbol.length > 0
            name: badge.symbol
            size: label.font.pointSize * 0.9
            color: AppTheme.accentText
        }

        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            wrapMode: Text.NoWrap
            color: AppTheme.accentText
            font.pointSize: AppTheme.captionSize
        }
    }
}

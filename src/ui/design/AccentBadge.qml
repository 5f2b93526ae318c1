import QtQuick
import QtQuick.Layouts
import Quorvel

// A short text on a faint accent plate, always at its own size.
Rectangle {
    id: badge

    property alias text: label.text
    property alias font: label.font

    radius: AppTheme.radiusSmall
    color: AppTheme.withOpacity(AppTheme.accent, 0.12)
    implicitWidth: label.implicitWidth + 10
    implicitHeight: label.implicitHeight + 2 * AppTheme.spacingXXSmall
    width: implicitWidth
    height: implicitHeight
    Layout.minimumWidth: implicitWidth
    Layout.maximumWidth: implicitWidth
    Layout.minimumHeight: implicitHeight
    Layout.maximumHeight: implicitHeight

    Text {
        id: label
        anchors.centerIn: parent
        textFormat: Text.PlainText
        wrapMode: Text.NoWrap
        color: AppTheme.accentText
        font.pointSize: AppTheme.captionSize
    }
}

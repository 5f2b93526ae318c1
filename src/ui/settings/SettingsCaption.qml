import QtQuick
import QtQuick.Layouts
import Quorvel

// A small explanatory text under a setting, wrapped over as many lines as it needs.
Text {
    Layout.fillWidth: true
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    font.pointSize: AppTheme.captionSize
    color: AppTheme.supportText
}

import QtQuick
import QtQuick.Layouts
import Quorvel

// A small explanatory text under a setting, wrapped over as many lines as it needs.
PlainLabel {
    Layout.fillWidth: true
    wrapMode: Text.Wrap
    font.pointSize: AppTheme.captionSize
    color: AppTheme.supportText
}

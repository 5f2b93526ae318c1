import QtQuick
import QtQuick.Controls
import Quorvel

// A text field that stands out from the card it sits on, in any palette: the
// window's colour inside a hairline frame, the accent around it while it has
// the keyboard.
TextField {
    id: field

    // The width at which the placeholder shows whole (a pixel to spare, as
    // layouts place items on whole pixels).
    readonly property real wholePlaceholderWidth: TextFit.naturalWidth(placeholderText, font) + leftPadding
                                                  + rightPadding + 1

    leftPadding: AppTheme.spacingMedium
    rightPadding: AppTheme.spacingMedium
    topPadding: AppTheme.spacingSmall
    bottomPadding: AppTheme.spacingSmall
    color: AppTheme.primaryText
    placeholderTextColor: AppTheme.placeholderText
    selectByMouse: true

    background: Rectangle {
        implicitWidth: AppTheme.bodySize * 12
        radius: AppTheme.radiusMedium
        color: AppTheme.canvas
        border.width: field.activeFocus ? 2 : AppTheme.divider
        border.color: field.activeFocus ? AppTheme.accent : AppTheme.border
    }
}

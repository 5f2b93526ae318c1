import QtQuick
import QtQuick.Templates as T
import Quorvel

// A card: its content padded on every side, on a rounded plate with a hairline
// border and no shadow.
T.Pane {
    padding: AppTheme.spacingLarge
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)

    background: Rectangle {
        radius: AppTheme.radiusXLarge
        color: AppTheme.surface
        border.width: AppTheme.hairline
        border.color: AppTheme.border
    }
}

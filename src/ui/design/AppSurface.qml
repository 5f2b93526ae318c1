import QtQuick
import QtQuick.Templates as T
import Quorvel

// A card: its content padded on every side, on a rounded plate with a hairline
// border and no shadow.
T.Pane {
    padding: 12
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)

    background: Rectangle {
        radius: 12
        color: AppTheme.surface
        border.width: 0.5
        border.color: AppTheme.border
    }
}

import QtQuick
import QtQuick.Controls
import Quorvel

// The application's drop-down list: as wide as its widest choice in semibold
// (its list marks the current choice so), and at least `minimumWidth`, so that
// no choice is cut in the desktop's font and the box keeps its width as the
// choice changes.
ComboBox {
    id: box

    property real minimumWidth: 0

    implicitWidth: Math.max(minimumWidth, TextFit.widest(box.model, Qt.font({
        family: box.font.family,
        pointSize: box.font.pointSize,
        weight: Font.DemiBold
    })) + leftPadding + rightPadding + 2 * AppTheme.spacingSmall)
    font.pointSize: AppTheme.calloutSize
}

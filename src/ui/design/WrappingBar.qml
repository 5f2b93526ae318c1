import QtQuick
import QtQuick.Layouts
import Quorvel

// A bar of two groups of controls (filters, then counts and actions): on one
// line where both fit, the leading group taking what the trailing one leaves;
// else the trailing group on a line of its own below, and the leading one
// given the whole width. Its items may fill (Layout.fillWidth).
FlowLayout {
    id: bar

    property alias leading: leadingGroup.data
    property alias trailing: trailingGroup.data

    spacing: 12
    lineSpacing: AppTheme.spacingMedium

    RowLayout {
        id: leadingGroup
        width: trailingGroup.implicitWidth + bar.spacing + implicitWidth <= bar.width
               ? bar.width - trailingGroup.implicitWidth - bar.spacing
               : bar.width
        height: Math.max(implicitHeight, trailingGroup.implicitHeight)
        spacing: bar.spacing
    }

    RowLayout {
        id: trailingGroup
        height: Math.max(implicitHeight, leadingGroup.implicitHeight)
        spacing: bar.spacing
    }
}

import QtQuick
import QtQuick.Controls
import Quorvel

// An entry of a drop-down list: the current choice in semibold, as every list
// marks it, highlighted on the accent plate with its label, and a divider above
// or below it where a group of entries ends.
MenuItem {
    id: entry

    required property int index
    required property string modelData
    required property ComboBox picker
    property bool dividerAbove: false
    property bool dividerBelow: false
    property string dividerObjectName: "pickerDivider"

    width: ListView.view ? ListView.view.width : implicitWidth
    text: modelData
    font.pointSize: picker.font.pointSize
    font.weight: picker.currentIndex === index ? Font.DemiBold : Font.Normal
    highlighted: picker.highlightedIndex === index
    hoverEnabled: picker.hoverEnabled
    topInset: dividerAbove ? divider.height + 2 * AppTheme.spacingXSmall : 0
    bottomInset: dividerBelow ? divider.height + 2 * AppTheme.spacingXSmall : 0
    topPadding: padding + topInset
    bottomPadding: padding + bottomInset
    Accessible.name: modelData

    Rectangle {
        id: divider
        objectName: entry.dividerObjectName
        visible: entry.dividerAbove || entry.dividerBelow
        anchors.left: parent.left
        anchors.right: parent.right
        y: entry.dividerAbove ? AppTheme.spacingXSmall : parent.height - AppTheme.spacingXSmall - height
        height: AppTheme.divider
        color: AppTheme.border
    }
}

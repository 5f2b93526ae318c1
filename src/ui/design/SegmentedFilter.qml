pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Quorvel

// One choice out of a few, as a row of segments on a framed plate. The chosen
// segment is the one `currentIndex` names; a click asks for a segment, and a
// click on the chosen one leaves it chosen.
Rectangle {
    id: filter

    // The segments' texts (a list of strings).
    property alias labels: segments.model
    property int currentIndex
    property string accessibleName
    // Each segment's object name: this followed by its index.
    property string segmentObjectName

    // The width at which every segment shows its whole text: a layout that
    // places the filter keeps it at least this wide.
    readonly property real wholeWidth: segmentRow.implicitWidth + 2 * AppTheme.spacingXXSmall

    signal chosen(int index)

    implicitWidth: Math.max(220, wholeWidth)
    implicitHeight: AppTheme.bodySize * 2 + AppTheme.spacingSmall
    radius: AppTheme.radiusLarge
    color: AppTheme.surface
    border.width: AppTheme.hairline
    border.color: AppTheme.border
    Accessible.role: Accessible.Grouping
    Accessible.name: filter.accessibleName

    RowLayout {
        id: segmentRow
        anchors.fill: parent
        anchors.margins: AppTheme.spacingXXSmall
        spacing: AppTheme.spacingXXSmall

        Repeater {
            id: segments

            T.Button {
                id: segment
                required property int index
                required property string modelData

                objectName: filter.segmentObjectName + index
                Layout.fillWidth: true
                Layout.minimumWidth: implicitWidth
                leftPadding: AppTheme.spacingMedium
                rightPadding: AppTheme.spacingMedium
                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                Layout.fillHeight: true
                // Not checkable: a click never turns the chosen segment off.
                checked: index === filter.currentIndex
                hoverEnabled: true
                text: modelData
                Accessible.name: modelData
                Accessible.role: Accessible.RadioButton
                Accessible.checkable: true
                Accessible.checked: checked
                onClicked: filter.chosen(index)

                contentItem: Text {
                    text: segment.text
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    font.pointSize: AppTheme.calloutSize
                    // One weight whether chosen or not: a bolder label would be
                    // wider and move every label as the choice moves.
                    font.weight: Font.Medium
                    color: segment.checked ? AppTheme.accentContrastingText : AppTheme.secondary
                }

                background: Rectangle {
                    radius: AppTheme.radiusMedium
                    color: segment.checked ? AppTheme.accent
                                           : segment.hovered ? AppTheme.raised : "transparent"
                    border.width: segment.visualFocus ? 2 : 0
                    border.color: AppTheme.accentText
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import Quorvel

// The choice of a labelled Settings row. An index of -1 shows no choice (a
// stored value the picker doesn't offer); choosing writes through `chosen`.
ComboBox {
    id: picker

    // Entries at and after this index sit below a divider; -1 for none.
    property int dividerBefore: -1
    signal chosen(int index)

    implicitWidth: Math.max(180, implicitContentWidth + leftPadding + rightPadding)
    font.pointSize: AppTheme.calloutSize
    onActivated: index => picker.chosen(index)

    delegate: ItemDelegate {
        id: entry

        required property int index
        required property string modelData

        width: picker.popup.width
        text: modelData
        font: picker.font
        highlighted: picker.highlightedIndex === index
        topPadding: index === picker.dividerBefore ? 13 : 6
        Accessible.name: modelData

        contentItem: Text {
            text: entry.text
            textFormat: Text.PlainText
            font: entry.font
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            color: AppTheme.primaryText
        }

        Rectangle {
            visible: entry.index === picker.dividerBefore
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.topMargin: 3
            height: 1
            color: AppTheme.border
        }
    }
}

import QtQuick
import Quorvel

// A wrapping row of single-choice chips; a click chooses the chip's entry.
FlowLayout {
    id: row

    required property ChoiceChipsModel chips

    spacing: 8
    lineSpacing: 8
    Accessible.role: Accessible.Grouping

    Repeater {
        model: row.chips
        // A chip reaches nothing outside itself: its click is tied to the row's model here.
        onItemAdded: (index, item) => (item as QualityToggleButton).clicked.connect(() => row.chips.choose(index))

        QualityToggleButton {
            id: chip

            required property int index
            required property string label
            required property bool selected
            required property string help

            objectName: "chip_" + label
            text: label
            isSelected: selected
            Accessible.name: label
            Accessible.description: help
            Accessible.selected: selected

            PlainToolTip {
                visible: chip.hovered
                text: chip.help
            }
        }
    }
}

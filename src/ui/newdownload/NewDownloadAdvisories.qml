import QtQuick
import QtQuick.Layouts
import Quorvel

// What the download will run into, in a fixed order: a notice per row; a link
// already queued with the same output gets the larger notice with its two
// ways out. Nothing at all when no notice applies.
ColumnLayout {
    id: column
    objectName: "advisories"

    required property AdvisoriesModel advisories

    visible: !column.advisories.isEmpty
    spacing: 8

    Repeater {
        model: column.advisories
        // A notice reaches nothing outside itself: its buttons are tied to the model here.
        onItemAdded: (index, item) => {
            const row = item as AdvisoryNotice
            row.actionChosen.connect(() => column.advisories.performAction(row.index))
            row.secondaryActionChosen.connect(() => column.advisories.performSecondaryAction(row.index))
        }

        AdvisoryNotice {}
    }
}

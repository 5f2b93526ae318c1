pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Quorvel

// A queue row's context menu over the entries its model was filled with; a
// divider stands above each new group.
Menu {
    id: menu

    required property QueueMenuModel entries

    // `action` is the chosen entry's QueueAction.
    signal chosen(int action)

    Instantiator {
        model: menu.entries

        SymbolMenuItem {
            id: entry
            required property int index
            required property int entryAction
            required property string entryText
            required symbol
            required property bool dividerAbove
            required destructive

            objectName: "menuEntry " + entryText
            text: entryText
            topInset: dividerAbove ? 9 : 0
            topPadding: (dividerAbove ? 9 : 0) + 6
            bottomPadding: 6
            leftPadding: 10
            rightPadding: 14
            Accessible.name: entryText
            onTriggered: menu.chosen(entryAction)

            background: Rectangle {
                radius: 4
                color: entry.highlighted ? AppTheme.accent : "transparent"

                // The divider above a new group.
                Rectangle {
                    visible: entry.dividerAbove
                    y: -5
                    width: parent.width
                    height: 1
                    color: AppTheme.border
                }
            }
        }

        onObjectAdded: (index, object) => menu.insertItem(index, object)
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }
}

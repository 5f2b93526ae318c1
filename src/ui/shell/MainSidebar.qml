import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvel

// The main window's sidebar: the destinations in their sections, the selected
// one highlighted; the Queue row carries the number of unfinished downloads.
Rectangle {
    id: sidebar

    required property DestinationModel model

    // True while the arrow keys move the selection here.
    readonly property bool hasKeys: list.activeFocus

    // A row clicked or reached with the arrow keys.
    signal chosen(int row)

    color: AppTheme.surface

    // A selection made elsewhere (a menu, the tray) moves the highlight here.
    Connections {
        target: sidebar.model
        function onSelectionChanged() {
            list.currentIndex = sidebar.model.currentRow
        }
    }

    ListView {
        id: list
        objectName: "sidebar"
        anchors.fill: parent
        anchors.topMargin: AppTheme.spacingMedium
        clip: true
        model: sidebar.model
        // A click makes its row current (rows have no way to the sidebar itself).
        currentIndex: sidebar.model.currentRow
        onCurrentIndexChanged: {
            if (currentIndex !== sidebar.model.currentRow)
                sidebar.chosen(currentIndex)
        }
        keyNavigationEnabled: false
        activeFocusOnTab: true
        highlightMoveDuration: 0
        boundsBehavior: Flickable.StopAtBounds
        Accessible.role: Accessible.List
        Accessible.name: qsTr("Sidebar")

        Keys.onUpPressed: sidebar.chosen(sidebar.model.rowMoved(-1))
        Keys.onDownPressed: sidebar.chosen(sidebar.model.rowMoved(1))

        section.property: "section"
        section.delegate: Text {
            required property string section
            width: ListView.view.width
            leftPadding: AppTheme.spacingXLarge
            topPadding: 10
            bottomPadding: AppTheme.spacingXSmall
            text: section
            textFormat: Text.PlainText
            font.pointSize: AppTheme.captionSize
            font.weight: Font.DemiBold
            color: AppTheme.secondary
        }

        delegate: ItemDelegate {
            id: row
            required property int index
            required property string title
            required property string symbol
            required property string badge

            objectName: "sidebarRow" + index
            width: ListView.view.width
            height: 30
            leftPadding: AppTheme.spacingXLarge
            rightPadding: AppTheme.spacingLarge
            focusPolicy: Qt.NoFocus
            Accessible.name: title
            Accessible.selectable: true
            Accessible.selected: row.ListView.isCurrentItem
            // The sidebar takes the keyboard focus: the arrows move on from here.
            onClicked: {
                row.ListView.view.forceActiveFocus()
                row.ListView.view.currentIndex = row.index
            }

            background: Rectangle {
                anchors.fill: parent
                anchors.leftMargin: AppTheme.spacingMedium
                anchors.rightMargin: AppTheme.spacingMedium
                radius: AppTheme.radiusMedium
                color: row.ListView.isCurrentItem ? AppTheme.withOpacity(AppTheme.accent, 0.18)
                                                  : row.hovered ? AppTheme.raised : "transparent"
                border.width: row.ListView.view.activeFocus && row.ListView.isCurrentItem ? 1 : 0
                border.color: AppTheme.accent
            }

            contentItem: RowLayout {
                spacing: AppTheme.spacingMedium

                SymbolIcon {
                    name: row.symbol
                    size: 16
                    color: row.ListView.isCurrentItem ? AppTheme.accentText : AppTheme.secondary
                }

                Text {
                    Layout.fillWidth: true
                    text: row.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pointSize: AppTheme.bodySize
                    color: AppTheme.primaryText
                }

                AccentBadge {
                    objectName: "badge" + row.index
                    visible: row.badge.length > 0
                    text: row.badge
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvel

// The main window's sidebar: the destinations in their sections, the selected
// one highlighted; the Queue row carries the number of unfinished downloads.
Rectangle {
    id: sidebar

    required property SidebarModel model
    // The selected destination (an index of the model's rows).
    property int selection: 0

    signal chosen(int destination)

    color: AppTheme.surface

    ListView {
        id: list
        objectName: "sidebar"
        anchors.fill: parent
        anchors.topMargin: 8
        clip: true
        model: sidebar.model
        currentIndex: sidebar.selection
        keyNavigationEnabled: false
        activeFocusOnTab: true
        highlightMoveDuration: 0
        boundsBehavior: Flickable.StopAtBounds
        Accessible.role: Accessible.List
        Accessible.name: qsTr("Sidebar")

        Keys.onUpPressed: sidebar.chosen(sidebar.model.moved(sidebar.selection, -1))
        Keys.onDownPressed: sidebar.chosen(sidebar.model.moved(sidebar.selection, 1))

        section.property: "section"
        section.delegate: Text {
            required property string section
            width: ListView.view.width
            leftPadding: 16
            topPadding: 10
            bottomPadding: 4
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
            leftPadding: 16
            rightPadding: 12
            focusPolicy: Qt.NoFocus
            Accessible.name: title
            onClicked: sidebar.chosen(index)

            background: Rectangle {
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                radius: 6
                color: row.ListView.isCurrentItem ? AppTheme.withOpacity(AppTheme.accent, 0.18)
                                                  : row.hovered ? AppTheme.raised : "transparent"
                border.width: list.activeFocus && row.ListView.isCurrentItem ? 1 : 0
                border.color: AppTheme.accent
            }

            contentItem: RowLayout {
                spacing: 8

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

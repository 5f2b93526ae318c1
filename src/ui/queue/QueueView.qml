pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvel

// The Queue screen: every download with its live status under one of four
// filters, the count, the two clearing actions (Clear All asks first), the
// rows with their actions and context menu, and what to do when nothing is
// listed. Up and Down move between rows, Delete removes the focused one,
// Return or Space runs its main action. Everything it shows and decides comes
// from its QueueScreenModel.
Item {
    id: view
    objectName: "queueScreen"

    property alias vm: screenModel.vm
    readonly property QueueScreenModel model: screenModel

    QueueScreenModel {
        id: screenModel
        objectName: "queueModel"
        active: view.visible
        onFocusChanged: view.followFocus()
    }

    function followFocus() {
        list.currentIndex = screenModel.focusedRow
        if (screenModel.focusedRow >= 0)
            list.positionViewAtIndex(screenModel.focusedRow, ListView.Contain)
    }

    function openMenu(row, x, y) {
        if (screenModel.prepareMenu(row.itemId))
            rowMenu.popup(row, x, y)
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 14

        // The filter, then the count and the clearing actions: on one line
        // where they fit, the second group on a line of its own where they do not.
        WrappingBar {
            objectName: "queueFilterRow"
            Layout.fillWidth: true
            visible: screenModel.hasItems
            spacing: 10

            leading: [
                SegmentedFilter {
                    id: queueFilter
                    objectName: "queueFilter"
                    Layout.fillWidth: true
                    Layout.maximumWidth: Math.max(420, queueFilter.wholeWidth)
                    Layout.minimumWidth: Math.max(240, queueFilter.wholeWidth)
                    labels: screenModel.filterLabels
                    currentIndex: screenModel.filter
                    segmentObjectName: "queueFilterSegment"
                    accessibleName: qsTr("Queue filter")
                    onChosen: index => screenModel.filter = index
                },

                Item {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 8
                }
            ]

            trailing: [
                PlainLabel {
                    objectName: "queueCount"
                    text: screenModel.countSummary
                    font.pointSize: AppTheme.captionSize
                    color: AppTheme.supportText
                },

                SecondaryButton {
                    id: clearCompleted
                    objectName: "clearCompletedButton"
                    text: qsTr("Clear Completed")
                    enabled: screenModel.hasCompletedItems
                    Accessible.name: qsTr("Clear completed downloads from the queue")
                    onClicked: screenModel.clearCompleted()

                    PlainToolTip {
                        visible: clearCompleted.hovered
                        text: qsTr("Remove finished downloads from queue")
                    }
                },

                SecondaryButton {
                    id: clearAll
                    objectName: "clearAllButton"
                    text: qsTr("Clear All")
                    tint: AppTheme.danger
                    Accessible.name: qsTr("Clear every item from the queue")
                    onClicked: screenModel.requestClearAll()

                    PlainToolTip {
                        visible: clearAll.hovered
                        text: qsTr("Remove all items from queue")
                    }
                }
            ]
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            // Nothing queued at all.
            EmptyState {
                objectName: "emptyQueue"
                anchors.centerIn: parent
                width: Math.min(parent.width, 420)
                visible: !screenModel.hasItems
                symbol: "tray"
                title: qsTr("Queue is empty")
                message: qsTr("Add a video link from New Download or capture from the tray.")
                actionText: qsTr("Start New Download")
                prominentAction: true
                actionObjectName: "startNewDownloadButton"
                onActionTriggered: screenModel.startNewDownload()
            }

            // The filter hides everything there is.
            EmptyState {
                objectName: "filteredEmpty"
                anchors.centerIn: parent
                width: Math.min(parent.width, 420)
                visible: screenModel.filteredEmpty
                symbol: "line.3.horizontal.decrease.circle"
                symbolSize: AppTheme.spacingXXLarge + AppTheme.spacingMedium
                title: screenModel.emptyMessage
                titleObjectName: "filteredEmptyMessage"
                actionText: qsTr("Show All")
                actionAccessibleName: qsTr("Show all downloads in the queue")
                actionObjectName: "showAllButton"
                onActionTriggered: screenModel.showAll()
            }

            ListView {
                id: list
                objectName: "queueList"
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width, 980)
                visible: count > 0
                clip: true
                spacing: 2
                model: screenModel.rows
                currentIndex: -1
                keyNavigationEnabled: false
                highlightFollowsCurrentItem: false
                boundsBehavior: Flickable.StopAtBounds
                activeFocusOnTab: true
                Accessible.role: Accessible.List
                Accessible.name: qsTr("Downloads")

                ScrollBar.vertical: AppScrollBar {}

                // Where the pointer rests: the rows keep what lies under it in place.
                HoverHandler {
                    id: listHover
                    onHoveredChanged: list.tellPointer()
                    onPointChanged: list.tellPointer()
                }
                onContentYChanged: tellPointer()

                function tellPointer() {
                    const y = list.contentY + listHover.point.position.y
                    screenModel.pointerAt(listHover.hovered, list.indexAt(list.width / 2, y),
                                          list.indexAt(list.width / 2, y + list.spacing))
                }

                // Into the list without a focused row: the first takes the focus.
                onActiveFocusChanged: {
                    if (activeFocus && screenModel.focusedRow < 0)
                        screenModel.focusNeighbour(1)
                }

                Keys.onUpPressed: screenModel.focusNeighbour(-1)
                Keys.onDownPressed: screenModel.focusNeighbour(1)
                Keys.onDeletePressed: screenModel.deleteFocused()
                Keys.onReturnPressed: screenModel.runFocusedPrimary()
                Keys.onEnterPressed: screenModel.runFocusedPrimary()
                Keys.onSpacePressed: screenModel.runFocusedPrimary()
                // Tab goes on into the focused row's actions (Delete is always
                // one of them).
                Keys.onTabPressed: event => {
                    const row = list.itemAtIndex(screenModel.focusedRow)
                    if (row)
                        row.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                    else
                        event.accepted = false
                }

                delegate: QueueRowView {
                    id: delegateRow
                    width: ListView.view.width - 16
                    x: 8
                    screen: screenModel
                    focus: ListView.isCurrentItem
                    onMenuRequested: (x, y) => view.openMenu(delegateRow, x, y)
                    Component.onCompleted: screenModel.rowShown(delegateRow.itemId)
                    onActiveFocusChanged: {
                        if (activeFocus)
                            screenModel.focusedItemID = itemId
                    }
                }

                add: Transition {
                    enabled: !AppMotion.reduceMotion
                    NumberAnimation {
                        property: "opacity"
                        from: 0
                        to: 1
                        duration: AppMotion.revealDuration
                        easing: AppMotion.revealEasing
                    }
                }
                displaced: Transition {
                    enabled: !AppMotion.reduceMotion
                    NumberAnimation {
                        property: "y"
                        duration: AppMotion.revealDuration
                        easing: AppMotion.revealEasing
                    }
                    // A row still fading in when it is pushed aside would
                    // otherwise stay faint: its fade stops there.
                    NumberAnimation {
                        property: "opacity"
                        to: 1
                        duration: AppMotion.revealDuration
                        easing: AppMotion.revealEasing
                    }
                }
            }
        }
    }

    // The row's context menu, filled when it opens.
    QueueRowMenu {
        id: rowMenu
        objectName: "queueRowMenu"
        entries: screenModel.menu
        onChosen: action => screenModel.perform(screenModel.menuItemID(), action)
    }

    ConfirmDestructiveDialog {
        id: clearConfirm
        objectName: "clearAllDialog"
        visible: screenModel.showingClearConfirm
        title: qsTr("Delete all queue items?")
        text: screenModel.clearConfirmMessage
        confirmText: qsTr("Delete All")
        titleObjectName: "clearAllTitle"
        messageObjectName: "clearAllMessage"
        cancelObjectName: "clearAllCancel"
        confirmObjectName: "clearAllConfirm"
        // The dialog closes when the model has cleared the queue.
        onConfirmed: screenModel.confirmClearAll()
        onClosed: screenModel.cancelClearAll()
    }

    // Opening or showing a file: under way, and when it failed.
    MediaActionProgress {
        objectName: "queueMediaActionProgress"
        busy: screenModel.mediaActions.busy
        text: screenModel.mediaActions.progressText
    }

    MediaActionAlert {
        objectName: "queueMediaActionAlert"
        presenter: screenModel.mediaActions
    }
}

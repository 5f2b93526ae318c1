pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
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

        // The filter, the count and the clearing actions.
        RowLayout {
            objectName: "queueFilterRow"
            Layout.fillWidth: true
            visible: screenModel.hasItems
            spacing: 10

            Rectangle {
                objectName: "queueFilter"
                Layout.fillWidth: true
                Layout.maximumWidth: 420
                Layout.minimumWidth: 240
                implicitHeight: 28
                radius: 8
                color: AppTheme.surface
                border.width: 0.5
                border.color: AppTheme.border
                Accessible.role: Accessible.Grouping
                Accessible.name: qsTr("Queue filter")

                RowLayout {
                    anchors.fill: parent
                    anchors.margins: 2
                    spacing: 2

                    Repeater {
                        model: screenModel.filterLabels

                        T.Button {
                            id: segment
                            required property int index
                            required property string modelData

                            objectName: "queueFilterSegment" + index
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            checkable: true
                            checked: screenModel.filter === index
                            hoverEnabled: true
                            text: modelData
                            Accessible.name: modelData
                            Accessible.role: Accessible.RadioButton
                            onClicked: screenModel.filter = index

                            contentItem: Text {
                                text: segment.text
                                textFormat: Text.PlainText
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                elide: Text.ElideRight
                                font.pointSize: AppTheme.calloutSize
                                font.weight: segment.checked ? Font.DemiBold : Font.Normal
                                color: segment.checked ? AppTheme.accentContrastingText : AppTheme.secondary
                            }

                            background: Rectangle {
                                radius: 6
                                color: segment.checked ? AppTheme.accent
                                                       : segment.hovered ? AppTheme.raised : "transparent"
                                border.width: segment.visualFocus ? 2 : 0
                                border.color: AppTheme.accentText
                            }
                        }
                    }
                }
            }

            Item {
                Layout.fillWidth: true
                Layout.minimumWidth: 8
            }

            Text {
                objectName: "queueCount"
                text: screenModel.countSummary
                textFormat: Text.PlainText
                font.pointSize: AppTheme.captionSize
                color: AppTheme.supportText
            }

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
            }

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
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            // Nothing queued at all.
            ColumnLayout {
                objectName: "emptyQueue"
                anchors.centerIn: parent
                width: Math.min(parent.width, 420)
                visible: !screenModel.hasItems
                spacing: 12

                SymbolIcon {
                    Layout.alignment: Qt.AlignHCenter
                    name: "tray"
                    size: 44
                    color: AppTheme.secondary
                }

                Text {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: qsTr("Queue is empty")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pointSize: AppTheme.bodySize
                    font.weight: Font.DemiBold
                    color: AppTheme.primaryText
                }

                Text {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: qsTr("Add a video link from New Download or capture from the tray.")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pointSize: AppTheme.captionSize
                    color: AppTheme.secondary
                }

                AccentButton {
                    objectName: "startNewDownloadButton"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 4
                    text: qsTr("Start New Download")
                    onClicked: screenModel.startNewDownload()
                }
            }

            // The filter hides everything there is.
            ColumnLayout {
                objectName: "filteredEmpty"
                anchors.centerIn: parent
                width: Math.min(parent.width, 420)
                visible: screenModel.filteredEmpty
                spacing: 8

                SymbolIcon {
                    Layout.alignment: Qt.AlignHCenter
                    name: "line.3.horizontal.decrease.circle"
                    size: 32
                    color: AppTheme.secondary
                }

                Text {
                    objectName: "filteredEmptyMessage"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: screenModel.emptyMessage
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pointSize: AppTheme.bodySize
                    font.weight: Font.DemiBold
                    color: AppTheme.primaryText
                }

                SecondaryButton {
                    objectName: "showAllButton"
                    Layout.alignment: Qt.AlignHCenter
                    tint: AppTheme.accent
                    text: qsTr("Show All")
                    Accessible.name: qsTr("Show all downloads in the queue")
                    onClicked: screenModel.showAll()
                }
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

                ScrollBar.vertical: ScrollBar {}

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

    Dialog {
        id: clearConfirm
        objectName: "clearAllDialog"
        anchors.centerIn: Overlay.overlay
        modal: true
        width: 420
        padding: 20
        visible: screenModel.showingClearConfirm
        onClosed: screenModel.cancelClearAll()

        header: Text {
            objectName: "clearAllTitle"
            leftPadding: 20
            rightPadding: 20
            topPadding: 20
            text: qsTr("Delete all queue items?")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pointSize: AppTheme.bodySize
            font.weight: Font.DemiBold
            color: AppTheme.primaryText
        }

        contentItem: Text {
            objectName: "clearAllMessage"
            text: screenModel.clearConfirmMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pointSize: AppTheme.bodySize
            color: AppTheme.primaryText
        }

        footer: DialogButtonBox {
            SecondaryButton {
                objectName: "clearAllCancel"
                text: qsTr("Cancel")
                onClicked: clearConfirm.reject()
            }
            SecondaryButton {
                objectName: "clearAllConfirm"
                tint: AppTheme.danger
                text: qsTr("Delete All")
                // The dialog closes when the model has cleared the queue.
                onClicked: screenModel.confirmClearAll()
            }
        }
    }

    // Opening or showing a file that failed.
    MediaActionAlert {
        objectName: "queueMediaActionAlert"
        presenter: screenModel.mediaActions
    }
}

pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import QtQuick.Templates as T
import Quorvel

// The Library screen: search and filter the finished and imported media, sort
// the table by its headers, select rows with the mouse or the keyboard, act on
// them from the context menu, add files and folders from the disk (or drop
// them here), and answer the confirmations and notices. Everything it shows and
// decides comes from its LibraryScreenModel.
Item {
    id: view
    objectName: "libraryScreen"

    property alias vm: screenModel.vm
    readonly property LibraryScreenModel model: screenModel
    // A header cell: its title between these paddings, then room for the sort mark.
    readonly property real headerTitlePadding: 8
    readonly property real headerMarkPadding: 6
    readonly property real headerChrome: headerTitlePadding + 4 + sortMark.advanceWidth + headerMarkPadding
    // How wide the grip of a header cell's right border is.
    readonly property real headerBorderGrip: 8

    TextMetrics {
        id: sortMark
        text: "\u25BC"
        font.pointSize: AppTheme.captionSize - 2
    }

    LibraryScreenModel {
        id: screenModel
        objectName: "libraryModel"
        active: view.visible
        onMenuReady: (atPointer, row) => view.showMenu(atPointer, row)
        // The dialog takes its title and folder when it opens, not later.
        onLocateChanged: {
            if (!screenModel.locatePending)
                return
            locateDialog.title = screenModel.locateTitle
            locateDialog.currentFolder = screenModel.locateFolder
            locateDialog.open()
        }
        onShorteningFromTop: table.positionViewAtRow(0, TableView.AlignTop)
        onSelectionChanged: {
            if (screenModel.currentRow >= 0)
                table.positionViewAtRow(screenModel.currentRow, TableView.Contain)
        }
        onColumnWidthsChanged: table.forceLayout()
    }

    // At the pointer for a click; for a key, under the row's title (brought into
    // view first), or at the top of the table without one.
    function showMenu(atPointer, row) {
        if (atPointer) {
            contextMenu.popup()
            return
        }
        if (row >= 0) {
            table.positionViewAtRow(row, TableView.Contain)
            table.forceLayout()
        }
        const cell = row >= 0 ? table.itemAtCell(Qt.point(0, row)) : null
        if (cell)
            contextMenu.popup(cell, AppTheme.spacingMedium, cell.height)
        else
            contextMenu.popup(table, AppTheme.spacingMedium, 0)
    }

    // Files dragged from a file manager; a drop of web links alone is refused.
    DropArea {
        objectName: "libraryDropArea"
        anchors.fill: parent
        onEntered: drag => drag.accepted = screenModel.acceptsDrop(drag.urls)
        onDropped: drop => drop.accepted = screenModel.drop(drop.urls)
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 14

        // Search and kind, then the tag, the count and the buttons that add
        // files: on one line where they fit, the second group on a line of its
        // own where they do not.
        WrappingBar {
            id: filterBar
            objectName: "libraryFilterBar"
            Layout.fillWidth: true

            leading: [
                SearchField {
                    id: search
                    Layout.preferredWidth: 260
                    Layout.maximumWidth: Math.max(260, search.wholeWidth)
                    Layout.minimumWidth: Math.max(140, search.wholeWidth)
                    Layout.fillWidth: true
                    fieldObjectName: "librarySearchField"
                    clearObjectName: "clearLibrarySearch"
                    placeholderText: qsTr("Search title, channel or site…")
                    accessibleName: qsTr("Search the library")
                    clearAccessibleName: qsTr("Clear library search")
                    text: screenModel.search
                    onEdited: text => screenModel.search = text
                    onClearRequested: screenModel.search = ""
                    onDownPressed: table.forceActiveFocus()
                },

                // The kind filter, as one segmented control.
                SegmentedFilter {
                    id: kindFilter
                    objectName: "libraryFilter"
                    Layout.minimumWidth: Math.max(180, kindFilter.wholeWidth)
                    Layout.maximumWidth: Math.max(260, kindFilter.wholeWidth)
                    Layout.preferredWidth: 220
                    labels: screenModel.filterLabels
                    currentIndex: screenModel.filter
                    segmentObjectName: "libraryFilterSegment"
                    accessibleName: qsTr("Library filter")
                    onChosen: index => screenModel.filter = index
                },

                Item {
                    Layout.fillWidth: true
                }
            ]

            trailing: [
                AppComboBox {
                    id: tagPicker
                    objectName: "libraryTagPicker"
                    visible: screenModel.showsTagPicker
                    model: screenModel.tagPickerLabels
                    currentIndex: screenModel.tagPickerIndex
                    Accessible.name: qsTr("Tag filter")
                    onActivated: index => screenModel.tagPickerIndex = index

                    delegate: PickerEntry {
                        objectName: "tagPickerEntry" + index
                        picker: tagPicker
                        dividerBelow: index === screenModel.tagPickerDividerAfter
                        dividerObjectName: "tagPickerDivider"
                    }
                },

                PlainLabel {
                    objectName: "libraryCount"
                    text: screenModel.countLabel
                    font.pointSize: AppTheme.captionSize
                    color: AppTheme.supportText
                },

                SecondaryButton {
                    id: addFiles
                    objectName: "addFilesButton"
                    tint: AppTheme.accent
                    text: qsTr("Add Files…")
                    Accessible.name: qsTr("Add files to your library")
                    onClicked: filesDialog.open()

                    PlainToolTip {
                        visible: addFiles.hovered
                        text: qsTr("Add videos and audio already on this computer to your library")
                    }
                },

                SecondaryButton {
                    id: addFolder
                    objectName: "addFolderButton"
                    tint: AppTheme.accent
                    text: qsTr("Add Folder…")
                    Accessible.name: qsTr("Add a folder to your library")
                    onClicked: folderDialog.openAt(screenModel.importStartFolder)

                    PlainToolTip {
                        visible: addFolder.hovered
                        text: qsTr("Add the videos and audio in a folder on this computer to your library")
                    }
                }
            ]
        }

        // The table, or what to do when nothing is listed.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            EmptyState {
                objectName: "libraryEmptyState"
                anchors.centerIn: parent
                width: Math.min(parent.width, 420)
                visible: screenModel.rowsEmpty
                symbol: "books.vertical"
                title: screenModel.emptyStateTitle
                titleObjectName: "libraryEmptyTitle"
                message: screenModel.emptyStateMessage
                actionText: screenModel.emptyStateAction
                actionAccessibleName: screenModel.emptyStateActionAccessibleName
                actionObjectName: "libraryEmptyAction"
                onActionTriggered: screenModel.performEmptyStateAction()
            }

            ColumnLayout {
                anchors.fill: parent
                visible: !screenModel.rowsEmpty
                spacing: 0

                HorizontalHeaderView {
                    id: header
                    objectName: "libraryHeader"
                    Layout.fillWidth: true
                    syncView: table
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds

                    delegate: T.AbstractButton {
                        id: headerCell
                        required property int column
                        property bool inUse: true
                        readonly property LibraryScreenModel screen:
                            ((TableView.view as HorizontalHeaderView).syncView.model as LibraryTableModel).screen

                        objectName: "libraryHeader" + column
                        implicitHeight: 26
                        hoverEnabled: true
                        text: headerCell.screen.columnTitles[column]
                        Accessible.role: Accessible.ColumnHeader
                        Accessible.name: headerCell.screen.headerAccessibleNames[column]
                        // A header cell the view keeps for reuse is not read.
                        Accessible.ignored: !inUse
                        TableView.onPooled: inUse = false
                        TableView.onReused: inUse = true
                        onClicked: headerCell.screen.sortByColumn(column)

                        contentItem: RowLayout {
                            spacing: 4

                            Text {
                                Layout.fillWidth: true
                                leftPadding: view.headerTitlePadding
                                text: headerCell.text
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pointSize: AppTheme.captionSize
                                font.weight: Font.DemiBold
                                color: AppTheme.secondary
                            }

                            Text {
                                Layout.minimumWidth: sortMark.advanceWidth + view.headerMarkPadding
                                rightPadding: view.headerMarkPadding
                                text: headerCell.screen.sortIndicators[headerCell.column]
                                textFormat: Text.PlainText
                                font.pointSize: AppTheme.captionSize - 2
                                color: AppTheme.secondary
                            }
                        }

                        // The border on the right: dragged, it makes the column wider or narrower.
                        MouseArea {
                            id: border
                            objectName: "libraryHeaderBorder" + headerCell.column
                            property real pressedAt: 0
                            property real widthAtPress: 0

                            anchors.right: parent.right
                            anchors.top: parent.top
                            anchors.bottom: parent.bottom
                            width: view.headerBorderGrip
                            cursorShape: Qt.SplitHCursor
                            preventStealing: true
                            // Measured in the window: the cell itself grows under the pointer.
                            onPressed: mouse => {
                                pressedAt = border.mapToItem(null, mouse.x, 0).x
                                widthAtPress = headerCell.width
                            }
                            onPositionChanged: mouse => {
                                if (pressed)
                                    headerCell.screen.chooseColumnWidth(
                                        headerCell.column, widthAtPress + border.mapToItem(null, mouse.x, 0).x - pressedAt)
                            }
                        }

                        background: Rectangle {
                            color: headerCell.hovered ? AppTheme.raised : AppTheme.canvas
                            border.width: headerCell.visualFocus ? 2 : 0
                            border.color: AppTheme.accentText

                            Rectangle {
                                anchors.left: parent.left
                                anchors.right: parent.right
                                anchors.bottom: parent.bottom
                                height: 1
                                color: AppTheme.border
                            }
                        }
                    }
                }

                TableView {
                    id: table
                    objectName: "libraryTable"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    focus: true
                    activeFocusOnTab: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: screenModel.table
                    columnWidthProvider: column => screenModel.columnWidth(column, table.width, AppTheme.captionSize,
                                                                              view.headerChrome, AppTheme.calloutSize,
                                                                              2 * AppTheme.spacingMedium)
                    rowHeightProvider: () => 40
                    onWidthChanged: forceLayout()
                    Accessible.role: Accessible.Table
                    Accessible.name: qsTr("Library")

                    ScrollBar.vertical: AppScrollBar {}
                    ScrollBar.horizontal: AppScrollBar {}

                    delegate: LibraryCell {
                        screen: (TableView.view.model as LibraryTableModel).screen
                    }

                    Keys.onPressed: event => {
                        if (event.matches(StandardKey.SelectAll))
                            screenModel.selectAll()
                        else if (event.key === Qt.Key_Delete)
                            screenModel.trashSelection()
                        else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                            screenModel.openSelection()
                        else if (event.key === Qt.Key_Space)
                            screenModel.previewSelection()
                        else if (event.key === Qt.Key_Menu
                                 || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier)))
                            screenModel.openMenuForSelection()
                        else if (!screenModel.navigate(event.key, event.modifiers, Math.floor(table.height / 40)))
                            return
                        event.accepted = true
                    }

                    // A click below the last row clears the selection; a right
                    // click there opens the menu for no entry.
                    MouseArea {
                        z: -1
                        width: table.width
                        height: Math.max(0, table.height - table.contentHeight)
                        y: table.contentHeight
                        acceptedButtons: Qt.LeftButton | Qt.RightButton
                        onClicked: mouse => {
                            table.forceActiveFocus()
                            if (mouse.button === Qt.RightButton)
                                screenModel.openMenu(-1)
                            else
                                screenModel.clearSelection()
                        }
                    }
                }
            }
        }

        // An import under way: how far it is, and the way to stop it. Below the
        // table, so that the rows never move under the pointer when it comes and goes.
        RowLayout {
            objectName: "importProgress"
            Layout.fillWidth: true
            visible: screenModel.importProgressText.length > 0
            spacing: AppTheme.spacingSmall

            BusyIndicator {
                objectName: "importBusy"
                Layout.preferredWidth: 16
                Layout.preferredHeight: 16
                padding: 0
                running: parent.visible
                Accessible.ignored: true
            }

            PlainLabel {
                objectName: "importProgressText"
                Layout.fillWidth: true
                text: screenModel.importProgressText
                elide: Text.ElideRight
                font.pointSize: AppTheme.captionSize
                color: AppTheme.secondary
            }

            SecondaryButton {
                objectName: "cancelImportButton"
                text: qsTr("Cancel")
                Accessible.name: qsTr("Stop adding files to your library")
                onClicked: screenModel.cancelImport()
            }
        }
    }

    Menu {
        id: contextMenu
        objectName: "libraryMenu"

        MenuItem {
            objectName: "menuLocate"
            text: qsTr("Locate…")
            visible: screenModel.menu.showsLocate
            height: visible ? implicitHeight : 0
            onTriggered: screenModel.locate()
        }
        MenuItem {
            objectName: "menuPlay"
            text: qsTr("Play")
            visible: screenModel.menu.showsPlay
            height: visible ? implicitHeight : 0
            onTriggered: screenModel.play()
        }
        MenuItem {
            objectName: "menuPreview"
            text: qsTr("Preview")
            visible: screenModel.menu.showsPlay
            height: visible ? implicitHeight : 0
            onTriggered: screenModel.preview()
        }
        MenuItem {
            objectName: "menuReveal"
            text: qsTr("Show in File Manager")
            enabled: screenModel.menu.revealEnabled
            onTriggered: screenModel.reveal()
        }
        Menu {
            id: tagsMenu
            objectName: "menuTags"
            title: qsTr("Tags")
            enabled: screenModel.menu.tagsEnabled

            Instantiator {
                model: screenModel.menu.tagTitles
                delegate: MenuItem {
                    required property int index
                    required property string modelData

                    objectName: "menuTag" + index
                    text: modelData
                    checkable: true
                }
                // An item reaches nothing outside itself: its check mark and its
                // action are tied to the screen's menu here.
                onObjectAdded: (index, object) => {
                    const item = object as MenuItem
                    item.checked = Qt.binding(() => screenModel.menu.tagChecked[index] === true)
                    item.triggered.connect(() => screenModel.toggleTag(item.text))
                    tagsMenu.insertItem(index, item)
                }
                onObjectRemoved: (index, object) => tagsMenu.removeItem(object as MenuItem)
            }
            MenuSeparator {
                visible: screenModel.menu.tagTitles.length > 0
                height: visible ? implicitHeight : 0
            }
            MenuItem {
                objectName: "menuNewTag"
                text: qsTr("New Tag…")
                onTriggered: screenModel.requestNewTag()
            }
        }
        MenuSeparator {}
        MenuItem {
            objectName: "menuCopyLink"
            text: qsTr("Copy Link")
            enabled: screenModel.menu.copyLinkEnabled
            onTriggered: screenModel.copyLinks()
        }
        MenuItem {
            objectName: "menuDownloadAgain"
            text: qsTr("Download Again…")
            visible: screenModel.menu.showsDownloadAgain
            height: visible ? implicitHeight : 0
            onTriggered: screenModel.downloadAgain()
        }
        MenuSeparator {}
        MenuItem {
            objectName: "menuRemove"
            text: qsTr("Remove from Library")
            onTriggered: screenModel.removeFromLibrary()
        }
        MenuItem {
            id: trashItem
            objectName: "menuTrash"
            text: qsTr("Move to Trash…")
            onTriggered: screenModel.requestTrash()

            // Not checkable: its text starts where every other entry's does.
            contentItem: Text {
                text: trashItem.text
                textFormat: Text.PlainText
                font: trashItem.font
                color: AppTheme.entryText(AppTheme.dangerText, trashItem.highlighted)
                verticalAlignment: Text.AlignVCenter
            }
        }
    }

    ConfirmDestructiveDialog {
        id: trashConfirmation
        objectName: "trashConfirmation"
        title: screenModel.trashTitle
        text: screenModel.trashMessage
        confirmText: qsTr("Move to Trash")
        cancelObjectName: "trashCancel"
        confirmObjectName: "trashConfirm"
        visible: screenModel.trashPending
        onConfirmed: screenModel.confirmTrash()
        onClosed: screenModel.cancelTrash()
    }

    AppDialog {
        id: newTagDialog
        objectName: "newTagDialog"
        width: 380
        title: qsTr("New Tag")
        visible: screenModel.newTagPending
        focus: true
        onClosed: screenModel.cancelNewTag()

        contentItem: ColumnLayout {
            spacing: 12

            PlainLabel {
                Layout.fillWidth: true
                text: screenModel.newTagMessage
                wrapMode: Text.Wrap
                font.pointSize: AppTheme.bodySize
                color: AppTheme.primaryText
            }

            InputField {
                objectName: "newTagName"
                focus: true
                Layout.fillWidth: true
                placeholderText: qsTr("Tag name")
                text: screenModel.newTagName
                Accessible.name: qsTr("Tag name")
                onTextEdited: screenModel.newTagName = text
                onAccepted: screenModel.addNewTag()
            }
        }

        buttons: [
            SecondaryButton {
                objectName: "newTagCancel"
                text: qsTr("Cancel")
                onClicked: newTagDialog.reject()
            },
            // The dialog closes when the model lets go of its targets.
            AccentButton {
                objectName: "newTagAdd"
                text: qsTr("Add Tag")
                onClicked: screenModel.addNewTag()
            }
        ]
    }

    AlertDialog {
        objectName: "libraryNotice"
        title: screenModel.noticeTitle
        text: screenModel.noticeMessage
        visible: screenModel.hasNotice
        onClosed: screenModel.dismissNotice()
    }

    MediaActionProgress {
        objectName: "libraryMediaProgress"
        busy: screenModel.mediaBusy
        text: screenModel.mediaProgressText
    }

    AlertDialog {
        objectName: "libraryMediaAlert"
        title: screenModel.mediaAlertTitle
        text: screenModel.mediaNoticeMessage
        actionTitle: screenModel.mediaNoticeAction
        dismissTitle: screenModel.mediaDismissTitle
        visible: screenModel.hasMediaNotice
        onActionChosen: screenModel.performMediaFollowUp()
        onClosed: screenModel.dismissMediaNotice()
    }

    FileDialog {
        id: filesDialog
        objectName: "addFilesDialog"
        title: qsTr("Add to Library")
        acceptLabel: qsTr("Add")
        fileMode: FileDialog.OpenFiles
        nameFilters: screenModel.mediaNameFilters
        onAccepted: screenModel.importFiles(selectedFiles)
    }

    FolderChooser {
        id: folderDialog
        objectName: "addFolderDialog"
        title: qsTr("Add Folder to Library")
        acceptTitle: qsTr("Add")
        onFolderChosen: folder => screenModel.importFiles([folder])
    }

    FileDialog {
        id: locateDialog
        objectName: "locateDialog"
        acceptLabel: qsTr("Relink")
        fileMode: FileDialog.OpenFile
        nameFilters: screenModel.mediaNameFilters
        onAccepted: screenModel.relinkTo(selectedFile)
        onRejected: screenModel.cancelLocate()
    }
}

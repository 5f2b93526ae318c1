pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvel

// Chooses a folder: the folder shown, or the subfolder selected in it. A
// double click (or Return) goes into a subfolder, "Parent Folder" goes up, and
// a new folder can be made where the chooser stands. `title` names its purpose.
AppDialog {
    id: chooser

    property string acceptTitle: qsTr("Choose")
    readonly property FolderChooserModel model: folders

    // The folder chosen, as a file address.
    signal folderChosen(url folder)

    // Opens the chooser at `folder` (or the nearest folder above it that exists).
    function openAt(folder: string) {
        folders.start(folder)
        open()
    }

    parent: Overlay.overlay
    width: Math.min(560, parent ? parent.width - 2 * AppTheme.spacingXLarge : 560)
    height: Math.min(440, parent ? parent.height - 2 * AppTheme.spacingXLarge : 440)
    titleObjectName: "folderChooserTitle"

    FolderChooserModel {
        id: folders
        objectName: "folderChooserModel"
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: AppTheme.spacingMedium

        RowLayout {
            Layout.fillWidth: true
            spacing: AppTheme.spacingMedium

            SecondaryButton {
                objectName: "folderChooserUp"
                text: qsTr("Parent Folder")
                enabled: folders.canGoUp
                Accessible.name: qsTr("Go to the parent folder")
                onClicked: folders.goUp()
            }

            Text {
                objectName: "folderChooserPath"
                Layout.fillWidth: true
                text: folders.folder
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                font.pointSize: AppTheme.captionSize
                color: AppTheme.secondary
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: AppTheme.radiusMedium
            color: AppTheme.surface
            border.width: AppTheme.hairline
            border.color: AppTheme.border

            ListView {
                id: list
                objectName: "folderChooserList"
                anchors.fill: parent
                anchors.margins: AppTheme.spacingXXSmall
                clip: true
                focus: true
                model: folders
                currentIndex: folders.selectedRow
                boundsBehavior: Flickable.StopAtBounds
                Accessible.role: Accessible.List
                Accessible.name: qsTr("Folders in %1").arg(folders.folder)
                Keys.onReturnPressed: folders.enter(folders.selectedRow)
                Keys.onUpPressed: folders.selectedRow = Math.max(0, folders.selectedRow - 1)
                Keys.onDownPressed: folders.selectedRow = Math.min(list.count - 1, folders.selectedRow + 1)

                ScrollBar.vertical: AppScrollBar {}

                delegate: Rectangle {
                    id: entry

                    required property int index
                    required property string name

                    objectName: "folderChooserRow" + index
                    width: ListView.view.width
                    implicitHeight: entryRow.implicitHeight + 2 * AppTheme.spacingSmall
                    radius: AppTheme.radiusSmall
                    color: ListView.isCurrentItem ? AppTheme.withOpacity(AppTheme.accent, 0.22) : "transparent"
                    Accessible.role: Accessible.ListItem
                    Accessible.name: name
                    Accessible.selected: ListView.isCurrentItem

                    RowLayout {
                        id: entryRow
                        anchors.fill: parent
                        anchors.leftMargin: AppTheme.spacingMedium
                        anchors.rightMargin: AppTheme.spacingMedium
                        spacing: AppTheme.spacingMedium

                        SymbolIcon {
                            name: "folder"
                            size: AppTheme.bodySize
                            color: AppTheme.secondary
                        }

                        Text {
                            Layout.fillWidth: true
                            text: entry.name
                            textFormat: Text.PlainText
                            elide: Text.ElideMiddle
                            font.pointSize: AppTheme.calloutSize
                            color: AppTheme.primaryText
                        }
                    }

                    TapHandler {
                        onTapped: {
                            list.forceActiveFocus()
                            folders.selectedRow = entry.index
                        }
                        onDoubleTapped: folders.enter(entry.index)
                    }
                }
            }

            Text {
                objectName: "folderChooserEmpty"
                anchors.centerIn: parent
                visible: list.count === 0 && !folders.isListing
                text: qsTr("No folders here")
                textFormat: Text.PlainText
                font.pointSize: AppTheme.captionSize
                color: AppTheme.supportText
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: AppTheme.spacingMedium

            TextField {
                id: newFolderName
                objectName: "newFolderName"
                Layout.fillWidth: true
                placeholderText: qsTr("New folder name")
                text: folders.newFolderName
                font.pointSize: AppTheme.calloutSize
                selectByMouse: true
                Accessible.name: qsTr("New folder name")
                onTextEdited: folders.newFolderName = text
                onAccepted: folders.makeNewFolder()
            }

            SecondaryButton {
                objectName: "newFolderButton"
                text: qsTr("New Folder")
                enabled: folders.canMakeNewFolder
                Accessible.name: qsTr("Make a new folder here")
                Accessible.description: folders.problem
                onClicked: folders.makeNewFolder()
            }
        }

        PlainLabel {
            objectName: "folderChooserProblem"
            Layout.fillWidth: true
            visible: folders.problem.length > 0
            text: folders.problem
            wrapMode: Text.Wrap
            font.pointSize: AppTheme.captionSize
            color: AppTheme.dangerText
        }
    }

    buttons: [
        SecondaryButton {
            objectName: "folderChooserCancel"
            text: qsTr("Cancel")
            onClicked: chooser.reject()
        },
        AccentButton {
            objectName: "folderChooserAccept"
            text: chooser.acceptTitle
            enabled: folders.canChoose
            onClicked: {
                chooser.folderChosen(folders.chosenFolder)
                chooser.accept()
            }
        }
    ]
}

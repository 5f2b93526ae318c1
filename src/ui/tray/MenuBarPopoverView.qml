pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Quorvel

// The content of the tray's window: the engine's health and the Smart Mode
// switch, the New Download form's link with a quality menu and a start
// button, the three newest downloads, the engine's trouble with a refresh,
// and the ways into the main window. Made anew with every opening.
FocusScope {
    id: view

    required property AppViewModel vm
    required property StatusItem statusItem

    implicitWidth: 360
    implicitHeight: column.implicitHeight + 2 * 14

    PopoverViewModel {
        id: popover
        objectName: "popoverModel"
        vm: view.vm
    }

    component Divider: Rectangle {
        Layout.fillWidth: true
        implicitHeight: AppTheme.hairline
        color: AppTheme.border
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 14
        spacing: AppTheme.spacingLarge

        // The engine's health, Smart Mode and the main window.
        RowLayout {
            Layout.fillWidth: true
            spacing: 7

            QueueSpinner {
                objectName: "healthSpinner"
                visible: popover.showsSpinner
                tint: AppTheme.secondary
                size: 10
                Accessible.ignored: false
                Accessible.role: Accessible.Indicator
                Accessible.name: qsTr("Checking engine status…")
            }

            Rectangle {
                objectName: "healthDot"
                visible: !popover.showsSpinner
                implicitWidth: 8
                implicitHeight: 8
                radius: 4
                color: popover.dotColor
            }

            Text {
                objectName: "statusText"
                Layout.fillWidth: true
                text: popover.statusText
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pointSize: AppTheme.calloutSize
                font.weight: Font.Medium
                color: AppTheme.primaryText
            }

            IconButton {
                id: smartModeButton
                objectName: "smartModeButton"
                size: 28
                symbol: "bolt.fill"
                tint: popover.smartModeTint
                text: qsTr("Toggle Smart Mode")
                Accessible.description: popover.smartModeHelp
                onClicked: popover.toggleSmartMode()

                PlainToolTip {
                    visible: smartModeButton.hovered
                    text: popover.smartModeHelp
                }
            }

            SecondaryButton {
                id: openButton
                objectName: "openMainWindow"
                tint: AppTheme.accent
                symbol: "macwindow"
                text: qsTr("Open")
                font.pointSize: AppTheme.captionSize
                Accessible.description: qsTr("Open main window")
                onClicked: view.statusItem.openMainWindow(-1)

                PlainToolTip {
                    visible: openButton.hovered
                    text: qsTr("Open main window")
                }
            }
        }

        // The link, its quality and the start.
        ColumnLayout {
            Layout.fillWidth: true
            spacing: AppTheme.spacingSmall

            RowLayout {
                Layout.fillWidth: true
                spacing: AppTheme.spacingSmall

                SearchField {
                    Layout.fillWidth: true
                    focus: true
                    color: AppTheme.canvas
                    radius: AppTheme.radiusMedium
                    symbol: "link"
                    fieldObjectName: "linkField"
                    clearObjectName: "clearLink"
                    placeholderText: qsTr("Paste link to download…")
                    accessibleName: qsTr("Link to download")
                    clearAccessibleName: qsTr("Clear video link input")
                    clearToolTip: qsTr("Clear video link")
                    showsClear: popover.showsClearButton
                    text: popover.link
                    onEdited: text => popover.link = text
                    onAccepted: popover.start()
                    onClearRequested: popover.clearLink()
                }

                SecondaryButton {
                    id: qualityButton
                    objectName: "qualityButton"
                    Layout.minimumWidth: implicitWidth
                    tint: AppTheme.secondary
                    text: popover.qualityLabel
                    Accessible.name: qsTr("Download quality: %1").arg(popover.qualityLabel)
                    onClicked: {
                        const at = MenuPlacement.offset(qualityButton, qualityMenu.implicitWidth, qualityMenu.implicitHeight)
                        qualityMenu.popup(qualityButton, at.x, at.y)
                    }

                    PlainToolTip {
                        visible: qualityButton.hovered && !qualityMenu.visible
                        text: qsTr("Download quality")
                    }
                }

                IconButton {
                    id: startButton
                    objectName: "startButton"
                    size: 28
                    symbol: popover.startSymbol
                    tint: popover.startTint
                    enabled: popover.canStart
                    text: popover.startHelp
                    Accessible.description: popover.link
                    onClicked: popover.start()

                    // The answer springs in and eases out, unless motion is reduced.
                    MotionBehavior on tint {
                        motion: popover.justQueued ? AppMotion.Interactive : AppMotion.Smooth
                    }

                    PlainToolTip {
                        visible: startButton.hovered
                        text: popover.startHelp
                    }
                }
            }

            // Why the last start queued nothing.
            Text {
                objectName: "startRefusal"
                Layout.fillWidth: true
                visible: popover.refusal.length > 0
                text: popover.refusal
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pointSize: AppTheme.captionSize
                color: AppTheme.warningText
            }
        }

        Divider {}

        // The newest downloads.
        ColumnLayout {
            Layout.fillWidth: true
            spacing: AppTheme.spacingSmall

            RowLayout {
                Layout.fillWidth: true

                Text {
                    Layout.fillWidth: true
                    text: qsTr("Recent Activity")
                    textFormat: Text.PlainText
                    font.pointSize: AppTheme.captionSize
                    font.weight: Font.DemiBold
                    color: AppTheme.secondary
                }

                Text {
                    objectName: "queueCount"
                    visible: popover.hasRecent
                    text: popover.queueCountText
                    textFormat: Text.PlainText
                    font.pointSize: AppTheme.captionSize * 0.92
                    color: AppTheme.supportText
                }
            }

            Repeater {
                id: recentRows
                objectName: "recentRows"
                model: popover.recent

                ColumnLayout {
                    id: recentEntry

                    required property int index
                    required property string itemId
                    required property string title
                    required property string shortQuality
                    required property string compactStatus
                    required property queueCompact compactLook
                    required property real progress
                    required property queueActions compactActions

                    Layout.fillWidth: true
                    spacing: 0

                    MenuBarItemRow {
                        id: recentRow
                        Layout.fillWidth: true
                        index: recentEntry.index
                        itemId: recentEntry.itemId
                        title: recentEntry.title
                        shortQuality: recentEntry.shortQuality
                        compactStatus: recentEntry.compactStatus
                        compactLook: recentEntry.compactLook
                        progress: recentEntry.progress
                        compactActions: recentEntry.compactActions
                        popover: popover
                        onMenuRequested: (x, y) => {
                            if (popover.prepareMenu(recentRow.itemId))
                                rowMenu.popup(recentRow, x, y)
                        }
                    }

                    // Between rows, not after the last.
                    Divider {
                        visible: recentEntry.index < recentRows.count - 1
                    }
                }
            }

            EmptyState {
                objectName: "emptyRecent"
                Layout.fillWidth: true
                Layout.topMargin: AppTheme.spacingXLarge
                Layout.bottomMargin: AppTheme.spacingXLarge
                visible: !popover.hasRecent
                spacing: AppTheme.spacingXSmall
                symbol: "tray"
                symbolSize: AppTheme.spacingXLarge + AppTheme.spacingXSmall
                message: qsTr("No downloads queued.")
            }
        }

        // The engine's trouble.
        Rectangle {
            objectName: "healthStrip"
            Layout.fillWidth: true
            visible: popover.showsHealthStrip
            implicitHeight: stripRow.implicitHeight + 12
            radius: AppTheme.radiusMedium
            color: AppTheme.withOpacity(popover.stripColor, 0.1)

            RowLayout {
                id: stripRow
                anchors.fill: parent
                anchors.margins: 6
                spacing: AppTheme.spacingSmall

                SymbolIcon {
                    name: "exclamationmark.triangle.fill"
                    size: AppTheme.captionSize * 1.2
                    color: popover.stripTextColor
                }

                Text {
                    objectName: "healthCopy"
                    Layout.fillWidth: true
                    text: popover.healthCopy
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font.pointSize: AppTheme.captionSize * 0.92
                    color: popover.stripTextColor
                }

                SecondaryButton {
                    objectName: "refreshHealth"
                    tint: popover.stripColor
                    text: qsTr("Refresh")
                    font.pointSize: AppTheme.captionSize * 0.92
                    topPadding: 3
                    bottomPadding: 3
                    leftPadding: 8
                    rightPadding: 8
                    Accessible.description: qsTr("Check the video engine's status again")
                    onClicked: popover.refreshStatus()
                }
            }
        }

        Divider {}

        // The ways into the main window, and the application's end.
        RowLayout {
            Layout.fillWidth: true

            T.Button {
                id: fullQueueButton
                objectName: "viewFullQueue"
                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                implicitHeight: implicitContentHeight + topPadding + bottomPadding
                hoverEnabled: true
                text: popover.fullQueueText
                Accessible.name: text
                onClicked: view.statusItem.showQueue()

                contentItem: Text {
                    text: fullQueueButton.text
                    textFormat: Text.PlainText
                    font.pointSize: AppTheme.captionSize
                    font.underline: fullQueueButton.hovered
                    color: AppTheme.accentText
                }
                background: Rectangle {
                    anchors.fill: parent
                    anchors.margins: -3
                    radius: AppTheme.radiusSmall
                    color: "transparent"
                    border.width: 2
                    border.color: AppTheme.accent
                    visible: fullQueueButton.visualFocus
                }
            }

            Item {
                Layout.fillWidth: true
            }

            IconButton {
                id: moreButton
                objectName: "moreOptions"
                size: 24
                symbol: "ellipsis.circle"
                tint: AppTheme.secondary
                text: qsTr("More options")
                onClicked: {
                    const at = MenuPlacement.offset(moreButton, moreMenu.implicitWidth, moreMenu.implicitHeight)
                    moreMenu.popup(moreButton, at.x, at.y)
                }

                PlainToolTip {
                    visible: moreButton.hovered && !moreMenu.visible
                    text: qsTr("More options")
                }
            }
        }
    }

    Menu {
        id: qualityMenu
        objectName: "qualityMenu"

        Instantiator {
            model: popover.qualities

            MenuItem {
                id: qualityEntry
                required property int index
                required property string label
                required property bool selected

                objectName: "qualityEntry " + label
                text: label
                Accessible.name: label
                Accessible.checkable: true
                Accessible.checked: selected
                onTriggered: popover.qualities.choose(index)

                contentItem: RowLayout {
                    spacing: AppTheme.spacingSmall

                    // The chosen one is marked; the others keep its room.
                    SymbolIcon {
                        objectName: "qualityCheck"
                        name: "checkmark"
                        size: AppTheme.bodySize
                        color: AppTheme.entryText(AppTheme.primaryText, qualityEntry.highlighted)
                        opacity: qualityEntry.selected ? 1 : 0
                    }

                    Text {
                        Layout.fillWidth: true
                        text: qualityEntry.label
                        textFormat: Text.PlainText
                        font.pointSize: AppTheme.bodySize
                        color: AppTheme.entryText(AppTheme.primaryText, qualityEntry.highlighted)
                    }
                }
            }

            onObjectAdded: (index, object) => qualityMenu.insertItem(index, object)
            onObjectRemoved: (index, object) => qualityMenu.removeItem(object)
        }
    }

    Menu {
        id: moreMenu
        objectName: "moreMenu"

        MenuItem {
            objectName: "settingsEntry"
            text: qsTr("Settings…")
            onTriggered: view.statusItem.showSettings()
        }
        MenuSeparator {}
        MenuItem {
            objectName: "quitEntry"
            text: qsTr("Quit Quorvel")
            onTriggered: view.statusItem.quit()
        }
    }

    QueueRowMenu {
        id: rowMenu
        objectName: "recentRowMenu"
        entries: popover.menu
        onChosen: action => popover.perform(popover.menuItemID(), action)
    }

    MediaActionProgress {
        objectName: "recentMediaActionProgress"
        busy: popover.mediaActions.busy
        text: popover.mediaActions.progressText
    }

    MediaActionAlert {
        objectName: "recentMediaActionAlert"
        presenter: popover.mediaActions
    }
}

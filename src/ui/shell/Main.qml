import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvel

// The main window: the menus, the toolbar with the engine's health, the sidebar
// and, beside it, at most one banner above the selected destination's screen.
ApplicationWindow {
    id: window

    // The app-wide view model: every screen binds through it.
    required property AppViewModel vm
    // The menu commands and the shell's own actions.
    required property AppCommands commands

    // The screen of one destination, made the first time it is selected.
    component ScreenLoader: Loader {
        required property int row
        required property DestinationModel destinations
        required property AppViewModel vm
        readonly property bool selected: destinations.currentRow === row
        // The screen while it is the one on show.
        property Item shown: null

        function follow() {
            if (selected && status === Loader.Null)
                setSource(destinations.screenAt(row), { vm: vm })
            shown = selected ? item as Item : null
        }

        anchors.fill: parent
        visible: selected
        onSelectedChanged: follow()
        Component.onCompleted: follow()
    }

    function within(item: Item, ancestor: Item): bool {
        for (let at = item; at; at = at.parent) {
            if (at === ancestor)
                return true
        }
        return false
    }

    // The shown screen takes the keyboard focus: the control it asks for, else
    // its first one. A screen that took the keys as it was shown (the form's link
    // field) keeps them.
    function focusScreen() {
        const shown = screen.item as Item
        if (shown && within(window.activeFocusItem, shown))
            return
        screen.forceActiveFocus()
        if (!shown || window.activeFocusItem !== screen)
            return
        const first = shown.nextItemInFocusChain(true)
        if (within(first, shown))
            first.forceActiveFocus(Qt.TabFocusReason)
    }

    width: 1040
    height: 680
    minimumWidth: 780
    minimumHeight: 520
    visible: true
    title: destinationModel.windowTitle
    color: AppTheme.canvas

    Component.onCompleted: {
        AppTheme.tiePalette(window)
    }

    DestinationModel {
        id: destinationModel
        queueCount: window.vm.queueCount
        selection: window.vm.selection
    }

    menuBar: MainMenuBar {
        commands: window.commands
        destinations: destinationModel
        onAboutRequested: aboutDialog.open()
        onScreenShown: window.focusScreen()
    }

    header: ToolBar {
        objectName: "toolbar"
        topPadding: AppTheme.spacingXSmall
        bottomPadding: AppTheme.spacingXSmall
        leftPadding: AppTheme.spacingLarge
        rightPadding: AppTheme.spacingLarge

        background: Rectangle {
            color: AppTheme.canvas

            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: AppTheme.divider
                color: AppTheme.border
            }
        }

        RowLayout {
            anchors.fill: parent

            Text {
                objectName: "navigationTitle"
                Layout.fillWidth: true
                text: destinationModel.destinationTitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pointSize: AppTheme.bodySize
                font.weight: Font.DemiBold
                color: AppTheme.primaryText
            }

            StatusPill {
                objectName: "statusPill"
                healthLevel: window.vm.updates.healthLevel
                healthCopy: window.vm.updates.healthCopy
                refreshing: window.vm.updates.isRefreshingStatusFeed
                canRefresh: true
                onRefreshRequested: window.commands.refreshStatusFeed()
            }
        }
    }

    SplitView {
        anchors.fill: parent
        orientation: Qt.Horizontal

        // A hairline, with a wider grip than it shows.
        handle: Rectangle {
            implicitWidth: AppTheme.divider
            color: AppTheme.border
            containmentMask: Item {
                x: -3
                width: 7
                height: parent ? parent.height : 0
            }
        }

        MainSidebar {
            id: sidebar
            SplitView.minimumWidth: 160
            SplitView.preferredWidth: 180
            SplitView.maximumWidth: 220
            model: destinationModel
            onChosen: row => window.vm.selection = destinationModel.selectionAt(row)
        }

        Rectangle {
            SplitView.fillWidth: true
            color: AppTheme.canvas

            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                MainWindowBanner {
                    objectName: "banner"
                    Layout.fillWidth: true
                    dataRecoveryNotice: window.vm.dataRecoveryNotice
                    dataRecoveryBackupPath: window.vm.dataRecoveryBackupPath
                    lastWriteFailed: window.vm.lastWriteFailed
                    healthLevel: window.vm.updates.healthLevel
                    healthCopy: window.vm.updates.healthCopy
                    onShowBackupRequested: path => window.commands.showBackup(path)
                    onRefreshRequested: window.commands.refreshStatusFeed()
                    onDataRecoveryDismissed: window.vm.dismissDataRecoveryNotice()
                    onWriteFailureDismissed: window.vm.lastWriteFailed = false
                }

                // Each destination's screen is made the first time it is shown
                // and then kept: making the Library again took a quarter of a
                // second. A screen's view state follows its visibility, so a
                // screen shown again still starts afresh.
                Item {
                    id: screen
                    objectName: "screen"
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    // The selected destination's screen.
                    property Item item: null

                    // A screen hidden with the keys in it (the application brought
                    // another forward) hands them to the one shown: a hidden field
                    // would take what is typed and keep its cursor blinking. No
                    // control of the new screen is chosen for the user: the screen
                    // may not be laid out yet, and a control given the keys now
                    // would scroll its screen to a place nobody asked for.
                    onItemChanged: {
                        const focused = window.activeFocusItem
                        if (item && focused !== screen && window.within(focused, screen) && !window.within(focused, item))
                            screen.forceActiveFocus()
                    }

                    // One for each row of the destinations' table.
                    ScreenLoader { id: formLoader; row: 0; destinations: destinationModel; vm: window.vm; onShownChanged: if (shown) screen.item = shown }
                    ScreenLoader { row: 1; destinations: destinationModel; vm: window.vm; onShownChanged: if (shown) screen.item = shown }
                    ScreenLoader { row: 2; destinations: destinationModel; vm: window.vm; onShownChanged: if (shown) screen.item = shown }
                    ScreenLoader { row: 3; destinations: destinationModel; vm: window.vm; onShownChanged: if (shown) screen.item = shown }
                    ScreenLoader { row: 4; destinations: destinationModel; vm: window.vm; onShownChanged: if (shown) screen.item = shown }

                    // The form's link field takes the keys as it is shown,
                    // unless the sidebar's arrow keys brought it.
                    Binding {
                        target: formLoader.item
                        property: "takesKeysOnShow"
                        value: !sidebar.hasKeys
                    }
                }
            }
        }
    }

    AboutDialog {
        id: aboutDialog
        objectName: "aboutDialog"
        applicationName: window.commands.applicationName
        versionLine: window.commands.versionLine
    }

    AlertDialog {
        id: updateAlert
        objectName: "updateAlert"
    }

    Connections {
        target: window.vm.updater
        function onAlertRequested(title, text) {
            updateAlert.title = title
            updateAlert.text = text
            updateAlert.open()
        }
    }

    // A reveal of the preserved copy: under way, and when it failed.
    MediaActionProgress {
        objectName: "mediaActionProgress"
        busy: window.commands.mediaActions.busy
        text: window.commands.mediaActions.progressText
    }

    MediaActionAlert {
        objectName: "mediaActionAlert"
        presenter: window.commands.mediaActions
    }
}

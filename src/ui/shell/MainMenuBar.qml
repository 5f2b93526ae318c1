import QtQuick
import QtQuick.Controls
import Quorvel

// The main window's menus. Each command is one call of the shell's commands;
// every one is always enabled and has its shortcut, also while its menu is closed.
MenuBar {
    id: bar

    required property AppCommands commands
    required property DestinationModel destinations

    signal aboutRequested()
    // A command has shown a screen: it takes the keyboard focus.
    signal screenShown()

    ShellMenu {
        title: qsTr("&File")

        Action {
            objectName: "newDownloadCommand"
            text: qsTr("New Download")
            shortcut: "Ctrl+N"
            onTriggered: {
                bar.commands.showNewDownload()
                bar.screenShown()
            }
        }
        Action {
            objectName: "pasteLinkCommand"
            text: qsTr("Paste Link from Clipboard")
            shortcut: "Ctrl+Shift+V"
            onTriggered: bar.commands.pasteLinkFromClipboard()
        }
        MenuSeparator {}
        Action {
            objectName: "settingsCommand"
            text: qsTr("Settings…")
            shortcut: "Ctrl+,"
            onTriggered: {
                bar.commands.showSettings()
                bar.screenShown()
            }
        }
        MenuSeparator {}
        Action {
            objectName: "quitCommand"
            text: qsTr("Quit")
            shortcut: "Ctrl+Q"
            onTriggered: bar.commands.quit()
        }
    }

    ShellMenu {
        id: navigateMenu
        title: qsTr("&Navigate")

        // One command per destination, in the sidebar's order.
        Instantiator {
            model: bar.destinations
            delegate: Action {
                required property int index
                required property string title
                required property string keys

                objectName: "navigate" + index
                text: title
                shortcut: keys
            }
            onObjectAdded: (index, object) => {
                const action = object as Action
                navigateMenu.insertAction(index, action)
                action.triggered.connect(() => {
                    bar.commands.showDestination(bar.destinations.selectionAt(index))
                    bar.screenShown()
                })
            }
            onObjectRemoved: (index, object) => navigateMenu.removeAction(object as Action)
        }
    }

    ShellMenu {
        title: qsTr("&Downloads")

        Action {
            objectName: "clearCompletedCommand"
            text: qsTr("Clear Completed")
            shortcut: "Ctrl+Shift+K"
            onTriggered: bar.commands.clearCompleted()
        }
        MenuSeparator {}
        Action {
            objectName: "refreshStatusFeedCommand"
            text: qsTr("Refresh Status Feed")
            shortcut: "Ctrl+R"
            onTriggered: bar.commands.refreshStatusFeed()
        }
        Action {
            objectName: "checkChannelsCommand"
            text: qsTr("Check Monitored Channels")
            shortcut: "Ctrl+Shift+R"
            onTriggered: bar.commands.checkMonitoredChannels()
        }
    }

    ShellMenu {
        title: qsTr("&Help")

        Action {
            objectName: "checkForUpdatesCommand"
            text: qsTr("Check for Updates…")
            onTriggered: bar.commands.checkForUpdates()
        }
        MenuSeparator {}
        Action {
            objectName: "aboutCommand"
            text: qsTr("About Quorvel")
            onTriggered: bar.aboutRequested()
        }
    }
}

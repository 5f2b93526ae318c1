import QtQuick
import QtQuick.Controls
import Quorvel

// The main window's menus. Each command is one call of the shell's commands;
// every one is always enabled and has its shortcut, also while its menu is closed.
MenuBar {
    id: bar

    required property QtObject commands

    signal aboutRequested()

    ShellMenu {
        title: qsTr("&File")

        Action {
            objectName: "newDownloadCommand"
            text: qsTr("New Download")
            shortcut: "Ctrl+N"
            onTriggered: bar.commands.showNewDownload()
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
            onTriggered: bar.commands.showSettings()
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
        title: qsTr("&Navigate")

        Action {
            objectName: "navigateNewDownload"
            text: qsTr("New Download")
            shortcut: "Ctrl+1"
            onTriggered: bar.commands.showNewDownload()
        }
        Action {
            objectName: "navigateQueue"
            text: qsTr("Queue")
            shortcut: "Ctrl+2"
            onTriggered: bar.commands.showQueue()
        }
        Action {
            objectName: "navigateLibrary"
            text: qsTr("Library")
            shortcut: "Ctrl+3"
            onTriggered: bar.commands.showLibrary()
        }
        Action {
            objectName: "navigateChannels"
            text: qsTr("Channels")
            shortcut: "Ctrl+4"
            onTriggered: bar.commands.showChannels()
        }
        Action {
            objectName: "navigateSettings"
            text: qsTr("Settings")
            shortcut: "Ctrl+5"
            onTriggered: bar.commands.showSettings()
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

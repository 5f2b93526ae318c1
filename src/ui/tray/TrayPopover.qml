import QtQuick
import Quorvel

// The tray icon's small window, as tall as its content: made anew with every
// opening, so nothing of the last one's state is left.
Window {
    id: popover

    required property AppViewModel vm
    required property StatusItem statusItem

    flags: Qt.Tool | Qt.FramelessWindowHint
    width: Math.min(Math.max(content.implicitWidth, 320), 440)
    height: content.implicitHeight
    title: "Quorvel"
    color: AppTheme.surface

    Component.onCompleted: AppTheme.tiePalette(popover)

    Shortcut {
        sequence: "Esc"
        onActivated: popover.statusItem.closePopover()
    }

    MenuBarPopoverView {
        id: content
        objectName: "popoverContent"
        anchors.fill: parent
        focus: true
        vm: popover.vm
        statusItem: popover.statusItem
    }

    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.width: AppTheme.divider
        border.color: AppTheme.border
    }
}

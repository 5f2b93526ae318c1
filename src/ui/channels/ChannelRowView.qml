import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Quorvel

// One monitored channel: its initials avatar, its name with a link to its page,
// how its last check went, its new uploads, the Auto-queue switch and the remove
// button; the same actions in a context menu (right click, the Menu key or
// Shift+F10).
FocusScope {
    id: row

    required property int index
    required property string channelId
    required property string name
    required property string initials
    required property color avatarColor
    required property color avatarTextColor
    required property string stateText
    required property string stateAdvice
    required property string stateHelp
    required property color stateColor
    required property bool stateIsError
    required property bool showsNewCount
    required property string newCountText
    required property bool showsUpToDate
    required property bool monitoring
    required property bool hasSafeLink
    required property string openAccessibleName
    required property string markSeenAccessibleName
    required property string autoQueueAccessibleName
    required property string removeAccessibleName
    required property ChannelsScreenModel screen

    objectName: "channelRow" + index
    implicitHeight: layout.implicitHeight + 12
    Accessible.role: Accessible.ListItem
    Accessible.name: name

    Keys.onMenuPressed: menu.popup(row, 0, row.height)
    Keys.onPressed: event => {
        if (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier)) {
            menu.popup(row, 0, row.height)
            event.accepted = true
        }
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: eventPoint => menu.popup(row, eventPoint.position.x, eventPoint.position.y)
    }

    RowLayout {
        id: layout
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        Rectangle {
            implicitWidth: 34
            implicitHeight: 34
            radius: 17
            color: row.avatarColor
            Accessible.ignored: true

            Text {
                anchors.centerIn: parent
                text: row.initials
                textFormat: Text.PlainText
                font.pointSize: AppTheme.captionSize
                font.bold: true
                color: row.avatarTextColor
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3

            RowLayout {
                Layout.fillWidth: true
                spacing: 6

                Text {
                    objectName: "channelName"
                    // Its own width, shortened only when the row is too narrow:
                    // an item that does not fill keeps its own width whatever the room.
                    Layout.fillWidth: true
                    Layout.maximumWidth: implicitWidth
                    Layout.minimumWidth: 0
                    text: row.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pointSize: AppTheme.bodySize
                    font.weight: Font.DemiBold
                    color: AppTheme.primaryText
                }

                T.Button {
                    id: openButton
                    objectName: "openChannelButton"
                    visible: row.hasSafeLink
                    implicitWidth: 24
                    implicitHeight: 24
                    hoverEnabled: true
                    Accessible.name: row.openAccessibleName
                    onClicked: row.screen.openInBrowser(row.channelId)

                    background: Item {}
                    contentItem: Item {
                        SymbolIcon {
                            anchors.centerIn: parent
                            name: "arrow.up.right.square"
                            size: AppTheme.captionSize * 1.3
                            color: AppTheme.secondary
                        }
                    }

                    PlainToolTip {
                        visible: openButton.hovered
                        text: qsTr("Open channel in browser")
                    }
                }

                Item {
                    Layout.fillWidth: true
                }
            }

            RowLayout {
                id: stateRow
                Layout.fillWidth: true
                spacing: 4

                SymbolIcon {
                    visible: row.stateIsError
                    name: "exclamationmark.triangle.fill"
                    size: AppTheme.captionSize * 1.1
                    color: row.stateColor
                }

                PlainLabel {
                    objectName: "channelState"
                    Layout.fillWidth: true
                    text: row.stateText
                    Accessible.description: row.stateHelp
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pointSize: AppTheme.captionSize * 0.92
                    color: row.stateColor

                    HoverHandler {
                        id: stateHover
                    }

                    PlainToolTip {
                        objectName: "channelStateHelp"
                        visible: stateHover.hovered && row.stateHelp.length > 0
                        text: row.stateHelp
                    }
                }
            }

            // The way out of a failed check.
            PlainLabel {
                objectName: "channelStateAdvice"
                Layout.fillWidth: true
                visible: row.stateAdvice.length > 0
                text: row.stateAdvice
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 2
                font.pointSize: AppTheme.captionSize * 0.92
                color: AppTheme.supportText
            }
        }

        T.Button {
            id: newCount
            objectName: "newCountButton"
            Layout.minimumWidth: newCount.implicitWidth
            visible: row.showsNewCount
            hoverEnabled: true
            leftPadding: 9
            rightPadding: 9
            topPadding: 4
            bottomPadding: 4
            implicitWidth: implicitContentWidth + leftPadding + rightPadding
            implicitHeight: implicitContentHeight + topPadding + bottomPadding
            text: row.newCountText
            Accessible.name: row.markSeenAccessibleName
            Accessible.description: row.screen.newCountHelp
            onClicked: row.screen.markSeen(row.channelId)

            contentItem: Row {
                spacing: 4

                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "sparkles"
                    size: AppTheme.captionSize * 1.2
                    color: AppTheme.accentText
                }

                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: newCount.text
                    textFormat: Text.PlainText
                    font.pointSize: AppTheme.captionSize
                    font.bold: true
                    color: AppTheme.accentText
                }
            }

            background: Rectangle {
                radius: height / 2
                color: AppTheme.withOpacity(AppTheme.accent, 0.15)
                border.width: newCount.visualFocus ? 2 : 0
                border.color: AppTheme.accent
            }

            PlainToolTip {
                objectName: "newCountHelp"
                visible: newCount.hovered
                text: row.screen.newCountHelp
            }
        }

        Text {
            objectName: "upToDate"
            visible: row.showsUpToDate
            text: qsTr("Up to date")
            textFormat: Text.PlainText
            font.pointSize: AppTheme.captionSize * 0.92
            color: AppTheme.supportText
        }

        AppSwitch {
            id: autoQueueSwitch
            objectName: "autoQueueSwitch"
            Layout.minimumWidth: autoQueueSwitch.implicitWidth
            hoverEnabled: true
            text: qsTr("Auto-queue")
            checked: row.monitoring
            font.pointSize: AppTheme.calloutSize
            Accessible.name: row.autoQueueAccessibleName
            Accessible.description: row.screen.autoQueueSwitchHelp
            onToggled: row.screen.setMonitoring(row.channelId, checked)

            PlainToolTip {
                objectName: "autoQueueSwitchHelp"
                visible: autoQueueSwitch.hovered
                text: row.screen.autoQueueSwitchHelp
            }
        }

        IconButton {
            id: removeButton
            objectName: "removeChannelButton"
            symbol: "trash"
            tint: AppTheme.danger
            size: 28
            text: row.removeAccessibleName
            onClicked: row.screen.requestRemoval(row.channelId)

            PlainToolTip {
                visible: removeButton.hovered
                text: qsTr("Stop monitoring this channel")
            }
        }
    }

    Menu {
        id: menu
        objectName: "channelMenu"

        SymbolMenuItem {
            objectName: "menuOpen"
            text: qsTr("Open in Browser")
            symbol: "safari"
            visible: row.hasSafeLink
            height: visible ? implicitHeight : 0
            onTriggered: row.screen.openInBrowser(row.channelId)
        }
        SymbolMenuItem {
            objectName: "menuCopy"
            text: qsTr("Copy Channel URL")
            symbol: "doc.on.doc"
            visible: row.hasSafeLink
            height: visible ? implicitHeight : 0
            onTriggered: row.screen.copyURL(row.channelId)
        }
        SymbolMenuItem {
            objectName: "menuMarkSeen"
            text: qsTr("Mark Videos as Seen")
            symbol: "checkmark"
            visible: row.showsNewCount
            height: visible ? implicitHeight : 0
            onTriggered: row.screen.markSeen(row.channelId)
        }
        MenuSeparator {}
        SymbolMenuItem {
            objectName: "menuRemove"
            text: qsTr("Remove Channel")
            symbol: "trash"
            destructive: true
            onTriggered: row.screen.requestRemoval(row.channelId)
        }
    }
}

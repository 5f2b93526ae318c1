import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Quorvel

// The Channels screen: search and filter the monitored channels, see how many
// are listed and when any was last checked, set automatic queueing of new
// uploads, add a channel or playlist, check them all now and remove one after
// asking. Everything it shows and decides comes from its ChannelsScreenModel.
Item {
    id: view
    objectName: "channelsScreen"

    property alias vm: screenModel.vm
    readonly property ChannelsScreenModel model: screenModel

    ChannelsScreenModel {
        id: screenModel
        objectName: "channelsModel"
        active: view.visible
        reduceMotion: AppMotion.reduceMotion
        onLinkFieldFocusRequested: linkField.forceActiveFocus()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 14

        // Search, filter, facts and Check Now.
        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            Rectangle {
                Layout.preferredWidth: 260
                Layout.maximumWidth: 260
                Layout.minimumWidth: 140
                Layout.fillWidth: true
                implicitHeight: Math.max(searchField.implicitHeight, 24) + 12
                radius: 8
                color: AppTheme.surface
                border.width: 0.5
                border.color: AppTheme.border

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 9
                    anchors.rightMargin: 9
                    anchors.topMargin: 6
                    anchors.bottomMargin: 6
                    spacing: 6

                    SymbolIcon {
                        name: "magnifyingglass"
                        size: 12
                        color: AppTheme.tertiary
                    }

                    TextField {
                        id: searchField
                        objectName: "channelSearchField"
                        Layout.fillWidth: true
                        padding: 0
                        background: Item {}
                        placeholderText: qsTr("Search channels…")
                        text: screenModel.search
                        font.pointSize: AppTheme.calloutSize
                        color: AppTheme.primaryText
                        selectByMouse: true
                        Accessible.name: qsTr("Search channels")
                        onTextEdited: screenModel.search = text
                    }

                    T.Button {
                        id: clearSearch
                        objectName: "clearChannelSearch"
                        visible: screenModel.search.length > 0
                        implicitWidth: 24
                        implicitHeight: 24
                        hoverEnabled: true
                        Accessible.name: qsTr("Clear channel search")
                        onClicked: screenModel.search = ""

                        background: Item {}
                        contentItem: Item {
                            SymbolIcon {
                                anchors.centerIn: parent
                                name: "xmark.circle.fill"
                                size: 14
                                color: AppTheme.tertiary
                            }
                        }

                        PlainToolTip {
                            visible: clearSearch.hovered
                            text: qsTr("Clear channel search")
                        }
                    }
                }
            }

            // The filter, as one segmented control.
            Rectangle {
                objectName: "channelFilter"
                Layout.minimumWidth: 180
                Layout.maximumWidth: 320
                Layout.preferredWidth: 260
                implicitHeight: 28
                radius: 8
                color: AppTheme.surface
                border.width: 0.5
                border.color: AppTheme.border
                Accessible.role: Accessible.Grouping
                Accessible.name: qsTr("Channel filter")

                RowLayout {
                    anchors.fill: parent
                    anchors.margins: 2
                    spacing: 2

                    Repeater {
                        model: screenModel.filterLabels
                        // A segment reaches nothing outside itself: its state and
                        // its click are tied to the screen's filter here.
                        onItemAdded: (index, item) => {
                            const segment = item as T.Button
                            segment.checked = Qt.binding(() => screenModel.filter === index)
                            segment.clicked.connect(() => screenModel.filter = index)
                        }

                        T.Button {
                            id: segment
                            required property int index
                            required property string modelData

                            objectName: "filterSegment" + index
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            hoverEnabled: true
                            text: modelData
                            Accessible.name: modelData
                            Accessible.role: Accessible.RadioButton
                            Accessible.checkable: true
                            Accessible.checked: segment.checked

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

            Row {
                spacing: 6

                Text {
                    objectName: "channelCount"
                    text: screenModel.countLabel
                    textFormat: Text.PlainText
                    font.pointSize: AppTheme.captionSize
                    color: AppTheme.supportText
                }

                Text {
                    visible: screenModel.hasLastChecked
                    text: "·"
                    textFormat: Text.PlainText
                    font.pointSize: AppTheme.captionSize
                    color: AppTheme.supportText
                }

                Text {
                    objectName: "lastChecked"
                    visible: screenModel.hasLastChecked
                    text: screenModel.lastCheckedText
                    textFormat: Text.PlainText
                    font.pointSize: AppTheme.captionSize
                    color: AppTheme.supportText

                    HoverHandler {
                        id: lastCheckedHover
                    }

                    PlainToolTip {
                        visible: lastCheckedHover.hovered
                        text: screenModel.lastCheckedHelp
                    }
                }
            }

            IconButton {
                id: checkNow
                objectName: "checkNowButton"
                visible: screenModel.hasChannels
                size: 28
                text: screenModel.checkNowAccessibleName
                onClicked: screenModel.checkNow()

                contentItem: Item {
                    CheckNowGlyph {
                        anchors.centerIn: parent
                        turns: screenModel.checkGlyphTurns
                        glyphOpacity: screenModel.checkGlyphOpacity
                        color: checkNow.look.labelColor
                        size: checkNow.look.fontSize
                    }
                }

                PlainToolTip {
                    visible: checkNow.hovered
                    text: screenModel.checkNowHelp
                }
            }
        }

        // Automatic queueing of new uploads.
        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            CheckBox {
                id: autoQueueBox
                objectName: "autoQueueChannels"
                text: qsTr("Auto-Queue New Uploads")
                checked: screenModel.autoQueue
                font.pointSize: AppTheme.calloutSize
                font.weight: Font.Medium
                Accessible.name: qsTr("Toggle auto-queue for monitored channels")
                onToggled: screenModel.autoQueue = checked
            }

            Text {
                objectName: "autoQueueLimitText"
                visible: screenModel.autoQueue
                text: screenModel.autoQueueLimitText
                textFormat: Text.PlainText
                font.pointSize: AppTheme.captionSize
                color: AppTheme.supportText
            }

            SpinBox {
                objectName: "autoQueueLimit"
                visible: screenModel.autoQueue
                from: 1
                to: 20
                value: screenModel.autoQueueLimit
                editable: false
                implicitWidth: 96
                font.pointSize: AppTheme.captionSize
                Accessible.name: qsTr("Maximum channel uploads to queue per check cycle")
                onValueModified: screenModel.autoQueueLimit = value
            }

            Item {
                Layout.fillWidth: true
            }
        }

        // The list, or what to do when it is empty.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                objectName: "channelsEmptyState"
                anchors.centerIn: parent
                width: Math.min(parent.width, 420)
                visible: screenModel.listEmpty
                spacing: 10

                SymbolIcon {
                    Layout.alignment: Qt.AlignHCenter
                    name: "play.tv"
                    size: 40
                    color: AppTheme.secondary
                }

                Text {
                    objectName: "emptyStateTitle"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: screenModel.emptyStateTitle
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pointSize: AppTheme.bodySize
                    font.weight: Font.DemiBold
                    color: AppTheme.primaryText
                }

                Text {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: screenModel.emptyStateMessage
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pointSize: AppTheme.captionSize
                    color: AppTheme.secondary
                }

                SecondaryButton {
                    objectName: "emptyStateAction"
                    Layout.alignment: Qt.AlignHCenter
                    tint: AppTheme.accent
                    text: screenModel.emptyStateAction
                    Accessible.name: screenModel.emptyStateActionAccessibleName
                    onClicked: screenModel.performEmptyStateAction()
                }
            }

            ListView {
                id: list
                objectName: "channelList"
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width, 980)
                visible: !screenModel.listEmpty
                clip: true
                spacing: 2
                model: screenModel
                boundsBehavior: Flickable.StopAtBounds
                Accessible.role: Accessible.List
                Accessible.name: qsTr("Monitored channels")

                ScrollBar.vertical: AppScrollBar {}

                delegate: ChannelRowView {
                    width: ListView.view.width - 16
                    x: 8
                    screen: ListView.view.model as ChannelsScreenModel
                }

                add: Transition {
                    enabled: !screenModel.reduceMotion
                    NumberAnimation {
                        property: "opacity"
                        from: 0
                        to: 1
                        duration: AppMotion.revealDuration
                        easing: AppMotion.revealEasing
                    }
                }
                displaced: Transition {
                    enabled: !screenModel.reduceMotion
                    NumberAnimation {
                        property: "y"
                        duration: AppMotion.revealDuration
                        easing: AppMotion.revealEasing
                    }
                }
            }
        }

        // Adding a channel.
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: addColumn.implicitHeight + 28
            radius: 10
            color: AppTheme.surface
            border.width: 0.5
            border.color: AppTheme.border

            ColumnLayout {
                id: addColumn
                anchors.fill: parent
                anchors.margins: 14
                spacing: 8

                Text {
                    text: qsTr("Add Channel")
                    textFormat: Text.PlainText
                    font.pointSize: AppTheme.bodySize
                    font.weight: Font.DemiBold
                    color: AppTheme.primaryText
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8

                    TextField {
                        id: linkField
                        objectName: "channelLinkField"
                        Layout.fillWidth: true
                        placeholderText: qsTr("Channel or playlist URL")
                        text: screenModel.newURL
                        selectByMouse: true
                        Accessible.name: qsTr("Channel or playlist URL")
                        onTextEdited: screenModel.newURL = text
                        onAccepted: screenModel.addChannel()
                    }

                    TextField {
                        objectName: "channelNameField"
                        Layout.preferredWidth: 170
                        placeholderText: qsTr("Name (Optional)")
                        text: screenModel.newName
                        selectByMouse: true
                        Accessible.name: qsTr("Optional channel name")
                        onTextEdited: screenModel.newName = text
                        onAccepted: screenModel.addChannel()
                    }

                    AccentButton {
                        objectName: "addChannelButton"
                        text: qsTr("Add & Check")
                        enabled: screenModel.canAdd
                        Accessible.name: qsTr("Add channel and check for uploads")
                        onClicked: screenModel.addChannel()
                    }
                }

                Text {
                    objectName: "addError"
                    visible: screenModel.addError.length > 0
                    text: screenModel.addError
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                    font.pointSize: AppTheme.captionSize
                    color: AppTheme.dangerText
                }
            }
        }
    }

    Dialog {
        id: removal
        objectName: "removalDialog"
        anchors.centerIn: Overlay.overlay
        modal: true
        width: 420
        padding: 20
        visible: screenModel.hasPendingRemoval
        onClosed: screenModel.cancelRemoval()

        header: Text {
            objectName: "removalTitle"
            leftPadding: 20
            rightPadding: 20
            topPadding: 20
            text: screenModel.removalTitle
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pointSize: AppTheme.bodySize
            font.weight: Font.DemiBold
            color: AppTheme.primaryText
        }

        contentItem: Text {
            objectName: "removalMessage"
            text: screenModel.removalMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pointSize: AppTheme.bodySize
            color: AppTheme.primaryText
        }

        footer: DialogButtonBox {
            SecondaryButton {
                objectName: "removalCancel"
                text: qsTr("Cancel")
                onClicked: removal.reject()
            }
            SecondaryButton {
                objectName: "removalConfirm"
                tint: AppTheme.danger
                text: screenModel.removalButtonTitle
                onClicked: screenModel.confirmRemoval()
            }
        }
    }
}

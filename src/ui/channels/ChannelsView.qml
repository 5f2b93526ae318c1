import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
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

        // Search and filter, then the facts and Check Now: on one line where
        // they fit, the second group on a line of its own where they do not.
        WrappingBar {
            Layout.fillWidth: true

            leading: [
                SearchField {
                    id: channelSearch
                    Layout.preferredWidth: 260
                    Layout.maximumWidth: Math.max(260, channelSearch.wholeWidth)
                    Layout.minimumWidth: Math.max(140, channelSearch.wholeWidth)
                    Layout.fillWidth: true
                    fieldObjectName: "channelSearchField"
                    clearObjectName: "clearChannelSearch"
                    placeholderText: qsTr("Search channels…")
                    accessibleName: qsTr("Search channels")
                    clearAccessibleName: qsTr("Clear channel search")
                    text: screenModel.search
                    onEdited: text => screenModel.search = text
                    onClearRequested: screenModel.search = ""
                },

                // The filter, as one segmented control.
                SegmentedFilter {
                    id: channelFilter
                    objectName: "channelFilter"
                    Layout.minimumWidth: Math.max(180, channelFilter.wholeWidth)
                    Layout.maximumWidth: Math.max(320, channelFilter.wholeWidth)
                    Layout.preferredWidth: 260
                    labels: screenModel.filterLabels
                    currentIndex: screenModel.filter
                    segmentObjectName: "filterSegment"
                    accessibleName: qsTr("Channel filter")
                    onChosen: index => screenModel.filter = index
                },

                Item {
                    Layout.fillWidth: true
                }
            ]

            trailing: [
                Row {
                    spacing: 6

                    PlainLabel {
                        objectName: "channelCount"
                        text: screenModel.countLabel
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

                    PlainLabel {
                        objectName: "lastChecked"
                        visible: screenModel.hasLastChecked
                        text: screenModel.lastCheckedText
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
                },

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
            ]
        }

        // Automatic queueing of new uploads.
        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            AppCheckBox {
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

            EmptyState {
                objectName: "channelsEmptyState"
                anchors.centerIn: parent
                width: Math.min(parent.width, 420)
                visible: screenModel.listEmpty
                symbol: "play.tv"
                title: screenModel.emptyStateTitle
                titleObjectName: "emptyStateTitle"
                message: screenModel.emptyStateMessage
                actionText: screenModel.emptyStateAction
                actionAccessibleName: screenModel.emptyStateActionAccessibleName
                actionObjectName: "emptyStateAction"
                onActionTriggered: screenModel.performEmptyStateAction()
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

                    InputField {
                        id: linkField
                        objectName: "channelLinkField"
                        Layout.fillWidth: true
                        Layout.minimumWidth: linkField.wholePlaceholderWidth
                        placeholderText: qsTr("Channel or playlist URL")
                        text: screenModel.newURL
                        selectByMouse: true
                        Accessible.name: qsTr("Channel or playlist URL")
                        onTextEdited: screenModel.newURL = text
                        onAccepted: screenModel.addChannel()
                    }

                    InputField {
                        id: nameField
                        objectName: "channelNameField"
                        Layout.preferredWidth: 170
                        Layout.minimumWidth: nameField.wholePlaceholderWidth
                        placeholderText: qsTr("Name (Optional)")
                        text: screenModel.newName
                        selectByMouse: true
                        Accessible.name: qsTr("Optional channel name")
                        onTextEdited: screenModel.newName = text
                        onAccepted: screenModel.addChannel()
                    }

                    AccentButton {
                        id: addChannel
                        objectName: "addChannelButton"
                        Layout.minimumWidth: addChannel.implicitWidth
                        text: qsTr("Add & Check")
                        enabled: screenModel.canAdd
                        Accessible.name: qsTr("Add channel and check for uploads")
                        onClicked: screenModel.addChannel()
                    }
                }

                PlainLabel {
                    objectName: "addError"
                    visible: screenModel.addError.length > 0
                    text: screenModel.addError
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                    font.pointSize: AppTheme.captionSize
                    color: AppTheme.dangerText
                }
            }
        }
    }

    ConfirmDestructiveDialog {
        id: removal
        objectName: "removalDialog"
        visible: screenModel.hasPendingRemoval
        title: screenModel.removalTitle
        text: screenModel.removalMessage
        confirmText: screenModel.removalButtonTitle
        titleObjectName: "removalTitle"
        messageObjectName: "removalMessage"
        cancelObjectName: "removalCancel"
        confirmObjectName: "removalConfirm"
        onConfirmed: screenModel.confirmRemoval()
        onClosed: screenModel.cancelRemoval()
    }
}

pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Quorvel

// One download of the queue: its thumbnail, title and badges, its link, the
// status line with the failure or the caveats under it, and the action
// cluster, shown while the row is hovered or focused (it works from the
// keyboard and assistive technology whether shown or not). A double
// click opens a delivered file; the context menu comes on a right click, the
// Menu key or Shift+F10.
FocusScope {
    id: row

    required property int index
    required property string itemId
    required property string title
    required property string linkLine
    required property string thumbnailURL
    required property string thumbnailPath
    required property real duration
    required property bool isAudio
    required property string quality
    required property bool sponsorBlockBadge
    required property bool subtitlesBadge
    required property string subtitlesHelp
    required property bool conversionBadge
    required property queueStatus status
    required property string statusText
    required property real progress
    required property string statusSpoken
    required property queueDetail detail
    required property queueActions actions
    required property bool opensOnDoubleClick
    required property QueueScreenModel screen

    readonly property bool isFocused: screen.focusedItemID === itemId
    readonly property bool shown: hover.hovered || isFocused || activeFocus

    signal menuRequested(real x, real y)

    objectName: "queueRow" + index
    implicitHeight: rowHeight.height
    clip: rowHeight.clipped
    activeFocusOnTab: false
    Accessible.role: Accessible.ListItem
    Accessible.name: title
    Accessible.description: statusSpoken
    Accessible.focusable: true
    Accessible.focused: activeFocus

    Keys.onMenuPressed: row.menuRequested(0, row.height)
    Keys.onPressed: event => {
        if (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier)) {
            row.menuRequested(0, row.height)
            event.accepted = true
        }
    }

    HoverHandler {
        id: hover
    }

    // Changes of what the row shows move nothing under the pointer.
    QueueRowHeight {
        id: rowHeight
        screen: row.screen
        itemId: row.itemId
        row: row.index
        pointerRow: row.screen.pointerRow
        natural: layout.implicitHeight + 12 + (detail.visible ? detail.anchors.topMargin + detail.implicitHeight : 0)
    }

    // A clicked row takes the keyboard focus, so that the keys act on it next.
    TapHandler {
        acceptedButtons: Qt.LeftButton
        onTapped: {
            row.screen.focusedItemID = row.itemId
            row.forceActiveFocus()
        }
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: eventPoint => {
            row.screen.focusedItemID = row.itemId
            row.forceActiveFocus()
            row.menuRequested(eventPoint.position.x, eventPoint.position.y)
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: row.isFocused ? AppTheme.withOpacity(AppTheme.accent, 0.08) : "transparent"
        border.width: row.isFocused && row.activeFocus ? 1 : 0
        border.color: AppTheme.withOpacity(AppTheme.accent, 0.5)
    }

    // The head: it keeps one height in every status, the explanations hang
    // under it.
    RowLayout {
        id: layout
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.topMargin: 6
        spacing: 12

        MediaThumbnail {
            objectName: "thumbnail"
            Layout.preferredWidth: 96
            Layout.preferredHeight: 54
            Layout.alignment: Qt.AlignVCenter
            remoteURL: row.thumbnailURL
            mediaPath: row.thumbnailPath
            duration: row.duration
            isAudio: row.isAudio
        }

        ColumnLayout {
            id: textColumn
            Layout.fillWidth: true
            // Room for the title, the link and the status line whichever of
            // them shows, so the head keeps its height as the link arrives.
            Layout.minimumHeight: Math.max(rowTitle.implicitHeight, qualityBadge.implicitHeight)
                                  + linkRoom.implicitHeight + statusLine.room + 2 * spacing
            spacing: 4

            TapHandler {
                acceptedButtons: Qt.LeftButton
                onDoubleTapped: row.screen.openIfPlayable(row.itemId)
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                Text {
                    id: rowTitle
                    objectName: "rowTitle"
                    Layout.fillWidth: true
                    // Whole pixels: a fraction short of its width would cut the title.
                    Layout.maximumWidth: Math.ceil(implicitWidth)
                    text: row.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pointSize: AppTheme.bodySize
                    font.weight: Font.DemiBold
                    color: AppTheme.primaryText
                }

                // The quality, never squeezed.
                Rectangle {
                    id: qualityBadge
                    objectName: "qualityBadge"
                    implicitWidth: qualityText.implicitWidth + 12
                    implicitHeight: qualityText.implicitHeight + 4
                    Layout.minimumWidth: implicitWidth
                    Layout.maximumWidth: implicitWidth
                    radius: 4
                    color: AppTheme.raised
                    border.width: 0.5
                    border.color: AppTheme.border

                    Text {
                        id: qualityText
                        anchors.centerIn: parent
                        text: row.quality
                        textFormat: Text.PlainText
                        font.pointSize: AppTheme.captionSize * 0.92
                        font.weight: Font.DemiBold
                        color: AppTheme.secondary
                    }
                }

                AccentBadge {
                    id: sponsorBadge
                    objectName: "sponsorBlockBadge"
                    visible: row.sponsorBlockBadge
                    symbol: "shield.checkered"
                    text: qsTr("SponsorBlock")
                    font.pointSize: AppTheme.captionSize * 0.92
                    font.weight: Font.Medium

                    HoverHandler {
                        id: sponsorHover
                    }
                    PlainToolTip {
                        visible: sponsorHover.hovered
                        text: row.screen.sponsorBlockHelp
                    }
                }

                AccentBadge {
                    objectName: "subtitlesBadge"
                    visible: row.subtitlesBadge
                    symbol: "captions.bubble.fill"
                    text: qsTr("CC")
                    font.pointSize: AppTheme.captionSize * 0.92
                    font.bold: true

                    HoverHandler {
                        id: subtitlesHover
                    }
                    PlainToolTip {
                        visible: subtitlesHover.hovered
                        text: row.subtitlesHelp
                    }
                }

                AccentBadge {
                    objectName: "conversionBadge"
                    visible: row.conversionBadge
                    symbol: "film"
                    text: qsTr("HEVC")
                    font.pointSize: AppTheme.captionSize * 0.92
                    font.weight: Font.Medium
                    Accessible.role: Accessible.StaticText
                    Accessible.name: row.screen.conversionAccessibleName

                    HoverHandler {
                        id: conversionHover
                    }
                    PlainToolTip {
                        visible: conversionHover.hovered
                        text: row.screen.conversionHelp
                    }
                }

                Item {
                    Layout.fillWidth: true
                }
            }

            Text {
                id: linkLine
                objectName: "linkLine"
                Layout.fillWidth: true
                visible: row.linkLine.length > 0
                text: row.linkLine
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                maximumLineCount: 1
                font.pointSize: AppTheme.captionSize * 0.92
                color: AppTheme.supportText
            }

            Text {
                id: linkRoom
                visible: false
                text: "https://"
                font: linkLine.font
            }

            QueueStatusLine {
                id: statusLine
                objectName: "statusLine"
                Layout.fillWidth: true
                Layout.preferredHeight: statusLine.room
                status: row.status
                leadingText: row.statusText
                progress: row.progress
                spoken: row.statusSpoken
            }
        }

        // The actions: they keep their room while hidden, so the row never
        // changes its width.
        RowLayout {
            objectName: "actionCluster"
            // Whole, however long the title: the title elides instead.
            Layout.minimumWidth: implicitWidth
            spacing: 6
            opacity: row.shown ? 1 : 0

            transform: Translate {
                x: row.shown ? 0 : 4
                MotionBehavior on x {}
            }
            MotionBehavior on opacity {}

            QueueActionButton {
                objectName: "primaryAction"
                visible: row.actions.hasPrimary
                button: row.actions.primary
                onClicked: row.screen.perform(row.itemId, button.action)
            }

            Repeater {
                model: row.actions.secondaryCount

                QueueActionButton {
                    required property int index
                    objectName: "secondaryAction" + index
                    button: row.actions.secondary(index)
                    onClicked: row.screen.perform(row.itemId, button.action)
                }
            }

            IconButton {
                id: deleteButton
                objectName: "deleteAction"
                symbol: row.actions.remove.symbol
                tint: row.actions.remove.tint
                size: 28
                text: row.actions.remove.accessibleName
                Accessible.description: row.actions.remove.accessibleHint
                onClicked: row.screen.perform(row.itemId, row.actions.remove.action)

                PlainToolTip {
                    visible: deleteButton.hovered
                    text: row.actions.remove.help
                }
            }
        }
    }

    // Under the texts, beside the thumbnail.
    QueueRowDetail {
        id: detail
        objectName: "detail"
        anchors.top: layout.bottom
        anchors.topMargin: 4
        x: layout.x + textColumn.x
        width: textColumn.width
        detail: row.detail

        TapHandler {
            acceptedButtons: Qt.LeftButton
            onDoubleTapped: row.screen.openIfPlayable(row.itemId)
        }
    }
}

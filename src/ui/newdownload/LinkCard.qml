import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Quorvel

// The top of the New Download form: the link field with Clear, Paste and
// Fetch, the Smart Mode switch, how many links from outside wait their turn, the
// reading, its error, the playlist notice and the link offered from the clipboard. Links, link files and text dropped on
// the card are taken as the link.
Rectangle {
    id: card

    required property NewDownloadFormController form
    readonly property bool dropTargeted: dropArea.containsDrag

    function focusField() {
        linkField.focusField()
    }

    implicitHeight: rows.implicitHeight + 2 * 16
    radius: AppTheme.radiusXLarge
    color: card.dropTargeted ? AppTheme.withOpacity(AppTheme.accent, 0.08) : AppTheme.surface
    border.width: card.dropTargeted ? 1.5 : AppTheme.hairline
    border.color: card.dropTargeted ? AppTheme.accent : AppTheme.border

    MotionBehavior on color {
        motion: AppMotion.Fade
    }

    DropArea {
        id: dropArea
        objectName: "linkDropArea"
        anchors.fill: parent
        onEntered: drag => drag.accepted = drag.hasUrls || drag.hasText
        onDropped: drop => {
            card.form.acceptDrop(drop.urls, drop.text)
            drop.accept(Qt.CopyAction)
        }
    }

    ColumnLayout {
        id: rows
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10

        // "Video URL", Smart Mode and whether the link is valid.
        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            SymbolIcon {
                name: "link"
                size: 14
                color: AppTheme.secondary
            }

            Text {
                text: qsTr("Video URL")
                textFormat: Text.PlainText
                font.pointSize: AppTheme.bodySize
                font.weight: Font.DemiBold
                color: AppTheme.primaryText
            }

            Item {
                Layout.fillWidth: true
            }

            T.Button {
                id: smartMode
                objectName: "smartModeBadge"

                readonly property color labelColor: card.form.smartMode ? AppTheme.accentText : AppTheme.secondary

                leftPadding: 8
                rightPadding: 8
                topPadding: 3
                bottomPadding: 3
                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                implicitHeight: Math.max(24, implicitContentHeight + topPadding + bottomPadding)
                hoverEnabled: true
                Accessible.name: card.form.smartModeAccessibleName
                Accessible.description: qsTr("When on, a pasted or dropped link starts downloading at your default quality")
                onClicked: card.form.toggleSmartMode()

                contentItem: Row {
                    spacing: 4

                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "bolt.fill"
                        size: 9
                        color: smartMode.labelColor
                    }

                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("Smart Mode")
                        textFormat: Text.PlainText
                        font.pointSize: AppTheme.captionSize
                        font.weight: Font.Medium
                        color: smartMode.labelColor
                    }

                    Text {
                        objectName: "smartModeState"
                        anchors.verticalCenter: parent.verticalCenter
                        text: card.form.smartModeState
                        textFormat: Text.PlainText
                        font.pointSize: AppTheme.captionSize * 0.9
                        font.bold: true
                        color: smartMode.labelColor
                    }
                }

                background: Rectangle {
                    radius: height / 2
                    color: card.form.smartMode ? AppTheme.withOpacity(AppTheme.accent, 0.15) : AppTheme.canvas
                    border.width: smartMode.visualFocus ? 2 : AppTheme.hairline
                    border.color: smartMode.visualFocus ? AppTheme.accent
                                  : card.form.smartMode ? AppTheme.withOpacity(AppTheme.accent, 0.5) : AppTheme.border
                }

                PlainToolTip {
                    visible: smartMode.hovered
                    text: qsTr("When on, a pasted or dropped link starts downloading at your default quality")
                }
            }

            Row {
                objectName: "validLink"
                spacing: 4
                visible: card.form.linkValid
                Accessible.ignored: !card.form.linkValid
                Accessible.role: Accessible.StaticText
                Accessible.name: qsTr("Valid link")

                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "checkmark.circle.fill"
                    size: 11
                    color: AppTheme.successText
                }

                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Valid link")
                    textFormat: Text.PlainText
                    font.pointSize: AppTheme.captionSize
                    color: AppTheme.successText
                }
            }
        }

        // The field, Paste and Fetch.
        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            SearchField {
                id: linkField
                Layout.fillWidth: true
                color: AppTheme.canvas
                textSize: AppTheme.bodySize
                fieldObjectName: "linkField"
                clearObjectName: "clearLink"
                placeholderText: qsTr("Paste YouTube, Vimeo, or video URL…")
                accessibleName: qsTr("Video URL")
                clearAccessibleName: qsTr("Clear video URL input")
                clearToolTip: qsTr("Clear input")
                showsClear: card.form.showsClearButton
                text: card.form.link
                onEdited: text => card.form.link = text
                onAccepted: card.form.submit()
                onClearRequested: card.form.clearInput()
            }

            SecondaryButton {
                id: pasteButton
                objectName: "pasteButton"
                tint: AppTheme.accent
                symbol: "doc.on.clipboard"
                text: qsTr("Paste")
                Accessible.name: qsTr("Paste video URL from clipboard")
                onClicked: card.form.pasteFromClipboard()

                PlainToolTip {
                    visible: pasteButton.hovered
                    text: qsTr("Paste from clipboard")
                }
            }

            SecondaryButton {
                objectName: "fetchButton"
                tint: AppTheme.accent
                text: qsTr("Fetch")
                enabled: card.form.canFetch
                Accessible.name: qsTr("Fetch video preview and format options")
                onClicked: card.form.fetch()
            }
        }

        // Links from outside that come to the form after the one shown.
        Text {
            objectName: "waitingLinks"
            Layout.fillWidth: true
            visible: card.form.showsWaitingLinks
            text: card.form.waitingLinksText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pointSize: AppTheme.captionSize
            color: AppTheme.secondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Accessible.ignored: !visible
        }

        RowLayout {
            objectName: "loadingDetails"
            Layout.topMargin: 2
            visible: card.form.isFetching
            spacing: 8

            // Without its padding: at this size the style's would leave a speck.
            BusyIndicator {
                objectName: "loadingSpinner"
                implicitWidth: 16
                implicitHeight: 16
                padding: 0
                running: card.form.isFetching
            }

            Text {
                text: qsTr("Loading video details…")
                textFormat: Text.PlainText
                font.pointSize: AppTheme.captionSize
                color: AppTheme.secondary
            }
        }

        // Why the details could not be read.
        ColumnLayout {
            Layout.fillWidth: true
            visible: card.form.hasError
            spacing: 4

            RowLayout {
                Layout.fillWidth: true
                spacing: 4

                SymbolIcon {
                    Layout.alignment: Qt.AlignTop
                    name: "exclamationmark.triangle.fill"
                    size: 11
                    color: AppTheme.dangerText
                }

                Text {
                    objectName: "previewError"
                    Layout.fillWidth: true
                    text: card.form.errorText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pointSize: AppTheme.captionSize
                    font.weight: Font.Medium
                    color: AppTheme.dangerText
                }
            }

            Text {
                objectName: "previewErrorAdvice"
                Layout.fillWidth: true
                visible: card.form.errorAdvice.length > 0
                text: card.form.errorAdvice
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pointSize: AppTheme.captionSize * 0.9
                color: AppTheme.secondary
            }

            SecondaryButton {
                id: openSettings
                objectName: "openSettings"
                Layout.topMargin: 2
                visible: card.form.showsOpenSettings
                tint: AppTheme.accent
                symbol: "gearshape"
                text: qsTr("Open Settings…")
                Accessible.name: qsTr("Open Settings to configure browser cookies")
                onClicked: card.form.openSettings()

                PlainToolTip {
                    visible: openSettings.hovered
                    text: qsTr("Configure Browser Cookies & Authentication in Settings")
                }
            }
        }

        // A playlist or collection: its tracks can be chosen.
        Rectangle {
            objectName: "playlistBox"
            Layout.fillWidth: true
            visible: card.form.showsPlaylistBox
            implicitHeight: playlistRow.implicitHeight + 20
            radius: 10
            color: AppTheme.withOpacity(AppTheme.accent, 0.08)
            border.width: AppTheme.hairline
            border.color: AppTheme.withOpacity(AppTheme.accent, 0.3)

            RowLayout {
                id: playlistRow
                anchors.fill: parent
                anchors.margins: 10
                spacing: 10

                SymbolIcon {
                    name: "music.note.list"
                    size: 15
                    color: AppTheme.accentText
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2

                    Text {
                        text: qsTr("Playlist or Collection Detected")
                        textFormat: Text.PlainText
                        font.pointSize: AppTheme.captionSize
                        font.weight: Font.DemiBold
                        color: AppTheme.accentText
                    }

                    Text {
                        Layout.fillWidth: true
                        text: qsTr("Select specific tracks, renumber them sequentially, or download the full collection.")
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pointSize: AppTheme.captionSize * 0.9
                        color: AppTheme.supportText
                    }
                }

                SecondaryButton {
                    objectName: "curateTracks"
                    Layout.leftMargin: 8
                    tint: AppTheme.accent
                    text: qsTr("Curate Tracks…")
                    Accessible.name: qsTr("Open playlist curation sheet")
                    onClicked: card.form.curateTracks()
                }
            }
        }

        // A link found on the clipboard, offered while the field is empty.
        ColumnLayout {
            objectName: "clipboardOffer"
            Layout.fillWidth: true
            visible: card.form.showsClipboardOffer
            spacing: 8

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: offerText.implicitHeight + 20
                radius: 10
                color: AppTheme.withOpacity(AppTheme.accent, 0.08)
                border.width: AppTheme.hairline
                border.color: AppTheme.withOpacity(AppTheme.accent, 0.3)

                ColumnLayout {
                    id: offerText
                    anchors.fill: parent
                    anchors.margins: 10
                    spacing: 2

                    Row {
                        spacing: 4

                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "doc.on.clipboard"
                            size: 11
                            color: AppTheme.accentText
                        }

                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTr("Link detected in clipboard")
                            textFormat: Text.PlainText
                            font.pointSize: AppTheme.captionSize
                            font.weight: Font.DemiBold
                            color: AppTheme.accentText
                        }
                    }

                    Text {
                        objectName: "clipboardLink"
                        Layout.fillWidth: true
                        text: card.form.clipboardURL
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        maximumLineCount: 1
                        font.pointSize: AppTheme.captionSize * 0.9
                        color: AppTheme.secondary
                    }

                    Text {
                        Layout.fillWidth: true
                        text: qsTr("Only while Quorvel is in the foreground — turn this off in Settings.")
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pointSize: AppTheme.captionSize * 0.9
                        color: AppTheme.supportText
                    }
                }
            }

            RowLayout {
                spacing: 8

                SecondaryButton {
                    objectName: "acceptClipboardOffer"
                    tint: AppTheme.accent
                    text: card.form.clipboardOfferTitle
                    Accessible.name: qsTr("Paste clipboard link and start download or preview")
                    onClicked: card.form.acceptClipboardOffer()
                }

                IconButton {
                    id: dismissOffer
                    objectName: "dismissClipboardOffer"
                    size: 24
                    tint: AppTheme.secondary
                    symbol: "xmark"
                    text: qsTr("Dismiss clipboard suggestion")
                    onClicked: card.form.dismissClipboardOffer()

                    PlainToolTip {
                        visible: dismissOffer.hovered
                        text: qsTr("Dismiss clipboard suggestion")
                    }
                }

                Item {
                    Layout.fillWidth: true
                }
            }
        }
    }
}

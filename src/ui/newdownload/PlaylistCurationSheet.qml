import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Quorvel

// The playlist curation sheet: shown while the form's playlist is being curated,
// it reads the playlist's entries, lets the user filter and pick them and choose
// the options they share, and queues the picked ones as one numbered batch.
// Titles and uploaders come from the site and are shown as plain text.
AppDialog {
    id: sheet
    objectName: "playlistCurationSheet"

    property alias vm: curation.vm
    readonly property PlaylistCurationModel model: curation

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    visible: curation.presented
    closePolicy: Popup.CloseOnEscape
    width: Math.max(640, Math.min(800, parent ? parent.width - 40 : 700, 700))
    height: Math.max(480, Math.min(720, parent ? parent.height - 40 : 560, 560))
    padding: 0
    // The sheet's own heading shows the title.
    title: qsTr("Curate Playlist Tracks")
    header: Item {}

    // However it closes (Escape included), a reading still running stops.
    onClosed: curation.cancel()

    PlaylistCurationModel {
        id: curation
        objectName: "curationModel"
    }

    background: Rectangle {
        radius: AppTheme.radiusXLarge
        color: AppTheme.canvas
        border.width: AppTheme.hairline
        border.color: AppTheme.border
    }

    ColumnLayout {
        objectName: "curationSheetContent"
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 18
            Layout.bottomMargin: 12
            spacing: AppTheme.spacingLarge

            SymbolIcon {
                name: "music.note.list"
                size: 24
                color: AppTheme.accentText
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: AppTheme.spacingXXSmall

                Text {
                    Layout.fillWidth: true
                    text: qsTr("Curate Playlist Tracks")
                    textFormat: Text.PlainText
                    font.pointSize: AppTheme.title3Size
                    font.bold: true
                    color: AppTheme.primaryText
                }

                Text {
                    objectName: "curationSubtitle"
                    text: curation.headerSubtitle
                    textFormat: Text.PlainText
                    font.pointSize: AppTheme.captionSize
                    color: AppTheme.secondary
                }
            }

            T.Button {
                id: closeButton
                objectName: "curationClose"
                implicitWidth: 24
                implicitHeight: 24
                hoverEnabled: true
                Accessible.name: qsTr("Close playlist curation sheet")
                onClicked: curation.cancel()

                background: Item {}
                contentItem: Item {
                    SymbolIcon {
                        anchors.centerIn: parent
                        name: "xmark.circle.fill"
                        size: 18
                        color: AppTheme.secondary
                    }
                }

                PlainToolTip {
                    visible: closeButton.hovered
                    text: qsTr("Close")
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: AppTheme.divider
            color: AppTheme.border
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: curation.body

            // Reading.
            ColumnLayout {
                spacing: AppTheme.spacingLarge

                Item {
                    Layout.fillHeight: true
                }

                BusyIndicator {
                    objectName: "curationProgress"
                    Layout.alignment: Qt.AlignHCenter
                    running: curation.isFetching
                }

                // As wide as the sheet: the column is no wider than what fills it.
                Text {
                    objectName: "curationReadingText"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: qsTr("Extracting playlist entries…")
                    textFormat: Text.PlainText
                    font.pointSize: AppTheme.calloutSize
                    color: AppTheme.secondary
                }

                Item {
                    Layout.fillHeight: true
                }
            }

            // Failed.
            ColumnLayout {
                spacing: AppTheme.spacingLarge

                Item {
                    Layout.fillHeight: true
                }

                SymbolIcon {
                    Layout.alignment: Qt.AlignHCenter
                    name: "exclamationmark.triangle.fill"
                    size: 32
                    color: AppTheme.dangerText
                }

                Text {
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTr("Failed to load playlist")
                    textFormat: Text.PlainText
                    font.pointSize: AppTheme.bodySize
                    font.weight: Font.DemiBold
                    color: AppTheme.primaryText
                }

                Text {
                    objectName: "curationError"
                    Layout.fillWidth: true
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    text: curation.fetchError
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font.pointSize: AppTheme.captionSize
                    color: AppTheme.secondary
                }

                SecondaryButton {
                    objectName: "curationRetry"
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTr("Retry")
                    tint: AppTheme.accent
                    onClicked: curation.retry()
                }

                Item {
                    Layout.fillHeight: true
                }
            }

            // The list.
            ColumnLayout {
                spacing: AppTheme.spacingLarge

                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    Layout.topMargin: 10
                    spacing: 10

                    SearchField {
                        Layout.fillWidth: true
                        color: AppTheme.canvas
                        radius: AppTheme.radiusMedium
                        fieldObjectName: "curationFilter"
                        clearObjectName: "curationClearFilter"
                        placeholderText: qsTr("Filter tracks by title or artist…")
                        accessibleName: qsTr("Filter tracks")
                        clearAccessibleName: qsTr("Clear track filter")
                        text: curation.filterText
                        onEdited: text => curation.filterText = text
                        onClearRequested: curation.filterText = ""
                    }

                    SecondaryButton {
                        objectName: "curationSelectAll"
                        text: qsTr("Select All")
                        tint: AppTheme.accent
                        onClicked: curation.selectAll()
                    }

                    SecondaryButton {
                        objectName: "curationDeselectAll"
                        text: qsTr("Deselect All")
                        tint: AppTheme.accent
                        onClicked: curation.deselectAll()
                    }

                    SecondaryButton {
                        objectName: "curationFirst5"
                        text: qsTr("First 5")
                        tint: AppTheme.accent
                        onClicked: curation.selectFirst(5)
                    }

                    SecondaryButton {
                        objectName: "curationFirst10"
                        text: qsTr("First 10")
                        tint: AppTheme.accent
                        onClicked: curation.selectFirst(10)
                    }
                }

                // The options the picked entries share, in as many lines as the sheet needs.
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: options.implicitHeight + 2 * AppTheme.spacingSmall
                    color: AppTheme.withOpacity(AppTheme.canvas, 0.5)

                    FlowLayout {
                        id: options
                        objectName: "curationOptions"
                        x: 20
                        y: AppTheme.spacingSmall
                        width: parent.width - 40
                        spacing: AppTheme.spacingXLarge
                        lineSpacing: AppTheme.spacingSmall

                        AppCheckBox {
                            objectName: "curationNumbering"
                            text: qsTr("Sequential numbering (01 - Title)")
                            font.pointSize: AppTheme.captionSize
                            checked: curation.sequentialNumbering
                            Accessible.name: qsTr("Toggle sequential track numbering in filenames")
                            onToggled: curation.sequentialNumbering = checked
                        }

                        ComboBox {
                            objectName: "curationQuality"
                            width: 130
                            model: curation.qualityLabels
                            currentIndex: curation.qualityIndex
                            font.pointSize: AppTheme.captionSize
                            Accessible.name: qsTr("Quality")
                            onActivated: index => curation.qualityIndex = index
                        }

                        ComboBox {
                            objectName: "curationFormat"
                            width: 150
                            visible: curation.showsAudioFormat
                            model: curation.audioFormatLabels
                            currentIndex: curation.audioFormatIndex
                            font.pointSize: AppTheme.captionSize
                            Accessible.name: qsTr("Format")
                            onActivated: index => curation.audioFormatIndex = index
                        }

                        AppCheckBox {
                            objectName: "curationSponsorBlock"
                            text: qsTr("SponsorBlock")
                            font.pointSize: AppTheme.captionSize
                            checked: curation.enableSponsorBlock
                            onToggled: curation.enableSponsorBlock = checked
                        }

                        AppCheckBox {
                            objectName: "curationSubtitles"
                            text: qsTr("Subtitles")
                            font.pointSize: AppTheme.captionSize
                            checked: curation.downloadSubtitles
                            onToggled: curation.downloadSubtitles = checked
                        }
                    }
                }

                ListView {
                    id: list
                    objectName: "curationList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    spacing: AppTheme.spacingXSmall
                    topMargin: 6
                    bottomMargin: 6
                    model: curation
                    ScrollBar.vertical: AppScrollBar {}

                    delegate: PlaylistCurationRow {
                        x: 20
                        width: ListView.view.width - 40
                        curation: ListView.view.model as PlaylistCurationModel
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: AppTheme.divider
            color: AppTheme.border
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: footer.implicitHeight + 28
            color: AppTheme.surface

            RowLayout {
                id: footer
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                spacing: AppTheme.spacingLarge

                SecondaryButton {
                    objectName: "curationCancel"
                    text: qsTr("Cancel")
                    tint: AppTheme.accent
                    onClicked: curation.cancel()
                }

                Item {
                    Layout.fillWidth: true
                }

                AccentButton {
                    objectName: "curationDownload"
                    symbol: "arrow.down.circle.fill"
                    text: curation.downloadTitle
                    enabled: curation.canDownload
                    Accessible.name: curation.downloadAccessibleName
                    onClicked: curation.download()
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Quorvel

// Quality and format, enhancements and trim: each control writes one option of
// the download through the options model.
ColumnLayout {
    id: section

    required property DownloadOptionsModel options

    // The trim editor has opened.
    signal trimEditorOpened(Item editor)

    spacing: 18

    // Quality & Format
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 8

        RowLayout {
            Layout.fillWidth: true

            Text {
                text: qsTr("Quality & Format")
                textFormat: Text.PlainText
                font.pointSize: AppTheme.bodySize
                font.weight: Font.DemiBold
                color: AppTheme.primaryText
            }

            Item {
                Layout.fillWidth: true
            }

            Text {
                objectName: "standardFormatsHint"
                visible: section.options.showsStandardHint
                text: qsTr("Standard formats shown · exact resolutions discover on fetch")
                textFormat: Text.PlainText
                font.pointSize: AppTheme.captionSize * 0.9
                color: AppTheme.supportText
            }
        }

        ChoiceChipRow {
            objectName: "qualityChips"
            Layout.fillWidth: true
            chips: section.options.qualityChips
            Accessible.name: qsTr("Quality")
        }

        ColumnLayout {
            id: audioFormats
            objectName: "audioFormats"
            Layout.fillWidth: true
            Layout.topMargin: 4
            visible: section.options.isAudioOnly
            spacing: 6
            onVisibleChanged: if (visible) audioArrival.play()

            Arrival {
                id: audioArrival
                target: audioFormats
            }

            Text {
                text: qsTr("Audio Studio Format")
                textFormat: Text.PlainText
                font.pointSize: AppTheme.captionSize
                font.weight: Font.DemiBold
                color: AppTheme.secondary
            }

            ChoiceChipRow {
                objectName: "audioFormatChips"
                Layout.fillWidth: true
                chips: section.options.audioFormatChips
                Accessible.name: qsTr("Audio format")
            }
        }
    }

    // Enhancements
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 8

        Text {
            text: qsTr("Enhancements")
            textFormat: Text.PlainText
            font.pointSize: AppTheme.bodySize
            font.weight: Font.DemiBold
            color: AppTheme.primaryText
        }

        RowLayout {
            spacing: 12

            EnhancementChip {
                id: sponsorBlock
                objectName: "sponsorBlockChip"
                isActive: section.options.sponsorBlockActive
                symbol: section.options.sponsorBlockSymbol
                text: qsTr("SponsorBlock")
                tag: section.options.sponsorBlockTag
                help: qsTr("Skip sponsored segments and self-promotions")
                Accessible.name: qsTr("Toggle SponsorBlock skipping")
                onClicked: section.options.toggleSponsorBlock()
            }

            // Its help says why while a trim range turns it off, so it is shown
            // over the disabled chip too.
            Item {
                implicitWidth: subtitles.implicitWidth
                implicitHeight: subtitles.implicitHeight

                HoverHandler {
                    id: subtitlesHover
                }

                EnhancementChip {
                    id: subtitles
                    objectName: "subtitlesChip"
                    anchors.fill: parent
                    isActive: section.options.subtitlesActive
                    enabled: !section.options.subtitlesBlocked
                    showsHelp: false
                    symbol: section.options.subtitlesSymbol
                    text: qsTr("Subtitles")
                    tag: section.options.subtitlesTag
                    tagIsNote: section.options.subtitlesBlocked
                    help: section.options.subtitlesHelp
                    Accessible.name: section.options.subtitlesAccessibleName
                    onClicked: section.options.toggleSubtitles()
                }

                PlainToolTip {
                    visible: subtitlesHover.hovered
                    text: subtitles.help
                }
            }
        }
    }

    // Trim
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 6

        T.Button {
            id: disclosure
            objectName: "trimDisclosure"
            Layout.fillWidth: true
            implicitWidth: implicitContentWidth + leftPadding + rightPadding
            implicitHeight: implicitContentHeight + topPadding + bottomPadding
            topPadding: 2
            bottomPadding: 2
            hoverEnabled: true
            // It opens and closes the editor: Return goes on to the form.
            property bool leavesReturn: true
            Accessible.name: qsTr("Trim Video (Optional)")
            Accessible.checkable: true
            Accessible.checked: section.options.isTrimExpanded
            onClicked: section.options.toggleTrimExpanded()

            background: Rectangle {
                color: "transparent"
                radius: AppTheme.radiusMedium
                border.width: disclosure.visualFocus ? 2 : 0
                border.color: AppTheme.accent
            }

            contentItem: RowLayout {
                spacing: 8

                SymbolIcon {
                    name: "chevron.right"
                    size: 12
                    color: AppTheme.secondary
                    rotation: section.options.isTrimExpanded ? 90 : 0

                    MotionBehavior on rotation {
                        motion: AppMotion.Tactile
                    }
                }

                SymbolIcon {
                    name: "scissors"
                    size: 14
                    color: AppTheme.primaryText
                }

                Text {
                    text: qsTr("Trim Video (Optional)")
                    textFormat: Text.PlainText
                    font.pointSize: AppTheme.bodySize
                    font.weight: Font.DemiBold
                    color: AppTheme.primaryText
                }

                AccentBadge {
                    objectName: "trimActiveTag"
                    visible: section.options.hasActiveTrim
                    text: qsTr("Active")
                    font.pointSize: AppTheme.captionSize * 0.9
                    font.bold: true
                }

                Item {
                    Layout.fillWidth: true
                }
            }
        }

        // The trim editor's place: over the video's duration (trimDuration), bound to the
        // form's trim range.
        Loader {
            id: trimEditor
            objectName: "trimEditor"
            Layout.fillWidth: true
            Layout.topMargin: 4
            active: section.options.showsTrimEditor
            visible: active
            sourceComponent: TrimSectionView {}
            // The editor reaches nothing outside itself: its bounds' owner and
            // the duration are tied to the form here.
            onLoaded: {
                const editor = trimEditor.item as TrimSectionView
                editor.preview = Qt.binding(() => section.options.vm.preview)
                editor.duration = Qt.binding(() => section.options.trimDuration)
                trimArrival.play()
                section.trimEditorOpened(trimEditor)
            }

            Arrival {
                id: trimArrival
                target: trimEditor
            }
        }

        Text {
            objectName: "trimNote"
            Layout.fillWidth: true
            Layout.topMargin: 4
            visible: section.options.showsTrimNote
            text: section.options.trimNote
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pointSize: AppTheme.captionSize
            color: AppTheme.supportText
        }
    }
}

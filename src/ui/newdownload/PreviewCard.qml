import QtQuick
import QtQuick.Layouts
import Quorvel

// The details of the link once read: the poster with the site and the running
// time over it, the title, the site and uploader, and the video's page.
AppSurface {
    id: surface
    objectName: "previewCard"

    required property PreviewCardModel card

    padding: 16

    RowLayout {
        anchors.fill: parent
        spacing: 14

        Item {
            id: poster
            objectName: "poster"
            Layout.alignment: Qt.AlignTop
            implicitWidth: 176
            implicitHeight: 100

            // The poster while there is no picture.
            Rectangle {
                anchors.fill: parent
                radius: AppTheme.radiusLarge
                color: AppTheme.raised

                Rectangle {
                    anchors.fill: parent
                    radius: parent.radius
                    gradient: Gradient {
                        GradientStop {
                            position: 0
                            color: AppTheme.withOpacity(AppTheme.surface, 0.4)
                        }
                        GradientStop {
                            position: 1
                            color: AppTheme.withOpacity(AppTheme.canvas, 0.6)
                        }
                    }
                }

                Rectangle {
                    anchors.centerIn: parent
                    width: 44
                    height: 44
                    radius: 22
                    color: AppTheme.withOpacity(AppTheme.surface, 0.85)
                    border.width: AppTheme.hairline
                    border.color: AppTheme.border

                    SymbolIcon {
                        objectName: "posterSymbol"
                        anchors.centerIn: parent
                        anchors.horizontalCenterOffset: surface.card.placeholderSymbolOffset
                        name: surface.card.placeholderSymbol
                        size: 18
                        color: AppTheme.accentText
                    }
                }
            }

            MediaThumbnail {
                anchors.fill: parent
                remoteURL: surface.card.thumbnailURL
                isAudio: surface.card.isAudio
                // The poster above shows through until the picture comes.
                placeholder: Component {
                    Item {}
                }
            }

            Rectangle {
                objectName: "siteTag"
                visible: surface.card.showsSiteTag
                x: 6
                y: 6
                // A long site name gives way on the poster rather than run over the title.
                width: Math.min(siteTagText.implicitWidth + 12, poster.width - 12)
                height: siteTagText.implicitHeight + 5
                radius: height / 2
                color: Qt.rgba(0, 0, 0, 0.6)

                Text {
                    id: siteTagText
                    objectName: "siteTagText"
                    anchors.centerIn: parent
                    width: parent.width - 12
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                    text: surface.card.siteTag
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    font.weight: Font.Medium
                    color: "white"
                }
            }

            Rectangle {
                objectName: "durationBadge"
                visible: surface.card.showsDuration
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 6
                width: durationText.implicitWidth + 12
                height: durationText.implicitHeight + 5
                radius: AppTheme.radiusSmall
                color: Qt.rgba(0, 0, 0, 0.8)

                Text {
                    id: durationText
                    objectName: "durationText"
                    anchors.centerIn: parent
                    text: surface.card.duration
                    textFormat: Text.PlainText
                    font.pointSize: AppTheme.captionSize * 0.9
                    font.weight: Font.DemiBold
                    color: "white"
                }
            }
        }

        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            Layout.fillWidth: true
            spacing: 7

            Text {
                objectName: "previewTitle"
                Layout.fillWidth: true
                text: surface.card.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.pointSize: AppTheme.bodySize
                font.weight: Font.DemiBold
                color: AppTheme.primaryText
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 6

                Text {
                    objectName: "previewSite"
                    // A long site name gives way too, rather than widen the card.
                    Layout.fillWidth: true
                    Layout.maximumWidth: implicitWidth
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    text: surface.card.site
                    textFormat: Text.PlainText
                    font.pointSize: AppTheme.captionSize
                    color: AppTheme.secondary
                }

                Text {
                    visible: surface.card.showsUploader
                    text: "·"
                    textFormat: Text.PlainText
                    font.pointSize: AppTheme.captionSize
                    color: AppTheme.secondary
                }

                Text {
                    objectName: "previewUploader"
                    Layout.fillWidth: true
                    visible: surface.card.showsUploader
                    text: surface.card.uploader
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pointSize: AppTheme.captionSize
                    color: AppTheme.secondary
                }
            }

            SecondaryButton {
                objectName: "openInBrowser"
                visible: surface.card.canOpenInBrowser
                tint: AppTheme.accent
                symbol: "arrow.up.right"
                text: qsTr("Open in Browser")
                onClicked: surface.card.openInBrowser()
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.preferredWidth: 0
        }
    }
}

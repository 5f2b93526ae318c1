import QtQuick
import QtQuick.Layouts
import Quorvel

// The foot of the form: how far the link is from being downloadable, what
// Download will do, and the Download button.
Rectangle {
    id: bar
    objectName: "summaryBar"

    required property DownloadSummaryModel summary

    implicitHeight: row.implicitHeight + 2 * 14
    radius: 10
    color: AppTheme.surface
    border.width: AppTheme.hairline
    border.color: AppTheme.border

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 14
        spacing: 12

        ColumnLayout {
            objectName: "summaryStatus"
            Layout.fillWidth: true
            spacing: 2
            Accessible.role: Accessible.StaticText
            Accessible.name: bar.summary.accessibleSummary

            Text {
                objectName: "readinessHeadline"
                text: bar.summary.headline
                textFormat: Text.PlainText
                font.pointSize: AppTheme.captionSize
                font.weight: Font.Medium
                color: bar.summary.isActionable ? AppTheme.secondary : AppTheme.supportText
            }

            Text {
                objectName: "readinessDetail"
                visible: bar.summary.detail.length > 0
                text: bar.summary.detail
                textFormat: Text.PlainText
                font.pointSize: AppTheme.captionSize * 0.9
                color: AppTheme.supportText
            }

            RowLayout {
                objectName: "planLine"
                Layout.fillWidth: true
                spacing: 4

                // The quality is the last clause to be cut short.
                Text {
                    objectName: "planQuality"
                    Layout.minimumWidth: Math.min(implicitWidth, 90)
                    text: bar.summary.qualityLabel
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pointSize: AppTheme.calloutSize
                    font.bold: true
                    color: bar.summary.isActionable ? AppTheme.primaryText : AppTheme.supportText
                }

                Repeater {
                    model: bar.summary.otherClauses

                    Text {
                        required property string modelData

                        text: "· " + modelData
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pointSize: AppTheme.captionSize
                        color: AppTheme.accentText
                    }
                }

                Item {
                    Layout.fillWidth: true
                }
            }
        }

        // The hint shows over the button whether it is enabled or not.
        Item {
            implicitWidth: download.implicitWidth
            implicitHeight: download.implicitHeight

            HoverHandler {
                id: downloadHover
            }

            AccentButton {
                id: download
                objectName: "downloadButton"
                anchors.fill: parent
                symbol: "arrow.down.circle.fill"
                text: qsTr("Download")
                enabled: bar.summary.canDownload
                Accessible.name: bar.summary.downloadAccessibleName
                Accessible.description: bar.summary.hint
                onClicked: bar.summary.download()
            }

            PlainToolTip {
                visible: downloadHover.hovered
                text: bar.summary.hint
            }
        }
    }
}

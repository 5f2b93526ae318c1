pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Quorvel

// The trim editor: a track standing for the whole video on which a tap moves
// the nearer bound, two handles and the selected stretch between them to drag,
// one-second steppers for each bound and a summary of what is kept. The bounds
// live in the preview model; every number comes from the TrimSectionModel.
Rectangle {
    id: editor
    objectName: "trimSection"

    // Owns the bounds.
    property alias preview: trimModel.preview
    // The video's length in seconds, as read.
    property alias duration: trimModel.duration
    readonly property TrimSectionModel model: trimModel

    implicitWidth: 420
    implicitHeight: column.implicitHeight + 2 * AppTheme.spacingXLarge
    radius: AppTheme.radiusXLarge
    color: AppTheme.surface
    border.width: AppTheme.hairline
    border.color: AppTheme.border

    TrimSectionModel {
        id: trimModel
        objectName: "trimModel"
        trackWidth: track.width
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: AppTheme.spacingXLarge
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: AppTheme.spacingMedium

            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: AppTheme.spacingXXSmall

                Text {
                    text: qsTr("Trim Video")
                    textFormat: Text.PlainText
                    font.pointSize: AppTheme.bodySize
                    font.weight: Font.DemiBold
                    color: AppTheme.primaryText
                }

                Text {
                    Layout.fillWidth: true
                    text: qsTr("Instant & lossless — cuts video directly without quality loss or re-encoding.")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pointSize: AppTheme.captionSize
                    color: AppTheme.secondary
                }
            }

            // Its room is kept while it is hidden: the text beside it wraps
            // the same way whether a trim is set or not, so the first step
            // moves nothing under the pointer.
            Item {
                Layout.alignment: Qt.AlignTop
                implicitWidth: resetTrim.implicitWidth
                implicitHeight: resetTrim.implicitHeight

                SecondaryButton {
                    id: resetTrim
                    objectName: "resetTrim"
                    visible: trimModel.hasTrim
                    text: qsTr("Reset Trim")
                    tint: AppTheme.accent
                    Accessible.name: qsTr("Reset trim to entire video duration")
                    onClicked: trimModel.resetTrim()
                }
            }
        }

        Item {
            id: track
            objectName: "trimTrack"
            Layout.fillWidth: true
            implicitHeight: 40

            // One cursor for the whole track, set by the elements' hover and drag rules.
            HoverHandler {
                cursorShape: trimModel.cursorShape
            }

            Rectangle {
                id: strip
                objectName: "trimStrip"
                anchors.verticalCenter: parent.verticalCenter
                width: track.width
                height: 38
                radius: AppTheme.radiusMedium
                color: "transparent"
                clip: true

                Row {
                    anchors.fill: parent
                    spacing: 2

                    Repeater {
                        model: trimModel.stripSegments

                        Rectangle {
                            required property int index
                            width: trimModel.stripSegmentWidth
                            height: 38
                            radius: AppTheme.radiusSmall
                            color: index % 2 === 0 ? AppTheme.surface : AppTheme.raised
                        }
                    }
                }

                Rectangle {
                    anchors.fill: parent
                    radius: parent.radius
                    color: "transparent"
                    border.width: AppTheme.hairline
                    border.color: AppTheme.border
                }

                TapHandler {
                    onTapped: point => trimModel.tapTrack(point.position.x)
                }
            }

            Rectangle {
                objectName: "trimStretch"
                anchors.verticalCenter: parent.verticalCenter
                x: trimModel.startX
                width: trimModel.stretchWidth
                height: 38
                radius: AppTheme.radiusSmall
                color: AppTheme.withOpacity(AppTheme.accent, trimModel.stretchFillOpacity)
                border.width: 1
                border.color: AppTheme.withOpacity(AppTheme.accent, trimModel.stretchStrokeOpacity)

                HoverHandler {
                    onHoveredChanged: trimModel.rangeHovered(hovered)
                }

                DragHandler {
                    target: null
                    dragThreshold: trimModel.rangeDragThreshold
                    yAxis.enabled: false
                    onTranslationChanged: {
                        if (active)
                            trimModel.dragRangeChanged(translation.x)
                    }
                    onActiveChanged: {
                        if (!active)
                            trimModel.dragRangeEnded()
                    }
                }
            }

            TrimHandleView {
                objectName: "trimStartHandle"
                anchors.verticalCenter: parent.verticalCenter
                x: trimModel.startX - trimModel.handleHitWidth / 2
                isStart: true
                isActive: trimModel.isDraggingIn
                isHovering: trimModel.isHoveringInHandle
                formattedValue: trimModel.startText
                seconds: trimModel.startSeconds
                duration: trimModel.duration
                dragThreshold: trimModel.handleDragThreshold
                onIncrement: trimModel.adjustIn(1)
                onDecrement: trimModel.adjustIn(-1)
                onDragMoved: translation => trimModel.dragInChanged(translation)
                onDragFinished: trimModel.dragInEnded()
                onHoverMoved: inside => trimModel.inHandleHovered(inside)
            }

            TrimHandleView {
                objectName: "trimEndHandle"
                anchors.verticalCenter: parent.verticalCenter
                x: trimModel.endX - trimModel.handleHitWidth / 2
                isStart: false
                isActive: trimModel.isDraggingOut
                isHovering: trimModel.isHoveringOutHandle
                formattedValue: trimModel.endText
                seconds: trimModel.endSeconds
                duration: trimModel.duration
                dragThreshold: trimModel.handleDragThreshold
                onIncrement: trimModel.adjustOut(1)
                onDecrement: trimModel.adjustOut(-1)
                onDragMoved: translation => trimModel.dragOutChanged(translation)
                onDragFinished: trimModel.dragOutEnded()
                onHoverMoved: inside => trimModel.outHandleHovered(inside)
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: AppTheme.spacingLarge

            RowLayout {
                spacing: AppTheme.spacingXSmall

                Text {
                    objectName: "trimInLabel"
                    text: trimModel.inLabel
                    textFormat: Text.PlainText
                    font.pointSize: AppTheme.captionSize
                    font.weight: Font.Medium
                    color: AppTheme.secondary
                }

                SymbolIcon {
                    name: "arrow.right.to.line"
                    size: 11
                    color: AppTheme.secondary
                }

                TrimStepperButton {
                    objectName: "trimStartMinus"
                    symbol: "minus"
                    stepEnabled: trimModel.startMinusEnabled
                    help: trimModel.startMinusHelp
                    accessibleName: trimModel.startMinusName
                    onStepped: trimModel.adjustIn(-1)
                }

                TrimStepperButton {
                    objectName: "trimStartPlus"
                    symbol: "plus"
                    stepEnabled: trimModel.startPlusEnabled
                    help: trimModel.startPlusHelp
                    accessibleName: trimModel.startPlusName
                    onStepped: trimModel.adjustIn(1)
                }
            }

            Item {
                Layout.fillWidth: true
            }

            Rectangle {
                implicitWidth: summary.implicitWidth + 16
                implicitHeight: summary.implicitHeight + 6
                radius: height / 2
                color: trimModel.hasTrim ? AppTheme.withOpacity(AppTheme.accent, 0.12) : AppTheme.raised

                Text {
                    id: summary
                    objectName: "trimSummary"
                    anchors.centerIn: parent
                    text: trimModel.selectionSummary
                    textFormat: Text.PlainText
                    font.pointSize: AppTheme.captionSize * 0.92
                    font.weight: Font.Medium
                    color: trimModel.hasTrim ? AppTheme.accentText : AppTheme.secondary
                }
            }

            Item {
                Layout.fillWidth: true
            }

            RowLayout {
                spacing: AppTheme.spacingXSmall

                Text {
                    objectName: "trimOutLabel"
                    text: trimModel.outLabel
                    textFormat: Text.PlainText
                    font.pointSize: AppTheme.captionSize
                    font.weight: Font.Medium
                    color: AppTheme.secondary
                }

                SymbolIcon {
                    name: "arrow.left.to.line"
                    size: 11
                    color: AppTheme.secondary
                }

                TrimStepperButton {
                    objectName: "trimEndMinus"
                    symbol: "minus"
                    stepEnabled: trimModel.endMinusEnabled
                    help: trimModel.endMinusHelp
                    accessibleName: trimModel.endMinusName
                    onStepped: trimModel.adjustOut(-1)
                }

                TrimStepperButton {
                    objectName: "trimEndPlus"
                    symbol: "plus"
                    stepEnabled: trimModel.endPlusEnabled
                    help: trimModel.endPlusHelp
                    accessibleName: trimModel.endPlusName
                    onStepped: trimModel.adjustOut(1)
                }
            }
        }
    }
}

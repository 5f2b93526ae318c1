import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Quorvel

// The toolbar's engine health pill: a coloured dot (a spinner while the status
// feed is fetched) and a short text; a click asks for a refresh when the pill
// can. The health sentence is its hover help.
Item {
    id: root

    property alias healthLevel: pill.healthLevel
    property alias healthCopy: pill.healthCopy
    property alias refreshing: pill.refreshing
    property alias canRefresh: pill.canRefresh
    readonly property StatusPillState model: pill

    signal refreshRequested()

    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight

    PlainToolTip {
        objectName: "pillToolTip"
        visible: hover.hovered
        text: pill.helpText
        delay: 600
    }

    StatusPillState {
        id: pill
        hovering: hover.hovered
        onRefreshRequested: root.refreshRequested()
    }

    HoverHandler {
        id: hover
    }

    T.Button {
        id: button
        objectName: "pillButton"
        anchors.fill: parent
        enabled: pill.clickEnabled
        leftPadding: AppTheme.spacingXSmall
        rightPadding: AppTheme.spacingXSmall
        topPadding: 5
        bottomPadding: 5
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        implicitHeight: implicitContentHeight + topPadding + bottomPadding
        Accessible.name: pill.accessibleName
        onClicked: pill.activate()

        background: Item {}

        contentItem: Row {
            spacing: AppTheme.spacingSmall

            Item {
                anchors.verticalCenter: parent.verticalCenter
                width: 12
                height: 12

                Rectangle {
                    objectName: "dot"
                    anchors.centerIn: parent
                    width: 7
                    height: 7
                    radius: 3.5
                    color: pill.dotColor
                    scale: pill.dotScale
                    opacity: pill.dotOpacity

                    MotionBehavior on color {
                        motion: AppMotion.Smooth
                        animated: pill.animated
                    }
                    MotionBehavior on scale {
                        animated: pill.animated
                    }
                    MotionBehavior on opacity {
                        animated: pill.animated
                    }
                }

                BusyIndicator {
                    objectName: "spinner"
                    anchors.fill: parent
                    padding: 0
                    running: pill.showsSpinner
                    scale: pill.spinnerScale
                    opacity: pill.spinnerScale
                    Accessible.name: qsTr("Checking engine status…")

                    MotionBehavior on scale {
                        animated: pill.animated
                    }
                }
            }

            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: pill.shortText
                textFormat: Text.PlainText
                wrapMode: Text.NoWrap
                font.pointSize: AppTheme.captionSize
                font.weight: Font.Medium
                color: pill.textColor

                MotionBehavior on color {
                    animated: pill.animated
                }
            }
        }
    }
}

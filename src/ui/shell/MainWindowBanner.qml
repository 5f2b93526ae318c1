import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvel

// The one banner above the main window's screen: a data-recovery notice, a
// failed write to disk or the engine's health, by priority; nothing when none
// applies. Bind `state`'s inputs to the app model and handle its signals.
Rectangle {
    id: banner

    readonly property BannerState model: bannerState
    property alias dataRecoveryNotice: bannerState.dataRecoveryNotice
    property alias dataRecoveryBackupPath: bannerState.dataRecoveryBackupPath
    property alias lastWriteFailed: bannerState.lastWriteFailed
    property alias healthLevel: bannerState.healthLevel
    property alias healthCopy: bannerState.healthCopy

    signal showBackupRequested(string path)
    signal refreshRequested()
    signal dataRecoveryDismissed()
    signal writeFailureDismissed()

    visible: bannerState.shown
    implicitHeight: visible ? row.implicitHeight + 2 * AppTheme.spacingMedium : 0
    implicitWidth: row.implicitWidth + 2 * AppTheme.spacingXLarge
    color: bannerState.backgroundColor

    BannerState {
        id: bannerState
        onShowBackupRequested: path => banner.showBackupRequested(path)
        onRefreshRequested: banner.refreshRequested()
        onDataRecoveryDismissed: banner.dataRecoveryDismissed()
        onWriteFailureDismissed: banner.writeFailureDismissed()
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: AppTheme.spacingXLarge
        anchors.rightMargin: AppTheme.spacingXLarge
        anchors.topMargin: AppTheme.spacingMedium
        anchors.bottomMargin: AppTheme.spacingMedium
        spacing: bannerState.centred ? AppTheme.spacingMedium : 10

        SymbolIcon {
            Layout.alignment: bannerState.centred ? Qt.AlignVCenter : Qt.AlignTop
            name: bannerState.symbol
            size: 16
            color: bannerState.symbolColor
        }

        ColumnLayout {
            Layout.alignment: bannerState.centred ? Qt.AlignVCenter : Qt.AlignTop
            Layout.fillWidth: true
            spacing: AppTheme.spacingXXSmall

            Text {
                visible: bannerState.title.length > 0
                text: bannerState.title
                textFormat: Text.PlainText
                font.pointSize: AppTheme.captionSize
                font.weight: Font.DemiBold
                color: AppTheme.primaryText
            }

            Text {
                id: message
                objectName: "message"
                Layout.fillWidth: true
                text: bannerState.message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: bannerState.messageLines
                elide: Text.ElideRight
                font.pointSize: AppTheme.captionSize
                font.weight: bannerState.messageWeight
                color: bannerState.messageColor

                HoverHandler {
                    id: messageHover
                }
                PlainToolTip {
                    objectName: "messageToolTip"
                    visible: messageHover.hovered && bannerState.messageHelp.length > 0
                    text: bannerState.messageHelp
                    delay: 600
                }
            }
        }

        SecondaryButton {
            objectName: "action"
            Layout.alignment: bannerState.centred ? Qt.AlignVCenter : Qt.AlignTop
            Layout.leftMargin: AppTheme.spacingMedium
            visible: bannerState.showsAction
            text: bannerState.actionTitle
            tint: bannerState.actionTint
            Accessible.name: bannerState.actionAccessibleName
            onClicked: bannerState.performAction()
        }

        IconButton {
            objectName: "dismiss"
            Layout.alignment: Qt.AlignTop
            Layout.leftMargin: bannerState.showsAction ? 0 : AppTheme.spacingMedium
            visible: bannerState.showsDismiss
            symbol: "xmark"
            size: 28
            tint: AppTheme.secondary
            text: bannerState.dismissAccessibleName
            onClicked: bannerState.dismiss()
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: AppTheme.divider
        color: AppTheme.border
    }
}

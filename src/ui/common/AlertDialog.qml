import QtQuick
import Quorvel

// A modal message with one dismiss button and, when `actionTitle` is set, a
// follow-up button before it. The text is shown as it is. The dismiss button is
// the default: Return and Enter click it.
AppDialog {
    id: alert

    property string text
    property string actionTitle
    property string dismissTitle: qsTr("OK")

    signal actionChosen()

    // Narrower in a small window, such as the tray's.
    width: Math.min(420, parent ? parent.width - 2 * AppTheme.spacingLarge : 420)
    defaultButton: dismissButton

    contentItem: PlainLabel {
        objectName: "alertText"
        text: alert.text
        wrapMode: Text.Wrap
        font.pointSize: AppTheme.bodySize
        color: AppTheme.primaryText
    }

    buttons: [
        SecondaryButton {
            objectName: "alertAction"
            visible: alert.actionTitle.length > 0
            text: alert.actionTitle
            onClicked: {
                alert.actionChosen()
                alert.close()
            }
        },
        AccentButton {
            id: dismissButton
            objectName: "alertDismiss"
            text: alert.dismissTitle
            onClicked: alert.accept()
        }
    ]
}

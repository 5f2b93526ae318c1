import QtQuick
import Quorvel

// A question before an action that can't be undone: a title, what will happen,
// Cancel and the action, drawn in the danger tint. Cancel, Escape and a click
// outside close it without acting; the keyboard starts on Cancel, so a stray
// Return acts on nothing.
AppDialog {
    id: confirm

    property string text
    property string confirmText
    property string cancelText: qsTr("Cancel")
    property string messageObjectName
    property string confirmObjectName
    property string cancelObjectName

    signal confirmed()

    // Some forty characters of its text to a line.
    width: AppTheme.bodySize * 40
    defaultButton: cancelButton

    contentItem: PlainLabel {
        objectName: confirm.messageObjectName
        text: confirm.text
        wrapMode: Text.Wrap
        font.pointSize: AppTheme.bodySize
        color: AppTheme.primaryText
    }

    buttons: [
        SecondaryButton {
            id: cancelButton
            objectName: confirm.cancelObjectName
            text: confirm.cancelText
            onClicked: confirm.reject()
        },
        SecondaryButton {
            objectName: confirm.confirmObjectName
            tint: AppTheme.danger
            text: confirm.confirmText
            onClicked: confirm.confirmed()
        }
    ]
}

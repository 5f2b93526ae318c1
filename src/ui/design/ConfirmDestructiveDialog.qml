import QtQuick
import QtQuick.Controls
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
    property string titleObjectName
    property string messageObjectName
    property string confirmObjectName
    property string cancelObjectName

    signal confirmed()

    readonly property real margin: AppTheme.spacingXLarge + AppTheme.spacingXSmall

    // Some forty characters of its text to a line.
    width: AppTheme.bodySize * 40
    padding: margin
    defaultButton: cancelButton

    header: Text {
        objectName: confirm.titleObjectName
        leftPadding: confirm.margin
        rightPadding: confirm.margin
        topPadding: confirm.margin
        text: confirm.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pointSize: AppTheme.bodySize
        font.weight: Font.DemiBold
        color: AppTheme.primaryText
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    contentItem: PlainLabel {
        objectName: confirm.messageObjectName
        text: confirm.text
        wrapMode: Text.Wrap
        font.pointSize: AppTheme.bodySize
        color: AppTheme.primaryText
    }

    footer: DialogButtonBox {
        leftPadding: confirm.margin
        rightPadding: confirm.margin
        bottomPadding: confirm.margin
        spacing: AppTheme.spacingMedium

        SecondaryButton {
            id: cancelButton
            objectName: confirm.cancelObjectName
            text: confirm.cancelText
            onClicked: confirm.reject()
        }
        SecondaryButton {
            objectName: confirm.confirmObjectName
            tint: AppTheme.danger
            text: confirm.confirmText
            onClicked: confirm.confirmed()
        }
    }
}

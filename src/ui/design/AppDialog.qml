import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Quorvel

// A modal dialog of the application: its title, its body and its buttons (at
// the foot, trailing, in the order given) all keep one margin from its edges.
// The keyboard starts on its default button, which Return and Enter then click
// (as every focused button), and Escape closes it without acting.
Dialog {
    id: dialog

    // The button the keyboard starts on; none leaves the focus where it is.
    property T.AbstractButton defaultButton
    property string titleObjectName
    property alias buttons: buttonBox.contentData
    readonly property real margin: AppTheme.spacingXLarge + AppTheme.spacingXSmall

    anchors.centerIn: Overlay.overlay
    modal: true
    padding: margin

    // The title sits in the header rather than being it: the dialog sets its
    // header's height, and a wrapped text given a height lays itself out again,
    // which never settled when the desktop's font changed.
    header: Item {
        visible: titleText.text.length > 0
        implicitWidth: titleText.implicitWidth
        implicitHeight: titleText.implicitHeight

        Text {
            id: titleText
            objectName: dialog.titleObjectName
            width: parent.width
            leftPadding: dialog.margin
            rightPadding: dialog.margin
            topPadding: dialog.margin
            text: dialog.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pointSize: AppTheme.bodySize
            font.weight: Font.DemiBold
            color: AppTheme.primaryText
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }

    footer: DialogButtonBox {
        id: buttonBox
        visible: count > 0
        leftPadding: dialog.margin
        rightPadding: dialog.margin
        bottomPadding: dialog.margin
        topPadding: 0
        spacing: AppTheme.spacingMedium
    }

    onOpened: {
        if (defaultButton)
            defaultButton.forceActiveFocus(Qt.TabFocusReason)
    }
}

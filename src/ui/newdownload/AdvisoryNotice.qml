import QtQuick
import QtQuick.Layouts
import Quorvel

// One notice of the New Download form: a row with a symbol, its message and
// detail and at most one button, or the larger notice of a duplicate with its
// two buttons. Its look comes from the advisories model's roles.
Rectangle {
    id: notice

    // The row's button and, on the large notice, its second one.
    signal actionChosen
    signal secondaryActionChosen

    required property int index
    required property bool isDuplicateNotice
    required property string symbol
    required property color tint
    required property color symbolTint
    required property color textTint
    required property string message
    required property string detail
    required property bool hasDetail
    required property bool hasAction
    required property string actionTitle
    required property string actionHelp
    required property string actionAccessibleName
    required property color actionTint
    required property bool hasSecondaryAction
    required property string secondaryActionTitle
    required property string secondaryActionAccessibleName
    required property color secondaryActionTint

    objectName: "advisory" + index
    Layout.fillWidth: true
    implicitHeight: Math.max(glyph.height, texts.implicitHeight, buttons.implicitHeight) + 2 * notice.padding
    radius: 10
    color: AppTheme.withOpacity(notice.tint, 0.08)
    border.width: AppTheme.hairline
    border.color: AppTheme.withOpacity(notice.tint, notice.isDuplicateNotice ? 0.35 : 0.3)
    Accessible.role: Accessible.Grouping
    Accessible.name: notice.message

    readonly property real padding: notice.isDuplicateNotice ? 12 : 10
    readonly property real spacing: notice.isDuplicateNotice ? 10 : 8

    // Placed by anchors rather than a layout: the texts wrap at the width left
    // between the symbol and the buttons, and the notice takes their height,
    // in one pass.
    SymbolIcon {
        id: glyph
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        name: notice.symbol
        size: notice.isDuplicateNotice ? 16 : 13
        color: notice.symbolTint
        Accessible.ignored: true
    }

    Column {
        id: texts
        anchors.left: glyph.right
        anchors.leftMargin: notice.spacing
        anchors.right: buttons.visible ? buttons.left : parent.right
        // At least 8 between the texts and the buttons.
        anchors.rightMargin: buttons.visible ? notice.spacing + 8 : 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: notice.isDuplicateNotice ? 2 : 1

        Text {
            objectName: "advisoryMessage"
            width: texts.width
            text: notice.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pointSize: notice.isDuplicateNotice ? AppTheme.calloutSize : AppTheme.captionSize
            font.weight: notice.isDuplicateNotice ? Font.DemiBold : Font.Normal
            color: notice.textTint
        }

        Text {
            objectName: "advisoryDetail"
            width: texts.width
            visible: notice.hasDetail
            text: notice.detail
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: notice.isDuplicateNotice ? 4 : 2
            font.pointSize: notice.isDuplicateNotice ? AppTheme.captionSize : AppTheme.captionSize * 0.9
            color: notice.isDuplicateNotice ? AppTheme.secondary : AppTheme.supportText
        }
    }

    Row {
        id: buttons
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        visible: notice.hasAction || notice.hasSecondaryAction
        spacing: notice.spacing

        SecondaryButton {
            id: action
            objectName: "advisoryAction"
            anchors.verticalCenter: parent.verticalCenter
            visible: notice.hasAction
            tint: notice.actionTint
            text: notice.actionTitle
            Accessible.name: notice.actionAccessibleName
            Accessible.description: notice.actionHelp
            onClicked: notice.actionChosen()

            PlainToolTip {
                visible: action.hovered
                text: notice.actionHelp
            }
        }

        SecondaryButton {
            objectName: "advisorySecondaryAction"
            anchors.verticalCenter: parent.verticalCenter
            visible: notice.hasSecondaryAction
            tint: notice.secondaryActionTint
            text: notice.secondaryActionTitle
            Accessible.name: notice.secondaryActionAccessibleName
            onClicked: notice.secondaryActionChosen()
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Quorvel

// A field on a framed plate: a leading symbol, the text and, while there is
// something to clear, a button that clears it. The plate is as tall with the
// button as without, so it never grows under the first keystroke. Focus given
// to it goes to the field.
FocusScope {
    id: search

    property string text
    property string placeholderText
    property string accessibleName
    property string clearAccessibleName
    property string clearToolTip: clearAccessibleName
    property string fieldObjectName
    property string clearObjectName
    property string symbol: "magnifyingglass"
    property bool showsClear: text.length > 0
    property real textSize: AppTheme.calloutSize
    property alias color: plate.color
    property alias radius: plate.radius
    readonly property real clearSize: AppTheme.bodySize + AppTheme.spacingXLarge
    // The width at which the placeholder shows whole beside the symbol (a
    // pixel to spare, as layouts place items on whole pixels).
    readonly property real wholeWidth: 2 * AppTheme.spacingMedium + AppTheme.calloutSize + AppTheme.spacingSmall
                                       + TextFit.naturalWidth(placeholderText, field.font) + 1

    // The field itself takes the keys, whatever within took them last.
    function focusField() {
        field.forceActiveFocus()
    }

    signal edited(string text)
    signal accepted()
    signal clearRequested()
    // Down in the field: the way into the list below it.
    signal downPressed()

    implicitWidth: 200
    implicitHeight: Math.max(field.implicitHeight, clearSize) + 2 * AppTheme.spacingSmall

    Rectangle {
        id: plate
        anchors.fill: parent
        radius: AppTheme.radiusLarge
        color: AppTheme.surface
        border.width: AppTheme.hairline
        border.color: AppTheme.border
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: AppTheme.spacingMedium
        anchors.rightMargin: AppTheme.spacingMedium
        spacing: AppTheme.spacingSmall

        SymbolIcon {
            name: search.symbol
            size: AppTheme.calloutSize
            color: AppTheme.tertiary
        }

        TextField {
            id: field
            objectName: search.fieldObjectName
            Layout.fillWidth: true
            focus: true
            padding: 0
            background: Item {}
            placeholderText: search.placeholderText
            text: search.text
            font.pointSize: search.textSize
            color: AppTheme.primaryText
            selectByMouse: true
            Accessible.name: search.accessibleName
            onTextEdited: search.edited(text)
            onAccepted: search.accepted()
            Keys.onDownPressed: search.downPressed()
        }

        T.Button {
            id: clear
            objectName: search.clearObjectName
            visible: search.showsClear
            implicitWidth: search.clearSize
            implicitHeight: search.clearSize
            hoverEnabled: true
            Accessible.name: search.clearAccessibleName
            onClicked: search.clearRequested()

            background: Item {}
            contentItem: Item {
                SymbolIcon {
                    anchors.centerIn: parent
                    name: "xmark.circle.fill"
                    size: AppTheme.bodySize
                    color: clear.hovered ? AppTheme.secondary : AppTheme.tertiary
                }
            }

            PlainToolTip {
                visible: clear.hovered
                text: search.clearToolTip
            }
        }
    }
}

import QtQuick
import QtQuick.Layouts
import Quorvel

// One cell of the Library table: the title column with its thumbnail and a
// second line, every other column as one line of text. Clicks select, a double
// click opens, a right click asks for the context menu.
Rectangle {
    id: cell

    required property int row
    required property int column
    required property string display
    required property bool isTitleCell
    required property string title
    required property string secondLine
    required property bool secondLineIsWarning
    required property string mediaPath
    required property real duration
    required property bool isAudio
    required property string filePath
    required property bool selected
    required property bool keepsWhole
    required property LibraryScreenModel screen
    // False while the table keeps the cell for reuse.
    property bool inUse: true

    objectName: "libraryCell" + row + "_" + column
    implicitHeight: 40
    color: "transparent"
    Accessible.role: Accessible.Cell
    Accessible.name: isTitleCell ? title : display
    // The line under the title ("Moved or deleted", the height).
    Accessible.description: isTitleCell ? secondLine : ""
    Accessible.selected: selected
    // A cell the table keeps for reuse shows no row: assistive technology skips it.
    Accessible.ignored: !inUse
    TableView.onPooled: inUse = false
    TableView.onReused: inUse = true

    // Alternate rows on a faint band; the selection in the accent colour.
    Rectangle {
        anchors.fill: parent
        visible: cell.selected || cell.row % 2 === 1
        color: cell.selected ? AppTheme.accent : AppTheme.raised
        opacity: cell.selected ? 0.22 : 0.5
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: mouse => {
            cell.TableView.view.forceActiveFocus()
            if (mouse.button === Qt.RightButton)
                cell.screen.openMenu(cell.row)
            else
                cell.screen.clickRow(cell.row, mouse.modifiers)
        }
        onDoubleClicked: mouse => {
            if (mouse.button === Qt.LeftButton)
                cell.screen.openRow(cell.row)
        }
    }

    // Every column but the title: one line, "–" when the value is unknown. A
    // value kept whole (a size, a length, a date) fits its column; were it ever
    // shortened, it would keep its end, the unit.
    Text {
        objectName: cell.keepsWhole ? "libraryCellValue" : "libraryCellText"
        anchors.fill: parent
        anchors.leftMargin: AppTheme.spacingMedium
        anchors.rightMargin: AppTheme.spacingMedium
        visible: !cell.isTitleCell
        verticalAlignment: Text.AlignVCenter
        text: cell.display
        textFormat: Text.PlainText
        elide: cell.keepsWhole ? Text.ElideLeft : Text.ElideRight
        maximumLineCount: 1
        font.pointSize: AppTheme.calloutSize
        color: AppTheme.secondary
    }

    // The title column's thumbnail and two lines, made only in its cells: the
    // other columns of a row are one line of text each.
    Loader {
        anchors.fill: parent
        anchors.leftMargin: AppTheme.spacingMedium
        anchors.rightMargin: AppTheme.spacingMedium
        active: cell.isTitleCell
        Component.onCompleted: setSource("LibraryTitleParts.qml", { cell: cell })
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvel

// A menu item with a symbol of the icon map before its text, so a desktop theme
// that lacks the icon still shows the bundled drawing. Highlighted, it reads on
// the accent plate of the highlight.
MenuItem {
    id: item

    property string symbol
    property bool destructive: false

    Accessible.name: text

    contentItem: RowLayout {
        spacing: 8

        SymbolIcon {
            objectName: "menuSymbol"
            name: item.symbol
            size: AppTheme.bodySize * 1.1
            color: AppTheme.entryText(item.destructive ? AppTheme.dangerText : AppTheme.secondary, item.highlighted)
        }

        Text {
            Layout.fillWidth: true
            text: item.text
            textFormat: Text.PlainText
            font.pointSize: AppTheme.bodySize
            color: AppTheme.entryText(item.destructive ? AppTheme.dangerText : AppTheme.primaryText, item.highlighted)
        }
    }
}

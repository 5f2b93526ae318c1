import QtQuick
import QtQuick.Controls
import Quorvel

// A menu of the menu bar whose items show their shortcut at the right, as wide
// as its widest item.
Menu {
    id: menu

    implicitWidth: {
        let widest = 200
        for (let i = 0; i < menu.count; ++i)
            widest = Math.max(widest, menu.itemAt(i).implicitWidth)
        return widest + menu.leftPadding + menu.rightPadding
    }

    delegate: MenuItem {
        id: menuItem

        rightPadding: menuItem.arrow.implicitWidth + 36

        arrow: Text {
            x: menuItem.width - width - 12
            y: (menuItem.height - height) / 2
            text: menuItem.action?.shortcut ?? ""
            textFormat: Text.PlainText
            font: menuItem.font
            color: AppTheme.entryText(AppTheme.secondary, menuItem.highlighted)
        }
    }
}

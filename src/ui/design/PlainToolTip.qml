import QtQuick
import QtQuick.Controls
import Quorvel

// A hover help that shows its text as it is: what it carries (channel names,
// check errors, the status feed's sentence) comes from outside and is never read
// as markup, which a tooltip's own text would do.
ToolTip {
    id: tip

    delay: 600
    visible: false

    contentItem: Text {
        text: tip.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pointSize: AppTheme.captionSize
        color: AppTheme.primaryText
    }

    background: Rectangle {
        radius: 6
        color: AppTheme.surface
        border.width: 0.5
        border.color: AppTheme.border
    }
}

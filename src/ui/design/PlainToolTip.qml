import QtQuick
import QtQuick.Controls

// A tooltip that shows its text as written. Tooltips carry outside text (a
// feed's sentence, a file's name), in which a tooltip's own text would read
// markup.
ToolTip {
    id: control

    contentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        wrapMode: Text.Wrap
        color: control.palette.toolTipText
    }
}

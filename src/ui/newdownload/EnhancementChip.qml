import QtQuick
import QtQuick.Layouts
import Quorvel

// An option chip with its symbol, its title and an optional tag after it.
EnhancementToggleButton {
    id: chip

    property string tag
    // The tag is a note on why the chip is off rather than a label of its state.
    property bool tagIsNote: false
    property string help
    // Off where a parent shows the help (over a disabled chip).
    property bool showsHelp: true

    Accessible.description: help

    contentItem: RowLayout {
        spacing: 6

        SymbolIcon {
            name: chip.symbol
            size: 13
            color: chip.look.labelColor
        }

        Text {
            text: chip.text
            textFormat: Text.PlainText
            font.pointSize: AppTheme.calloutSize
            font.weight: Font.Medium
            color: chip.look.labelColor
        }

        AccentBadge {
            visible: chip.tag.length > 0 && !chip.tagIsNote
            text: chip.tag
            font.pointSize: AppTheme.captionSize * 0.9
            font.bold: true
        }

        Text {
            visible: chip.tag.length > 0 && chip.tagIsNote
            text: chip.tag
            textFormat: Text.PlainText
            font.pointSize: AppTheme.captionSize * 0.9
            color: AppTheme.supportText
        }
    }

    PlainToolTip {
        visible: chip.showsHelp && chip.hovered
        text: chip.help
    }
}

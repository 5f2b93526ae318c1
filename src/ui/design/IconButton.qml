import QtQuick
import Quorvel

// A square glyph button, exactly `size` points wide and high. Its `text` is
// what assistive technology reads.
StyledButton {
    id: control

    property real size: 28

    styleKind: ButtonStyleState.Icon
    radius: AppTheme.radiusMedium
    padding: 0
    implicitWidth: size
    implicitHeight: size
    width: size
    height: size

    contentItem: Item {
        SymbolIcon {
            anchors.centerIn: parent
            name: control.symbol
            size: control.look.fontSize
            color: control.look.labelColor
        }
    }
}

import QtQuick
import Quorvel

// A queue row's text or labelled button, as its queueButton describes it.
SecondaryButton {
    id: control

    property queueButton button

    text: button.text
    symbol: button.symbol
    tint: button.tint
    enabled: button.enabled
    Accessible.name: button.accessibleName
    Accessible.description: button.help

    PlainToolTip {
        visible: control.hovered && control.button.help.length > 0
        text: control.button.help
    }
}

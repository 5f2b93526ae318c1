import QtQuick
import Quorvel

// One of the trim editor's one-second steppers. Its help shows on hover even
// while it is disabled, since then it says why.
Item {
    id: stepper

    property string symbol
    property string help
    property string accessibleName
    property bool stepEnabled: true
    signal stepped()

    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight

    IconButton {
        id: button
        objectName: stepper.objectName + "Button"
        size: 24
        symbol: stepper.symbol
        tint: AppTheme.secondary
        leavesReturn: true
        enabled: stepper.stepEnabled
        text: stepper.accessibleName
        Accessible.description: stepper.help
        onClicked: stepper.stepped()
    }

    HoverHandler {
        id: hover
    }

    PlainToolTip {
        visible: hover.hovered
        text: stepper.help
    }
}

import QtQuick
import Quorvel

// An option chip that is on or off.
StyledButton {
    property bool isActive: false

    styleKind: ButtonStyleState.EnhancementToggle
    leavesReturn: true
    checkedLook: isActive
    leftPadding: 12
    rightPadding: 12
    topPadding: 7
    bottomPadding: 7
    Accessible.checkable: true
    Accessible.checked: isActive
}

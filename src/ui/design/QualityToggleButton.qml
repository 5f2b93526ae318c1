import QtQuick
import Quorvel

// One chip of a single-choice row (the qualities, the audio formats).
StyledButton {
    id: control

    property bool isSelected: false

    styleKind: ButtonStyleState.QualityToggle
    leavesReturn: true
    checkedLook: isSelected
    leftPadding: 12
    rightPadding: 12
    topPadding: 6
    bottomPadding: 6
    implicitWidth: Math.max(72, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(32, implicitContentHeight + topPadding + bottomPadding)
    Accessible.checkable: true
    Accessible.checked: isSelected
}

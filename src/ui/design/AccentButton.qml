import QtQuick
import Quorvel

// The primary action of a screen.
StyledButton {
    styleKind: ButtonStyleState.Accent
    leftPadding: 18
    rightPadding: 18
    topPadding: 9
    bottomPadding: 9
}

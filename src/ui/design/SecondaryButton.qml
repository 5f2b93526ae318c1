import QtQuick
import Quorvel

// A secondary action that takes its tint when hovered.
StyledButton {
    styleKind: ButtonStyleState.Secondary
    leftPadding: 10
    rightPadding: 10
    topPadding: 6
    bottomPadding: 6
}

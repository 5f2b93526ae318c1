import QtQuick
import QtQuick.Controls
import Quorvel

// The choice of a labelled Settings row. An index of -1 shows no choice (a
// stored value the picker doesn't offer); choosing writes through `chosen`.
ComboBox {
    id: picker

    signal chosen(int index)

    implicitWidth: Math.max(180, implicitContentWidth + leftPadding + rightPadding)
    font.pointSize: AppTheme.calloutSize
    onActivated: index => picker.chosen(index)
}

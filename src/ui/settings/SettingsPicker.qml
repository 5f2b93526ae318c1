import QtQuick
import QtQuick.Controls
import Quorvel

// The choice of a labelled Settings row. An index of -1 shows no choice (a
// stored value the picker doesn't offer); choosing writes through `chosen`.
// Wide enough for every choice in semibold, as its list marks the current one.
ComboBox {
    id: picker

    signal chosen(int index)

    implicitWidth: Math.max(180, TextFit.widest(picker.model, Qt.font({
        family: picker.font.family,
        pointSize: picker.font.pointSize,
        weight: Font.DemiBold
    })) + leftPadding + rightPadding)
    font.pointSize: AppTheme.calloutSize
    onActivated: index => picker.chosen(index)
}

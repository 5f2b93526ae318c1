import QtQuick
import Quorvel

// The choice of a labelled Settings row. An index of -1 shows no choice (a
// stored value the picker doesn't offer); choosing writes through `chosen`.
AppComboBox {
    id: picker

    signal chosen(int index)

    minimumWidth: 180
    onActivated: index => picker.chosen(index)
}

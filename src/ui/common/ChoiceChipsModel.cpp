/*
 * Serves a flat list of chips to a view and reports which one was clicked. The owner pushes the
 * whole list through setChips, which compares it with the held one to choose between a reset and
 * per-row updates. A click only emits a signal: the selection changes when the owner answers with
 * new chips.
 */
#include "ChoiceChipsModel.h"

#include <algorithm>

namespace quorvel {

ChoiceChipsModel::ChoiceChipsModel(QObject* parent) : QAbstractListModel(parent) {}

int ChoiceChipsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(chips_.size());
}

QVariant ChoiceChipsModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const Chip& chip = chips_.at(index.row());
    switch (role) {
        case Qt::DisplayRole:
        case LabelRole:
            return chip.label;
        case SelectedRole:
            return chip.selected;
        case HelpRole:
            return chip.help;
        default:
            return {};
    }
}

QHash<int, QByteArray> ChoiceChipsModel::roleNames() const {
    return {{LabelRole, "label"}, {SelectedRole, "selected"}, {HelpRole, "help"}};
}

void ChoiceChipsModel::setChips(const QList<Chip>& chips) {
    // Keys are compared in order, so a reordered list counts as different chips. The four-iterator
    // form also returns false for lists of different length, which keeps the row-by-row indexing
    // below in range.
    const bool sameChips = std::equal(chips.cbegin(), chips.cend(), chips_.cbegin(), chips_.cend(),
                                      [](const Chip& a, const Chip& b) { return a.key == b.key; });
    if (!sameChips) {
        beginResetModel();
        chips_ = chips;
        endResetModel();
        return;
    }
    for (int row = 0; row < chips.size(); ++row) {
        // Compares every field, so a chip with the same key but a new label, selection or help
        // still gets through.
        if (chips[row] == chips_[row]) continue;
        chips_[row] = chips[row];
        emit dataChanged(index(row), index(row), {LabelRole, SelectedRole, HelpRole});
    }
}

// A row outside the list is ignored, so receivers of the signal can index the current chips with
// it.
void ChoiceChipsModel::choose(int row) {
    if (row >= 0 && row < chips_.size()) emit chosen(row);
}

}  // namespace quorvel

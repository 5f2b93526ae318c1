/*
 * Serves one context menu to QML as a flat list, with separators folded into a flag on the entry
 * that follows them. setEntries builds the new list aside, swaps it in and tells the attached
 * views; the other methods only read what it stored.
 */
#include "QueueMenuModel.h"

namespace quorvel {

QueueMenuModel::QueueMenuModel(QObject* parent) : QAbstractListModel(parent) {}

int QueueMenuModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(lines_.size());
}

QVariant QueueMenuModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const Line& line = lines_.at(index.row());
    switch (role) {
        case ActionRole:
            return int(line.entry.action);
        case Qt::DisplayRole:
        case TextRole:
            return line.entry.text;
        case SymbolRole:
            return line.entry.symbol;
        case DividerAboveRole:
            return line.dividerAbove;
        case DestructiveRole:
            return line.entry.destructive;
        default:
            return {};
    }
}

QHash<int, QByteArray> QueueMenuModel::roleNames() const {
    return {{ActionRole, "entryAction"},
            {TextRole, "entryText"},
            {SymbolRole, "symbol"},
            {DividerAboveRole, "dividerAbove"},
            {DestructiveRole, "destructive"}};
}

void QueueMenuModel::setEntries(const QList<QueueMenuEntry>& entries) {
    QList<Line> lines;
    bool divider = false;
    for (const QueueMenuEntry& entry : entries) {
        if (entry.separator) {
            // A separator only marks the next entry, so leading and trailing ones vanish and a run
            // of them gives one divider: [sep, A, sep, sep, B, sep] becomes A without a divider
            // and B with one.
            divider = !lines.isEmpty();
            continue;
        }
        lines.append({entry.entry, divider});
        divider = false;
    }
    // An equal list returns before any signal, so views keep the rows they have.
    if (lines == lines_) return;
    // A new menu each time it opens: the old entries go, the new ones come.
    if (!lines_.isEmpty()) {
        // Row ranges are inclusive, hence size minus one; the isEmpty checks keep that from
        // becoming -1.
        beginRemoveRows({}, 0, int(lines_.size()) - 1);
        lines_.clear();
        endRemoveRows();
    }
    if (lines.isEmpty()) return;
    beginInsertRows({}, 0, int(lines.size()) - 1);
    lines_ = std::move(lines);
    endInsertRows();
}

QStringList QueueMenuModel::texts() const {
    QStringList texts;
    for (const Line& line : lines_) texts << line.entry.text;
    return texts;
}

}  // namespace quorvel

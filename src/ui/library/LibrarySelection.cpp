/*
 * Holds the selected ids and turns clicks and keys into changes of that set. Keys go through
 * navigate to moveCurrent or moveCurrentTo, which keep the target within the rows and end in
 * clickRow, so a key selects just as a click on that row would. Two remembered ids steer this: the
 * anchor, where a Shift range starts, and the current one, which the keys step from. Ids are
 * stored rather than row numbers, so a new sort order leaves them valid.
 */
#include "LibrarySelection.h"

#include <algorithm>

namespace quorvel {

LibrarySelection::LibrarySelection(const LibraryRows& rows, LibraryTableModel* table, QObject* parent)
    : QObject(parent), rows_(rows), table_(table) {
    // The table keeps this pointer and reads the set when asked for SelectedRole, so ids_ is
    // changed in place.
    table_->setSelection(&ids_);
    // The current row moved or went.
    connect(&rows_, &LibraryRows::rowsMoved, this, &LibrarySelection::changed);
    connect(&rows_, &LibraryRows::entriesLeft, this, [this](const QSet<QUuid>& gone) {
        if (current_ && gone.contains(*current_)) current_.reset();
    });
}

void LibrarySelection::setIds(const QSet<QUuid>& ids) {
    if (ids == ids_) return;
    // The ids in just one of the two sets: for {A, B} replacing {B, C}, the union {A, B, C} less
    // the shared {B} leaves A and C to redraw.
    QSet<QUuid> flipped = ids;
    flipped.unite(ids_);
    flipped.subtract(QSet<QUuid>(ids).intersect(ids_));
    ids_ = ids;
    QList<int> rowsFlipped;
    for (const QUuid& id : std::as_const(flipped))
        if (const int row = rows_.rowOf(id); row >= 0) rowsFlipped.append(row);
    // Comes after ids_ is assigned, since views answering dataChanged read the new set.
    table_->refreshSelection(rowsFlipped);
    emit changed();
}

int LibrarySelection::currentRow() const {
    return current_ ? rows_.rowOf(*current_) : -1;
}

void LibrarySelection::reset() {
    // Rows that stay are drawn unselected.
    if (!rows_.rows().isEmpty()) setIds({});
    ids_.clear();
    anchor_.reset();
    current_.reset();
}

void LibrarySelection::setCurrent(const std::optional<QUuid>& id) {
    current_ = id;
    emit changed();
}

void LibrarySelection::clickRow(int row, int modifiers) {
    const QList<QUuid>& listed = rows_.rows();
    if (row < 0 || row >= listed.size()) return;
    const QUuid id = listed[row];
    const bool control = modifiers & Qt::ControlModifier;
    if (modifiers & Qt::ShiftModifier) {
        int from = anchor_ ? rows_.rowOf(*anchor_) : -1;
        if (from < 0) {
            from = row;
            anchor_ = id;
        }
        // The anchor stays put on a Shift click: anchored at row 5, a click on 2 selects 2 to 5,
        // and a following one on 7 selects 5 to 7.
        QSet<QUuid> range = control ? ids_ : QSet<QUuid>();
        for (int r = std::min(from, row); r <= std::max(from, row); ++r) range.insert(listed[r]);
        setIds(range);
    } else if (control) {
        QSet<QUuid> toggled = ids_;
        if (!toggled.remove(id)) toggled.insert(id);
        setIds(toggled);
        anchor_ = id;
    } else {
        setIds({id});
        anchor_ = id;
    }
    setCurrent(id);
}

void LibrarySelection::clear() {
    setIds({});
    anchor_.reset();
    setCurrent(std::nullopt);
}

void LibrarySelection::selectAll() {
    const QList<QUuid>& listed = rows_.rows();
    setIds(QSet<QUuid>(listed.cbegin(), listed.cend()));
}

void LibrarySelection::moveCurrent(int delta, bool extend) {
    const QList<QUuid>& listed = rows_.rows();
    if (listed.isEmpty()) return;
    const int from = currentRow();
    const int to =
        from < 0 ? (delta >= 0 ? 0 : int(listed.size()) - 1) : std::clamp(from + delta, 0, int(listed.size()) - 1);
    clickRow(to, extend ? Qt::ShiftModifier : Qt::NoModifier);
}

void LibrarySelection::moveCurrentTo(int row, bool extend) {
    const int count = int(rows_.rows().size());
    // Without rows the upper bound would be -1, below the lower one, which std::clamp does not
    // allow.
    if (count == 0) return;
    clickRow(std::clamp(row, 0, count - 1), extend ? Qt::ShiftModifier : Qt::NoModifier);
}

bool LibrarySelection::navigate(int key, int modifiers, int pageRows) {
    const bool extend = modifiers & Qt::ShiftModifier;
    const int page = std::max(1, pageRows);
    const int from = currentRow();
    switch (key) {
        case Qt::Key_Up:
            moveCurrent(-1, extend);
            return true;
        case Qt::Key_Down:
            moveCurrent(1, extend);
            return true;
        case Qt::Key_PageUp:
            moveCurrentTo(from < 0 ? 0 : from - page, extend);
            return true;
        case Qt::Key_PageDown:
            // With no current row, a page of 10 lands on row 9, the last of the first page.
            moveCurrentTo(from < 0 ? page - 1 : from + page, extend);
            return true;
        case Qt::Key_Home:
            moveCurrentTo(0, extend);
            return true;
        case Qt::Key_End:
            moveCurrentTo(int(rows_.rows().size()) - 1, extend);
            return true;
        default:
            return false;
    }
}

}  // namespace quorvel

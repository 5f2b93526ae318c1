#pragma once

#include "LibraryRows.h"

#include <QObject>
#include <QSet>
#include <QUuid>

#include <optional>

namespace quorvel {

// The Library screen's selection: a set of ids, since the table selects nothing
// itself, with clicks, Ctrl and Shift, the keyboard and Ctrl+A; and the row the
// keyboard is on. Drawn in the rows' table.
class LibrarySelection : public QObject {
    Q_OBJECT

public:
    LibrarySelection(const LibraryRows& rows, LibraryTableModel* table, QObject* parent = nullptr);

    const QSet<QUuid>& ids() const { return ids_; }
    void setIds(const QSet<QUuid>& ids);
    int count() const { return int(ids_.size()); }
    // The row the keyboard is on; -1 for none.
    int currentRow() const;
    // Nothing selected and no current row. Announces nothing; the caller does.
    void reset();

    // A click on a row: alone, Ctrl toggles it, Shift selects the range from the
    // last row clicked (adding to the selection with Ctrl).
    void clickRow(int row, int modifiers);
    // A click beside every row.
    void clear();
    void selectAll();
    // Up and Down (Shift extends the selection).
    void moveCurrent(int delta, bool extend);
    // The current row moved to `row`, kept within the rows (Shift extends the selection).
    void moveCurrentTo(int row, bool extend);
    // A key that moves through the table: the arrows, Page Up and Down by
    // `pageRows`, Home and End (also with Ctrl); false for any other key.
    bool navigate(int key, int modifiers, int pageRows);

signals:
    void changed();

private:
    void setCurrent(const std::optional<QUuid>& id);

    const LibraryRows& rows_;
    LibraryTableModel* table_;
    QSet<QUuid> ids_;
    std::optional<QUuid> anchor_;
    std::optional<QUuid> current_;
};

}  // namespace quorvel

#pragma once

#include "ConnectionGroup.h"
#include "LibraryService.h"
#include "LibrarySort.h"
#include "LibraryTableModel.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace quorvel {

// The Library screen's rows: the library narrowed by a search text, a kind and a
// tag, sorted by the table's columns; the count, the empty state and the
// table's header. Follows the library entry by entry.
//
// The rows are the library's entries that pass the search, in the sort order,
// entries alike in every sorted column in library order. The whole library is
// kept in sort order, so a keystroke only filters it, and an entry that arrives
// is placed where it belongs.
class LibraryRows : public QObject {
    Q_OBJECT

public:
    // Lists the rows in `table` (owned by the caller).
    explicit LibraryRows(LibraryTableModel* table, QObject* parent = nullptr);

    void setLibrary(LibraryService* library);
    // Back to the full library, newest added first. `rowsFollowed`: the rows have
    // followed the library all along, so only a changed sort or filter makes them anew.
    void reset(bool rowsFollowed);

    // ---- filter bar ----
    const QString& search() const { return search_; }
    void setSearch(const QString& search);
    LibraryFilter filter() const { return filter_; }
    void setFilter(LibraryFilter filter);
    int filterIndex() const;
    void setFilterIndex(int index);
    static QStringList filterLabels();
    const std::optional<QString>& tagFilter() const { return tagFilter_; }
    void setTagFilter(const std::optional<QString>& tag);
    bool showsTagPicker() const;
    QStringList tagPickerLabels() const;
    int tagPickerIndex() const;
    void setTagPickerIndex(int index);
    QString countLabel() const { return countLabel(rows().size()); }

    // ---- rows and sorting ----
    const QList<QUuid>& rows() const { return table_->rows(); }
    // The row of `id`; -1 when it is not listed.
    int rowOf(const QUuid& id) const;
    const QList<LibrarySort>& sortOrder() const { return sortOrder_; }
    void setSortOrder(QList<LibrarySort> order);
    // A click on a header: that column sorts first (forward), or turns around
    // when it already does. A column that does not sort (Tags) changes nothing.
    void sortByColumn(int column);
    static QStringList columnTitles();
    QStringList sortIndicators() const;
    QStringList headerAccessibleNames() const;

    bool rowsEmpty() const { return rows().isEmpty(); }
    bool filtering() const;
    QString emptyStateTitle() const;
    QString emptyStateMessage() const;
    QString emptyStateAction() const;
    QString emptyStateActionAccessibleName() const;
    // No search, kind or tag narrows the rows.
    void showEverything();

    // ---- the rules ----
    static QString countLabel(qsizetype shown);
    struct EmptyState {
        QString title;
        QString message;
        QString actionTitle;
        QString actionAccessibleName;
        bool showsEverything = false;  // else the action opens the New Download form
    };
    // `search` as typed; `libraryEmpty`: the library holds no entry at all.
    static EmptyState emptyState(const QString& search, LibraryFilter filter, const std::optional<QString>& tag,
                                 bool libraryEmpty);

signals:
    void searchChanged();
    void filterChanged();
    void tagsChanged();
    void rowsChanged();
    void sortChanged();
    // The rows were laid out anew or some left: a row held by its number may now
    // be another entry's.
    void rowsMoved();
    // A new search or filter is about to leave fewer rows: they are shown from
    // the top, as the place in the longer list may lie past their end.
    void shorteningFromTop();
    // These entries left the library, and their rows the table.
    void entriesLeft(const QSet<QUuid>& gone);

private:
    LibraryService::Query query() const;
    bool accepts(const QUuid& id) const;
    // The order of the rows: the sort order, then library order.
    bool before(const QUuid& left, const QUuid& right) const;

    // The whole library in sort order, then the rows.
    void rebuild();
    void refilter();
    void entriesInserted(const QList<QUuid>& ids);
    void entriesRemoved(const QList<QUuid>& ids);
    void entriesUpdated(const QList<QUuid>& ids);
    void placeInOrder(const QUuid& id);
    void placeInRows(const QUuid& id);
    // One mark per column: `forward` or `reverse` on the column sorted by first.
    QStringList sortMarks(const QString& forward, const QString& reverse) const;

    LibraryTableModel* table_;
    QPointer<LibraryService> library_;
    ConnectionGroup connections_;

    QString search_;
    LibraryFilter filter_ = LibraryFilter::all;
    std::optional<QString> tagFilter_;
    QList<LibrarySort> sortOrder_;

    // Every entry of the library in sort order, and each one's place in the
    // library (smaller: nearer the front; entries that arrive count down).
    QList<QUuid> order_;
    QHash<QUuid, qint64> rank_;
    qint64 frontRank_ = 0;
};

}  // namespace quorvel

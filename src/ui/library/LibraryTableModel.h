#pragma once

#include "FilteredRows.h"
#include "LibraryEntry.h"
#include "LibrarySort.h"

#include <QtQml/qqmlregistration.h>
#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace quorvel {

class LibraryScreenModel;
class LibraryService;

// The Library table: one row per listed entry (the ids the screen model puts in
// it, in its order), one column per field, with what each cell shows. The rows
// change one by one as the library does; a new search, filter or sort lays them
// out anew at once.
class LibraryTableModel : public QAbstractTableModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The Library screen's model makes its table.")
    Q_MOC_INCLUDE("LibraryScreenModel.h")
    // The screen whose rows these are, for the cells' clicks.
    Q_PROPERTY(quorvel::LibraryScreenModel* screen READ screen CONSTANT)

public:
    enum Role {
        EntryIdRole = Qt::UserRole + 1,
        IsTitleCellRole,
        // The title cell: the title, then what the line below it says.
        TitleRole,
        SecondLineRole,
        SecondLineIsWarningRole,
        // The thumbnail's file: none for a missing file, which shows only the placeholder.
        MediaPathRole,
        DurationRole,
        IsAudioRole,
        // The title cell's hover help: the recorded path, as it is.
        FilePathRole,
        SelectedRole,
        // The column shows its values whole: shortened, they lose their start.
        KeepsWholeRole,
    };
    Q_ENUM(Role)

    // One column: its header, widths, sort and what its cells say.
    struct ColumnSpec {
        QString title;
        qreal minimumWidth = 0;
        qreal idealWidth = 0;
        std::optional<LibrarySort::Column> sortsBy;  // none: not sortable
        // Its values are shown whole (a size without its unit misleads): the
        // column is never narrower than the widest of them.
        bool keepsValuesWhole = false;
        // What a cell says, made of the entry, or of its tags where `showsTags`
        // (the library keeps them apart, and they change on their own) ...
        QString (*text)(const LibraryEntry& entry, const QStringList& tags) = nullptr;
        bool showsTags = false;
        // ... or a date of the entry, as dateText() writes it: the widths then
        // measure one date of each kind, not every entry's.
        Timestamp (*date)(const LibraryEntry& entry) = nullptr;

        // What its cell says for `entry`, whichever of the two it shows.
        QString cellText(const LibraryEntry& entry, const QStringList& tags) const;
    };
    // The one table of columns, left to right, that the header, the cells, the
    // sort and the widths walk.
    static const QList<ColumnSpec>& columns();
    // The first column is the title's: its cells show the thumbnail and two
    // lines, it takes the room the others leave, and a menu opened from the
    // keyboard opens under it.
    static constexpr int titleColumn = 0;
    // What the columns need, in pixels, one width per column (a list too short
    // or a 0: no such need): the header's title, the widest value with the
    // cell's padding, a width the user chose by dragging a header's border.
    struct ColumnNeeds {
        QList<qreal> headers;
        QList<qreal> values;
        QList<qreal> chosen;
    };
    // Every column at its ideal width, the title column taking what is left over;
    // short of room, the columns give way towards their minimum widths, the title
    // first, and past that the table scrolls. A column is ideally as wide as its
    // widest value, and never narrower than its header, than its widest value
    // where it keeps its values whole, or than a value that fits its usual
    // width. A chosen width holds, short of room too, down to that minimum.
    static QList<qreal> columnWidths(qreal available, const ColumnNeeds& needs = {});

    // A date as the cells say it.
    static QString dateText(Timestamp date);
    // Below the title: "Moved or deleted" for a missing file, else the height ("1080p"), else nothing.
    static QString secondLine(const LibraryEntry& entry, bool missing);
    static QString dash() { return QStringLiteral("\u2013"); }

    explicit LibraryTableModel(QObject* parent = nullptr);
    // The screen model that made the table (its parent).
    LibraryScreenModel* screen() const;

    // The library the ids name, and the selection the rows show (owned by the caller).
    void setLibrary(const LibraryService* library);
    void setSelection(const QSet<QUuid>* selection) { selection_ = selection; }

    const QList<QUuid>& rows() const { return rows_.ids(); }
    void resetRows(QList<QUuid> rows);
    // Other rows, or the same in another order (a new search or sort), as one
    // change of layout: a view keeps the delegates it has and refills them.
    void relayoutRows(QList<QUuid> rows);
    void insertRowAt(int row, const QUuid& id);
    void removeRowAt(int row);
    // Removes the rows of these ids, each run of neighbours at once.
    void removeIds(const QSet<QUuid>& ids);
    // Everything a row shows may have changed.
    void refreshRow(int row);
    // The selection of these rows changed.
    void refreshSelection(const QList<int>& rows);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    friend class FilteredRows<LibraryTableModel>;

    QPointer<const LibraryService> library_;
    const QSet<QUuid>* selection_ = nullptr;
    FilteredRows<LibraryTableModel> rows_{this};
};

}  // namespace quorvel

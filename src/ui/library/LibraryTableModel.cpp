/*
 * Turns library entries into table cells. The model stores only ids and looks the entry up in the
 * library on each request, so a cell shows the entry as it is at that moment. One static list of
 * columns drives the header, the cell texts and the widths. Changes of rows go through rows_,
 * while the refresh methods leave the rows alone and only announce that cells need rereading. The
 * width calculation works from the column list and its arguments, and touches no model state.
 */
#include "LibraryTableModel.h"

#include "DatePhrases.h"
#include "DownloadFormat.h"
#include "LibraryScreenModel.h"
#include "LibraryService.h"

#include <algorithm>
#include <numeric>

namespace quorvel {

namespace {

// An empty text counts as absent too, so the cell shows a dash rather than nothing.
QString orDash(const std::optional<QString>& text) {
    return text && !text->isEmpty() ? *text : LibraryTableModel::dash();
}

}  // namespace

const QList<LibraryTableModel::ColumnSpec>& LibraryTableModel::columns() {
    using Sort = LibrarySort::Column;
    using Entry = const LibraryEntry&;
    using Tags = const QStringList&;
    // Built on the first call and then kept, titles included. The position in the list is the
    // column number, so Title has to stay first to match titleColumn. Each column sets either text
    // or date, and cellText relies on one of them being there.
    static const QList<ColumnSpec> specs{
        {.title = tr("Title"),
         .minimumWidth = 220,
         .idealWidth = 340,
         .sortsBy = Sort::title,
         .text = [](Entry e, Tags) { return e.title; }},
        {.title = tr("Channel"),
         .minimumWidth = 90,
         .idealWidth = 130,
         .sortsBy = Sort::channel,
         .text = [](Entry e, Tags) { return orDash(e.channel); }},
        {.title = tr("Site"),
         .minimumWidth = 80,
         .idealWidth = 100,
         .sortsBy = Sort::site,
         .text = [](Entry e, Tags) { return orDash(e.site); }},
        {.title = tr("Tags"),
         .minimumWidth = 60,
         .idealWidth = 100,
         .text = [](Entry, Tags tags) { return tags.join(QStringLiteral(", ")); },
         .showsTags = true},
        {.title = tr("Length"),
         .minimumWidth = 56,
         .idealWidth = 64,
         .sortsBy = Sort::length,
         .keepsValuesWhole = true,
         .text = [](Entry e, Tags) { return e.duration ? DownloadFormat::timecode(*e.duration) : dash(); }},
        {.title = tr("Size"),
         .minimumWidth = 60,
         .idealWidth = 72,
         .sortsBy = Sort::size,
         .keepsValuesWhole = true,
         .text = [](Entry e,
                    Tags) { return e.fileSize ? DownloadFormat::bytes(std::max<qint64>(0, *e.fileSize)) : dash(); }},
        {.title = tr("Added"),
         .minimumWidth = 84,
         .idealWidth = 100,
         .sortsBy = Sort::added,
         .keepsValuesWhole = true,
         .date = [](Entry e) { return e.addedAt; }},
    };
    return specs;
}

QList<qreal> LibraryTableModel::columnWidths(qreal available, const ColumnNeeds& needs) {
    const auto need = [](const QList<qreal>& list, qsizetype c) { return c < list.size() ? list[c] : qreal(0); };
    const qsizetype count = columns().size();
    QList<qreal> minimum;
    QList<qreal> widths;  // the ideal widths, then what each gets
    for (qsizetype c = 0; c < count; ++c) {
        const ColumnSpec& spec = columns()[c];
        const qreal value = need(needs.values, c);
        qreal least = std::max(spec.minimumWidth, need(needs.headers, c));
        qreal ideal = spec.idealWidth;
        // The title skips this, so one very long title cannot raise its ideal width. For Channel
        // (90 minimum, 130 ideal) a widest value of 200 gives a minimum of 130 and an ideal of
        // 200, so it can still give up 70. For Size a widest value of 80 makes both 80, and it
        // gives up nothing.
        if (c != titleColumn) {
            // Outside text longer than the usual width may give way; a value never.
            least = std::max(least, spec.keepsValuesWhole ? value : std::min(value, spec.idealWidth));
            ideal = std::max(ideal, value);
        }
        // A width the user chose holds, short of room too.
        if (const qreal chosen = need(needs.chosen, c); chosen > 0) ideal = least = std::max(least, chosen);
        // A chosen width has made both numbers equal by now, so that column has no room to give
        // below. Choosing 40 where the minimum is 90 yields 90 for both.
        minimum.append(least);
        // A header can be wider than the ideal width; raising the ideal to the minimum keeps their
        // difference from going negative in the sums below.
        widths.append(std::max(ideal, least));
    }
    // A copy, because widths is changed below while the shares are still worked out from the ideal
    // values.
    const QList<qreal> ideal = widths;
    const qreal idealTotal = std::accumulate(ideal.cbegin(), ideal.cend(), qreal(0));
    // With no needs given the ideals add up to 906, so a table 1000 wide adds the spare 94 to the
    // title, making it 434.
    if (available >= idealTotal) {
        widths[titleColumn] += available - idealTotal;
        return widths;
    }
    // At 700 wide, 206 is lacking. The title gives first, at most 340 - 220 = 120, which leaves 86
    // for the other columns.
    qreal shortfall = idealTotal - available;
    const qreal titleGives = std::min(shortfall, ideal[titleColumn] - minimum[titleColumn]);
    widths[titleColumn] -= titleGives;
    shortfall -= titleGives;
    qreal slack = 0;
    for (qsizetype c = 0; c < count; ++c)
        if (c != titleColumn) slack += ideal[c] - minimum[c];
    // The others give the same fraction of their own slack: 86 of 136 is about 0.63, so Channel
    // loses about 25 of its 40. The cap at 1 stops every column at its minimum, and the total then
    // exceeds the available width. The test for zero slack avoids a division by zero.
    const qreal share = slack > 0 ? std::min(qreal(1), shortfall / slack) : 0;
    for (qsizetype c = 0; c < count; ++c)
        if (c != titleColumn) widths[c] -= share * (ideal[c] - minimum[c]);
    return widths;
}

QString LibraryTableModel::ColumnSpec::cellText(const LibraryEntry& entry, const QStringList& tags) const {
    // Where a column has a date function, it wins and the tags are ignored.
    return date ? dateText(date(entry)) : text(entry, tags);
}

QString LibraryTableModel::dateText(Timestamp date) {
    return DatePhrases::abbreviatedDate(date.toDateTime());
}

QString LibraryTableModel::secondLine(const LibraryEntry& entry, bool missing) {
    if (missing) return tr("Moved or deleted");
    if (entry.height) return QStringLiteral("%1p").arg(*entry.height);
    return {};
}

LibraryTableModel::LibraryTableModel(QObject* parent) : QAbstractTableModel(parent) {}

LibraryScreenModel* LibraryTableModel::screen() const {
    // Null when the parent is not a LibraryScreenModel, as for a table made without one.
    return qobject_cast<LibraryScreenModel*>(parent());
}

void LibraryTableModel::setLibrary(const LibraryService* library) {
    beginResetModel();
    library_ = library;
    // The old ids name entries of the previous library, so they go within the same reset; views
    // never see them paired with the new one.
    rows_.replace({});
    endResetModel();
}

void LibraryTableModel::resetRows(QList<QUuid> rows) {
    beginResetModel();
    rows_.replace(std::move(rows));
    endResetModel();
}

void LibraryTableModel::relayoutRows(QList<QUuid> rows) {
    // Unlike in the resets above, no begin or end call is made here or in the three methods below.
    // That is left to rows_, whose class is a friend and can reach the protected ones.
    rows_.relayout(std::move(rows));
}

void LibraryTableModel::insertRowAt(int row, const QUuid& id) {
    rows_.insertAt(row, id);
}

void LibraryTableModel::removeRowAt(int row) {
    rows_.removeAt(row);
}

void LibraryTableModel::removeIds(const QSet<QUuid>& ids) {
    rows_.removeIds(ids);
}

void LibraryTableModel::refreshRow(int row) {
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void LibraryTableModel::refreshSelection(const QList<int>& rows) {
    // Naming the role tells views that just the highlight changed, so they need not reread the
    // texts of the row.
    for (int row : rows) emit dataChanged(index(row, 0), index(row, columnCount() - 1), {SelectedRole});
}

int LibraryTableModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

int LibraryTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns().size());
}

QVariant LibraryTableModel::data(const QModelIndex& index, int role) const {
    // library_ is a QPointer and turns null when the library is destroyed, so cells then come out
    // blank instead of reading a dead object.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || !library_) return {};
    const QUuid& id = rows_.at(index.row());
    const IndexedEntry* indexed = library_->find(id);
    // An id whose entry the library no longer finds gives an empty cell.
    if (!indexed) return {};
    const LibraryEntry& entry = indexed->entry;
    const int column = index.column();
    const ColumnSpec& spec = columns()[column];
    const bool missing = library_->isMissing(entry);
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            // Tags are fetched just for the column that shows them. Screen readers get the same
            // text as the eye.
            return spec.cellText(entry, spec.showsTags ? library_->tags(entry) : QStringList());
        case EntryIdRole:
            return id.toString(QUuid::WithoutBraces);
        case IsTitleCellRole:
            return column == titleColumn;
        case TitleRole:
            return entry.title;
        case SecondLineRole:
            return secondLine(entry, missing);
        case SecondLineIsWarningRole:
            return missing;
        case MediaPathRole:
            return missing ? QString() : entry.filePath;
        case DurationRole:
            // Not a number: no duration, for the thumbnail.
            return entry.duration.value_or(qQNaN());
        case IsAudioRole:
            return entry.kind == LibraryMediaKind::audio;
        case FilePathRole:
            return entry.filePath;
        case SelectedRole:
            // False until a selection has been set.
            return selection_ && selection_->contains(id);
        case KeepsWholeRole:
            return spec.keepsValuesWhole;
    }
    return {};
}

QVariant LibraryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columns().size()) return {};
    if (role == Qt::DisplayRole) return columns()[section].title;
    return {};
}

QHash<int, QByteArray> LibraryTableModel::roleNames() const {
    // Starts from the base names so that delegates can still use Qt's own, such as "display".
    QHash<int, QByteArray> names = QAbstractTableModel::roleNames();
    // QML delegates reach the roles by these strings, so a renamed one has to be changed in the
    // views as well.
    names.insert({
        {EntryIdRole, "entryId"},
        {IsTitleCellRole, "isTitleCell"},
        {TitleRole, "title"},
        {SecondLineRole, "secondLine"},
        {SecondLineIsWarningRole, "secondLineIsWarning"},
        {MediaPathRole, "mediaPath"},
        {DurationRole, "duration"},
        {IsAudioRole, "isAudio"},
        {FilePathRole, "filePath"},
        {SelectedRole, "selected"},
        {KeepsWholeRole, "keepsWhole"},
    });
    return names;
}

}  // namespace quorvel

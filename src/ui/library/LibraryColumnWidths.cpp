#include "LibraryColumnWidths.h"

#include "LibraryService.h"
#include "TextFit.h"

#include <QDate>
#include <QFontMetricsF>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

using Table = LibraryTableModel;

QFont sized(qreal pointSize) {
    QFont font = QGuiApplication::font();
    if (pointSize > 0) font.setPointSizeF(pointSize);
    return font;
}

}  // namespace

LibraryColumnWidths::LibraryColumnWidths(QObject* parent) : QObject(parent) {}

void LibraryColumnWidths::setLibrary(const LibraryService* library) {
    connections_.disconnectAll();
    library_ = library;
    if (library) {
        connections_ << connect(library, &LibraryService::entriesReset, this, &LibraryColumnWidths::remeasure);
        connections_ << connect(library, &LibraryService::entriesRemoved, this, &LibraryColumnWidths::remeasure);
        connections_ << connect(library, &LibraryService::entriesInserted, this, &LibraryColumnWidths::entriesInserted);
        connections_ << connect(library, &LibraryService::entriesUpdated, this, &LibraryColumnWidths::entriesUpdated);
    }
    remeasure();
}

qreal LibraryColumnWidths::width(int column, qreal available, const Drawing& drawing) {
    if (column < 0 || column >= Table::columns().size()) return 0;
    if (const QFont font = sized(drawing.cellPointSize); widest_.isEmpty() || font != font_) {
        measureAll(font);
        widths_.clear();
    }
    if (widths_.isEmpty() || available != widthsAvailable_ || !(drawing == widthsDrawing_)) {
        widths_ = workedOut(available, drawing);
        widthsAvailable_ = available;
        widthsDrawing_ = drawing;
    }
    return widths_[column];
}

QList<qreal> LibraryColumnWidths::workedOut(qreal available, const Drawing& drawing) const {
    Table::ColumnNeeds needs;
    QFont header = sized(drawing.headerPointSize);
    header.setWeight(QFont::DemiBold);
    // A pixel to spare: layouts place the title and the mark on whole pixels.
    for (const Table::ColumnSpec& spec : Table::columns())
        needs.headers.append(TextFit::naturalWidth(spec.title, header) + drawing.headerChrome + 1);
    for (const qreal value : std::as_const(widest_)) needs.values.append(value > 0 ? value + drawing.cellPadding : 0);
    needs.chosen = chosen_;
    return Table::columnWidths(available, needs);
}

void LibraryColumnWidths::choose(int column, qreal width) {
    const qsizetype count = Table::columns().size();
    if (column < 0 || column >= count) return;
    if (chosen_.size() < count) chosen_.resize(count, 0);
    if (chosen_[column] == width) return;
    chosen_[column] = width;
    widths_.clear();
    emit changed();
}

void LibraryColumnWidths::forgetChoices() {
    if (chosen_.isEmpty()) return;
    chosen_.clear();
    widths_.clear();
    emit changed();
}

// ---- measuring

void LibraryColumnWidths::measureAll(const QFont& font) {
    if (font != font_) {
        font_ = font;
        textWidths_.clear();
        // Values kept whole differ mostly in their digits: with each digit taken
        // as the font's widest, thousands of sizes are a few texts to measure,
        // none narrower than a value it stands for.
        const QFontMetricsF metrics(font);
        widestDigit_ = u'0';
        for (char16_t digit = u'1'; digit <= u'9'; ++digit)
            if (metrics.horizontalAdvance(QChar(digit)) > metrics.horizontalAdvance(widestDigit_)) widestDigit_ = digit;
    }
    widest_ = QList<qreal>(Table::columns().size(), 0);
    datesMeasured_ = QList<QSet<qint64>>(Table::columns().size());
    if (library_)
        for (const LibraryEntry& entry : library_->entries()) measure(entry);
}

void LibraryColumnWidths::measure(const LibraryEntry& entry) {
    const QList<Table::ColumnSpec>& columns = Table::columns();
    for (qsizetype c = 0; c < columns.size(); ++c) {
        const Table::ColumnSpec& spec = columns[c];
        if (c == Table::titleColumn) continue;
        if (spec.date) {
            // Formatting a date costs more than all the rest, and dates of one
            // month with as many digits in the day differ only in digits: one
            // of each is measured. The day in UTC is the local one or a neighbour.
            const qint64 day =
                QDate(1970, 1, 1).toJulianDay() + qint64(std::floor(spec.date(entry).unixSeconds() / 86400));
            for (const qint64 near : {day - 1, day, day + 1}) {
                const QDate date = QDate::fromJulianDay(near);
                const qint64 kind = qint64(date.year()) * 1000 + date.month() * 10 + (date.day() >= 10 ? 1 : 0);
                if (datesMeasured_[c].contains(kind)) continue;
                datesMeasured_[c].insert(kind);
                const Timestamp onTheDay = Timestamp::fromDateTime(QDateTime(date, QTime(12, 0)));
                widest_[c] = std::max(widest_[c], textWidth(Table::dateText(onTheDay), spec.keepsValuesWhole));
            }
            continue;
        }
        const QStringList tags = spec.showsTags && library_ ? library_->tags(entry) : QStringList();
        widest_[c] = std::max(widest_[c], textWidth(spec.cellText(entry, tags), spec.keepsValuesWhole));
    }
}

qreal LibraryColumnWidths::textWidth(QString text, bool wholeValue) {
    if (wholeValue)
        for (QChar& at : text)
            if (at.isDigit()) at = widestDigit_;
    const auto known = textWidths_.constFind(text);
    if (known != textWidths_.cend()) return *known;
    const qreal width = TextFit::naturalWidth(text, font_);
    textWidths_.insert(text, width);
    return width;
}

// ---- following the library

void LibraryColumnWidths::remeasure() {
    // Not measured yet: nothing was laid out by it.
    if (widest_.isEmpty()) return;
    const QList<qreal> before = widest_;
    measureAll(font_);
    widthsChanged(before);
}

void LibraryColumnWidths::entriesInserted(const QList<QUuid>& ids) {
    if (widest_.isEmpty() || !library_) return;
    const QList<qreal> before = widest_;
    for (const QUuid& id : ids)
        if (const IndexedEntry* indexed = library_->find(id)) measure(indexed->entry);
    widthsChanged(before);
}

void LibraryColumnWidths::entriesUpdated(const QList<QUuid>& ids) {
    // A relink changes the size, a tag the tags; a value that narrowed leaves its
    // column as it is.
    entriesInserted(ids);
}

void LibraryColumnWidths::widthsChanged(const QList<qreal>& widestBefore) {
    if (widest_ == widestBefore) return;
    // Once laid out, only widths that differ lay the table out again: a value
    // may move within its column's usual width.
    if (!widths_.isEmpty()) {
        QList<qreal> widths = workedOut(widthsAvailable_, widthsDrawing_);
        if (widths == widths_) return;
        widths_ = std::move(widths);
    }
    emit changed();
}

}  // namespace quorvel

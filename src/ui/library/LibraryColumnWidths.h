#pragma once

#include "ConnectionGroup.h"
#include "LibraryEntry.h"
#include "LibraryTableModel.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>

namespace quorvel {

class LibraryService;

// The widths of the Library table's columns in the fonts the table draws with:
// each column as wide as its title and the widest value the library holds for
// it, the title column taking what is left; a column whose header border the
// user dragged keeps the width chosen. Follows the library: a value that needs
// more room widens its column.
class LibraryColumnWidths : public QObject {
    Q_OBJECT

public:
    // How the table draws: its header titles at `headerPointSize` (demibold)
    // beside `headerChrome` of padding and sort mark, its cells' values at
    // `cellPointSize` between `cellPadding` in all. Point sizes of the
    // application's font; 0 keeps its size.
    struct Drawing {
        qreal headerPointSize = 0;
        qreal headerChrome = 0;
        qreal cellPointSize = 0;
        qreal cellPadding = 0;
        bool operator==(const Drawing&) const = default;
    };

    explicit LibraryColumnWidths(QObject* parent = nullptr);

    void setLibrary(const LibraryService* library);

    // The column's width in a table `available` wide.
    qreal width(int column, qreal available, const Drawing& drawing);
    // The user dragged the column's right border to make it `width` wide; a
    // value it keeps whole still fits.
    void choose(int column, qreal width);
    // Back to the widths the values ask for.
    void forgetChoices();

signals:
    // The widths may differ now: the table lays its columns out again.
    void changed();

private:
    // Measures the whole library again in `font`.
    void measureAll(const QFont& font);
    // Widens the widest values to the entry's.
    void measure(const LibraryEntry& entry);
    // The text's width in the font measured in; digits count as the widest
    // digit where `wholeValue`.
    qreal textWidth(QString text, bool wholeValue);
    // After the library changed: what was measured is measured again where it
    // may have narrowed, widened where it may have grown.
    void remeasure();
    void entriesInserted(const QList<QUuid>& ids);
    void entriesUpdated(const QList<QUuid>& ids);
    // The widths for a table `available` wide, from the widest values and the choices.
    QList<qreal> workedOut(qreal available, const Drawing& drawing) const;
    // The widths follow the widest values and the choices anew.
    void widthsChanged(const QList<qreal>& widestBefore);

    QPointer<const LibraryService> library_;
    ConnectionGroup connections_;
    QList<qreal> chosen_;

    // The widest values as measured in `font_`; empty: not measured yet.
    QList<qreal> widest_;
    QFont font_;
    QChar widestDigit_;
    QHash<QString, qreal> textWidths_;
    // The kinds of date measured in each column: year, month, and a day of one
    // or two digits.
    QList<QSet<qint64>> datesMeasured_;

    // The widths last worked out, and what for.
    QList<qreal> widths_;
    qreal widthsAvailable_ = -1;
    Drawing widthsDrawing_;
};

}  // namespace quorvel

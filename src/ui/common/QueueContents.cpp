/*
 * Sorts downloads into the filters' groups by status kind and supplies the counts, labels and
 * captions that go with them. One predicate, matches, decides which group a kind belongs to; both
 * the counting and the choice of rows go through it, so a row and its count cannot disagree.
 * Building the contents takes one pass over the items: each one is counted, and those the filter
 * matches are copied into the rows in their given order.
 */
#include "QueueContents.h"

#include "TranslationContext.h"

namespace quorvel {

namespace {

constexpr TranslationContext tr{"QueueContents"};

}  // namespace

QString rawValue(QueueFilter filter) {
    switch (filter) {
        case QueueFilter::active:
            return QStringLiteral("Active");
        case QueueFilter::failed:
            return QStringLiteral("Failed");
        case QueueFilter::completed:
            return QStringLiteral("Completed");
        case QueueFilter::all:
            return QStringLiteral("All");
    }
    return {};
}

template <>
const QList<QueueFilter>& allCases<QueueFilter>() {
    static const QList<QueueFilter> cases = {QueueFilter::active, QueueFilter::failed, QueueFilter::completed,
                                             QueueFilter::all};
    return cases;
}

// Active is what remains: a kind that is neither completed, failed nor trimFailed. A new kind
// would therefore count as active until it is named here.
bool QueueFilters::matches(QueueFilter filter, DownloadStatus::Kind kind) {
    using Kind = DownloadStatus::Kind;
    const bool failed = kind == Kind::failed || kind == Kind::trimFailed;
    const bool completed = kind == Kind::completed;
    switch (filter) {
        case QueueFilter::active:
            return !failed && !completed;
        case QueueFilter::failed:
            return failed;
        case QueueFilter::completed:
            return completed;
        case QueueFilter::all:
            return true;
    }
    return false;
}

QString QueueFilters::emptyMessage(QueueFilter filter) {
    switch (filter) {
        case QueueFilter::active:
            return tr("Nothing is downloading right now.");
        case QueueFilter::failed:
            return tr("Nothing has failed.");
        case QueueFilter::completed:
            return tr("Nothing has finished downloading yet.");
        case QueueFilter::all:
            return tr("The queue is empty.");
    }
    return {};
}

qsizetype QueueCounts::count(QueueFilter filter) const {
    switch (filter) {
        case QueueFilter::active:
            return active;
        case QueueFilter::failed:
            return failed;
        case QueueFilter::completed:
            return completed;
        case QueueFilter::all:
            return total();
    }
    return 0;
}

// Raises exactly one of the three numbers, so total() counts an item once. A trimFailed item
// misses the first test, passes the second and adds to failed.
void QueueCounts::add(DownloadStatus::Kind kind, qsizetype by) {
    if (QueueFilters::matches(QueueFilter::completed, kind))
        completed += by;
    else if (QueueFilters::matches(QueueFilter::failed, kind))
        failed += by;
    else
        active += by;
}

QueueCounts QueueCounts::of(const QList<DownloadItem>& items) {
    QueueCounts counts;
    for (const DownloadItem& item : items) counts.add(item.status.kind);
    return counts;
}

QueueContents::QueueContents(const QList<DownloadItem>& items, QueueFilter filter) : filter(filter) {
    for (const DownloadItem& item : items) {
        // Counted before the filter is applied: with 7 items of which 2 failed, the failed filter
        // gives 2 rows and a total of 7.
        counts.add(item.status.kind);
        if (QueueFilters::matches(filter, item)) rows.append(item);
    }
}

QString QueueContents::countSummary(QueueFilter filter, qsizetype shown, qsizetype total) {
    // Under this filter the rows are the whole queue, so the total is not needed.
    if (filter == QueueFilter::all) return shown == 1 ? tr("1 item") : tr("%1 items").arg(shown);
    // Only one of one is shortened; 1 of 3 and 0 of 1 keep the long form.
    if (shown == 1 && total == 1) return tr("1 item");
    return tr("%1 of %2 items").arg(shown).arg(total);
}

}  // namespace quorvel

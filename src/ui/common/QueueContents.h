#pragma once

#include "DownloadItem.h"
#include "RawEnum.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// The Queue screen's filters. Only the status case decides; paused items count
// as active here, unlike DownloadStatus::isActive.
enum class QueueFilter { active, failed, completed, all };

// "Active", "Failed", "Completed", "All": the segment labels, shown untranslated.
QString rawValue(QueueFilter filter);
template <>
const QList<QueueFilter>& allCases<QueueFilter>();

namespace QueueFilters {
bool matches(QueueFilter filter, DownloadStatus::Kind kind);
inline bool matches(QueueFilter filter, const DownloadItem& item) {
    return matches(filter, item.status.kind);
}
// What the screen says when the filter leaves nothing of a non-empty queue (translated).
QString emptyMessage(QueueFilter filter);
}  // namespace QueueFilters

// How many items of a queue each filter matches; the first three partition the queue.
struct QueueCounts {
    qsizetype active = 0;
    qsizetype failed = 0;
    qsizetype completed = 0;

    qsizetype total() const { return active + failed + completed; }
    qsizetype count(QueueFilter filter) const;
    void add(DownloadStatus::Kind kind, qsizetype by = 1);

    static QueueCounts of(const QList<DownloadItem>& items);
    friend bool operator==(const QueueCounts&, const QueueCounts&) = default;
};

// What the screen shows for one filter: the matching items in queue order and
// the counts over the whole queue. Built when needed, never kept.
struct QueueContents {
    QueueFilter filter = QueueFilter::all;
    QList<DownloadItem> rows;
    QueueCounts counts;

    QueueContents() = default;
    QueueContents(const QList<DownloadItem>& items, QueueFilter filter);

    qsizetype totalCount() const { return counts.total(); }
    qsizetype shownCount() const { return rows.size(); }
    bool isNarrowed() const { return filter != QueueFilter::all; }
    qsizetype count(QueueFilter of) const { return counts.count(of); }
    QString countSummary() const { return countSummary(filter, shownCount(), totalCount()); }

    // The caption beside the filter (translated): "1 item", "5 items", "2 of 7 items".
    static QString countSummary(QueueFilter filter, qsizetype shown, qsizetype total);
};

}  // namespace quorvel

// The Queue screen's filters, the rows and counts they give, and the caption.

#include "QueueContents.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// Shows how a list of downloads is divided among the queue filters. Items are built from a status
// alone by a helper that ends each url with the item's own id. The first test puts single items to
// the filter rule. The second builds the contents for a list and a filter, then compares row ids,
// counts and caption with a table. No engine, disk or event loop is involved, so a case depends
// only on its own list and filter.
DownloadItem with(DownloadStatus status) {
    DownloadItem item;
    item.url = QStringLiteral("https://video.example/") + item.id.toString(QUuid::WithoutBraces);
    item.status = std::move(status);
    return item;
}

// Rows are compared by id and in order, so a filter that shuffled the items would fail just as one
// that picked the wrong ones.
QList<QUuid> idsOf(const QList<DownloadItem>& items) {
    QList<QUuid> ids;
    for (const DownloadItem& item : items) ids << item.id;
    return ids;
}

}  // namespace

TEST(QueueFilters, EachStatusFallsUnderExactlyOneOfTheFirstThreeAndUnderAll) {
    using K = DownloadStatus::Kind;
    // Beside each status stands the one filter other than all that must accept it. Pausing and
    // paused still count as active, and a failed trim counts as failed.
    const std::pair<DownloadStatus, QueueFilter> statuses[] = {
        {DownloadStatus::queued(), QueueFilter::active},
        {DownloadStatus::fetchingMetadata(), QueueFilter::active},
        {DownloadStatus::downloading(0.2), QueueFilter::active},
        {DownloadStatus::retryingFallback("again"), QueueFilter::active},
        {DownloadStatus::pausing(0.2), QueueFilter::active},
        {DownloadStatus::paused(0.2), QueueFilter::active},
        {DownloadStatus::trimming(), QueueFilter::active},
        {DownloadStatus::merging(), QueueFilter::active},
        {DownloadStatus::converting(), QueueFilter::active},
        {DownloadStatus::completed(), QueueFilter::completed},
        {DownloadStatus::failed("x"), QueueFilter::failed},
        {DownloadStatus::trimFailed("x"), QueueFilter::failed},
    };
    // Twelve statuses under four filters make 48 checks. For paused, active and all must say yes
    // while failed and completed say no.
    for (const auto& [status, home] : statuses) {
        for (QueueFilter filter : allCases<QueueFilter>())
            EXPECT_EQ(QueueFilters::matches(filter, with(status)), filter == home || filter == QueueFilter::all)
                << DownloadStatus::kindName(status.kind).toStdString() << " under " << rawValue(filter).toStdString();
    }
    // A kind inserted ahead of trimFailed moves it off 11 and stops the build, a reminder that the
    // table above needs a row for it.
    static_assert(int(K::trimFailed) == 11, "twelve statuses");

    EXPECT_EQ(allCases<QueueFilter>(),
              (QList<QueueFilter>{QueueFilter::active, QueueFilter::failed, QueueFilter::completed, QueueFilter::all}));
    // Parsing is exact: "Completed" is found, but lower-case "active" and an empty text give no
    // filter, so the caller has to choose a fallback.
    EXPECT_EQ(fromRawValue<QueueFilter>("Completed"), QueueFilter::completed);
    EXPECT_EQ(fromRawValue<QueueFilter>("active"), std::nullopt);
    EXPECT_EQ(fromRawValue<QueueFilter>(""), std::nullopt);
    EXPECT_EQ(QueueFilters::emptyMessage(QueueFilter::active), "Nothing is downloading right now.");
    EXPECT_EQ(QueueFilters::emptyMessage(QueueFilter::failed), "Nothing has failed.");
    EXPECT_EQ(QueueFilters::emptyMessage(QueueFilter::completed), "Nothing has finished downloading yet.");
}

TEST(QueueContentsTable, RowsCountsAndCaptionForEachFilter) {
    const DownloadItem downloading = with(DownloadStatus::downloading(0.4));
    const DownloadItem done = with(DownloadStatus::completed());
    const DownloadItem failed = with(DownloadStatus::failed("gone"));
    const DownloadItem trimFailed = with(DownloadStatus::trimFailed("cut"));
    const DownloadItem paused = with(DownloadStatus::paused(0.5));

    struct Case {
        const char* name;
        QList<DownloadItem> items;
        QueueFilter filter;
        QList<QUuid> rows;
        QString caption;
    };
    const QList<DownloadItem> three = {done, failed, trimFailed};
    // The caption is short when nothing is hidden, even under a filter: one downloading item under
    // active reads "1 item". An empty queue differs, reading "0 items" under all but "0 of 0
    // items" under active or failed.
    const Case cases[] = {
        {"empty, all", {}, QueueFilter::all, {}, "0 items"},
        {"empty, active", {}, QueueFilter::active, {}, "0 of 0 items"},
        {"empty, failed", {}, QueueFilter::failed, {}, "0 of 0 items"},
        {"one downloading, all", {downloading}, QueueFilter::all, {downloading.id}, "1 item"},
        {"one downloading, active", {downloading}, QueueFilter::active, {downloading.id}, "1 item"},
        {"one downloading, failed", {downloading}, QueueFilter::failed, {}, "0 of 1 items"},
        {"three, failed", three, QueueFilter::failed, {failed.id, trimFailed.id}, "2 of 3 items"},
        {"three, completed", three, QueueFilter::completed, {done.id}, "1 of 3 items"},
        {"three, active", three, QueueFilter::active, {}, "0 of 3 items"},
        {"three, all", three, QueueFilter::all, idsOf(three), "3 items"},
        {"paused is active", {paused, done}, QueueFilter::active, {paused.id}, "1 of 2 items"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QueueContents contents(c.items, c.filter);
        EXPECT_EQ(idsOf(contents.rows), c.rows);
        EXPECT_EQ(contents.shownCount(), c.rows.size());
        EXPECT_EQ(contents.totalCount(), c.items.size()) << "the three counts partition the queue";
        EXPECT_EQ(contents.countSummary(), c.caption);
        // Narrowed depends on the filter alone, not on whether rows are hidden: one downloading
        // item under active is listed in full and still counts as narrowed.
        EXPECT_EQ(contents.isNarrowed(), c.filter != QueueFilter::all);
        EXPECT_EQ(contents.count(QueueFilter::all), c.items.size()) << "whatever the filter it was built for";
    }

    // Contents built for one filter still know the counts of the others: 0 active, 2 failed and 1
    // completed add up to the three items.
    const QueueContents threeFailed(three, QueueFilter::failed);
    EXPECT_EQ(threeFailed.count(QueueFilter::active), 0);
    EXPECT_EQ(threeFailed.count(QueueFilter::failed), 2);
    EXPECT_EQ(threeFailed.count(QueueFilter::completed), 1);
}

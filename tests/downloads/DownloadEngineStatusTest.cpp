/*
 * Checks what the engine does with a status report for an item: whether it takes it, how the
 * report's figures merge with those already held, and when the result is saved. Each test builds
 * an engine around an item in a chosen status, delivers reports through the scripted runner, then
 * reads the item or the store's save count. Reports can be delivered only after a job has started,
 * and saves can be counted only with a loaded engine, so both are arranged before the first
 * report.
 */
#include "EngineHarness.h"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

using Kind = DownloadStatus::Kind;

// One status of each kind, with progress where the kind carries it.
DownloadStatus sample(Kind kind, double progress) {
    // There is no default label, so a compiler that warns about unhandled enum values can point
    // here when a kind is added. The progress argument reaches downloading, retryingFallback,
    // pausing and paused; the other kinds ignore it.
    switch (kind) {
        case Kind::queued:
            return DownloadStatus::queued();
        case Kind::fetchingMetadata:
            return DownloadStatus::fetchingMetadata();
        case Kind::downloading:
            return DownloadStatus::downloading(progress);
        case Kind::retryingFallback:
            return DownloadStatus::retryingFallback(QStringLiteral("First attempt failed"), progress);
        case Kind::pausing:
            return DownloadStatus::pausing(progress);
        case Kind::paused:
            return DownloadStatus::paused(progress);
        case Kind::trimming:
            return DownloadStatus::trimming();
        case Kind::merging:
            return DownloadStatus::merging();
        case Kind::converting:
            return DownloadStatus::converting();
        case Kind::completed:
            return DownloadStatus::completed();
        case Kind::failed:
            return DownloadStatus::failed(QStringLiteral("boom"));
        case Kind::trimFailed:
            return DownloadStatus::trimFailed(QStringLiteral("cut failed"));
    }
    return {};
}

// Written out by hand: a kind left out here is silently skipped by the loops below, both as the
// current and as the incoming status.
const Kind allKinds[] = {Kind::queued,     Kind::fetchingMetadata, Kind::downloading, Kind::retryingFallback,
                         Kind::pausing,    Kind::paused,           Kind::trimming,    Kind::merging,
                         Kind::converting, Kind::completed,        Kind::failed,      Kind::trimFailed};

// Every hold replaces the runner and the engine, so one test can go through many starting
// statuses. An id from an earlier hold belongs to the engine that was replaced.
class StatusRules : public EngineHarness {
protected:
    // An engine holding `item`, with a started carrier job whose handler delivers
    // events. Only a loaded engine saves.
    QUuid hold(DownloadItem item, bool loaded = false) {
        // The carrier comes first in both queues, which puts the item under test in row 1 of the
        // stored queue.
        const DownloadItem carrier = queuedItem("https://video.example/carrier");
        runner = std::make_shared<ScriptedJobRunner>(executor, workspaces());
        if (loaded) {
            freshDataFolder();
            loadedEngine({carrier, item}, settings());
            engine->updateCachedSettings(settings());
        } else {
            engine = std::make_unique<DownloadEngine>(setup({carrier, item}, settings()));
            engine->pump();
        }
        settle();
        EXPECT_FALSE(runner->starts.empty());
        return item.id;
    }
    QUuid holdLoaded(DownloadStatus status) {
        return hold(queuedItem("https://video.example/item", std::move(status)), true);
    }
    QUuid hold(DownloadStatus status) { return hold(queuedItem("https://video.example/item", std::move(status))); }
    void report(const QUuid& id, const DownloadStatus& status) {
        // The handler belongs to the carrier's job, but the event names the item, and the engine
        // goes by the id in the event. This lets a test report on an item that has no job of its
        // own, or on an id that isn't in the queue.
        runner->deliver(JobEvents::StatusChanged{id, status});
    }
};

TEST_F(StatusRules, GuardMatrix) {
    const auto held = [](Kind k) { return k == Kind::pausing || k == Kind::paused; };
    const auto terminal = [](Kind k) { return k == Kind::completed || k == Kind::failed || k == Kind::trimFailed; };
    // Leaves six kinds: fetchingMetadata, downloading, retryingFallback, trimming, merging and
    // converting. Queued is not among them, so a held item can still be put back in the queue by a
    // report.
    const auto running = [&](Kind k) { return !held(k) && !terminal(k) && k != Kind::queued; };
    for (const Kind current : allKinds) {
        for (const Kind incoming : allKinds) {
            // Of the 144 pairs, 48 are dropped: 3 terminal kinds times 12 reports, and 2 held
            // kinds times 6 running ones. For example, paused stays when downloading comes in, but
            // gives way to failed.
            const bool taken = !terminal(current) && !(held(current) && running(incoming));
            const QUuid id = hold(sample(current, 0.5));
            report(id, sample(incoming, 0.6));
            const DownloadStatus& now = at(id).status;
            const std::string label = DownloadStatus::kindName(current).toStdString() + " <- " +
                                      DownloadStatus::kindName(incoming).toStdString();
            // A taken report is compared by kind only, as its figures may be merged; the next test
            // covers those. A dropped one must leave the whole status as it was, so a 0.6 slipping
            // into paused(0.5) fails here.
            if (taken) {
                EXPECT_EQ(now.kind, incoming) << label;
            } else {
                EXPECT_EQ(now, sample(current, 0.5)) << label;
            }
        }
    }
    // No item with the id: nothing at all, not even a save.
    holdLoaded(DownloadStatus::queued());
    settle();
    const int saves = store->saveCount();
    for (const Kind incoming : allKinds) report(QUuid::createUuid(), sample(incoming, 0.6));
    // Gives a delayed save time to run, so that an unchanged count means none was asked for.
    executor->advance(5s);
    settle();
    EXPECT_EQ(store->saveCount(), saves);
}

TEST_F(StatusRules, MergesFiguresAndKeepsProgressFromGoingBack) {
    // The status and the item's own fields are expected separately because they can differ.
    // Completion carries no progress, yet lastProgress becomes 1.0. In the row with two fallbacks,
    // 900 replaces 800 in the status while 50 and 9 carry over, and the item's size stays 700.
    const struct Case {
        const char* name;
        DownloadStatus current;
        std::optional<qint64> itemTotal;
        DownloadStatus incoming;
        DownloadStatus written;
        std::optional<double> lastProgress;
        std::optional<qint64> totalBytes;
    } cases[] = {
        {"missing figures come from the current report", DownloadStatus::downloading(0.5, 1000, 200, 3), 1000,
         DownloadStatus::downloading(0.6), DownloadStatus::downloading(0.6, 1000, 200, 3), 0.6, 1000},
        {"the first report takes the item's size only", DownloadStatus::fetchingMetadata(), 5000,
         DownloadStatus::downloading(0.1), DownloadStatus::downloading(0.1, 5000), 0.1, 5000},
        {"progress never goes back",
         DownloadStatus::downloading(0.6),
         {},
         DownloadStatus::downloading(0.2),
         DownloadStatus::downloading(0.6),
         0.6,
         {}},
        {"a fallback keeps the progress reached",
         DownloadStatus::downloading(0.4),
         {},
         DownloadStatus::retryingFallback("again", 0.2),
         DownloadStatus::retryingFallback("again", 0.4),
         0.4,
         {}},
        {"a fallback without progress stays without",
         DownloadStatus::downloading(0.4),
         {},
         DownloadStatus::retryingFallback("again"),
         DownloadStatus::retryingFallback("again"),
         0.4,
         {}},
        {"fallback figures merge; its size stays off the item", DownloadStatus::retryingFallback("m", 0.3, 800, 50, 9),
         700, DownloadStatus::retryingFallback("n", 0.35, 900), DownloadStatus::retryingFallback("n", 0.35, 900, 50, 9),
         0.35, 700},
        {"a report's size becomes the item's", DownloadStatus::downloading(0.5, 1000), 1000,
         DownloadStatus::downloading(0.6, 2000), DownloadStatus::downloading(0.6, 2000), 0.6, 2000},
        {"smaller conversion progress is dropped",
         DownloadStatus::converting(0.5),
         {},
         DownloadStatus::converting(0.3),
         DownloadStatus::converting(0.5),
         {},
         {}},
        {"conversion without progress passes",
         DownloadStatus::converting(0.5),
         {},
         DownloadStatus::converting(),
         DownloadStatus::converting(),
         {},
         {}},
        {"conversion progress after none passes",
         DownloadStatus::converting(),
         {},
         DownloadStatus::converting(0.3),
         DownloadStatus::converting(0.3),
         {},
         {}},
        {"completion is all the progress",
         DownloadStatus::downloading(0.2),
         {},
         DownloadStatus::completed(),
         DownloadStatus::completed(),
         1.0,
         {}},
        {"a failed trim too",
         DownloadStatus::downloading(0.2),
         {},
         DownloadStatus::trimFailed("x"),
         DownloadStatus::trimFailed("x"),
         1.0,
         {}},
        {"a failure keeps the last progress",
         DownloadStatus::downloading(0.2),
         {},
         DownloadStatus::failed("x"),
         DownloadStatus::failed("x"),
         0.2,
         {}},
    };
    for (const Case& c : cases) {
        DownloadItem item = queuedItem("https://video.example/item", c.current);
        item.totalBytes = c.itemTotal;
        // Starts the item off as earlier reports would have left it. The failure row needs this:
        // failed carries no progress, and the item must still end with 0.2.
        item.lastProgress = c.current.progressValue();
        const QUuid id = hold(item);
        report(id, c.incoming);
        EXPECT_EQ(at(id).status, c.written) << c.name;
        EXPECT_EQ(at(id).lastProgress, c.lastProgress) << c.name;
        EXPECT_EQ(at(id).totalBytes, c.totalBytes) << c.name;
    }
}

TEST_F(StatusRules, ProgressIsSavedAtMostEveryTwoSecondsAndPhasesAndOutcomesAtOnce) {
    const QUuid id = holdLoaded(DownloadStatus::queued());
    int saves = store->saveCount();
    report(id, DownloadStatus::fetchingMetadata());  // a phase change asks for a debounced save
    // Twenty steps of 500 ms make 10 s, and the last one reports 20 * 0.04 = 0.8, the progress the
    // stored row must show.
    for (int step = 1; step <= 20; ++step) {
        executor->advance(500ms);
        report(id, DownloadStatus::downloading(step * 0.04));
    }
    // The save asked for at 10 s is still waiting when the loop ends; this lets it run before the
    // count.
    executor->advance(1s);
    settle();
    // The phase change, then one request per two seconds of reports (at 2, 4, 6, 8 and 10 s).
    EXPECT_EQ(store->saveCount() - saves, 6);
    EXPECT_DOUBLE_EQ(storedQueue()[1].lastProgress.value_or(0), 0.8);

    saves = store->saveCount();
    report(id, DownloadStatus::failed("HTTP Error 500"));
    // The clock does not move between the report and this count, so a debounced save would come
    // too late to be seen.
    EXPECT_EQ(store->saveCount(), saves + 1) << "a terminal status is saved without waiting";
}

TEST_F(StatusRules, PausingIsSavedAtOnceAndHeldItemsIgnoreRunningReports) {
    const QUuid id = holdLoaded(DownloadStatus::downloading(0.3));
    // Keeps the item in pausing until releaseStops, which leaves room for reports to arrive
    // between the request to pause and the stop.
    runner->holdStops = true;
    settle();
    const int saves = store->saveCount();
    engine->pause(id);
    EXPECT_EQ(store->saveCount(), saves + 1);
    report(id, DownloadStatus::downloading(0.7));
    report(id, DownloadStatus::converting());
    EXPECT_EQ(at(id).status, DownloadStatus::pausing(0.3));
    runner->releaseStops();
    EXPECT_EQ(at(id).status, DownloadStatus::paused(0.3));
    // One save for pausing and one for paused. The two reports dropped in between must not have
    // added any.
    EXPECT_EQ(store->saveCount(), saves + 2);
    // A failure is not a running report, so it replaces even paused.
    report(id, DownloadStatus::failed("stopped"));
    EXPECT_EQ(at(id).status, DownloadStatus::failed("stopped"));
}

}  // namespace

#include "DuplicateDownload.h"
#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

using Kind = DownloadStatus::Kind;

// Follows the engine's row signals on a copy of its list, as a list model would,
// and checks that each "about to" signal comes while the list is still unchanged.
class RowMirror {
public:
    // Takes its copy of the list here, so it must be built once the engine has loaded its items
    // and before the next change. The lambdas capture this, so the object has to stay at one
    // address while the engine can still signal.
    explicit RowMirror(DownloadEngine& engine) : engine_(engine), rows_(engine.items()) {
        QObject::connect(&engine, &DownloadEngine::itemsAboutToBeInserted,
                         [this](int, int) { EXPECT_EQ(engine_.items().size(), rows_.size()); });
        // Rows go in from low to high, so each index is valid when it is reached: for first 0 and
        // last 1, row 0 is placed first and row 1 then lands behind it. The engine's list must
        // already hold the new rows at this point. A range counts as one signal, however many rows
        // it has.
        QObject::connect(&engine, &DownloadEngine::itemsInserted, [this](int first, int last) {
            for (int row = first; row <= last; ++row) rows_.insert(row, engine_.items()[row]);
            ++signals_;
        });
        // The leaving rows can be compared only now, while the engine still holds them. The size
        // check returns from this lambda on a mismatch, which keeps the indexing below within both
        // lists.
        QObject::connect(&engine, &DownloadEngine::itemsAboutToBeRemoved, [this](int first, int last) {
            ASSERT_EQ(engine_.items().size(), rows_.size());
            for (int row = first; row <= last; ++row) EXPECT_EQ(engine_.items()[row].id, rows_[row].id);
        });
        // The last row is included in the range, hence the + 1: rows 2 to 3 remove two entries.
        QObject::connect(&engine, &DownloadEngine::itemsRemoved, [this](int first, int last) {
            rows_.remove(first, last - first + 1);
            ++signals_;
        });
        // The whole row is copied, so a change the engine makes without this signal leaves the
        // mirror stale and shows up in expectInStep().
        QObject::connect(&engine, &DownloadEngine::itemChanged, [this](int row) {
            rows_[row] = engine_.items()[row];
            ++signals_;
        });
    }
    // Every row as the engine holds it now, and the duplicate key of each.
    void expectInStep() const {
        // Stops here if the sizes differ, since the loop below indexes both lists with the same
        // row. The engine's duplicate keys are then compared with keys computed afresh from its
        // items, which catches a key left behind by an insert, a removal or a reorder.
        ASSERT_EQ(rows_.size(), engine_.items().size());
        EXPECT_EQ(engine_.duplicateKeys(), DuplicateDownload::keysOf(engine_.items()));
        for (qsizetype row = 0; row < rows_.size(); ++row) {
            EXPECT_EQ(rows_[row].id, engine_.items()[row].id) << row;
            EXPECT_EQ(rows_[row].status, engine_.items()[row].status) << row;
            EXPECT_EQ(rows_[row].lastProgress, engine_.items()[row].lastProgress) << row;
            EXPECT_EQ(rows_[row].filePath, engine_.items()[row].filePath) << row;
        }
    }
    // Counts finished inserts, finished removals and row changes; the two "about to" signals are
    // left out.
    int signalCount() const { return signals_; }

private:
    DownloadEngine& engine_;
    QList<DownloadItem> rows_;
    int signals_ = 0;
};

// Fixture that puts an engine with a chosen list and settings into a settled state, with a
// RowMirror attached from before its pending work is resumed.
class QueueOps : public EngineHarness {
protected:
    // Without a link the item gets a random one, so that items made this way do not count as
    // duplicates of each other.
    DownloadItem with(DownloadStatus status, const QString& url = {}) {
        return queuedItem(
            url.isEmpty() ? "https://video.example/" + QUuid::createUuid().toString(QUuid::WithoutBraces) : url,
            std::move(status));
    }
    // A loaded engine over `items` whose passes have run.
    void ready(const QList<DownloadItem>& items, AppSettings s = {}) {
        // An empty download directory is taken to mean that no settings were given. A test that
        // changes a setting must therefore start from settings(), or its change is replaced here.
        if (s.downloadDirectory.isEmpty()) s = settings();
        // The order matters: settings are stored before the engine loads, and the mirror is
        // attached after loading but before pending work resumes, so row changes made by the first
        // pass are followed too.
        storeSettings(s);
        loadedEngine(items);
        mirror = std::make_unique<RowMirror>(*engine);
        engine->resumePendingWork();
        settle();
    }
    std::unique_ptr<RowMirror> mirror;
};

TEST_F(QueueOps, EnqueueAddsANewItemAtTheFront) {
    ready({with(DownloadStatus::completed())});
    VideoMetadata meta;
    meta.title = QStringLiteral("Talk");
    meta.extractor = QStringLiteral("generic");
    meta.duration = 90;
    meta.thumbnail = QStringLiteral("https://img.example/t.jpg");
    meta.localThumbnailPath = QStringLiteral("/thumbs/t.jpg");
    LogCapture log("app.quorvel.job");
    // The blanks and the capital in the host are there on purpose: the item keeps the link exactly
    // as typed, while the log line below shows a lower-case host and hides the path and query.
    const QUuid id = engine->enqueue({.url = " https://Video.example/watch?v=1&t=2 ",
                                      .options = {.quality = DownloadQuality::audioOnly(),
                                                  .audioFormat = AudioFormat::opus,
                                                  .customFilename = QStringLiteral("Mine"),
                                                  .browserCookies = BrowserCookieSource::chrome,
                                                  .trimIn = 3,
                                                  .trimOut = 9},
                                      .metadata = meta});
    // Read before settle(), so the item is still exactly as enqueue() left it, with no job
    // started. The reference is not used after that, because later list changes may move the rows.
    const DownloadItem& item = engine->items()[0];
    EXPECT_EQ(item.id, id);
    EXPECT_EQ(item.url, QStringLiteral(" https://Video.example/watch?v=1&t=2 ")) << "stored as entered";
    EXPECT_EQ(item.title, QStringLiteral("Talk"));
    EXPECT_EQ(item.source, QStringLiteral("generic"));
    EXPECT_EQ(item.duration, 90);
    EXPECT_EQ(item.thumbnailURL, meta.thumbnail);
    EXPECT_EQ(item.localThumbnailPath, meta.localThumbnailPath);
    EXPECT_EQ(item.status, DownloadStatus::queued());
    EXPECT_EQ(item.options.quality, DownloadQuality::audioOnly());
    EXPECT_EQ(item.options.trimIn, 3);
    EXPECT_EQ(item.options.trimOut, 9);
    EXPECT_EQ(item.options.audioFormat, AudioFormat::opus);
    // The request names no subtitle language, so this is the default of the options.
    EXPECT_EQ(item.options.subtitleLanguage, QStringLiteral("en"));
    EXPECT_EQ(item.options.customFilename, QStringLiteral("Mine"));
    EXPECT_EQ(item.options.browserCookies, BrowserCookieSource::chrome);
    EXPECT_FALSE(item.usedFallback);
    EXPECT_EQ(item.lastProgress, std::nullopt);
    // The link itself is kept out of the log.
    EXPECT_EQ(log.texts(), std::vector<QString>{"Enqueued download [" + Json::uuidText(id) +
                                                "] url=https://video.example/<redacted> quality=Audio"});
    settle();
    EXPECT_EQ(runner->startedIds(), QList<QUuid>{id});
    // Starting the job does not write the queue; the save waits for time to pass, and 300ms is
    // enough for it to come due.
    executor->advance(300ms);
    settle();
    EXPECT_EQ(storedQueue()[0].id, id);
    mirror->expectInStep();
}

TEST_F(QueueOps, EnqueueFindsTheUnfinishedCopyOfALink) {
    const DownloadItem paused = with(DownloadStatus::paused(0.4), "https://video.example/paused");
    const DownloadItem active = with(DownloadStatus::downloading(0.2), "https://video.example/active/");
    const DownloadItem done = with(DownloadStatus::completed(), "https://video.example/done");
    ready({paused, active, done});
    // Both counts are taken after ready(), so they include its work. The runner's limits are set
    // in a pass, which makes the size of limitsSet usable as a count of passes.
    const int saves = store->saveCount();
    const size_t passes = runner->limitsSet.size();

    // Scheme and host case, blanks and one trailing "/" make no difference.
    EXPECT_EQ(engine->enqueue({.url = "\tHTTPS://VIDEO.example/active\n"}), active.id);
    // Gives a save that might have been scheduled time to appear; without this an unchanged count
    // would prove nothing.
    executor->advance(1s);
    settle();
    EXPECT_EQ(engine->items().size(), 3);
    EXPECT_EQ(store->saveCount(), saves);
    EXPECT_EQ(runner->limitsSet.size(), passes) << "no pass for a duplicate";

    {
        // The capture lives only in this block, so the enqueues further down do not add to the
        // compared lines.
        LogCapture log("app.quorvel.job");
        EXPECT_EQ(engine->enqueue({.url = "https://video.example/paused"}), paused.id);
        const QString tag = Json::uuidText(paused.id);
        EXPECT_EQ(log.texts(), (std::vector<QString>{"Re-enqueued paused item [" + tag + "] — resuming",
                                                     "Resuming download [" + tag + "] from progress=0.400000"}));
        // A paused copy is resumed rather than just returned, and its 0.4 is kept so that the
        // download can go on from there.
        EXPECT_EQ(at(paused.id).status, DownloadStatus::queued());
        EXPECT_EQ(at(paused.id).lastProgress, 0.4);
    }

    // A finished copy, a different path case or a forced duplicate add a new item.
    const QUuid again = engine->enqueue({.url = "https://video.example/done"});
    // Only scheme and host ignore case. The path /ACTIVE differs from /active and makes a link of
    // its own.
    const QUuid otherCase = engine->enqueue({.url = "https://video.example/ACTIVE"});
    const QUuid forced = engine->enqueue({.url = "https://video.example/active", .forceDuplicate = true});
    for (const QUuid& id : {again, otherCase, forced}) EXPECT_FALSE(id == active.id || id == done.id);
    EXPECT_EQ(engine->items().size(), 6);
    mirror->expectInStep();
}

TEST_F(QueueOps, ABatchAddsOncePerLinkAndResumesPausedCopies) {
    const DownloadItem paused = with(DownloadStatus::paused(0.3), "https://video.example/p");
    const DownloadItem active = with(DownloadStatus::queued(), "https://video.example/q");
    ready({paused, active});

    // The item carries both a typed title and one in its metadata; the metadata title is the one
    // that ends up in the queue.
    DownloadItem a = with(DownloadStatus::queued(), "https://video.example/a");
    a.title = QStringLiteral("typed");
    a.metadata = VideoMetadata{.title = QStringLiteral("From details"), .extractor = QStringLiteral("generic")};
    const DownloadItem b = with(DownloadStatus::queued(), "https://video.example/b");
    const DownloadItem a2 = with(DownloadStatus::queued(), "HTTPS://video.example/a/");
    const DownloadItem p1 = with(DownloadStatus::queued(), "https://video.example/p");
    const DownloadItem p2 = with(DownloadStatus::queued(), "https://video.example/p/");
    const DownloadItem q = with(DownloadStatus::queued(), "https://video.example/q");

    LogCapture log("app.quorvel.job");
    // Traced in order: a and b are new (2 enqueued), a2 has the key of a (skip 1), p1 resumes the
    // paused item (resumed 1), p2 finds that item already queued (skip 2), and q matches the
    // queued one (skip 3). The result holds one id per input, in input order, with the existing
    // item's id for a duplicate.
    const QList<QUuid> result = engine->enqueueBatch({a, b, a2, p1, p2, q});
    EXPECT_EQ(result, (QList<QUuid>{a.id, b.id, a.id, paused.id, paused.id, active.id}));
    // As if enqueued one after another: the last new input first.
    EXPECT_EQ(idsOf(engine->items()), (QList<QUuid>{b.id, a.id, paused.id, active.id}));
    EXPECT_EQ(at(a.id).title, QStringLiteral("From details"));
    EXPECT_EQ(at(a.id).source, QStringLiteral("generic"));
    EXPECT_EQ(at(paused.id).status, DownloadStatus::queued());
    EXPECT_EQ(at(paused.id).lastProgress, 0.3);
    EXPECT_EQ(log.texts(), std::vector<QString>{"Batch enqueued 2 download(s), resumed 1, skipped 3 duplicate(s)"});
    mirror->expectInStep();

    // Nothing new and nothing resumed: no log, no save, no pass.
    settle();
    // Lets the save and the pass caused by the first batch happen before the counts are taken, or
    // they would be blamed on the second one.
    executor->advance(1s);
    settle();
    const int saves = store->saveCount();
    const size_t passes = runner->limitsSet.size();
    EXPECT_EQ(engine->enqueueBatch({with(DownloadStatus::queued(), "https://video.example/b")}), QList<QUuid>{b.id});
    EXPECT_TRUE(engine->enqueueBatch({}).isEmpty());
    executor->advance(1s);
    settle();
    EXPECT_EQ(store->saveCount(), saves);
    EXPECT_EQ(runner->limitsSet.size(), passes);
    EXPECT_EQ(log.texts().size(), 1u);
}

// A request may name its item's id beforehand (a hand-over opened again after a
// restart): an id the queue holds already is never added twice, whatever its link.
TEST_F(QueueOps, AnIdTheQueueHoldsIsNeverAddedAgain) {
    const DownloadItem failed = with(DownloadStatus::failed("boom"), "https://video.example/failed");
    ready({failed});
    // The matching id decides before the link is looked at: the failed item is returned as it is
    // and is not retried, as its status further down shows. Even forceDuplicate does not get past
    // an id that is taken.
    EXPECT_EQ(engine->enqueue({.id = failed.id, .url = "https://video.example/failed"}), failed.id);
    EXPECT_EQ(engine->enqueue({.id = failed.id, .url = "https://video.example/other", .forceDuplicate = true}),
              failed.id);
    DownloadItem same = with(DownloadStatus::queued(), "https://video.example/new");
    same.id = failed.id;
    const DownloadItem fresh = with(DownloadStatus::queued(), "https://video.example/fresh");
    DownloadItem twice = with(DownloadStatus::queued(), "https://video.example/twice");
    // The same id twice within one batch, with different links: the first input is added and the
    // second only yields that id. Of the three inputs just fresh joins the queue.
    twice.id = fresh.id;
    EXPECT_EQ(engine->enqueueBatch({same, fresh, twice}), (QList<QUuid>{failed.id, fresh.id, fresh.id}));
    EXPECT_EQ(idsOf(engine->items()), (QList<QUuid>{fresh.id, failed.id}));
    EXPECT_EQ(at(failed.id).status, DownloadStatus::failed("boom"));

    // An id the queue does not hold yet is used as given, so the caller can know it beforehand.
    const QUuid chosen = QUuid::createUuid();
    EXPECT_EQ(engine->enqueue({.id = chosen, .url = "https://video.example/chosen"}), chosen);
    EXPECT_EQ(engine->items().first().id, chosen);
    mirror->expectInStep();
}

TEST_F(QueueOps, ABatchInputMatchesTheNewestLiveCopyOfItsLink) {
    // New items go to the front, so the lower row is the newer copy. The keys of both are equal,
    // and a search that let later rows overwrite earlier ones would resume the wrong item.
    const DownloadItem newer = with(DownloadStatus::paused(0.6), "https://video.example/twice");
    const DownloadItem older = with(DownloadStatus::paused(0.2), "https://video.example/twice");
    ready({newer, older});
    EXPECT_EQ(engine->enqueueBatch({with(DownloadStatus::queued(), "https://video.example/twice")}),
              QList<QUuid>{newer.id});
    EXPECT_EQ(at(newer.id).status, DownloadStatus::queued());
    EXPECT_EQ(at(older.id).status, DownloadStatus::paused(0.2));
}

TEST_F(QueueOps, ALinkJoinsTheQueueWithoutACopyOfItWhileASaveWaits) {
    QList<DownloadItem> finished;
    for (int i = 0; i < 50; ++i) finished.append(with(DownloadStatus::completed()));
    ready(finished);
    // There is no settle() in the loop, and the steps are short, so that each link arrives while
    // the save for the one before may still be pending. QList shares its data between copies: if
    // the save kept a copy, the next insert would have to duplicate all rows first.
    for (int i = 0; i < 3; ++i) {
        engine->enqueue({.url = QStringLiteral("https://video.example/new/%1").arg(i)});
        // The waiting save holds nothing: the next link changes the list in place.
        EXPECT_TRUE(engine->items().isDetached()) << i;
        executor->advance(100ms);
    }
    settle();
    executor->advance(300ms);
    settle();
    // The 50 finished items and the 3 new links are all written, though the save took no copy when
    // it was scheduled.
    EXPECT_EQ(storedQueue().size(), 53);
    mirror->expectInStep();
}

TEST_F(QueueOps, PauseStopsTheJobAndKeepsItsProgress) {
    const DownloadItem running = with(DownloadStatus::queued());
    DownloadItem converting = with(DownloadStatus::converting(0.5));
    // The two values differ on purpose. Pausing must show the kept download progress of 0.9, not
    // the 0.5 of the conversion.
    converting.lastProgress = 0.9;
    const DownloadItem queued = with(DownloadStatus::queued());
    AppSettings s = settings();
    // With a single slot, the queued item can start only when the running job has really stopped.
    s.maxConcurrentDownloads = 1;
    ready({running, converting, queued}, s);
    ASSERT_EQ(runner->startedIds(), QList<QUuid>{running.id});
    runner->send(JobEvents::StatusChanged{running.id, DownloadStatus::downloading(0.5)});

    engine->pause(queued.id);  // not pausable
    EXPECT_EQ(kindOf(queued.id), Kind::queued);
    engine->pause(converting.id);
    EXPECT_EQ(at(converting.id).status, DownloadStatus::pausing(0.9));
    settle();
    EXPECT_EQ(at(converting.id).status, DownloadStatus::paused(0.9));

    // Holds back the runner's answer, so that the state between asking for the pause and the job's
    // stop can be observed.
    runner->holdStops = true;
    LogCapture log("app.quorvel.job");
    engine->pause(running.id);
    engine->pause(running.id);  // already pausing: nothing more
    // One request came from the converting item and one from the running item; the repeated call
    // added none.
    EXPECT_EQ(runner->pauses.size(), 2u);
    EXPECT_EQ(at(running.id).status, DownloadStatus::pausing(0.5));
    runner->releaseStops();
    settle();
    EXPECT_EQ(at(running.id).status, DownloadStatus::paused(0.5));
    EXPECT_EQ(at(running.id).lastProgress, 0.5);
    const QString tag = Json::uuidText(running.id);
    EXPECT_EQ(log.texts(), (std::vector<QString>{"Pausing download [" + tag + "] at progress=0.500000",
                                                 "Download paused [" + tag + "] at progress=0.500000"}));
    EXPECT_EQ(runner->startedIds(), (QList<QUuid>{running.id, queued.id})) << "the freed slot is used";
    mirror->expectInStep();

    // Resumed, the next job starts from the kept progress.
    runner->finish(queued.id);
    // The only slot was freed just above by finishing the other job; otherwise the resumed item
    // would stay queued and no new start would be recorded.
    engine->resume(running.id);
    settle();
    EXPECT_EQ(runner->starts.back().request.id, running.id);
    EXPECT_EQ(runner->starts.back().request.initialProgress, 0.5);
}

TEST_F(QueueOps, AJobThatEndsBeforeThePauseReachesItStillFreesItsSlot) {
    const DownloadItem first = with(DownloadStatus::queued());
    const DownloadItem next = with(DownloadStatus::queued());
    // One slot again, so a start of the second item proves that the first one gave its slot back.
    AppSettings s = settings();
    s.maxConcurrentDownloads = 1;
    ready({first, next}, s);
    runner->send(JobEvents::StatusChanged{first.id, DownloadStatus::downloading(0.9)});
    runner->holdStops = true;
    engine->pause(first.id);
    // The job completes on its own; its run was stopped before it could say `finished`.
    runner->send(JobEvents::Completed{first.id, downloads() + "/f.mp4", false, false, {}, {}, false});
    // The stop is answered after the completion has been reported. It must still free the slot,
    // but must not turn the completed item into a paused one.
    runner->releaseStops();
    settle();
    EXPECT_EQ(kindOf(first.id), Kind::completed) << "the outcome wins over the pause";
    EXPECT_EQ(runner->startedIds(), (QList<QUuid>{first.id, next.id}));
}

TEST_F(QueueOps, RetryContinuesOrOnlyCutsAgain) {
    // The text written to this file is 13 bytes long, the same as totalBytes below, so the kept
    // file looks like a complete download.
    const QString kept = downloads() + "/talk.mp4";
    writeFile(kept, "full download");
    DownloadItem trimOnly = with(DownloadStatus::trimFailed("cut failed"));
    trimOnly.options.trimIn = 5;
    trimOnly.filePath = kept;
    trimOnly.totalBytes = 13;
    trimOnly.usedFallback = true;

    // Copies the failed trim with its options and sizes, so the missing file is what sets the two
    // cases apart. It needs its own id and link to count as a separate item.
    DownloadItem goneFile = trimOnly;
    goneFile.id = QUuid::createUuid();
    goneFile.url = "https://video.example/gone";
    goneFile.filePath = downloads() + "/missing.mp4";

    DownloadItem failed = with(DownloadStatus::failed("HTTP Error 500"));
    failed.filePath = downloads() + "/partial.mp4";
    failed.totalBytes = 99;
    failed.usedFallback = true;
    failed.lastProgress = 0.7;
    failed.options.browserCookies = BrowserCookieSource::none;

    DownloadItem named = with(DownloadStatus::failed("x"));
    named.options.browserCookies = BrowserCookieSource::chrome;

    AppSettings s = settings();
    // Retry fills in the default cookie source where an item has none, so failed changes to
    // firefox while named keeps its own chrome.
    s.defaultOptions.browserCookies = BrowserCookieSource::firefox;
    s.maxConcurrentDownloads = 1;
    ready({trimOnly, goneFile, failed, named}, s);
    // With one slot only the first retried item starts; the others stay queued, where their reset
    // fields can be checked before a job touches them.
    for (const QUuid& id : {trimOnly.id, goneFile.id, failed.id, named.id}) engine->retry(id);
    engine->retry(QUuid::createUuid());  // unknown: nothing at all
    // Each retry first asks the runner to stop the item's job, even when none is running. That
    // gives four requests, and the unknown id adds none.
    EXPECT_EQ(runner->pauses.size(), 4u);
    settle();

    EXPECT_EQ(at(trimOnly.id).status, DownloadStatus::queued());
    EXPECT_EQ(at(trimOnly.id).filePath, kept);
    ASSERT_EQ(runner->starts.size(), 1u);
    EXPECT_EQ(runner->starts[0].request.existingFilePath, kept) << "the next job only cuts the kept file";
    EXPECT_EQ(at(trimOnly.id).totalBytes, 13);
    EXPECT_TRUE(at(trimOnly.id).usedFallback);

    EXPECT_EQ(at(goneFile.id).filePath, std::nullopt) << "without its file a trim retry downloads again";
    EXPECT_EQ(at(failed.id).status, DownloadStatus::queued());
    EXPECT_EQ(at(failed.id).filePath, std::nullopt);
    EXPECT_EQ(at(failed.id).totalBytes, std::nullopt);
    EXPECT_FALSE(at(failed.id).usedFallback);
    EXPECT_EQ(at(failed.id).lastProgress, 0.7) << "continues the partial download";
    EXPECT_EQ(at(failed.id).options.browserCookies, BrowserCookieSource::firefox);
    EXPECT_EQ(at(named.id).options.browserCookies, BrowserCookieSource::chrome);
    mirror->expectInStep();
}

TEST_F(QueueOps, RetryOfAFailedTrimWhoseKeptFileIsEmptyDownloadsAgain) {
    const QString empty = downloads() + "/talk.mp4";
    // The file exists but has no bytes, so checking for existence alone would send it to be cut.
    // The retry has to drop the path and the size and start a full download.
    ASSERT_TRUE(writeFile(empty, QByteArray()));
    DownloadItem item = with(DownloadStatus::trimFailed("cut failed"));
    item.options.trimIn = 5;
    item.filePath = empty;
    item.totalBytes = 13;
    ready({item});
    engine->retry(item.id);
    settle();
    EXPECT_EQ(at(item.id).status, DownloadStatus::queued());
    EXPECT_EQ(at(item.id).filePath, std::nullopt);
    EXPECT_EQ(at(item.id).totalBytes, std::nullopt);
    ASSERT_EQ(runner->starts.size(), 1u);
    EXPECT_EQ(runner->starts[0].request.existingFilePath, std::nullopt);
}

TEST_F(QueueOps, RestartForgetsProgressAndFileButKeepsTheRest) {
    DownloadItem item = with(DownloadStatus::completed());
    item.filePath = downloads() + "/talk.mp4";
    item.lastProgress = 1.0;
    item.deliveredHeight = 720;
    item.totalBytes = 500;
    writeFile(*item.filePath, "delivered");
    // Must match the directory name the engine uses for this item, or the check that it is gone
    // would pass without proving anything.
    const QString workspace = workspaces() + "/quorvel-job-" + Json::uuidText(item.id);
    writeFile(workspace + "/x.part", "partial");
    ready({item});
    engine->restartDownload(item.id);
    settle();
    // Restart cancels the job where retry pauses it: the partial data goes along with the
    // workspace, and the new job gets no initial progress.
    EXPECT_EQ(runner->cancels, std::vector<QUuid>{item.id});
    EXPECT_FALSE(QFile::exists(workspace));
    EXPECT_TRUE(QFile::exists(*item.filePath)) << "a delivered file is never touched";
    const DownloadItem& now = at(item.id);
    EXPECT_EQ(now.lastProgress, std::nullopt);
    EXPECT_EQ(now.filePath, std::nullopt);
    EXPECT_EQ(now.totalBytes, std::nullopt);
    EXPECT_EQ(now.deliveredHeight, 720);
    EXPECT_EQ(now.options.browserCookies, BrowserCookieSource::none);
    EXPECT_EQ(runner->startedIds(), QList<QUuid>{item.id});
    EXPECT_EQ(runner->starts[0].request.initialProgress, std::nullopt);
}

TEST_F(QueueOps, AnItemRemovedWhileTheRunnerStopsItIsLeftAlone) {
    const DownloadItem item = with(DownloadStatus::failed("x"));
    ready({item});
    // Retry and restart both wait for the runner's answer, and the item is removed before it
    // comes. Whatever runs afterwards must find the item missing and leave the list and the store
    // alone.
    runner->holdStops = true;
    engine->retry(item.id);
    engine->restartDownload(item.id);
    engine->remove(item.id);
    settle();
    const int saves = store->saveCount();
    runner->releaseStops();
    settle();
    EXPECT_EQ(engine->items().size(), 0);
    EXPECT_EQ(store->saveCount(), saves) << "nothing written for the gone item";
}

TEST_F(QueueOps, RemoveTakesItemsOutFirstThenStopsTheirJobs) {
    const DownloadItem a = with(DownloadStatus::queued());
    const DownloadItem keep = with(DownloadStatus::completed());
    const DownloadItem b = with(DownloadStatus::queued());
    const DownloadItem waiting = with(DownloadStatus::queued());
    AppSettings s = settings();
    // Two slots are taken by a and b, so waiting can start only after a removal has freed one.
    s.maxConcurrentDownloads = 2;
    ready({a, keep, b, waiting}, s);
    ASSERT_EQ(runner->startedIds(), (QList<QUuid>{a.id, b.id}));

    LogCapture log("app.quorvel.job");
    // The repeated id counts once: the log says 2, and the runner gets two cancels. The list is
    // already shorter when the call returns, before either job has stopped.
    engine->remove(QList<QUuid>{a.id, a.id, b.id});
    EXPECT_EQ(log.texts(), std::vector<QString>{"Removing 2 download(s) from queue"});
    EXPECT_EQ(idsOf(engine->items()), (QList<QUuid>{keep.id, waiting.id}));
    mirror->expectInStep();
    // A late report of a removed job finds nothing.
    runner->send(JobEvents::StatusChanged{a.id, DownloadStatus::downloading(0.5)});
    settle();
    EXPECT_EQ(runner->cancels.size(), 2u);
    EXPECT_EQ(runner->startedIds(), (QList<QUuid>{a.id, b.id, waiting.id}));
    executor->advance(1s);
    settle();
    EXPECT_EQ(idsOf(storedQueue()), (QList<QUuid>{keep.id, waiting.id}));
}

TEST_F(QueueOps, ClearAllStopsEverythingAndLinksQueuedMeanwhileStillStart) {
    const DownloadItem a = with(DownloadStatus::queued());
    const DownloadItem b = with(DownloadStatus::paused(0.2));
    ready({a, b});
    // Gives both items a workspace with a file in it, including the paused one, which has no
    // running job, so that the clean-up has something to delete.
    for (const DownloadItem& item : {a, b})
        writeFile(runner->artifactStore().makeWorkspace(item.id).directory() + "/p", "x");
    // Keeps the stop of all jobs open, so that a link can be enqueued in between. Its first start
    // is refused and must be tried again once the stop is done, or the item would stay queued for
    // good.
    runner->holdStops = true;
    engine->removeAll();
    EXPECT_TRUE(engine->items().isEmpty());
    mirror->expectInStep();
    const QUuid late = engine->enqueue({.url = "https://video.example/late"});
    settle();
    EXPECT_EQ(runner->refusedStarts, 1) << "refused while every job is being stopped";
    runner->releaseStops();
    settle();
    EXPECT_EQ(runner->cancelAllCalls, 1);
    EXPECT_EQ(runner->startedIds(), (QList<QUuid>{a.id, late}));
    EXPECT_EQ(store->cleanups(), (std::vector<QUuid>{a.id, b.id}));
    EXPECT_FALSE(QFile::exists(runner->artifactStore().makeWorkspace(b.id).directory()));
    executor->advance(1s);
    settle();
    // Clearing applies to the items present at the time of the call; the link added while the stop
    // was pending survives it.
    EXPECT_EQ(idsOf(storedQueue()), QList<QUuid>{late});

    // An empty list is still saved, and the runner still asked.
    runner->holdStops = false;
    engine->remove(late);
    executor->advance(1s);
    settle();
    // Taken after the removal of the last item has been saved, so the one extra save below belongs
    // to removeAll() on an empty list.
    const int saves = store->saveCount();
    engine->removeAll();
    executor->advance(1s);
    settle();
    EXPECT_EQ(runner->cancelAllCalls, 2);
    EXPECT_EQ(store->saveCount(), saves + 1);
    EXPECT_TRUE(store->saved().back().isEmpty());
}

TEST_F(QueueOps, ClearCompletedKeepsFailuresAndAsksNoRunner) {
    const DownloadItem done1 = with(DownloadStatus::completed());
    const DownloadItem failed = with(DownloadStatus::failed("x"));
    const DownloadItem done2 = with(DownloadStatus::completed());
    const DownloadItem trim = with(DownloadStatus::trimFailed("y"));
    ready({done1, failed, done2, trim});
    // The finished items sit in rows 0 and 2 with a failure between them, so they leave as two
    // ranges and give two signals. Failed downloads and failed trims both stay, since they can
    // still be retried.
    engine->removeCompleted();
    EXPECT_EQ(idsOf(engine->items()), (QList<QUuid>{failed.id, trim.id}));
    mirror->expectInStep();
    EXPECT_EQ(mirror->signalCount(), 2) << "one removal per run of neighbouring rows";
    // Clean-up in the store still happens for each removed item, although the runner is not asked
    // to stop anything.
    EXPECT_EQ(store->cleanups(), (std::vector<QUuid>{done1.id, done2.id}));
    EXPECT_TRUE(runner->cancels.empty());
    EXPECT_TRUE(runner->pauses.empty());
    EXPECT_EQ(runner->cancelAllCalls, 0);
}

}  // namespace

/*
 * Checks when the download queue is read, repaired, merged and written, with an engine over a real
 * queue file, a scripted job runner and a clock that moves when a test advances it. A test stores
 * a queue, loads an engine over it, sends job events or adds links, and then compares the engine's
 * list with the file and with the number of saves. Answers from the store arrive through the
 * executor, so settle() has to come before a check of their effect. Tests that act in the middle
 * of a load or a save hold the store's answers back and release them by hand. Ordinary changes
 * wait 300 ms for a save and at most one second in a steady stream, while failures and flushes
 * write at once.
 */
#include "DeliveryRecord.h"
#include "DownloadErrorPresenter.h"
#include "DuplicateDownload.h"
#include "EngineHarness.h"
#include "JobWorkspace.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

class Persistence : public EngineHarness {
protected:
    static DownloadItem withStatus(DownloadStatus status, std::optional<double> lastProgress = {}) {
        // A fresh UUID in the link keeps the items of a test from being duplicates of one another.
        DownloadItem item = queuedItem("https://video.example/" + QUuid::createUuid().toString(QUuid::WithoutBraces),
                                       std::move(status));
        // Kept apart from the progress inside the status, because it has to outlive a status that
        // carries none, such as a failure.
        item.lastProgress = lastProgress;
        return item;
    }
};

// A status that needs a live job can't be true after a restart, so the load turns it into a
// failure that can be retried. Paused, queued, completed and failed items stand as stored.
TEST_F(Persistence, LoadingRepairsJobsTheLastRunLeftRunning) {
    const QString file = downloads() + "/done.mp4";
    writeFile(file, QByteArray(1234, 'x'));
    DownloadItem done = withStatus(DownloadStatus::completed());
    // Stored without a size, so the 1234 bytes expected below must come from the file on disk.
    done.filePath = file;
    // The checks below go by row: 0 and 4 to 9 were running, the others were at rest.
    const QList<DownloadItem> stored = {
        withStatus(DownloadStatus::downloading(0.4), 0.4),
        withStatus(DownloadStatus::paused(0.3), 0.3),
        withStatus(DownloadStatus::queued()),
        done,
        withStatus(DownloadStatus::retryingFallback("again")),
        withStatus(DownloadStatus::pausing(0.2), 0.2),
        withStatus(DownloadStatus::converting(0.5)),
        withStatus(DownloadStatus::fetchingMetadata()),
        withStatus(DownloadStatus::trimming()),
        withStatus(DownloadStatus::merging()),
        withStatus(DownloadStatus::failed("earlier")),
    };
    storeQueue(stored);
    loadedEngine();

    ASSERT_EQ(idsOf(engine->items()), idsOf(stored));
    const DownloadStatus interrupted = DownloadStatus::failed(DownloadEngine::interruptedMessage);
    EXPECT_EQ(engine->items()[0].status, interrupted);
    // The status check above compares the constant with itself, so this line is what notices a
    // change of wording.
    EXPECT_EQ(DownloadEngine::interruptedMessage, "Interrupted by app restart. Click Retry to resume.");
    EXPECT_EQ(engine->items()[0].lastProgress, 0.4) << "kept for the retry";
    EXPECT_EQ(engine->items()[1].status, DownloadStatus::paused(0.3));
    EXPECT_EQ(engine->items()[2].status, DownloadStatus::queued());
    EXPECT_EQ(engine->items()[3].totalBytes, 1234);
    // Row 5 was pausing: a pause that had not finished counts as interrupted, not as paused.
    for (int row = 4; row <= 9; ++row) EXPECT_EQ(engine->items()[row].status, interrupted) << row;
    EXPECT_EQ(engine->items()[10].status, DownloadStatus::failed("earlier"));

    // Written once at the end of the load, repaired.
    ASSERT_EQ(store->saveCount(), 1);
    EXPECT_EQ(storedQueue()[0].status, interrupted);
}

// A job notes its delivery in its workspace before the queue file learns of it. If the application
// ends in between, the load can finish the job from that record, provided the file at the path is
// still the very one noted. The cases go through one load together, each with its own item, file
// and workspace.
TEST_F(Persistence, ALoadTakesTheNotedDeliveryOfAnInterruptedJobWhenItsFileIsInPlace) {
    // What stands at the noted path when the application starts again.
    enum class AtPath {
        theNotedFile,
        // The same file on a disk mounted again (another loop device, a replug, a
        // reboot): only the device number differs.
        theNotedFileRemounted,
        nothing,
        anotherOfTheSameSize,
        theNotedFileWrittenAgain
    };
    struct Case {
        // Also the item's title and its file name, so it must be unique and hold no slash.
        const char* name;
        DownloadStatus stored;
        std::optional<QString> trimFailure;
        AtPath atPath;
        // Empty means that a real record is written.
        QByteArray garbled;                         // the record's bytes instead of a real record
        std::optional<DownloadStatus::Kind> taken;  // absent: interrupted as before
        QString pathSuffix;                         // after the file's path in the record
    };
    // The %1 is replaced by the file's path below. The size matches the real file, so this case
    // shows that a size without the rest of the identity is not enough.
    const QByteArray sizeOnly =
        "{\"filePath\":\"%1\",\"size\":1234,\"usedFallback\":true,\"sponsorBlockSkipped\":false}";
    // The order matters at the end of the test, which looks at rows 0 and 4 after a second load.
    // In the NUL case a C call would stop at the NUL and find the real file, although the recorded
    // path is longer; such a record must be refused.
    const Case cases[] = {
        {"delivered", DownloadStatus::downloading(0.99), {}, AtPath::theNotedFile, {}, DownloadStatus::Kind::completed},
        {"delivered after a failed cut",
         DownloadStatus::trimming(),
         QStringLiteral("No key frame."),
         AtPath::theNotedFile,
         {},
         DownloadStatus::Kind::trimFailed},
        {"delivered to a disk mounted again since",
         DownloadStatus::downloading(0.99),
         {},
         AtPath::theNotedFileRemounted,
         {},
         DownloadStatus::Kind::completed},
        {"pausing when delivered",
         DownloadStatus::pausing(0.9),
         {},
         AtPath::theNotedFile,
         {},
         DownloadStatus::Kind::completed},
        {"another file of the same size", DownloadStatus::converting(0.5), {}, AtPath::anotherOfTheSameSize, {}, {}},
        {"the noted file written again",
         DownloadStatus::downloading(0.99),
         {},
         AtPath::theNotedFileWrittenAgain,
         {},
         {}},
        {"no file there", DownloadStatus::merging(), {}, AtPath::nothing, {}, std::nullopt},
        {"unreadable record", DownloadStatus::downloading(0.99), {}, AtPath::theNotedFile, "{\"filePath\":", {}},
        {"a record of the size alone", DownloadStatus::fetchingMetadata(), {}, AtPath::theNotedFile, sizeOnly, {}},
        {"a path that a NUL cuts short",
         DownloadStatus::downloading(0.99),
         {},
         AtPath::theNotedFile,
         {},
         {},
         QStringLiteral("\u0000.evil")},
        {"not left running", DownloadStatus::queued(), {}, AtPath::theNotedFile, {}, DownloadStatus::Kind::queued},
    };
    // Sets both times to the nanosecond and acts on a link itself rather than its target. True on
    // success.
    const auto setModified = [](const QString& path, const timespec& when) {
        const timespec times[2] = {when, when};
        return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
    };
    QList<DownloadItem> stored;
    for (const Case& c : cases) {
        DownloadItem item = withStatus(c.stored, 0.5);
        item.title = QString::fromLatin1(c.name);
        const QString file = downloads() + "/" + c.name + ".mp4";
        ASSERT_TRUE(writeFile(file, QByteArray(1234, 'v')));
        // Taken before the file is swapped, removed or rewritten below, as a record made at
        // delivery would be.
        const std::optional<FileIdentity> noted = FileIdentity::of(file);
        ASSERT_TRUE(noted);
        const JobWorkspace workspace = runner->artifactStore().makeWorkspace(item.id);
        ASSERT_FALSE(workspace.prepare().has_value());
        // A partial download shows which way the load went: it stays when the item can be retried
        // and goes with the workspace when the delivery is taken.
        ASSERT_TRUE(writeFile(workspace.engineDirectory() + "/clip.mp4.part", "partial"));
        FileIdentity recorded = *noted;
        // Changing the recorded device number gives the same mismatch as a new mount, without
        // needing one.
        if (c.atPath == AtPath::theNotedFileRemounted) recorded.device += 1;
        const DeliveryRecord record{.filePath = file + c.pathSuffix,
                                    .file = recorded,
                                    .usedFallback = true,
                                    .deliveredHeight = 720,
                                    .deliveredDuration = 12.5,
                                    .editorConversion = EditorConversionOutcome::converted(),
                                    .trimFailure = c.trimFailure};
        if (c.garbled.isEmpty()) {
            // write() and prepare() return an error if there was one, so no value means success.
            ASSERT_FALSE(record.write(workspace).has_value());
        } else {
            // Replaces in a copy, as the case is const; bytes without a %1 are written unchanged.
            ASSERT_TRUE(writeFile(workspace.deliveryRecordPath(), QByteArray(c.garbled).replace("%1", file.toUtf8())));
        }
        // Read before the file is touched, so that the cases below can give a file exactly the old
        // time or a later one.
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &st), 0);
        switch (c.atPath) {
            case AtPath::theNotedFile:
            case AtPath::theNotedFileRemounted:
                break;
            case AtPath::nothing:
                ASSERT_TRUE(QFile::remove(file));
                break;
            case AtPath::anotherOfTheSameSize:
                // Made while the noted file still stands, so it is another inode;
                // with the same time, only that tells them apart.
                ASSERT_TRUE(writeFile(file + ".new", QByteArray(1234, 'w')));
                ASSERT_TRUE(setModified(file + ".new", st.st_mtim));
                // The rename puts the new inode at the old path, so path, size and time match the
                // record and the inode does not.
                ASSERT_EQ(::rename(QFile::encodeName(file + ".new").constData(), QFile::encodeName(file).constData()),
                          0);
                break;
            case AtPath::theNotedFileWrittenAgain: {
                QFile again(file);
                // ReadWrite does not truncate, so the inode and the 1234 bytes of length stay and
                // just the first byte changes.
                ASSERT_TRUE(again.open(QIODevice::ReadWrite));
                ASSERT_EQ(again.write("w"), 1);
                // Closed before the time is set, because a buffered write that reached the disk
                // afterwards would set it anew.
                again.close();
                timespec later = st.st_mtim;
                // A whole second is added by hand, since two quick writes could end up with the
                // same time on a coarse file system clock.
                later.tv_sec += 1;
                ASSERT_TRUE(setModified(file, later));
                break;
            }
        }
        stored.append(item);
    }
    storeQueue(stored);
    loadedEngine();

    const DownloadStatus interrupted = DownloadStatus::failed(DownloadEngine::interruptedMessage);
    // The queue was stored in the order of the cases, so one row number serves both.
    for (qsizetype row = 0; row < stored.size(); ++row) {
        const Case& c = cases[row];
        SCOPED_TRACE(c.name);
        const DownloadItem& item = engine->items()[row];
        // makeWorkspace() gives the path for an id; the folder itself comes from prepare(), so
        // asking here does not bring a removed one back.
        const QString workspace = runner->artifactStore().makeWorkspace(item.id).directory();
        if (!c.taken) {
            EXPECT_EQ(item.status, interrupted);
            EXPECT_EQ(item.lastProgress, 0.5) << "kept for the retry";
            EXPECT_TRUE(QFileInfo::exists(workspace + "/download/clip.mp4.part")) << "kept for the retry";
            // Kept, it could vouch later for whatever another download puts there.
            EXPECT_FALSE(QFileInfo::exists(workspace + "/delivered.json"));
            continue;
        }
        // This item was waiting, not running, so its record must not turn it into a finished
        // download even though the noted file is there.
        if (*c.taken == DownloadStatus::Kind::queued) {
            EXPECT_EQ(item.status, c.stored);
            continue;
        }
        const QString file = downloads() + "/" + c.name + ".mp4";
        EXPECT_EQ(item.filePath, file);
        EXPECT_EQ(item.totalBytes, 1234);
        EXPECT_TRUE(item.usedFallback);
        EXPECT_EQ(item.duration, 12.5) << "the delivered file's length";
        if (c.trimFailure) {
            // The file is delivered uncut, so the item ends as a failed trim whose message names
            // that file.
            EXPECT_EQ(item.status,
                      DownloadStatus::trimFailed(DownloadErrorPresenter::trimFailureMessage(*c.trimFailure, file)));
        } else {
            EXPECT_EQ(item.status, DownloadStatus::completed());
            EXPECT_EQ(item.deliveredHeight, 720);
            EXPECT_EQ(item.editorConversion, EditorConversionOutcome::converted());
        }
        EXPECT_FALSE(QFileInfo::exists(workspace)) << "gone once the queue file holds the delivery";
        EXPECT_EQ(storedQueue()[row].status, item.status);
        EXPECT_EQ(storedQueue()[row].filePath, file);
    }
    // The eleven items are repaired or taken first and then written together.
    EXPECT_EQ(store->saveCount(), 1);

    // The next launch finds the same queue and nothing more to take.
    loadedEngine();
    // Row 0 now comes from the queue file alone, as its workspace is gone. Row 4 was stored as
    // failed and its record was deleted, so no later load can take the file for it.
    EXPECT_EQ(engine->items()[0].status, DownloadStatus::completed());
    EXPECT_EQ(engine->items()[4].status, interrupted);
}

// The load ends with one save even when it repaired nothing, except for an empty list, which must
// not create a queue file.
TEST_F(Persistence, ALoadWritesAnUnchangedQueueButNotAnEmptyOne) {
    loadedEngine();
    EXPECT_EQ(store->saveCount(), 0);
    EXPECT_FALSE(QFile::exists(dataDir() + "/queue.json"));

    storeQueue({withStatus(DownloadStatus::queued())});
    loadedEngine();
    EXPECT_EQ(store->saveCount(), 1);
}

// Links can arrive before the stored queue does. A save at that point would replace the file with
// the few early items and lose the rest, so saving has to wait for the merge.
TEST_F(Persistence, ItemsAddedDuringTheLoadStayFirstAndAreSavedOnlyAfterTheMerge) {
    const DownloadItem storedA = withStatus(DownloadStatus::queued());
    const DownloadItem storedB = withStatus(DownloadStatus::completed());
    storeQueue({storedA, storedB});

    store->holdAnswers();
    // Built by hand, because the test has to act between the request for the load and its answer.
    engine = std::make_unique<DownloadEngine>(setup({}, settings()));
    engine->loadPersistedState();
    // Before the load comes back: one new link and one whose id the file also holds.
    DownloadItem early = withStatus(DownloadStatus::queued());
    DownloadItem sameAsB = storedB;
    // Same id as the stored item but another link and status, so the checks can tell which copy
    // survived.
    sameAsB.url = "https://video.example/typed-again";
    sameAsB.status = DownloadStatus::queued();
    engine->enqueueBatch({early, sameAsB});
    executor->advance(1s);  // well past the debounce: still nothing may be written
    EXPECT_EQ(store->saveCount(), 0);

    // Waits for the store to finish the read asked for earlier, so that its answer is there to be
    // released.
    files->lastWriteFailed().get();
    store->releaseAnswers();
    settle();
    // New items go on top, so the batch ends up with its last one first. The stored items follow,
    // without the one whose id is already present.
    const QList<QUuid> expected = {sameAsB.id, early.id, storedA.id};
    EXPECT_EQ(idsOf(engine->items()), expected);
    // The keys used to spot duplicates must match the merged list, including the stored items and
    // not the dropped copy.
    EXPECT_EQ(engine->duplicateKeys(), DuplicateDownload::keysOf(engine->items()));
    EXPECT_EQ(at(sameAsB.id).status, DownloadStatus::queued()) << "the stored copy of a present id is dropped";
    executor->advance(1s);
    settle();
    EXPECT_EQ(idsOf(storedQueue()), expected);
}

// A flush at quit must neither overwrite a queue that was not read nor lose a link added during
// the load.
TEST_F(Persistence, AQuitDuringTheLoadWritesOnlyAfterTheMerge) {
    const DownloadItem stored = withStatus(DownloadStatus::queued());
    storeQueue({stored});

    // Never loaded: nothing is written over the file.
    engine = std::make_unique<DownloadEngine>(setup({withStatus(DownloadStatus::queued())}, settings()));
    bool flushed = false;
    engine->flushPersist([&](bool) { flushed = true; });
    EXPECT_TRUE(flushed);
    EXPECT_EQ(store->saveCount(), 0);

    engine = std::make_unique<DownloadEngine>(setup({}, settings()));
    engine->loadPersistedState();
    const QUuid early = engine->enqueue({.url = "https://video.example/early"});
    flushed = false;
    engine->flushPersist([&](bool) { flushed = true; });
    // The flush is held until the merge; answering now would let the application quit with the
    // early link unsaved.
    EXPECT_FALSE(flushed);
    settle();
    EXPECT_TRUE(flushed);
    EXPECT_EQ(idsOf(storedQueue()), (QList<QUuid>{early, stored.id}));
}

// Each change restarts the 300 ms wait. The links come at 0, 100 and 200 ms, so the save is due at
// 500 ms: nothing is written at 499 and one save follows at 500.
TEST_F(Persistence, ABurstOfChangesIsSavedOnceAsItWasAtTheLastRequest) {
    loadedEngine();
    const QUuid a = engine->enqueue({.url = "https://video.example/a"});
    executor->advance(100ms);
    const QUuid b = engine->enqueue({.url = "https://video.example/b"});
    executor->advance(100ms);
    const QUuid c = engine->enqueue({.url = "https://video.example/c"});
    settle();
    executor->advance(299ms);
    settle();
    EXPECT_EQ(store->saveCount(), 0);
    executor->advance(1ms);
    settle();
    ASSERT_EQ(store->saveCount(), 1);
    EXPECT_EQ(idsOf(store->saved()[0]), (QList<QUuid>{c, b, a}));
}

// The list is read when the wait ends, not when the save was asked for, so changes that ask for no
// save themselves are still included.
TEST_F(Persistence, AWaitingSaveWritesTheListAsItIsWhenTheWaitEnds) {
    const DownloadItem job = withStatus(DownloadStatus::queued());
    loadedEngine({job}, settings());
    engine->resumePendingWork();
    settle();
    ASSERT_EQ(runner->startedIds(), QList<QUuid>{job.id});
    // Loading and starting the job may already have saved, so the test counts from here.
    const int before = store->saveCount();

    // The first report asks for a save; the next one, inside the pacing interval, does not.
    engine->enqueue({.url = "https://video.example/other"});
    runner->send(JobEvents::StatusChanged{job.id, DownloadStatus::downloading(0.2)});
    executor->advance(100ms);
    runner->send(JobEvents::StatusChanged{job.id, DownloadStatus::downloading(0.3)});
    settle();
    // The save was asked for at 0 ms and the clock now reaches 400 ms, past the 300 ms wait. Row 1
    // is the job, because the newer link sits above it.
    executor->advance(300ms);
    settle();
    ASSERT_EQ(store->saveCount(), before + 1);
    EXPECT_EQ(store->saved().back()[1].status, DownloadStatus::downloading(0.3));
}

// Restarting the wait at each change would put the save off for as long as changes keep coming, so
// the wait has an upper limit of one second from the first unsaved change.
TEST_F(Persistence, AStreamOfChangesIsSavedWithinASecondOfTheFirstItHolds) {
    loadedEngine();
    // A link every 0.2 s for 3 s: each one alone would push the save back again.
    QList<QUuid> ids;
    for (int i = 0; i < 15; ++i) {
        // Prepended to match the engine's order, newest first.
        ids.prepend(engine->enqueue({.url = QStringLiteral("https://video.example/%1").arg(i)}));
        settle();
        if (i == 4) {
            EXPECT_EQ(store->saveCount(), 0) << "0.8 s after the first change";
        }
        if (i == 5) {
            ASSERT_EQ(store->saveCount(), 1) << "1 s after the first change";
            // The save ran when the clock went from 0.8 s to 1 s, before the link of this round
            // was added, so it holds links 0 to 4.
            EXPECT_EQ(store->saved()[0].size(), 5) << "with every change made until then";
        }
        executor->advance(200ms);
        settle();
    }
    EXPECT_GE(store->saveCount(), 3) << "each later second saves too";
    // Lets the last waiting save run, so that the final list can be compared whole.
    executor->advance(1s);
    settle();
    EXPECT_EQ(idsOf(store->saved().back()), ids);
}

// A failure is written without waiting for the clock. As that save holds the whole list, the
// waiting one has nothing left to do and must be dropped.
TEST_F(Persistence, AnImmediateSaveOvertakesAWaitingOne) {
    const DownloadItem running = withStatus(DownloadStatus::queued());
    loadedEngine({running}, settings());
    engine->resumePendingWork();
    settle();
    const int before = store->saveCount();
    const QUuid waiting = engine->enqueue({.url = "https://video.example/new"});
    runner->send(JobEvents::Failed{running.id, "HTTP Error 500"});
    settle();
    // The clock has not moved since the link was added, so this save can't be the paced one.
    ASSERT_EQ(store->saveCount(), before + 1);
    EXPECT_EQ(store->saved().back().size(), 2) << "the immediate save holds the waiting change";
    EXPECT_EQ(store->saved().back()[0].id, waiting);
    // Past the limit of the paced wait: a leftover save would show up in the count.
    executor->advance(1s);
    settle();
    EXPECT_EQ(store->saveCount(), before + 1);
}

// A flush takes over from the paced save: the link is on disk without the clock moving, and no
// second write follows.
TEST_F(Persistence, FlushDropsTheWaitingSaveAndWritesNow) {
    loadedEngine();
    const QUuid id = engine->enqueue({.url = "https://video.example/a"});
    bool written = false;
    engine->flushPersist([&](bool) { written = true; });
    settle();
    EXPECT_TRUE(written);
    EXPECT_EQ(idsOf(storedQueue()), QList<QUuid>{id});
    executor->advance(1s);
    settle();
    EXPECT_EQ(store->saveCount(), 1);
}

// For what must not be forgotten until the queue holding it is on disk (links
// handed over by another start): called once a write of the list as it is now, or
// later, is done; any kind of write serves.
TEST_F(Persistence, WhenSavedWaitsForAWriteOfTheListAsItIsNow) {
    loadedEngine();
    const QUuid a = engine->enqueue({.url = "https://video.example/a"});
    int done = 0;
    engine->whenSaved([&] { ++done; });
    // Two requests before the same write: each callback runs once, and one save serves both.
    engine->whenSaved([&] { ++done; });
    settle();
    EXPECT_EQ(done, 0) << "in the usual pace";
    executor->advance(300ms);
    settle();
    EXPECT_EQ(done, 2);
    ASSERT_EQ(store->saveCount(), 1);
    EXPECT_EQ(idsOf(store->saved()[0]), QList<QUuid>{a});

    // Nothing changed since: written all the same.
    engine->whenSaved([&] { ++done; });
    executor->advance(300ms);
    settle();
    EXPECT_EQ(done, 3);
    EXPECT_EQ(store->saveCount(), 2);

    // A write that comes sooner serves too.
    engine->whenSaved([&] { ++done; });
    // The flush serves the request and replaces its paced save, so the count ends at three and not
    // four.
    engine->flushPersist();
    settle();
    EXPECT_EQ(done, 4);
    executor->advance(1s);
    settle();
    EXPECT_EQ(store->saveCount(), 3);
}

// Joins the fixture with a parameter, so the test runs once for each way in which a write can be
// refused.
class RefusedSaves : public Persistence, public ::testing::WithParamInterface<Refusal> {};

// A save that fails lets nothing go that relies on the queue file: neither the
// workspace of a delivery found at launch, nor the record of one made now, nor
// what waits for the list to be on disk. The next save that succeeds does.
TEST_P(RefusedSaves, NothingThatReliesOnTheQueueFileGoesUntilASaveSucceeds) {
    const QString found = downloads() + "/found.mp4";
    ASSERT_TRUE(writeFile(found, QByteArray(1234, 'v')));
    const DownloadItem leftRunning = withStatus(DownloadStatus::downloading(0.99), 0.99);
    const JobWorkspace foundWorkspace = runner->artifactStore().makeWorkspace(leftRunning.id);
    ASSERT_FALSE(foundWorkspace.prepare().has_value());
    // The identity is read from disk, so the file has to exist before the record is made.
    const DeliveryRecord foundRecord{.filePath = found, .file = *FileIdentity::of(found)};
    ASSERT_FALSE(foundRecord.write(foundWorkspace).has_value());
    const DownloadItem waiting = withStatus(DownloadStatus::queued());
    storeQueue({waiting, leftRunning});

    // Refused once the stored queue has been read.
    store->holdAnswers();
    engine = std::make_unique<DownloadEngine>(setup({}, settings()));
    engine->loadPersistedState();
    files->lastWriteFailed().get();
    // Set up between the read and the save that ends the load, so the queue is known to the engine
    // but its repaired form can't be written.
    RefusedWrites refused(dataDir() + "/queue.json", GetParam());
    if (!refused.available()) GTEST_SKIP() << "this machine can't refuse writes that way";
    store->releaseAnswers();
    settle();
    // The delivery is taken in memory although the save failed. Until a save succeeds, the record
    // is the one thing on disk that tells of it.
    ASSERT_EQ(kindOf(leftRunning.id), DownloadStatus::Kind::completed);
    EXPECT_TRUE(QFileInfo::exists(foundWorkspace.deliveryRecordPath())) << "the file still says it runs";

    // A delivery now: its record stays while the file does not hold it.
    engine->resumePendingWork();
    settle();
    // The item left running is already completed, so the waiting one is the single job to start.
    ASSERT_EQ(runner->startedIds(), QList<QUuid>{waiting.id});
    const JobWorkspace deliveredWorkspace = runner->artifactStore().makeWorkspace(waiting.id);
    const QString delivered = downloads() + "/delivered.mp4";
    ASSERT_TRUE(writeFile(delivered, QByteArray(99, 'v')));
    ASSERT_FALSE(deliveredWorkspace.prepare().has_value());
    const DeliveryRecord deliveredRecord{.filePath = delivered, .file = *FileIdentity::of(delivered)};
    ASSERT_FALSE(deliveredRecord.write(deliveredWorkspace).has_value());
    // The record was written before this event, in the order a real job keeps, so a quit in
    // between loses nothing.
    runner->send(JobEvents::Completed{waiting.id, delivered});
    int kept = 0;
    engine->whenSaved([&] { ++kept; });
    // Empty until the callback comes, so a flush that never answers is told apart from one that
    // answers false.
    std::optional<bool> flushed;
    // Long enough for a paced save to be tried and refused as well, before the flush tries again.
    executor->advance(1s);
    settle();
    engine->flushPersist([&](bool written) { flushed = written; });
    settle();
    EXPECT_EQ(flushed, false);
    EXPECT_EQ(kept, 0);
    EXPECT_TRUE(QFileInfo::exists(foundWorkspace.deliveryRecordPath()));
    EXPECT_TRUE(QFileInfo::exists(deliveredWorkspace.deliveryRecordPath()));

    // One save that succeeds lets go of everything held so far: the found workspace, the record of
    // the new delivery and the waiting callback.
    refused.lift();
    engine->flushPersist([&](bool written) { flushed = written; });
    settle();
    EXPECT_EQ(flushed, true);
    EXPECT_EQ(kept, 1);
    EXPECT_FALSE(QFileInfo::exists(foundWorkspace.directory()));
    EXPECT_FALSE(QFileInfo::exists(deliveredWorkspace.deliveryRecordPath()));
    ASSERT_EQ(storedQueue().size(), 2);
    for (const DownloadItem& item : storedQueue()) EXPECT_EQ(item.status, DownloadStatus::completed());
}

// The refusal's name becomes part of the test's name, so a failure shows which kind of refusal it
// was.
INSTANTIATE_TEST_SUITE_P(EveryRefusal, RefusedSaves, ::testing::ValuesIn(everyRefusal),
                         [](const auto& info) { return std::string(refusalName(info.param)); });

// The store decides what to prune when it saves, but the engine hears of it later. An item changed
// in between must stay in the list, or a retry would vanish under the user.
TEST_F(Persistence, PrunedHistoryLeavesTheListButNotWhatChangedMeanwhile) {
    // Failed items older than the store's age limit are pruned at the next save.
    DownloadItem oldA = withStatus(DownloadStatus::failed("old"));
    DownloadItem oldB = withStatus(DownloadStatus::failed("old too"));
    oldA.createdAt = oldB.createdAt = Timestamp{0};
    const DownloadItem live = withStatus(DownloadStatus::paused(0.5));
    storeQueue({oldA, live, oldB});
    runner->holdStops = true;

    store->holdAnswers();
    engine = std::make_unique<DownloadEngine>(setup({}, settings()));
    engine->loadPersistedState();
    files->lastWriteFailed().get();
    // The answers are released and held again at once: the load's answer gets through and the
    // answer of the save that follows is caught.
    store->releaseAnswers();
    store->holdAnswers();
    executor->runPending();  // merged; the store prunes both old items, its answer waits
    ASSERT_EQ(engine->items().size(), 3);

    // While the store saves: a new link, and a retry of one of the pruned items.
    const QUuid added = engine->enqueue({.url = "https://video.example/new"});
    engine->retry(oldB.id);
    runner->releaseStops();
    // The retry has to have taken hold before the prune's answer arrives, or the test would not
    // cover the overlap.
    ASSERT_EQ(kindOf(oldB.id), DownloadStatus::Kind::queued);

    files->lastWriteFailed().get();
    store->releaseAnswers();
    executor->runPending();
    // The untouched old item is gone, while the retried one keeps its place.
    EXPECT_EQ(idsOf(engine->items()), (QList<QUuid>{added, live.id, oldB.id}));
    EXPECT_EQ(engine->duplicateKeys(), DuplicateDownload::keysOf(engine->items()));
    settle();
    executor->advance(1s);
    settle();
    // The earlier save left the retried item out of the file, so a further one must have put it
    // back.
    EXPECT_EQ(idsOf(storedQueue()), (QList<QUuid>{added, live.id, oldB.id}));
}

// The sweep deletes job folders that belong to no item in the queue. It needs the loaded queue to
// know them, and no job may start until it is done.
TEST_F(Persistence, ActivationSweepsOnceThenSchedulesAndPassesWaitForTheSweep) {
    const DownloadItem stored = withStatus(DownloadStatus::queued());
    storeQueue({stored});
    const QString liveWorkspace = workspaces() + "/quorvel-job-" + Json::uuidText(stored.id);
    const QString abandoned = workspaces() + "/quorvel-job-" + Json::uuidText(QUuid::createUuid());
    writeFile(liveWorkspace + "/part.part", "live");
    writeFile(abandoned + "/part.part", "gone");
    // Background work is now collected until runBackground(), which lets the test look at the
    // moment before the sweep.
    deferBackground = true;

    engine = std::make_unique<DownloadEngine>(setup({}, settings()));
    engine->resumePendingWork();  // before the load: remembered
    engine->loadPersistedState();
    settle();
    ASSERT_EQ(background.size(), 1u) << "the sweep, started right after the load";
    EXPECT_TRUE(runner->starts.empty()) << "no job starts before the sweep is done";
    runBackground();
    EXPECT_FALSE(QFile::exists(abandoned));
    EXPECT_TRUE(QFile::exists(liveWorkspace));
    drain();
    EXPECT_EQ(runner->startedIds(), QList<QUuid>{stored.id});

    // Later activations only schedule.
    writeFile(abandoned + "/part.part", "again");
    // The limit is set once in a pass, so the length of this list counts passes.
    const size_t passes = runner->limitsSet.size();
    engine->resumePendingWork();
    engine->resumePendingWork();
    engine->resumePendingWork();
    drain();
    EXPECT_TRUE(QFile::exists(abandoned));
    // The first request starts a pass and the two that come during it share the next, so three
    // requests make two passes.
    EXPECT_EQ(runner->limitsSet.size(), passes + 2) << "requests during a pass coalesce into one more";
}

TEST_F(Persistence, ASecondEngineOverTheSameFolderShowsTheSameQueue) {
    loadedEngine();
    const QUuid a =
        engine->enqueue({.url = "https://video.example/a", .options = {.quality = DownloadQuality::audioOnly()}});
    const QUuid b = engine->enqueue({.url = "https://video.example/b"});
    settle();
    runner->send(JobEvents::StatusChanged{b, DownloadStatus::downloading(0.25, 4000)});
    runner->send(JobEvents::Completed{b, downloads() + "/b.mp4", false, false, 1080, {}, false});
    bool written = false;
    engine->flushPersist([&](bool) { written = true; });
    settle();
    ASSERT_TRUE(written);

    // A copy, because the engine that owns the list is about to be replaced.
    const QList<DownloadItem> before = engine->items();
    // A fresh runner knows nothing of the earlier jobs, so what the second engine shows comes from
    // the file.
    runner = std::make_shared<ScriptedJobRunner>(executor, workspaces());
    loadedEngine();
    ASSERT_EQ(idsOf(engine->items()), (QList<QUuid>{b, a}));
    for (qsizetype row = 0; row < before.size(); ++row) {
        EXPECT_EQ(engine->items()[row].status, before[row].status);
        EXPECT_EQ(engine->items()[row].options.quality, before[row].options.quality);
        EXPECT_EQ(engine->items()[row].filePath, before[row].filePath);
        EXPECT_EQ(engine->items()[row].deliveredHeight, before[row].deliveredHeight);
        EXPECT_EQ(engine->items()[row].lastProgress, before[row].lastProgress);
    }
}

TEST_F(Persistence, UnreadableRecordsAreSkippedAndOutsideLinksStayData) {
    const QString ok = Json::uuidText(QUuid::createUuid());
    const QString fileLink = Json::uuidText(QUuid::createUuid());
    const QString optionLink = Json::uuidText(QUuid::createUuid());
    // Five records: the second has an unknown status kind and the third a plain string where an
    // object belongs, so both are skipped without losing their neighbours. The last two are well
    // formed, and their odd links must load unchanged.
    const QByteArray queue =
        QStringLiteral(R"({"version":1,"updatedAt":0,"data":[
        {"id":"%1","url":"https://video.example/ok","status":{"kind":"queued"},"createdAt":0},
        {"id":"%2","url":"https://video.example/x","status":{"kind":"exploded"},"createdAt":0},
        {"id":"%3","url":"https://video.example/y","status":"queued","createdAt":0},
        {"id":"%4","url":"file:///etc/passwd","status":{"kind":"queued"},"createdAt":0},
        {"id":"%5","url":"--exec=touch /tmp/owned","status":{"kind":"queued"},"createdAt":0,
         "customFilename":"../../--output=evil"}
    ]})")
            .arg(ok, Json::uuidText(QUuid::createUuid()), Json::uuidText(QUuid::createUuid()), fileLink, optionLink)
            .toUtf8();
    // Written as raw bytes, since storeQueue() takes items and could not produce the broken
    // records.
    writeFile(dataDir() + "/queue.json", queue);
    loadedEngine();
    ASSERT_EQ(engine->items().size(), 3);
    engine->resumePendingWork();
    settle();
    // Handed over as the request's link and name, never as part of a command.
    ASSERT_EQ(runner->starts.size(), 3u);
    // Rows follow the order in the file with the two unreadable records left out, so the fourth
    // record is start 1 and the fifth is start 2.
    EXPECT_EQ(runner->starts[1].request.url, QStringLiteral("file:///etc/passwd"));
    EXPECT_EQ(runner->starts[2].request.url, QStringLiteral("--exec=touch /tmp/owned"));
    EXPECT_EQ(runner->starts[2].request.options.customFilename, QStringLiteral("../../--output=evil"));
}

}  // namespace

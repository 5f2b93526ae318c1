/*
 * Drives the download engine with a scripted job runner, so that each start and each job event can
 * be checked without real tools. The scheduling tests queue items, let a pass run, and read the
 * starts and limits that the runner recorded. The event tests first bring one item to its start,
 * then send job events by hand and compare the item, the saved queue, the terminal callback and
 * the health samples. Results of a pass can be read only after settle(); tests that need a pass or
 * a file reading held open defer the background work and release it with drain().
 */
#include "DownloadFormat.h"
#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

class Scheduling : public EngineHarness {
protected:
    // Passes the limit on as given, even zero or a negative number, so that tests can see what the
    // engine makes of it.
    AppSettings withLimit(qint64 limit) const {
        AppSettings s = settings();
        s.maxConcurrentDownloads = limit;
        return s;
    }
    // Needs an engine, so loadedEngine() comes first. The ids are returned oldest first, the
    // reverse of the order in which the queue starts them.
    QList<QUuid> enqueueLinks(int count) {
        QList<QUuid> ids;
        for (int i = 0; i < count; ++i)
            ids.append(engine->enqueue({.url = QStringLiteral("https://video.example/v/%1").arg(i)}));
        return ids;
    }
};

TEST_F(Scheduling, TheNewestQueuedItemsStartUpToTheLimitAndAFinishedJobStartsTheNext) {
    AppSettings s = withLimit(2);
    s.preferences.editorCompatibleVideo = true;
    // The spaces at both ends are there on purpose: the started jobs must carry the pattern
    // without them.
    s.outputTemplate = QStringLiteral("  {channel}/{title} ");
    // Stored before the engine is loaded, since the engine takes its settings from there in this
    // test.
    storeSettings(s);
    loadedEngine();

    const QList<QUuid> ids = enqueueLinks(5);  // ids[4] is the newest, at the front
    settle();
    // Two of five start, newest first. The scripted runner records starts in order, so a list can
    // be compared here and not just a set.
    ASSERT_EQ(runner->startedIds(), (QList<QUuid>{ids[4], ids[3]}));
    for (const auto& start : runner->starts) {
        EXPECT_EQ(start.downloadDirectory, downloads());
        EXPECT_EQ(start.outputTemplate.pattern(), QStringLiteral("{channel}/{title}"));
        EXPECT_TRUE(start.request.preferences.editorCompatibleVideo);
    }
    // An item stays queued until its job reports.
    EXPECT_EQ(kindOf(ids[4]), DownloadStatus::Kind::queued);

    runner->send(JobEvents::StatusChanged{ids[4], DownloadStatus::downloading(0.2)});
    // The event marks the item as failed, but the runner still counts the job until finish(), and
    // a start before that would go over the limit.
    runner->send(JobEvents::Failed{ids[4], QStringLiteral("HTTP Error 500")});
    settle();
    EXPECT_EQ(runner->starts.size(), 2u) << "a terminal event alone frees no slot";
    runner->finish(ids[4]);
    settle();
    EXPECT_EQ(runner->startedIds(), (QList<QUuid>{ids[4], ids[3], ids[2]}));
}

TEST_F(Scheduling, TheLimitIsAtLeastOneAndASettingsUpdateSchedules) {
    loadedEngine();
    // 0 and -3 are raised to 1, while 1 and 7 pass through unchanged.
    for (const qint64 limit : {qint64(0), qint64(-3), qint64(1), qint64(7)}) {
        // Cleared for each case, so the comparison sees the limits set by this update alone.
        runner->limitsSet.clear();
        engine->updateCachedSettings(withLimit(limit));
        settle();
        // Once from the update, once from the pass it asks for.
        EXPECT_EQ(runner->limitsSet, (std::vector<qint64>{std::max<qint64>(1, limit), std::max<qint64>(1, limit)}))
            << limit;
    }
}

TEST_F(Scheduling, AnEmptyDownloadFolderMeansTheDefaultOne) {
    loadedEngine();
    AppSettings s = settings();
    // An empty folder is a value that can be saved, so the engine has to replace it when a job
    // starts and not just when settings are created.
    s.downloadDirectory.clear();
    engine->updateCachedSettings(s);
    enqueueLinks(1);
    settle();
    ASSERT_EQ(runner->starts.size(), 1u);
    EXPECT_EQ(runner->starts[0].downloadDirectory, AppSettings::defaults().downloadDirectory);
}

TEST_F(Scheduling, WithoutCachedSettingsAPassReadsTheStoredOnes) {
    storeSettings(withLimit(1));
    // Built directly with two items and no settings, unlike loadedEngine(), so the pass has to
    // fetch them itself.
    engine =
        std::make_unique<DownloadEngine>(setup({queuedItem("https://a.example/1"), queuedItem("https://a.example/2")}));
    engine->pump();
    settle();
    EXPECT_EQ(store->settingsLoads(), 1);
    // Two items are waiting, so a single start shows that the stored limit of 1 was applied.
    EXPECT_EQ(runner->starts.size(), 1u);
}

// The status alone can't tell whether a job exists, because an item stays queued until its job
// reports. The pass also has to ask the runner.
TEST_F(Scheduling, AQueuedItemTheRunnerStillRunsIsNotStartedAgain) {
    loadedEngine();
    const QUuid first = enqueueLinks(1)[0];
    settle();
    // Asks for another pass while the first job is still silent, which is when a second start
    // could happen.
    const QUuid second = engine->enqueue({.url = "https://video.example/other"});
    settle();
    EXPECT_EQ(kindOf(first), DownloadStatus::Kind::queued);
    EXPECT_EQ(runner->startedIds(), (QList<QUuid>{first, second}));
    // The engine must leave the running item out by itself; a start that the runner had to turn
    // down would show here.
    EXPECT_EQ(runner->refusedStarts, 0);
}

// Each option gets a value of its own, so a field that is dropped or mixed up on the way to the
// runner shows up.
TEST_F(Scheduling, TheRequestCarriesTheItemAndTheSetting) {
    DownloadItem item = queuedItem("https://video.example/watch?v=1");
    item.options.quality = DownloadQuality::audioOnly();
    item.options.trimIn = 5;
    item.options.trimOut = 65;
    item.metadata = VideoMetadata{.title = QStringLiteral("Talk")};
    // Reaches the job as existingFilePath, just as lastProgress further down becomes
    // initialProgress.
    item.filePath = QStringLiteral("/kept/Talk.m4a");
    item.usedFallback = true;
    item.lastProgress = 0.4;
    item.options.audioFormat = AudioFormat::flac;
    item.options.enableSponsorBlock = true;
    item.options.sponsorBlockAction = SponsorBlockAction::mark;
    item.options.sponsorBlockCategories = {SponsorBlockCategory::intro};
    item.options.downloadSubtitles = true;
    item.options.subtitleLanguage = QStringLiteral("de");
    item.options.subtitleMode = SubtitleMode::separateFile;
    item.options.customFilename = QStringLiteral("../../My Talk");
    item.options.browserCookies = BrowserCookieSource::firefox;
    item.deliveredHeight = 720;
    engine = std::make_unique<DownloadEngine>(setup({item}, settings()));
    engine->pump();
    settle();

    ASSERT_EQ(runner->starts.size(), 1u);
    const JobRequest& r = runner->starts[0].request;
    EXPECT_EQ(r.id, item.id);
    EXPECT_EQ(r.url, item.url);
    EXPECT_EQ(r.options.quality, item.options.quality);
    EXPECT_EQ(r.options.trimIn, 5);
    EXPECT_EQ(r.options.trimOut, 65);
    EXPECT_EQ(r.metadata->title, QStringLiteral("Talk"));
    EXPECT_EQ(r.existingFilePath, item.filePath);
    EXPECT_TRUE(r.usedFallback);
    EXPECT_EQ(r.initialProgress, 0.4);
    EXPECT_EQ(r.options.audioFormat, AudioFormat::flac);
    EXPECT_TRUE(r.options.enableSponsorBlock);
    EXPECT_EQ(r.options.sponsorBlockAction, SponsorBlockAction::mark);
    EXPECT_EQ(r.options.sponsorBlockCategories, item.options.sponsorBlockCategories);
    EXPECT_TRUE(r.options.downloadSubtitles);
    EXPECT_EQ(r.options.subtitleLanguage, QStringLiteral("de"));
    EXPECT_EQ(r.options.subtitleMode, SubtitleMode::separateFile);
    // Outside text travels as data; the runner decides what may become a file name.
    EXPECT_EQ(r.options.customFilename, item.options.customFilename);
    EXPECT_EQ(r.options.browserCookies, BrowserCookieSource::firefox);
    EXPECT_EQ(r.deliveredHeight, 720);
    // This one comes from the settings and not from the item.
    EXPECT_FALSE(r.preferences.editorCompatibleVideo);
}

// An item needs its expected size plus the headroom, on the download folder's volume and on the
// workspace's. With 200000000 bytes expected that is 724288000, so 600000000 free is too little;
// with no size known, 524288000 is needed and the same space is enough.
TEST_F(Scheduling, FreeSpaceDecidesWhetherAnItemStarts) {
    // 500 MiB. The two boundary cases add it to the size, so the exact amount starts and one byte
    // less does not.
    constexpr qint64 headroom = 524288000;
    const struct Case {
        const char* name;
        // An empty value stands for space that can't be measured, and such a volume is not held
        // against the item.
        std::optional<qint64> destinationFree;
        std::optional<qint64> workspaceFree;
        std::optional<qint64> totalBytes;
        bool starts;
    } cases[] = {
        {"too little for the expected size", 600000000, {}, 200000000, false},
        {"no expected size: the headroom alone", 600000000, {}, {}, true},
        {"exactly enough", 200000000 + headroom, {}, 200000000, true},
        {"one byte short", 200000000 + headroom - 1, {}, 200000000, false},
        {"the workspace volume is the tight one", 10'000'000'000, 600000000, 200000000, false},
        {"unmeasurable space never blocks", {}, {}, 10'000'000'000, true},
    };
    for (const Case& c : cases) {
        // A new runner and new space figures for each case, so starts counts from zero and no
        // reading carries over.
        runner = std::make_shared<ScriptedJobRunner>(executor, workspaces());
        space = std::make_shared<FolderSpace>();
        space->set(downloads(), c.destinationFree);
        space->set(workspaces(), c.workspaceFree);
        DownloadItem item = queuedItem("https://video.example/big");
        item.totalBytes = c.totalBytes;
        engine = std::make_unique<DownloadEngine>(setup({item}, settings()));
        engine->pump();
        settle();

        EXPECT_EQ(runner->starts.size(), c.starts ? 1u : 0u) << c.name;
        if (c.starts) continue;
        // The message names the volume that is short.
        const bool workspaceShort = c.workspaceFree.value_or(LLONG_MAX) < c.destinationFree.value_or(LLONG_MAX);
        const QString available = DownloadFormat::bytes(workspaceShort ? *c.workspaceFree : *c.destinationFree);
        const QString required = DownloadFormat::bytes(*c.totalBytes + headroom);
        // The two texts differ because the temporary folder can be on another drive than the
        // downloads, and the user has to know where to make room.
        const QString message = workspaceShort
                                    ? QStringLiteral(
                                          "Low disk space: only %1 free on the drive of the temporary folder %3 (%2 "
                                          "required). Please free up space and retry.")
                                          .arg(available, required, workspaces())
                                    : QStringLiteral(
                                          "Low disk space: only %1 free on destination drive (%2 "
                                          "required). Please free up space and retry.")
                                          .arg(available, required);
        EXPECT_EQ(at(item.id).status, DownloadStatus::failed(message)) << c.name;
    }
}

// With 1000000000 bytes free, the large item needs 10524288000 and fails, while the small one has
// no known size and needs only the headroom. At a limit of 1 it can start only if the failure took
// no slot.
TEST_F(Scheduling, ALowDiskFailureUsesNoSlot) {
    space->set(downloads(), 1'000'000'000);
    DownloadItem big = queuedItem("https://video.example/big");
    big.totalBytes = 10'000'000'000;
    const DownloadItem small = queuedItem("https://video.example/small");
    engine = std::make_unique<DownloadEngine>(setup({big, small}, withLimit(1)));
    engine->pump();
    settle();
    EXPECT_EQ(kindOf(big.id), DownloadStatus::Kind::failed);
    EXPECT_EQ(runner->startedIds(), QList<QUuid>{small.id});
}

TEST_F(Scheduling, RequestsDuringAPassCauseExactlyOneMore) {
    deferBackground = true;  // the pass waits for its free-space reading
    engine = std::make_unique<DownloadEngine>(setup({queuedItem("https://video.example/1")}, settings()));
    engine->pump();
    settle();
    // Each pass sets the runner's limit once, so the length of this list is the number of passes.
    ASSERT_EQ(runner->limitsSet.size(), 1u);
    // Three requests arrive while the pass is still open. They are to be merged into a single
    // further pass, neither lost nor run one by one.
    engine->pump();
    engine->pump();
    engine->pump();
    drain();
    EXPECT_EQ(runner->limitsSet.size(), 2u);
    // The second pass finds the item still queued but already running, and leaves it alone.
    EXPECT_EQ(runner->starts.size(), 1u);
}

// ---- job events ----

class Events : public Scheduling {
protected:
    // Keeps the callbacks in the order they came, so a test can check their number as well as
    // their content.
    std::vector<std::pair<QUuid, DownloadStatus>> terminal;
    int healthCallbacks = 0;
    int healthSignals = 0;
    QList<int> changedRows;

    // Leaves the item queued with its job running, ready for events. The hooks are attached after
    // loadedEngine(), which makes the engine they belong to, and before the work resumes, so
    // nothing the job causes is missed.
    QUuid startOne(DownloadItem item = queuedItem("https://video.example/talk")) {
        loadedEngine({item});
        engine->setOnTerminalEvent([this](const QUuid& id, const DownloadStatus& s) { terminal.emplace_back(id, s); });
        engine->setOnHealthChanged([this] { ++healthCallbacks; });
        QObject::connect(engine.get(), &DownloadEngine::healthChanged, [this] { ++healthSignals; });
        QObject::connect(engine.get(), &DownloadEngine::itemChanged, [this](int row) { changedRows.append(row); });
        engine->resumePendingWork();
        settle();
        // Expects exactly one start on the current runner, so a test that calls this again has to
        // make a new runner first.
        EXPECT_EQ(runner->startedIds(), QList<QUuid>{item.id});
        return item.id;
    }
    // Writes a real file, because the engine reads the delivered size from disk and not from the
    // event.
    QString deliveredFile(qint64 size) {
        const QString path = downloads() + "/Talk.mp4";
        writeFile(path, QByteArray(size, 'x'));
        return path;
    }
};

// Follows a completion in two steps: the status changes as soon as the event arrives, and the
// size, the save and the callback follow once the file has been measured.
TEST_F(Events, ACompletionDeliversTheFileOnceAndIsSavedAtOnce) {
    DownloadItem item = queuedItem("https://video.example/talk");
    item.options.downloadSubtitles = true;
    item.options.subtitleLanguage = QStringLiteral("en");
    // The video is spoken in German and its list of subtitle languages is present but empty, so
    // the English that was asked for could only be a translation. The old value below must give
    // way to "de".
    item.metadata = VideoMetadata{.language = QStringLiteral("de"), .subtitleLanguages = QStringList{}};
    item.subtitlesSpokenLanguage = QStringLiteral("stale");
    const QUuid id = startOne(item);
    const QString file = deliveredFile(1234);
    // Sets a progress and a total before the end. The progress of 0.6 is kept afterwards, while
    // the total of 9999 gives way to the file's 1234 bytes.
    runner->send(JobEvents::StatusChanged{id, DownloadStatus::downloading(0.6, 9999)});
    const int savesBefore = store->saveCount();

    runner->send(JobEvents::Completed{id, file, true, true, 720, EditorConversionOutcome::converted(), true});
    EXPECT_EQ(at(id).status, DownloadStatus::completed()) << "at once: late reports find it finished";
    EXPECT_TRUE(terminal.empty()) << "told of only once the file's size is read";
    settle();
    // One save in all, so the status and the measured size reach the file together.
    EXPECT_EQ(store->saveCount(), savesBefore + 1) << "saved without the debounce";
    const DownloadItem& done = at(id);
    EXPECT_EQ(done.status, DownloadStatus::completed());
    EXPECT_EQ(done.filePath, file);
    EXPECT_TRUE(done.usedFallback);
    EXPECT_TRUE(done.sponsorBlockSkipped);
    EXPECT_EQ(done.deliveredHeight, 720);
    EXPECT_EQ(done.editorConversion, EditorConversionOutcome::converted());
    EXPECT_TRUE(done.subtitlesMissing);
    EXPECT_EQ(done.subtitlesSpokenLanguage, QStringLiteral("de"));  // only a translation exists
    EXPECT_EQ(done.lastProgress, 0.6);
    EXPECT_EQ(engine->health().sampleCount(), 1);
    EXPECT_EQ(engine->health().errorRate(), 0.0);
    EXPECT_EQ(healthCallbacks, 1);
    EXPECT_EQ(healthSignals, 1);
    ASSERT_EQ(terminal.size(), 1u);
    EXPECT_EQ(terminal[0], std::make_pair(id, DownloadStatus::completed()));
    EXPECT_EQ(at(id).totalBytes, 1234);
    EXPECT_EQ(storedQueue()[0].totalBytes, 1234);

    // Late or repeated terminal events reach nothing.
    const int saves = store->saveCount();
    runner->send(JobEvents::Completed{id, QStringLiteral("/elsewhere.mp4"), false, false, {}, {}, false});
    runner->send(JobEvents::Failed{id, QStringLiteral("late failure")});
    runner->send(JobEvents::TrimFailed{id, file, false, QStringLiteral("late")});
    runner->send(JobEvents::StatusChanged{id, DownloadStatus::downloading(0.1)});
    settle();
    EXPECT_EQ(at(id).status, DownloadStatus::completed());
    EXPECT_EQ(at(id).filePath, file);
    EXPECT_EQ(terminal.size(), 1u);
    EXPECT_EQ(store->saveCount(), saves);
    // Of the four late events only the failure adds a sample, which takes the count from 1 to 2.
    EXPECT_EQ(engine->health().sampleCount(), 2) << "the late failure still counts for health";
}

TEST_F(Events, AFinishedDownloadIsReportedWithTheSizeOfItsFileNotOfItsTransfer) {
    // The progress line's total is rounded, and extracting the sound or cutting
    // the video makes another file: the one delivered is what counts.
    for (const bool trimFailed : {false, true}) {
        SCOPED_TRACE(trimFailed ? "trim failed" : "completed");
        // A new data folder for each round, so that the first stored item belongs to this round
        // and not to the one before.
        freshDataFolder();
        runner = std::make_shared<ScriptedJobRunner>(executor, workspaces());
        const QUuid id = startOne();
        runner->send(JobEvents::StatusChanged{id, DownloadStatus::downloading(0.99, 80875)});
        // Makes sure that the transfer's total was really recorded first; otherwise the check for
        // 48954 would not show that it was replaced.
        ASSERT_EQ(at(id).totalBytes, 80875);
        const QString file = deliveredFile(48954);
        std::optional<qint64> reported;
        // Takes the place of the callback set by startOne() and reads the item while the event is
        // being reported, when the new size must already be there.
        engine->setOnTerminalEvent([&](const QUuid& done, const DownloadStatus&) { reported = at(done).totalBytes; });

        if (trimFailed)
            runner->send(JobEvents::TrimFailed{id, file, false, QStringLiteral("The trim step failed.")});
        else
            runner->send(JobEvents::Completed{id, file});
        settle();
        EXPECT_EQ(reported, 48954);
        EXPECT_EQ(storedQueue()[0].totalBytes, 48954) << "saved at once, with its size";
    }
}

// The size reading can finish after the item has begun anew. Its result then belongs to a file
// that the item no longer has and must be dropped.
TEST_F(Events, ARestartBeforeTheDeliveredSizeIsReadTakesNoSizeOfTheOldFile) {
    const QUuid id = startOne();
    // Switched on only after startOne(), because the start itself waits for a background reading
    // of the free space.
    deferBackground = true;
    runner->send(JobEvents::Completed{id, deliveredFile(1234), false, false, {}, {}, false});
    engine->restartDownload(id);
    settle();
    // The restart has to clear the old path first, or the check after drain() would prove nothing.
    ASSERT_EQ(at(id).filePath, std::nullopt);
    drain();  // the old file's size is read only now
    EXPECT_EQ(at(id).totalBytes, std::nullopt);
}

TEST_F(Events, SubtitlesNotMissingClearAnEarlierSpokenLanguage) {
    DownloadItem item = queuedItem("https://video.example/talk");
    item.subtitlesSpokenLanguage = QStringLiteral("de");
    const QUuid id = startOne(item);
    runner->send(JobEvents::Completed{id, deliveredFile(10), false, false, {}, {}, false});
    // Read without settle(), because the event is applied to the item while send() runs.
    EXPECT_EQ(at(id).subtitlesSpokenLanguage, std::nullopt);
}

// Each message decides two things besides the status: whether the tools count as unusable, and
// whether the partial files are thrown away. Only the private video, which no retry can bring
// back, gives up its workspace here.
TEST_F(Events, AFailureIsRecordedAndOnlyAnAppliedOneIsReported) {
    const struct Case {
        const char* message;
        bool down;
        bool releasesWorkspace;
    } cases[] = {
        {"ERROR: Failed to launch yt-dlp: permission denied", true, false},
        {"Video library not found", true, false},
        {"error: failed to launch", false, false},  // the marker is case-sensitive
        {"ERROR: [youtube] abc: This video is private", false, true},
        {"ERROR: Sign in to confirm your age", false, false},  // no browser sign-in was tried
        {"HTTP Error 500: Internal Server Error", false, false},
    };
    for (const Case& c : cases) {
        terminal.clear();
        runner = std::make_shared<ScriptedJobRunner>(executor, workspaces());
        const QUuid id = startOne();
        // The partial file makes the workspace exist on disk, so its removal can be told from a
        // folder that was never there.
        const QString workspace = runner->artifactStore().makeWorkspace(id).directory();
        writeFile(workspace + "/partial.part", "abc");

        runner->send(JobEvents::Failed{id, QString::fromUtf8(c.message)});
        settle();
        EXPECT_EQ(at(id).status, DownloadStatus::failed(QString::fromUtf8(c.message))) << c.message;
        // startOne() builds a new engine, so this failure is its only sample and the rate is 1 out
        // of 1.
        EXPECT_EQ(engine->health().errorRate(), 1.0) << c.message;
        EXPECT_EQ(engine->health().isBinaryDown(), c.down) << c.message;
        EXPECT_EQ(QFile::exists(workspace), !c.releasesWorkspace) << c.message;
        ASSERT_EQ(terminal.size(), 1u) << c.message;
        EXPECT_EQ(terminal[0].second.kind, DownloadStatus::Kind::failed);
    }

    // For an item that is gone: health hears of it, nobody else does.
    runner = std::make_shared<ScriptedJobRunner>(executor, workspaces());
    const QUuid id = startOne();
    engine->remove(id);
    settle();
    // Drops anything reported up to the removal, so the last check concerns the late failure
    // alone.
    terminal.clear();
    runner->send(JobEvents::Failed{id, QStringLiteral("ERROR: Failed to launch")});
    EXPECT_TRUE(engine->health().isBinaryDown());
    EXPECT_TRUE(terminal.empty());
}

// The video did arrive, so health counts a success and the file stays with the item, even though
// the status tells of the failed cut.
TEST_F(Events, AFailedTrimKeepsTheDeliveredFileAndCountsAsASuccess) {
    DownloadItem item = queuedItem("https://video.example/talk");
    item.options.trimIn = 10;
    const QUuid id = startOne(item);
    const QString file = deliveredFile(4321);
    runner->send(JobEvents::TrimFailed{id, file, true, QStringLiteral("The trim step failed.")});
    settle();
    EXPECT_EQ(at(id).status, DownloadStatus::trimFailed(QStringLiteral("The trim step failed.")));
    EXPECT_EQ(at(id).filePath, file);
    EXPECT_TRUE(at(id).usedFallback);
    EXPECT_EQ(at(id).totalBytes, 4321);
    EXPECT_EQ(engine->health().errorRate(), 0.0);
    EXPECT_EQ(engine->health().sampleCount(), 1);
    ASSERT_EQ(terminal.size(), 1u);
    EXPECT_EQ(terminal[0].second.kind, DownloadStatus::Kind::trimFailed);
}

// A conversion is logged when it has no progress or a progress of 0, and not at 0.4, so the log
// gets a line for its start and none for its steps. The two cases in a row also show that a
// repeated start is logged again.
TEST_F(Events, PhaseChangesAreLogged) {
    const QUuid id = startOne();
    const QString tag = Json::uuidText(id);
    const struct Case {
        DownloadStatus status;
        // Empty where the status must leave no line in the log.
        std::optional<QString> line;
    } cases[] = {
        {DownloadStatus::trimming(), "Job [" + tag + "] entered trim phase"},
        {DownloadStatus::retryingFallback("First attempt failed — trying a different connection"),
         "Job [" + tag + "] entered fallback: First attempt failed — trying a different connection"},
        {DownloadStatus::merging(), "Job [" + tag + "] entered merge phase"},
        {DownloadStatus::converting(), "Job [" + tag + "] entered conversion phase"},
        {DownloadStatus::converting(0), "Job [" + tag + "] entered conversion phase"},
        {DownloadStatus::converting(0.4), std::nullopt},
        {DownloadStatus::downloading(0.5), std::nullopt},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so the texts compared are those of this one event.
        LogCapture log("app.quorvel.job");
        runner->send(JobEvents::StatusChanged{id, c.status});
        const auto texts = log.texts();
        if (c.line) {
            EXPECT_EQ(texts, std::vector<QString>{*c.line});
        } else {
            // The message is built only when the check fails, so front() is not called on an empty
            // list.
            EXPECT_TRUE(texts.empty()) << texts.front().toStdString();
        }
    }
}

// New details replace the old ones as a whole, missing values included, but the thumbnail already
// saved on disk stays. Having read them proves that the tools work, so health counts a success
// even after the item was removed.
TEST_F(Events, DetailsFillTheItemAndCountAsASuccessEvenForAGoneItem) {
    DownloadItem item = queuedItem("https://video.example/talk");
    item.title = QStringLiteral("Typed title");
    item.localThumbnailPath = QStringLiteral("/thumbs/local.jpg");
    const QUuid id = startOne(item);
    // Drops the row changes from the start, so the list below holds those of the details event
    // alone.
    changedRows.clear();
    VideoMetadata meta;
    meta.extractor = QStringLiteral("generic");
    meta.duration = 61;
    meta.thumbnail = QStringLiteral("https://img.example/t.jpg");
    runner->send(JobEvents::MetadataUpdated{id, meta});
    EXPECT_EQ(at(id).title, std::nullopt) << "details without a title clear the old one";
    EXPECT_EQ(at(id).source, QStringLiteral("generic"));
    EXPECT_EQ(at(id).duration, 61);
    EXPECT_EQ(at(id).thumbnailURL, QStringLiteral("https://img.example/t.jpg"));
    EXPECT_EQ(at(id).localThumbnailPath, QStringLiteral("/thumbs/local.jpg"));
    EXPECT_EQ(at(id).metadata->extractor, QStringLiteral("generic"));
    EXPECT_EQ(changedRows, QList<int>{0}) << "one row repaint per event";
    EXPECT_EQ(engine->health().sampleCount(), 1);

    // The item is gone when the same details arrive again: only the sample count moves, from 1 to
    // 2.
    engine->remove(id);
    runner->send(JobEvents::MetadataUpdated{id, meta});
    EXPECT_EQ(engine->health().sampleCount(), 2);
}

TEST_F(Events, HealthHooksAnnounceEveryChange) {
    loadedEngine();
    std::vector<std::string> order;
    engine->setOnHealthChanged([&] { order.push_back("callback"); });
    QObject::connect(engine.get(), &DownloadEngine::healthChanged, [&] { order.push_back("signal"); });

    // Three failures in a row are enough for degraded; a launch failure afterwards takes the level
    // straight to down.
    engine->recordHealth(false);
    engine->recordHealth(false);
    engine->recordHealth(false);
    EXPECT_EQ(engine->health().computedLevel(), EngineHealthLevel::degraded);
    engine->recordBinaryLaunchFailure(true);
    EXPECT_EQ(engine->health().computedLevel(), EngineHealthLevel::down);
    engine->resetHealth();
    EXPECT_EQ(engine->health().computedLevel(), EngineHealthLevel::healthy);
    EXPECT_EQ(engine->health().sampleCount(), 0);
    // Five calls, each announced twice, make ten entries. The callback comes before the signal
    // each time, so even positions hold "callback" and odd ones "signal".
    ASSERT_EQ(order.size(), 10u);
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i % 2 == 0 ? "callback" : "signal");
}

}  // namespace

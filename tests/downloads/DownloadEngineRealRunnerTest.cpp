// Whole downloads through the engine: the real job runner with the staged tools,
// the real file store in a temporary folder, the Qt event loop, and media from
// the local server.

#include "DownloadEngine.h"
#include "LibraryEntry.h"
#include "LiveMainThreadExecutor.h"
#include "LiveQueueStore.h"
#include "LoadOutcome.h"
#include "LocalHttpServer.h"
#include "MediaFixtures.h"
#include "RealCoordinator.h"
#include "TestSupport.h"
#include "Timestamp.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <map>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

using Kind = DownloadStatus::Kind;

// A status as its stored JSON, for readable failures.
std::string shown(const DownloadStatus& status) {
    // Wraps the status in compact JSON text, so when two statuses compared through it differ, the
    // test output shows both in full.
    return QJsonDocument(status.toJson()).toJson(QJsonDocument::Compact).toStdString();
}

// Members are built in declaration order, and the initialisers of artifacts and files call
// workspaces() and dataDir(), which read temp, so temp has to stay first. Destruction runs the
// other way: the engine goes while the stores, executor and server still exist, and the folder
// goes last.
class RealRunner : public ::testing::Test {
protected:
    QTemporaryDir temp;
    LocalHttpServer server;
    std::shared_ptr<LiveMainThreadExecutor> executor = std::make_shared<LiveMainThreadExecutor>();
    std::shared_ptr<LiveArtifactStore> artifacts = std::make_shared<LiveArtifactStore>(workspaces());
    // Usable before start(), which the killed-run test needs to watch a queue file that another
    // process writes. start() replaces it with a fresh one.
    std::shared_ptr<FileStore> files = std::make_shared<FileStore>(dataDir(), artifacts);
    // Null until start() has run; the helpers below that read the queue dereference it without a
    // check.
    std::unique_ptr<DownloadEngine> engine;

    QString dataDir() const { return temp.path() + "/data"; }
    QString workspaces() const { return temp.path() + "/jobs"; }
    QString downloads() const { return temp.path() + "/downloads"; }

    // A fatal failure here keeps the test body from running, so no test waits for media from a
    // server that never came up.
    void SetUp() override { ASSERT_TRUE(server.isListening()); }

    // Changes just the folder and the limit, so the rest of a run follows the default settings.
    AppSettings settings(qint64 limit) const {
        AppSettings s = AppSettings::defaults();
        s.downloadDirectory = downloads();
        s.maxConcurrentDownloads = limit;
        return s;
    }

    // A loaded, activated engine over the data folder, with a file store of its own.
    DownloadEngine& start(qint64 limit) {
        // Destroyed before its successor is built. Assigning the new engine directly would leave
        // two engines alive over one data folder for a moment.
        engine.reset();
        files = std::make_shared<FileStore>(dataDir(), artifacts);
        DownloadEngine::Setup setup;
        setup.store = std::make_shared<LiveQueueStore>(files);
        setup.executor = executor;
        setup.artifactStore = artifacts;
        // Hands the runner the same executor that the engine gets above, so both report through
        // one main-thread queue.
        setup.makeCoordinator = [this](qint64 max, std::shared_ptr<ArtifactStoring> store) {
            return makeRealCoordinator(max, std::move(store), executor);
        };
        engine = std::make_unique<DownloadEngine>(std::move(setup));
        // Loading reports through a callback, so the event loop has to turn before going on. The
        // order matters: first the items, then the settings, and only then the pending work, so
        // that the first pass finds both the queue and this test's folder and limit.
        bool loaded = false;
        engine->loadPersistedState([&] { loaded = true; });
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
        // return a reference.
        EXPECT_TRUE(waitUntil([&] { return loaded; }));
        engine->updateCachedSettings(settings(limit));
        engine->resumePendingWork();
        return *engine;
    }

    // A clip served slowly enough that jobs overlap and can be paused mid-transfer.
    QString serveClip(const QString& name, qint64 bytesPerSecond, const QString& media = MediaFixtures::mp4()) {
        EXPECT_FALSE(media.isEmpty());
        server.serveFile("/" + name, media, {.throttle = {bytesPerSecond, 8 * 1024}});
        return server.urlString("/" + name);
    }

    // An id that is not in the list reads as queued. A wait for another kind then keeps waiting
    // instead of following a null pointer.
    Kind kindOf(const QUuid& id) const {
        const DownloadItem* item = engine->item(id);
        return item ? item->status.kind : Kind::queued;
    }
    // True for an empty list as well, so a test that could look too early also checks the number
    // of items.
    bool allTerminal() const {
        return std::all_of(engine->items().cbegin(), engine->items().cend(),
                           [](const DownloadItem& i) { return i.status.isTerminal(); });
    }
    // No item waits while the runner has a free slot.
    bool queueStalled() const {
        // Returns true for the unwanted state: a queued item and a free slot at the same moment.
        // Items queued behind a full runner don't count.
        const bool anyQueued = std::any_of(engine->items().cbegin(), engine->items().cend(),
                                           [](const DownloadItem& i) { return i.status.kind == Kind::queued; });
        return anyQueued && engine->coordinator().availableSlots() > 0;
    }
    // Reads the queue through the file store and not from the engine's list, so it also works
    // while the engine lives in another process.
    QList<DownloadItem> stored() { return files->loadItems().get(); }
    // Hidden entries are listed too, so a leftover whose name starts with a dot is not missed. A
    // folder that was never created gives an empty list.
    QStringList leftoverWorkspaces() const {
        return QDir(workspaces()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // The server was asked for the rest of the link's file, not for all of it.
    bool continuedWithRange(const QString& link) const {
        // Looks requests up by path. A Range such as bytes=4096- counts as continuing, while
        // bytes=0- asks for the whole file again and does not.
        const QList<HttpRequest> asked = server.requests(QUrl(link).path());
        return std::any_of(asked.cbegin(), asked.cend(), [](const HttpRequest& request) {
            const QByteArray range = request.header("Range");
            return range.startsWith("bytes=") && !range.startsWith("bytes=0-");
        });
    }
};

// Follows one queue through its whole life: run under the limit, delivered, cleaned up, saved, and
// loaded by a second engine. Rows are compared by position, so the saved order is checked along
// with the values.
TEST_F(RealRunner, LimitTwoFiveLinksAllCompleteAndASecondEngineShowsTheSameQueue) {
    start(2);
    QList<QUuid> ids;
    // All five are queued before waitUntil runs the event loop. The check that the last two go
    // first depends on it.
    for (int i = 0; i < 5; ++i)
        ids.append(engine->enqueue({.url = serveClip(QString("clip%1.mp4").arg(i), 96 * 1024)}));

    int mostRunning = 0;
    QList<QUuid> leftQueue;
    // The lambda holds references to locals of this test. That works because the connection ends
    // with this engine, which the second start() destroys while the locals still live.
    QObject::connect(engine.get(), &DownloadEngine::itemChanged, [&](int row) {
        const DownloadItem& item = engine->items()[row];
        // An item is added the first time it is seen in any state but queued, so the list keeps
        // the order in which items left the queue.
        if (item.status.kind != Kind::queued && !leftQueue.contains(item.id)) leftQueue.append(item.id);
        const auto running = std::count_if(engine->items().cbegin(), engine->items().cend(),
                                           [](const DownloadItem& i) { return i.status.isRunning(); });
        // Counting again at each change catches the peak; a count taken at the end would be zero.
        mostRunning = std::max(mostRunning, int(running));
    });
    // Told of once the delivered file's size is read: the queue then holds its last word.
    int delivered = 0;
    engine->setOnTerminalEvent([&](const QUuid&, const DownloadStatus&) { ++delivered; });
    // Five downloads, two at a time.
    ASSERT_TRUE(waitUntil([&] { return allTerminal() && delivered == 5; }, 2 * toolPatience));

    EXPECT_LE(mostRunning, 2);
    // Guards the two index accesses on the next line.
    ASSERT_GE(leftQueue.size(), 2);
    // Compared as sets, because which of two jobs started together reports first is not fixed.
    EXPECT_EQ(QSet<QUuid>({leftQueue[0], leftQueue[1]}), QSet<QUuid>({ids[4], ids[3]})) << "the newest start first";
    for (const DownloadItem& item : engine->items()) {
        EXPECT_EQ(shown(item.status), shown(DownloadStatus::completed()));
        ASSERT_TRUE(item.filePath.has_value());
        EXPECT_TRUE(item.filePath->startsWith(downloads() + "/"));
        EXPECT_TRUE(QFile::exists(*item.filePath));
    }
    // Each goes once the queue file holds its delivery.
    EXPECT_TRUE(waitUntil([&] { return leftoverWorkspaces().isEmpty(); }))
        << leftoverWorkspaces().join(' ').toStdString();

    // The save is asynchronous too. Without waiting for the flush, the file read by stored() could
    // be behind the list in memory.
    bool flushed = false;
    engine->flushPersist([&](bool) { flushed = true; });
    ASSERT_TRUE(waitUntil([&] { return flushed; }));
    // A copy, since start(2) below destroys the engine that owns the list.
    const QList<DownloadItem> before = engine->items();
    const QList<DownloadItem> onDisk = stored();
    ASSERT_EQ(onDisk.size(), before.size());
    for (qsizetype row = 0; row < before.size(); ++row) {
        EXPECT_EQ(onDisk[row].id, before[row].id);
        EXPECT_EQ(onDisk[row].status, before[row].status);
        EXPECT_EQ(onDisk[row].filePath, before[row].filePath);
        EXPECT_EQ(onDisk[row].totalBytes, before[row].totalBytes);
    }

    // The new engine gets nothing from the old one but the data folder, so what it shows has come
    // from the file.
    start(2);
    ASSERT_EQ(engine->items().size(), before.size());
    for (qsizetype row = 0; row < before.size(); ++row) {
        EXPECT_EQ(engine->items()[row].id, before[row].id);
        EXPECT_EQ(engine->items()[row].status, before[row].status);
        EXPECT_EQ(engine->items()[row].filePath, before[row].filePath);
    }
}

// Four downloads of the same clip end in four ways, and each time the size and duration on the
// item must be those of the delivered file, already in place when the terminal event fires.
TEST_F(RealRunner, ATerminalEventCarriesTheSizeAndLengthOfTheDeliveredFile) {
    start(3);
    const QString clip = MediaFixtures::mp4();
    ASSERT_FALSE(clip.isEmpty());
    const qint64 transferred = QFileInfo(clip).size();
    std::map<QUuid, std::optional<qint64>> reported;
    // The size is taken inside the callback, so the map holds what a listener would see at that
    // moment and not a value filled in later.
    engine->setOnTerminalEvent(
        [&](const QUuid& id, const DownloadStatus&) { reported[id] = engine->item(id)->totalBytes; });
    // Details as the New Download form hands them over: the video lasts 20 s.
    VideoMetadata details;
    details.title = QStringLiteral("clip");
    // Deliberately not the clip's own length, which is about 4 s as the kept file shows at the
    // end. A duration merely copied from these details fails the comparisons below.
    details.duration = 20;

    // The sound alone, as mp3; a section; a cut made after the download (no
    // section can be asked for past 4 h); a cut that fails (it ends before it
    // starts) and keeps the whole download.
    const QUuid sound =
        engine->enqueue({.url = serveClip("sound.mp4", 256 * 1024, clip),
                         .options = {.quality = DownloadQuality::audioOnly(), .audioFormat = AudioFormat::mp3},
                         .metadata = details});
    // From second 1 to second 3 leaves about 2 s, which is under the 2.5 s bound checked at the
    // end.
    const QUuid section = engine->enqueue({.url = serveClip("section.mp4", 256 * 1024, clip),
                                           .options = {.trimIn = 1, .trimOut = 3},
                                           .metadata = details});
    // 20000 s lies past the 4 h mark of 14400 s, so the cut has to happen after the transfer. The
    // clip ends near second 4, so starting at 2 again leaves about 2 s.
    const QUuid cut = engine->enqueue({.url = serveClip("cut.mp4", 256 * 1024, clip),
                                       .options = {.trimIn = 2, .trimOut = 20000},
                                       .metadata = details});
    const QUuid kept = engine->enqueue(
        {.url = serveClip("kept.mp4", 256 * 1024, clip), .options = {.trimIn = 3, .trimOut = 1}, .metadata = details});
    ASSERT_TRUE(waitUntil([&] { return allTerminal() && reported.size() == 4; }, 180s));

    for (const QUuid& id : {sound, section, cut})
        EXPECT_EQ(kindOf(id), Kind::completed) << shown(engine->item(id)->status);
    EXPECT_EQ(kindOf(kept), Kind::trimFailed) << shown(engine->item(kept)->status);
    for (const QUuid& id : {sound, section, cut, kept}) {
        const DownloadItem& item = *engine->item(id);
        ASSERT_TRUE(item.filePath.has_value());
        SCOPED_TRACE(item.filePath->toStdString());
        const qint64 onDisk = QFileInfo(*item.filePath).size();
        EXPECT_EQ(reported[id], onDisk);
        // The failed cut delivers the transfer as it came, so only the other three must differ in
        // size.
        if (id != kept) {
            EXPECT_NE(onDisk, transferred) << "the file differs from the transfer";
        }
        // The length of the file, not of the video: what the library shows.
        const double seconds =
            MediaFixtures::probe(*item.filePath)["format"].toObject()["duration"].toString().toDouble();
        // A probe without a readable duration converts to 0. Stopping here keeps the next check
        // from passing by comparing 0 with 0.
        ASSERT_GT(seconds, 0);
        EXPECT_NEAR(item.duration.value_or(0), seconds, 0.001);
        // The kept item ended as trimFailed and not as completed, so no library entry is built
        // from it.
        if (id != kept) {
            const std::optional<LibraryEntry> entry = LibraryEntry::fromCompleted(item, onDisk, Timestamp::now());
            ASSERT_TRUE(entry);
            EXPECT_NEAR(entry->duration.value_or(0), seconds, 0.001);
        }
    }
    // The fallback of 20 makes a missing duration fail a less-than check; the fallback of 0 does
    // the same for the check near 4.
    EXPECT_LT(engine->item(section)->duration.value_or(20), 2.5);
    EXPECT_LT(engine->item(cut)->duration.value_or(20), 2.5);
    EXPECT_NEAR(engine->item(kept)->duration.value_or(0), 4, 0.1);
}

// Four failures that lie with the link and not with the tools must leave no health sample at all,
// neither good nor bad.
TEST_F(RealRunner, TyposAndMissingVideosSayNothingAboutTheEnginesHealth) {
    start(4);
    server.serveBytes("/page.html", "<html><body>No video here.</body></html>");
    server.serveStatus("/missing.mp4", 404);
    // The job reads the details of the first three itself; the fourth came with them.
    engine->enqueue({.url = server.urlString("/page.html")});
    engine->enqueue({.url = server.urlString("/missing.mp4")});
    // The .invalid top-level domain is reserved and never resolves, so this fails at name lookup
    // on any network.
    engine->enqueue({.url = "http://no-such-host.invalid/clip.mp4"});
    engine->enqueue(
        {.url = server.urlString("/missing.mp4?again"), .metadata = VideoMetadata{.title = QStringLiteral("clip")}});
    // The size check matters because allTerminal() is also true for an empty list.
    ASSERT_TRUE(waitUntil([&] { return engine->items().size() == 4 && allTerminal(); }, 120s));
    for (const DownloadItem& item : engine->items()) EXPECT_EQ(item.status.kind, Kind::failed) << shown(item.status);

    EXPECT_EQ(engine->health().sampleCount(), 0);
    EXPECT_EQ(engine->health().computedLevel(), EngineHealthLevel::healthy);
}

// Processes whose command line mentions `text`, other than this one.
QStringList processesMentioning(const QString& text) {
    // Walks /proc, so it works on Linux only. The result is a snapshot, which is why callers poll
    // it.
    QStringList found;
    const QByteArray needle = text.toUtf8();
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        // The conversion on the left sets numeric before the right side reads it. Entries such as
        // "self" convert to 0, fail the first test and are dropped by the second.
        if (pid.toLongLong(&numeric) == QCoreApplication::applicationPid() || !numeric) continue;
        QFile cmdline("/proc/" + pid + "/cmdline");
        // Arguments in cmdline are separated by zero bytes, so a path is found as long as it sits
        // within one argument. A process that ends between the listing and the open is passed
        // over.
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(needle)) found.append(pid);
    }
    return found;
}

// A helper process runs the first engine, because a kill has to take the engine down without its
// destructors. This process then opens the same folders and picks up what is left.
TEST_F(RealRunner, AKilledRunIsRepairedAndRetryContinuesTheTransfer) {
    const QString media = MediaFixtures::largeVideo(3 * 1024 * 1024);
    ASSERT_FALSE(media.isEmpty());
    QStringList links;
    // At 128 KiB/s, 3 MiB take 24 s, which leaves time for progress to be saved and for the kill
    // to land in mid-transfer.
    for (int i = 0; i < 2; ++i) links.append(serveClip(QString("big%1.mp4").arg(i), 128 * 1024, media));

    QProcess helper;
    helper.start(buildDir() + "/tests/downloads_engine_helper",
                 QStringList{dataDir(), downloads(), workspaces()} + links);
    ASSERT_TRUE(helper.waitForStarted(30000));
    // Progress reaches the file at most every two seconds.
    const auto inProgress = [&] {
        // Ends the wait early if the helper has died. The state check after the wait then fails
        // with its error output instead of a long timeout.
        if (helper.state() != QProcess::Running) return true;
        const QList<DownloadItem> items = stored();
        return items.size() == 2 && std::all_of(items.cbegin(), items.cend(), [](const DownloadItem& i) {
                   return i.status.kind == Kind::downloading && i.lastProgress.value_or(0) > 0;
               });
    };
    ASSERT_TRUE(waitUntil(inProgress, toolPatience));
    ASSERT_EQ(helper.state(), QProcess::Running) << helper.readAllStandardError().toStdString();
    // The signal can't be caught, so the helper saves nothing more and its items stay recorded as
    // downloading.
    helper.kill();  // SIGKILL
    ASSERT_TRUE(helper.waitForFinished(int(std::chrono::milliseconds(toolPatience).count())));
    for (const QString& link : links) server.serveFile(QUrl(link).path(), media);  // full speed from here
    // The tools of the killed run go with it.
    EXPECT_TRUE(waitUntil([&] { return processesMentioning(workspaces()).isEmpty(); }, toolPatience))
        << processesMentioning(workspaces()).join(' ').toStdString();

    // Forgets the first run's requests, so a Range request found later must come from the retry.
    server.clearRequests();
    start(2);
    ASSERT_EQ(engine->items().size(), 2);
    for (const DownloadItem& item : engine->items()) {
        EXPECT_EQ(shown(item.status), shown(DownloadStatus::failed(DownloadEngine::interruptedMessage)));
        EXPECT_GT(item.lastProgress.value_or(0), 0) << "the progress is kept";
    }

    // A copy, so the id and link stay valid while the engine changes its list.
    const DownloadItem retried = engine->items()[0];
    engine->retry(retried.id);
    ASSERT_TRUE(waitUntil([&] { return kindOf(retried.id) == Kind::completed; }, toolPatience));
    EXPECT_TRUE(continuedWithRange(retried.url)) << "the retry continues the partial file";
    // Comparing the bytes shows that the resumed part was joined at the right place, which a
    // finished status alone would not.
    EXPECT_EQ(readFile(*engine->item(retried.id)->filePath), readFile(media));
}

// Each way of giving up a slot is tried in turn, and after each one a waiting item has to move up.
TEST_F(RealRunner, PauseResumeRemoveAndClearAllLeaveNothingWaitingForAFreeSlot) {
    start(2);
    QList<QUuid> ids;
    for (int i = 0; i < 4; ++i)
        ids.append(engine->enqueue({.url = serveClip(QString("slow%1.mp4").arg(i), 12 * 1024)}));
    // The newest start first, so at a limit of two these are the running pair, while ids[1] and
    // then ids[0] wait.
    const QUuid a = ids[3];
    const QUuid b = ids[2];
    // Both transfers are under way.
    const auto transferring = [&](const QUuid& id) {
        const DownloadItem* item = engine->item(id);
        // Progress above zero is needed, not just the status: without bytes on disk the later
        // resume would have nothing to continue.
        return item && item->status.kind == Kind::downloading && item->status.progress.value_or(0) > 0;
    };
    ASSERT_TRUE(waitUntil([&] { return transferring(a) && transferring(b); }, toolPatience));

    engine->pause(a);
    ASSERT_TRUE(waitUntil([&] { return kindOf(a) == Kind::paused; }, toolPatience));
    ASSERT_TRUE(waitUntil([&] { return kindOf(ids[1]) != Kind::queued; }, toolPatience)) << "the freed slot is used";
    EXPECT_FALSE(queueStalled());

    engine->remove(b);
    ASSERT_TRUE(waitUntil([&] { return kindOf(ids[0]) != Kind::queued; }, toolPatience));
    // Relies on makeWorkspace naming the folder without creating it.
    EXPECT_FALSE(QDir(artifacts->makeWorkspace(b).directory()).exists());

    engine->resume(a);
    // Both slots are taken by ids[1] and ids[0] at this point, so the resumed item has to wait.
    EXPECT_EQ(kindOf(a), Kind::queued);
    // Pausing another frees a slot for it, and it continues its partial file.
    engine->pause(ids[1]);
    ASSERT_TRUE(waitUntil([&] { return kindOf(ids[1]) == Kind::paused; }, toolPatience));
    ASSERT_TRUE(waitUntil([&] { return continuedWithRange(engine->item(a)->url); }, toolPatience));
    EXPECT_TRUE(engine->coordinator().isRunning(a));
    EXPECT_FALSE(queueStalled());

    // Called while transfers are running. The two late downloads can only finish if the removed
    // jobs give their slots back.
    engine->removeAll();
    const QUuid late1 = engine->enqueue({.url = serveClip("late1.mp4", 256 * 1024)});
    const QUuid late2 = engine->enqueue({.url = serveClip("late2.mp4", 256 * 1024)});
    ASSERT_TRUE(
        waitUntil([&] { return kindOf(late1) == Kind::completed && kindOf(late2) == Kind::completed; }, toolPatience));
    EXPECT_EQ(engine->items().size(), 2);
    EXPECT_FALSE(queueStalled());
    EXPECT_TRUE(waitUntil([&] { return leftoverWorkspaces().isEmpty(); }))
        << leftoverWorkspaces().join(' ').toStdString();
}

TEST_F(RealRunner, AFailedMoveKeepsTheDownloadAndRetryDeliversItWithoutDownloadingAgain) {
    const QString link = serveClip("talk.mp4", 0);
    start(1);
    // The folder's name reads like a permanent failure of the video itself,
    // and the failure message names the folder.
    AppSettings blocked = settings(1);
    blocked.downloadDirectory = temp.path() + "/Members only";
    // An ordinary file at this path stops a folder of that name from being created, so the move
    // fails although the download succeeds.
    ASSERT_TRUE(writeFile(blocked.downloadDirectory, "a file where the folder should be"));
    engine->updateCachedSettings(blocked);

    const QUuid id = engine->enqueue({.url = link});
    ASSERT_TRUE(waitUntil([&] { return kindOf(id) == Kind::failed; }, toolPatience));
    EXPECT_TRUE(engine->item(id)->status.message.startsWith("Failed to move completed video to download directory: "))
        << engine->item(id)->status.message.toStdString();
    bool flushed = false;  // the store has done what it was asked before
    engine->flushPersist([&](bool) { flushed = true; });
    ASSERT_TRUE(waitUntil([&] { return flushed; }));
    const QString workspace = artifacts->makeWorkspace(id).directory();
    EXPECT_TRUE(QFileInfo::exists(workspace + "/download/talk.mp4")) << "the verified download stays for the retry";

    // With the blocking file gone, the same settings work, so the retry differs from the first try
    // in nothing else.
    ASSERT_TRUE(QFile::remove(blocked.downloadDirectory));
    // Starts the count again, so the check below sees the retry's requests alone.
    server.clearRequests();
    engine->retry(id);
    ASSERT_TRUE(waitUntil([&] { return kindOf(id) == Kind::completed; }, toolPatience))
        << engine->item(id)->status.message.toStdString();
    // yt-dlp looks at a direct link once before it downloads it: nothing more.
    EXPECT_EQ(server.requestCount("/talk.mp4"), 1) << "delivered from the workspace";
    EXPECT_EQ(readFile(*engine->item(id)->filePath), readFile(MediaFixtures::mp4()));
}

// The records are written into the queue file by hand, so the hostile values arrive through
// loading and skip whatever enqueue() checks.
TEST_F(RealRunner, OutsideLinksStatusesAndNamesNeverBecomeOptions) {
    const QString good = serveClip("named.mp4", 0);
    // The status goes in as raw JSON, and extra has to begin with its own comma. Filling all
    // places in one arg() call keeps a percent sign in a link from being taken for a placeholder.
    // Nothing is escaped, so values must not contain quotes or backslashes.
    const auto record = [](const QString& url, const QString& status, const QString& extra = {}) {
        return QStringLiteral(R"({"id":"%1","url":"%2","status":%3,"createdAt":%4%5})")
            .arg(Json::uuidText(QUuid::createUuid()), url, status,
                 QString::number(Timestamp::now().secondsSinceReferenceDate, 'f', 3), extra);
    };
    const QString queued = QStringLiteral(R"({"kind":"queued"})");
    const QStringList records = {
        record("file:///etc/passwd", queued),
        record("--exec=touch " + temp.path() + "/owned", queued),
        record(good, queued, R"(,"customFilename":"../../--output=evil")"),
        record(good + "?unknown", R"({"kind":"exploded"})"),
        record(good + "?garbled", R"({"kind":"downloading","progress":"half"})"),
    };
    // Has to come before start(), which loads the file.
    writeFile(dataDir() + "/queue.json",
              QStringLiteral(R"({"version":1,"updatedAt":0,"data":[%1]})").arg(records.join(',')).toUtf8());
    start(3);
    ASSERT_TRUE(waitUntil([&] { return allTerminal(); }, toolPatience));

    // Records whose status can't be read are set aside and reported, the rest run.
    EXPECT_EQ(files->lastLoadOutcomes().get().items, LoadOutcome::partial(3, 2));
    ASSERT_EQ(engine->items().size(), 3);
    const DownloadStatus invalid =
        DownloadStatus::failed("Invalid or unsupported video URL. Only http(s) URLs are supported.");
    EXPECT_EQ(shown(engine->items()[0].status), shown(invalid));
    EXPECT_EQ(shown(engine->items()[1].status), shown(invalid));
    // This file would appear if the second link had been run as a command option.
    EXPECT_FALSE(QFile::exists(temp.path() + "/owned"));
    const DownloadItem& named = engine->items()[2];
    ASSERT_EQ(shown(named.status), shown(DownloadStatus::completed()));
    ASSERT_TRUE(named.filePath.has_value());
    // The parent folder must be the download folder itself, so the "../../" in the custom name led
    // nowhere.
    EXPECT_EQ(QFileInfo(*named.filePath).absolutePath(), QDir(downloads()).absolutePath())
        << named.filePath->toStdString();
    EXPECT_FALSE(QFile::exists(temp.path() + "/evil.mp4"));
}

}  // namespace

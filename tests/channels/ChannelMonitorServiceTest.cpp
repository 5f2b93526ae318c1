// The channel service's rules over a fake listing engine and a fake clock; the
// real staged engine against an RSS feed on the local server is in
// ChannelMonitorRealEngineTest.cpp.

#include "BackgroundWork.h"
#include "ChannelListMirror.h"
#include "ChannelMonitorService.h"
#include "ChannelTestData.h"
#include "FakeListingEngine.h"
#include "LiveBinaryResolver.h"
#include "ManualMainThreadExecutor.h"
#include "ScriptedToolFolder.h"
#include "TestSupport.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace std::chrono_literals;
using test::channelAt;
using test::entries;
using test::seeded;

namespace {

const QString kA = QStringLiteral("https://videos.example/@alpha");
const QString kB = QStringLiteral("https://videos.example/@beta");

// Counts upwards: keysFrom(1, 3) gives v1, v2, v3. Used as a listing, the lowest number is
// therefore the newest upload.
QStringList keysFrom(int first, int count, const QString& prefix = QStringLiteral("v")) {
    QStringList keys;
    for (int i = first; i < first + count; ++i) keys << prefix + QString::number(i);
    return keys;
}

// An entry without an id is shown by its link, and one with neither as "?", so it still shows up
// in a comparison instead of disappearing.
QStringList idsOf(const QList<FlatPlaylistEntry>& list) {
    QStringList ids;
    for (const FlatPlaylistEntry& entry : list) ids << entry.id.value_or(entry.url.value_or(QStringLiteral("?")));
    return ids;
}

QStringList namesOf(const QList<MonitoredChannel>& list) {
    QStringList names;
    for (const MonitoredChannel& channel : list) names << channel.name;
    return names;
}

}  // namespace

// The store is real and writes to a temporary folder, while the engine is faked and time moves
// only when a test advances `manual`. Delays and poll intervals therefore pass at once, but worker
// threads still need real time, which pump and idle give them.
class Channels : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The resolver needs a tool that it can find and verify. The script does nothing, as the
        // listings come from the fake engine.
        tools.add(QStringLiteral("yt-dlp"), "#!/bin/sh\nexit 0\n");
    }
    // Checks that outlived their service let go of the tool folder first.
    void TearDown() override { BackgroundWork::waitForAll(); }

    // Unlike the helper of the real engine's tests, this one does not load the saved state, so a
    // test can act before the load. Most call load next.
    std::unique_ptr<ChannelMonitorService> make(QList<MonitoredChannel> initial = {}) {
        auto resolver = std::make_shared<LiveBinaryResolver>(
            tools.verifierFactory()(), SidecarIntegrity::Policy::requireVerification, tools.locations());
        auto service = std::make_unique<ChannelMonitorService>(
            ChannelMonitorService::Dependencies{store, engine, resolver, manual, std::nullopt}, std::move(initial));
        // Stores copies, so a report keeps the channel as it was at that moment, whatever later
        // edits do.
        service->setOnNewVideos([this](const MonitoredChannel& channel, const QList<FlatPlaylistEntry>& found) {
            reports.append({channel, found});
        });
        return service;
    }

    // Runs the fake clock's due work and the event loop until `done`.
    bool pump(const std::function<bool()>& done) {
        // Due work runs before the condition is tested, so a result delivered in this turn is seen
        // in this turn. The clock itself is not moved.
        return test::waitUntil([&] {
            manual->runPending();
            return done();
        });
    }
    // Runs due work for a while, whatever happens.
    void idle(std::chrono::milliseconds time) {
        test::waitUntil(
            [&] {
                manual->runPending();
                // Being false each time, it makes the wait last its full time, which is what a
                // test needs to show that something does not happen.
                return false;
            },
            time);
    }
    void load(ChannelMonitorService& service) {
        bool loaded = false;
        service.loadPersistedState([&] { loaded = true; });
        // A failed ASSERT here leaves only this helper. The test fails but its body goes on.
        ASSERT_TRUE(pump([&] { return loaded; }));
    }
    // Works without advancing the clock: a check asked for directly waits for no timer. An empty
    // answer may mean nothing new, a first check, a failure or a refused check, so the tests also
    // look at the channel.
    QList<FlatPlaylistEntry> checkNow(ChannelMonitorService& service, const QUuid& id) {
        std::optional<QList<FlatPlaylistEntry>> result;
        service.check(id, [&](const QList<FlatPlaylistEntry>& found) { result = found; });
        EXPECT_TRUE(pump([&] { return result.has_value(); }));
        return result.value_or(QList<FlatPlaylistEntry>());
    }
    // What "channels.json" holds once the store has finished what it was asked.
    QList<MonitoredChannel> saved() { return store->loadChannels().get(); }
    // The list must not be empty, as front() has no element to give then.
    const MonitoredChannel& first(const ChannelMonitorService& service) { return service.channels().front(); }

    QTemporaryDir dir;
    std::shared_ptr<FileStore> store =
        std::make_shared<FileStore>(dir.path(), std::make_shared<LiveArtifactStore>(dir.path() + "/jobs"));
    std::shared_ptr<test::FakeListingEngine> engine = std::make_shared<test::FakeListingEngine>();
    std::shared_ptr<ManualMainThreadExecutor> manual = std::make_shared<ManualMainThreadExecutor>();
    test::ScriptedToolFolder tools;
    QList<std::pair<MonitoredChannel, QList<FlatPlaylistEntry>>> reports;
};

TEST_F(Channels, LinksCompareByTheirNormalisedForm) {
    // Spaces around the link and the final slash go, and the host and a path that starts with a
    // handle become lower case.
    EXPECT_EQ(ChannelMonitorService::normalizeChannelURL(QStringLiteral(" https://Videos.Example/@Some%20Handle/ ")),
              QStringLiteral("https://videos.example/@some%20handle"));
    // Without a handle the path keeps its case, since "X" and "x" may be two different channels
    // there. Only the host and the final slash are normalised.
    EXPECT_EQ(ChannelMonitorService::normalizeChannelURL(QStringLiteral("https://videos.example/Channel/X/")),
              QStringLiteral("https://videos.example/Channel/X"));
    EXPECT_EQ(ChannelMonitorService::normalizeChannelURL(QStringLiteral("not a link")), QStringLiteral("not a link"));

    auto service = make({channelAt(QStringLiteral("https://videos.example/@somehandle"), QStringLiteral("Some"))});
    load(*service);
    test::LogCapture log("app.quorvel.channels");
    // The duplicate differs in host case, handle case and final slash. The channel already present
    // is returned with its id and its name unchanged.
    const MonitoredChannel existing =
        service->addChannel(QStringLiteral("https://VIDEOS.example/@SomeHandle/"), QStringLiteral("Other"));
    EXPECT_EQ(existing.id, first(*service).id);
    EXPECT_EQ(existing.name, QStringLiteral("Some"));
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0].second, QStringLiteral("Channel already monitored: Some"));
    EXPECT_TRUE(service->hasChannel(QStringLiteral("https://videos.example/@SOMEHANDLE")));

    service->addChannel(QStringLiteral("https://videos.example/Channel/X"), QStringLiteral("Upper"));
    service->addChannel(QStringLiteral("https://videos.example/channel/x"), QStringLiteral("Lower"));
    // "Upper" and "Lower" differ only in the case of a path without a handle, so both are added.
    EXPECT_EQ(namesOf(service->channels()), QStringList({"Some", "Upper", "Lower"}));
    EXPECT_EQ(service->channels()[1].url, QStringLiteral("https://videos.example/Channel/X"));  // stored as given
}

TEST_F(Channels, CheckCycleSeedsThenReportsNewUploads) {
    // Set before the channel is added, because addChannel starts its first check by itself.
    engine->setListing(kA, entries({"v3", "v2", "v1"}));
    auto service = make();
    load(*service);
    const MonitoredChannel added = service->addChannel(kA, QStringLiteral("Alpha"));
    EXPECT_TRUE(added.isMonitoringEnabled);

    // Checked at once; what the channel already holds is never reported.
    ASSERT_TRUE(pump([&] { return first(*service).lastCheckedAt.has_value(); }));
    EXPECT_EQ(first(*service).lastSeenVideoIDs, QStringList({"v3", "v2", "v1"}));
    EXPECT_EQ(first(*service).newVideosCount, 0);
    EXPECT_TRUE(first(*service).lastVideoPublishedAt.has_value());
    EXPECT_TRUE(reports.isEmpty());

    // Entries without a key, and repeats, count for nothing.
    engine->setListing(
        kA, entries({"v5", "v4", "v5"}) + QStringList{R"({"title": "no key"})"} + entries({"v3", "v2", "v1"}));
    // Of seven entries two remain: the second v5 is a repeat, one has no key, and v3 to v1 were
    // seeded.
    EXPECT_EQ(idsOf(checkNow(*service, added.id)), QStringList({"v5", "v4"}));
    EXPECT_EQ(first(*service).newVideosCount, 2);
    // New keys go in front of the old ones, which keeps the list newest first. The limit on its
    // length relies on that order.
    EXPECT_EQ(first(*service).lastSeenVideoIDs, QStringList({"v5", "v4", "v3", "v2", "v1"}));
    ASSERT_EQ(reports.size(), 1);
    // The listener is given the channel with its count already raised, not as it was before the
    // check.
    EXPECT_EQ(reports[0].first.newVideosCount, 2);
    EXPECT_EQ(idsOf(reports[0].second), QStringList({"v5", "v4"}));

    // A failed check only records its error; the next good one clears it.
    engine->setFailing(kA, true);
    test::LogCapture log("app.quorvel.channels");
    EXPECT_TRUE(checkNow(*service, added.id).isEmpty());
    EXPECT_EQ(first(*service).lastCheckError,
              QStringLiteral("Extraction failed: ERROR: HTTP Error 500: Internal Server Error"));
    EXPECT_EQ(first(*service).newVideosCount, 2);
    // The failure must not touch the seen keys. If it emptied them, the next good check would
    // report all five uploads again.
    EXPECT_EQ(first(*service).lastSeenVideoIDs.size(), 5);
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(
        log.messages()[0].second,
        QStringLiteral("Poll failed for %1: Extraction failed: ERROR: HTTP Error 500: Internal Server Error").arg(kA));
    engine->setFailing(kA, false);
    EXPECT_TRUE(checkNow(*service, added.id).isEmpty());
    EXPECT_FALSE(first(*service).lastCheckError.has_value());

    // An unknown id is ignored and leaves the other channels' counts alone.
    service->markSeen(QUuid::createUuid());
    EXPECT_EQ(first(*service).newVideosCount, 2);
    service->markSeen(added.id);
    EXPECT_EQ(first(*service).newVideosCount, 0);
    // Still the one report from above: the failed check, the check without finds and markSeen told
    // the listener nothing.
    EXPECT_EQ(reports.size(), 1);
}

TEST_F(Channels, NewUploadsOfSuccessiveChecksAddUpAndAFailureIsSaved) {
    auto service = make({seeded(kA, QStringLiteral("Alpha"), {"v1"})});
    load(*service);
    const QUuid id = first(*service).id;
    engine->setListing(kA, entries({"v3", "v2", "v1"}));
    EXPECT_EQ(checkNow(*service, id).size(), 2);
    engine->setListing(kA, entries({"v4", "v3", "v2", "v1"}));
    EXPECT_EQ(checkNow(*service, id).size(), 1);
    // Two from the first check (v3, v2) and one from the second (v4). The count is added to, not
    // replaced, until markSeen clears it.
    EXPECT_EQ(first(*service).newVideosCount, 3);

    // Writes out the two good checks first, so the save after the next advance has to come from
    // the failure itself.
    manual->advance(ChannelMonitorService::defaultSaveDelay);
    engine->setFailing(kA, true);
    checkNow(*service, id);
    manual->advance(ChannelMonitorService::defaultSaveDelay);
    ASSERT_EQ(saved().size(), 1);
    EXPECT_EQ(saved()[0].lastCheckError,
              QStringLiteral("Extraction failed: ERROR: HTTP Error 500: Internal Server Error"));
    EXPECT_EQ(saved()[0].newVideosCount, 3);
}

TEST_F(Channels, CheckingAllSkipsChannelsNotMonitored) {
    const QString off = QStringLiteral("https://videos.example/@off");
    auto service = make({seeded(kA, QStringLiteral("Alpha"), {}), seeded(off, QStringLiteral("Off"), {}),
                         seeded(kB, QStringLiteral("Beta"), {})});
    load(*service);
    service->setMonitoring(service->channels()[1].id, false);
    bool done = false;
    service->checkAll({}, [&] { done = true; });
    ASSERT_TRUE(pump([&] { return done; }));
    // The two monitored channels are checked in list order, and the one between them does not stop
    // the pass.
    EXPECT_EQ(engine->log(), QStringList({kA, kB}));
}

TEST_F(Channels, FirstChecksThatFindNothingOrFail) {
    // Both channels are before their first check. No listing is set for the first, so its check
    // succeeds with nothing.
    auto service = make({channelAt(kA, QStringLiteral("Empty first")), channelAt(kB, QStringLiteral("Failing first"))});
    load(*service);
    const QUuid empty = service->channels()[0].id;
    const QUuid failing = service->channels()[1].id;

    EXPECT_TRUE(checkNow(*service, empty).isEmpty());
    // An empty listing counts as a finished first check. The uploads that appear later are
    // therefore new, and a2 and a1 are reported instead of seeded.
    EXPECT_TRUE(service->channels()[0].lastCheckedAt.has_value());
    EXPECT_TRUE(service->channels()[0].lastSeenVideoIDs.isEmpty());
    EXPECT_FALSE(service->channels()[0].lastVideoPublishedAt.has_value());
    engine->setListing(kA, entries({"a2", "a1"}));
    EXPECT_EQ(idsOf(checkNow(*service, empty)), QStringList({"a2", "a1"}));

    engine->setFailing(kB, true);
    EXPECT_TRUE(checkNow(*service, failing).isEmpty());
    // A failed check leaves the time unset, which keeps the channel in its first-check state.
    // Otherwise the next good check would report everything the channel already held.
    EXPECT_FALSE(service->channels()[1].lastCheckedAt.has_value());
    engine->setFailing(kB, false);
    engine->setListing(kB, entries({"b1"}));
    EXPECT_TRUE(checkNow(*service, failing).isEmpty());  // still the first check: it only seeds
    EXPECT_EQ(service->channels()[1].lastSeenVideoIDs, QStringList({"b1"}));
    EXPECT_EQ(service->channels()[1].newVideosCount, 0);
}

TEST_F(Channels, RemembersTheNewest500Keys) {
    // Exactly as many keys as are kept, old0 to old499, so each new key has to push out an old
    // one.
    const QStringList old = keysFrom(0, 500, QStringLiteral("old"));
    auto service = make({seeded(kA, QStringLiteral("Full"), old), seeded(kB, QStringLiteral("Some new"), old)});
    load(*service);

    engine->setListing(kA, entries(keysFrom(0, 500)));
    EXPECT_EQ(checkNow(*service, service->channels()[0].id).size(), 500);
    // 500 new keys fill the whole list, and none of the old ones stay.
    EXPECT_EQ(service->channels()[0].lastSeenVideoIDs, keysFrom(0, 500));

    engine->setListing(kB, entries(QStringList{"new1", "new2", "old0"}));
    EXPECT_EQ(idsOf(checkNow(*service, service->channels()[1].id)), QStringList({"new1", "new2"}));
    // Two new keys and 500 old ones make 502, so the last two, old498 and old499, are dropped.
    // What stays is new1, new2, old0 and the 497 keys from old1 to old497, which makes 500.
    EXPECT_EQ(service->channels()[1].lastSeenVideoIDs,
              QStringList({"new1", "new2", "old0"}) + keysFrom(1, 497, QStringLiteral("old")));
}

TEST_F(Channels, OneCheckPerChannelAndOnlyWebLinks) {
    engine->setListing(kA, entries({"v1"}));
    auto service = make({seeded(kA, QStringLiteral("Alpha"), {}),
                         channelAt(QStringLiteral("file:///etc/passwd"), QStringLiteral("Local")),
                         channelAt(QStringLiteral("--exec=x"), QStringLiteral("Option"))});
    load(*service);
    // Keeps the first check running, so the second request below is sure to meet it.
    engine->hold();
    std::optional<QList<FlatPlaylistEntry>> running;
    service->check(service->channels()[0].id, [&](const auto& found) { running = found; });
    ASSERT_TRUE(pump([&] { return engine->running() == 1; }));
    // Answered with nothing while the first run is still held, so the request neither waits for
    // that run nor starts another.
    EXPECT_TRUE(checkNow(*service, service->channels()[0].id).isEmpty());
    EXPECT_EQ(engine->runs(kA), 1);
    engine->release();
    ASSERT_TRUE(pump([&] { return running.has_value(); }));
    // The refused request took nothing from the running check, whose caller still gets the find.
    EXPECT_EQ(idsOf(*running), QStringList({"v1"}));

    // Kept in the list and never handed to the engine; the check error says why
    // nothing is ever found, and is saved.
    for (int i : {1, 2}) {
        MonitoredChannel expected = service->channels()[i];
        expected.lastCheckError = QStringLiteral("Not a web link");
        EXPECT_TRUE(checkNow(*service, expected.id).isEmpty());
        // Comparing the whole channel as JSON shows that the error is the only change. A check
        // time set here, for example, would fail the test.
        EXPECT_EQ(service->channels()[i].toJson(), expected.toJson());
    }
    EXPECT_EQ(engine->log(), QStringList({kA}));
    // This is the save delay, so the errors recorded just now are due to be written.
    manual->advance(500ms);
    const QList<MonitoredChannel> written = saved();
    ASSERT_EQ(written.size(), 3);
    EXPECT_EQ(written[1].lastCheckError, QStringLiteral("Not a web link"));
    EXPECT_EQ(written[2].lastCheckError, QStringLiteral("Not a web link"));
    // Even an unknown id gets its answer; otherwise a caller would wait for ever.
    EXPECT_TRUE(checkNow(*service, QUuid::createUuid()).isEmpty());
}

TEST_F(Channels, ScheduledPassesNeverOverlap) {
    auto service = make({seeded(kA, QStringLiteral("Alpha"), {}), seeded(kB, QStringLiteral("Beta"), {}),
                         seeded(QStringLiteral("https://videos.example/@off"), QStringLiteral("Off"), {})});
    load(*service);
    service->setMonitoring(service->channels()[2].id, false);
    // Holds the first pass at Alpha, so the second start finds it still running.
    engine->hold();
    service->startScheduler();
    ASSERT_TRUE(pump([&] { return engine->running() == 1; }));
    // A second start cancels the first pass and waits for its end before checking anything.
    service->startScheduler();
    // Two entries mean that the first run was stopped and the new pass has begun its own run of
    // Alpha. Beta does not appear between them, so the cancelled pass went no further.
    ASSERT_TRUE(pump([&] { return engine->log().size() == 2; }));
    EXPECT_EQ(engine->log()[0], kA + " (stopped)");
    engine->release();
    ASSERT_TRUE(pump([&] { return engine->log().size() == 3 && engine->running() == 0; }));
    EXPECT_EQ(engine->log(), QStringList({kA + " (stopped)", kA, kB}));
    // The stopped run had ended before the next began. Two passes side by side would have shown
    // two runs at once.
    EXPECT_EQ(engine->mostAtOnce(), 1);

    manual->advance(ChannelMonitorService::defaultPollInterval);
    ASSERT_TRUE(pump([&] { return engine->log().size() == 5 && engine->running() == 0; }));
    // The timer's pass covers both monitored channels afresh. The first three entries belong to
    // the passes before it.
    EXPECT_EQ(engine->log().mid(3), QStringList({kA, kB}));

    service->stopScheduler();
    // Time for three more passes, none of which may come once the scheduler is stopped.
    manual->advance(3 * ChannelMonitorService::defaultPollInterval);
    EXPECT_EQ(engine->log().size(), 5);
}

// The poll timer's pass cuts short the one still running, and starts once it has ended.
TEST_F(Channels, AScheduledPassStopsTheOneBefore) {
    auto service = make({seeded(kA, QStringLiteral("Alpha"), {}), seeded(kB, QStringLiteral("Beta"), {})});
    load(*service);
    // Set before the start, so the first timer already uses it.
    service->setPollInterval(10min);
    engine->hold();
    service->startScheduler();
    ASSERT_TRUE(pump([&] { return engine->running() == 1; }));
    // The pass is still held at Alpha when the timer falls due, which is the overlap this test is
    // about.
    manual->advance(10min);
    ASSERT_TRUE(pump([&] { return engine->log().size() == 2; }));
    EXPECT_EQ(engine->log(), QStringList({kA + " (stopped)", kA}));
    engine->release();
    ASSERT_TRUE(pump([&] { return engine->log().size() == 3 && engine->running() == 0; }));
    // Alpha is run again from the start, and Beta only once by the new pass: the stopped pass does
    // not go on where it was.
    EXPECT_EQ(engine->log(), QStringList({kA + " (stopped)", kA, kB}));
    service->stopScheduler();
}

TEST_F(Channels, AFirstPassBeforeTheLoadChecksNothing) {
    store->saveChannels({seeded(kA, QStringLiteral("Saved"), {})}).get();
    auto service = make();
    service->setPollInterval(10min);
    service->startScheduler();
    // Lets the first pass run now, while the list is still empty. After the load it would find the
    // saved channel and check it.
    manual->runPending();
    load(*service);
    ASSERT_EQ(service->channels().size(), 1);
    idle(200ms);  // time for a wrong check to start
    EXPECT_EQ(engine->runs(kA), 0);
    // The scheduler goes on after its empty pass, so the saved channel is checked when the next
    // one is due.
    manual->advance(10min);
    ASSERT_TRUE(pump([&] { return engine->runs(kA) == 1 && engine->running() == 0; }));
}

TEST_F(Channels, NothingIsSavedBeforeTheLoad) {
    // Written straight through the store and waited for, as if an earlier session had left this
    // list.
    store->saveChannels({channelAt(kA, QStringLiteral("A")), channelAt(kB, QStringLiteral("B"))}).get();
    auto service = make();
    service->addChannel(QStringLiteral("https://videos.example/@new"), QStringLiteral("New"));
    // A quit before the load writes nothing over the saved list.
    service->flushSaves().get();
    // Gives a wrong write time to reach the file before it is read.
    idle(100ms);
    EXPECT_EQ(namesOf(saved()), QStringList({"A", "B"}));

    // A flush during the load writes the merged list once it is there.
    service->loadPersistedState();
    // Kept as a future because the load finishes through work that pump runs on this thread.
    // Blocking on it here would hold up the very load it waits for.
    std::future<void> flushed = service->flushSaves();
    ASSERT_TRUE(pump([&] { return flushed.wait_for(0s) == std::future_status::ready; }));
    // The channels already in the service stay in front, and the saved ones are appended in their
    // own order.
    EXPECT_EQ(namesOf(service->channels()), QStringList({"New", "A", "B"}));
    EXPECT_EQ(namesOf(saved()), QStringList({"New", "A", "B"}));
}

// An edit before the load waits for it: its delay running out writes nothing
// over the saved list, which the load then merges and writes with the edit.
TEST_F(Channels, AnEditBeforeTheLoadIsNotWrittenWhenItsDelayRunsOut) {
    store->saveChannels({channelAt(kA, QStringLiteral("A"))}).get();
    auto service = make({channelAt(kB, QStringLiteral("B"))});
    service->setMonitoring(first(*service).id, false);
    // Twice the delay, so a save that ignored the missing load would certainly have been due.
    manual->advance(ChannelMonitorService::defaultSaveDelay * 2);
    EXPECT_EQ(namesOf(saved()), QStringList({"A"}));

    load(*service);
    manual->advance(ChannelMonitorService::defaultSaveDelay);
    ASSERT_EQ(namesOf(saved()), QStringList({"B", "A"}));
    // The edit made before the load survives the merge and reaches the file.
    EXPECT_FALSE(saved()[0].isMonitoringEnabled);
}

TEST_F(Channels, EditsAreSavedHalfASecondAfterTheLastOne) {
    auto service = make({channelAt(kA, QStringLiteral("A")), channelAt(kB, QStringLiteral("B"))});
    load(*service);
    const QUuid a = service->channels()[0].id;
    const QUuid b = service->channels()[1].id;
    service->setMonitoring(a, false);
    manual->advance(300ms);
    service->markSeen(b);
    // The first edit was at 0 ms and the second at 300 ms, so this is 799 ms. A delay counted from
    // the first edit would have ended at 500 ms, but the second edit started it again. The next
    // millisecond completes 500 ms after the last edit.
    manual->advance(499ms);
    EXPECT_TRUE(saved().isEmpty());
    manual->advance(1ms);
    ASSERT_EQ(saved().size(), 2);
    EXPECT_FALSE(saved()[0].isMonitoringEnabled);

    service->setMonitoring(QUuid::createUuid(), true);  // unknown: nothing to save
    // No save is left waiting, so the unknown id did not start the delay.
    EXPECT_EQ(manual->pendingCount(), 0);
    service->removeChannel(a);  // at once
    // The clock has not moved since the removal, so it was written without the delay.
    EXPECT_EQ(namesOf(saved()), QStringList({"B"}));
}

TEST_F(Channels, AStreamOfEditsIsSavedWithinASecondOfTheFirst) {
    auto service = make({channelAt(kA, QStringLiteral("A"))});
    load(*service);
    const QUuid a = service->channels()[0].id;
    // The edits come at 0, 250, 500, 750 and 1000 ms. None leaves the 500 ms of quiet that the
    // delay asks for, so only the limit of one second after the first edit can cause the write at
    // 1000 ms. The fourth edit (i = 3) had turned monitoring on by then; the fifth turns it off
    // but is not yet written at 1250 ms.
    for (int i = 0; i < 5; ++i) {
        service->setMonitoring(a, i % 2 == 1);
        manual->advance(250ms);
    }
    ASSERT_EQ(saved().size(), 1) << "written 1 s after the first edit, though edits go on";
    EXPECT_TRUE(saved()[0].isMonitoringEnabled) << "as the fourth edit left it";
}

TEST_F(Channels, Filters) {
    MonitoredChannel fresh = seeded(kA, QStringLiteral("Fresh"), {"v1"});
    fresh.newVideosCount = 2;
    fresh.lastVideoPublishedAt = Timestamp::now().addingSeconds(-3600);
    MonitoredChannel old = seeded(kB, QStringLiteral("Old"), {"v1"});
    // Thirty days back, well outside the week, while the other channel's upload is an hour old.
    old.lastVideoPublishedAt = Timestamp::now().addingSeconds(-30 * 86400);
    const MonitoredChannel never = channelAt(QStringLiteral("https://videos.example/@never"), QStringLiteral("Never"));
    auto service = make({fresh, old, never});
    EXPECT_EQ(namesOf(service->filtered(ChannelFilter::all)), QStringList({"Fresh", "Old", "Never"}));
    EXPECT_EQ(namesOf(service->filtered(ChannelFilter::newVideos)), QStringList({"Fresh"}));
    // "Never" has no upload date at all, and a missing date does not count as recent.
    EXPECT_EQ(namesOf(service->filtered(ChannelFilter::thisWeek)), QStringList({"Fresh"}));
}

// Checks, passes and edits all at once, with listings that end in random order
// on worker threads: one run per channel at a time, every caller answered, and
// every list of seen keys bounded and free of repeats.
TEST_F(Channels, StressOfOverlappingChecksPassesAndEdits) {
    QList<MonitoredChannel> initial;
    for (int i = 0; i < 24; ++i) {
        const QString url = QStringLiteral("https://videos.example/@c%1").arg(i);
        engine->setListing(url, entries(keysFrom(i, 30)));
        // Odd channels are past seeding and know v0 to v9, even ones are before their first check.
        // Channel 3 lists v3 to v32, so seven keys are known and 23 are new, while from channel 11
        // on all 30 are new.
        initial.append(i % 2 ? seeded(url, QStringLiteral("c%1").arg(i), keysFrom(0, 10)) : channelAt(url, "c"));
    }
    // A seeded channel that fails throughout, so failures are mixed in with the good checks.
    engine->setFailing(initial[5].url, true);
    auto service = make(initial);
    // Attached before the load, so it follows the rows from the start.
    test::ChannelListMirror mirror(*service);
    load(*service);

    // A fixed seed repeats the same choices in each run. The order in which the worker threads
    // finish still varies.
    QRandomGenerator random(7u);
    int asked = 0;
    int answered = 0;
    std::stop_source checkAllStop;
    for (int round = 0; round < 300; ++round) {
        const QList<MonitoredChannel>& now = service->channels();
        switch (random.bounded(6)) {
            case 0:
            case 1:
                if (!now.isEmpty()) {
                    ++asked;
                    // The channel may already be under check. That request is refused but must be
                    // answered too, so it is counted like the others.
                    service->check(now[random.bounded(int(now.size()))].id, [&](const auto&) { ++answered; });
                }
                break;
            case 2:
                // Cancels a pass that is still running and starts another. It takes no callback,
                // so it adds nothing to `asked`.
                service->startScheduler();
                break;
            case 3:
                ++asked;
                // After round 200 the token is already stopped when it is passed in, and the pass
                // must still call back.
                service->checkAll(checkAllStop.get_token(), [&] { ++answered; });
                break;
            case 4:
                // Keeps at least 12 channels, so the later rounds still have something to check. A
                // removed channel may be in the middle of its check.
                if (now.size() > 12) service->removeChannel(now[random.bounded(int(now.size()))].id);
                break;
            case 5:
                // The round number makes each link new, so the add is not turned away as a
                // duplicate.
                service->addChannel(QStringLiteral("https://videos.example/@n%1").arg(round), QStringLiteral("n"));
                break;
        }
        // Delivers finished work between the edits without moving the clock, so results arrive
        // while the list is changing.
        manual->runPending();
        if (round == 200) checkAllStop.request_stop();
    }
    // Stopped before the wait, so that no further pass is scheduled while the last answers come
    // in.
    service->stopScheduler();
    // A lost answer keeps `answered` below `asked`, and the wait then runs out.
    ASSERT_TRUE(pump([&] { return answered == asked && engine->running() == 0; }));
    // Counted for each link, because checks of different channels may well run at the same time
    // here.
    EXPECT_EQ(engine->mostAtOnceForOneLink(), 1);
    for (const MonitoredChannel& channel : service->channels()) {
        EXPECT_LE(channel.lastSeenVideoIDs.size(), ChannelMonitorService::maxTrackedVideoIDs);
        // A set drops repeats, so equal sizes mean that each key is there once.
        EXPECT_EQ(QSet<QString>(channel.lastSeenVideoIDs.cbegin(), channel.lastSeenVideoIDs.cend()).size(),
                  channel.lastSeenVideoIDs.size());
    }
    EXPECT_TRUE(mirror.matches());
    service->flushSaves().get();
    EXPECT_EQ(saved().size(), service->channels().size());
}

// A list model follows the service row by row: each edit names the rows it
// touches, and a check's outcome repaints its one row.
TEST_F(Channels, EditsAndChecksAnnounceTheirRows) {
    const MonitoredChannel present = channelAt(kA, QStringLiteral("A"));
    // The saved list has Alpha too, with the same link as the channel already present, so the load
    // must merge it and not add a second row.
    store->saveChannels({channelAt(kB, QStringLiteral("Saved B")), present}).get();
    engine->setListing(kA, entries({"v1"}));
    auto service = make({present});
    test::ChannelListMirror mirror(*service);
    load(*service);  // appends the saved channel that is not present yet (B)
    EXPECT_EQ(mirror.inserted, 1);
    // The saved channel goes to the end, although it was first in the file.
    ASSERT_EQ(namesOf(service->channels()), QStringList({"A", "Saved B"}));
    const QUuid a = service->channels()[0].id;

    // Only differences are compared from here on, as the load may have changed rows of its own.
    const int changedBefore = mirror.changed;
    EXPECT_TRUE(checkNow(*service, a).isEmpty());
    EXPECT_EQ(mirror.changed, changedBefore + 1) << "one seeding check, one changed row";
    engine->setFailing(kA, true);
    checkNow(*service, a);
    // A failure alters its channel too, by recording the error, so its row is repainted once.
    EXPECT_EQ(mirror.changed, changedBefore + 2);
    service->setMonitoring(a, false);
    service->markSeen(a);
    // One change for each of the two edits: two from the checks and two from here.
    EXPECT_EQ(mirror.changed, changedBefore + 4);

    const QUuid added = service->addChannel(QStringLiteral("https://videos.example/@new"), QStringLiteral("New")).id;
    service->addChannel(QStringLiteral("https://videos.example/@c"), QStringLiteral("C"));
    // One row came from the load and two from the adds. Each add also starts a check, which may
    // still be running when rows are removed below.
    EXPECT_EQ(mirror.inserted, 3);
    service->removeChannel(added);
    service->removeChannel(a);
    EXPECT_EQ(mirror.removed, 2);
    // From A, Saved B, New and C the first and third are gone, and the rest keep their order.
    EXPECT_EQ(namesOf(service->channels()), QStringList({"Saved B", "C"}));

    // Replaces the whole list while checks of the old channels may still be running. The mirror
    // must match once these have ended, so a late result must not disturb the new rows.
    service->setChannels({channelAt(kA, QStringLiteral("X")), channelAt(kB, QStringLiteral("Y"))});
    EXPECT_TRUE(pump([&] { return engine->running() == 0; }));
    EXPECT_TRUE(mirror.matches());
}

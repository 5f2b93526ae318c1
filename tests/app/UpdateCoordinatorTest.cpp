// The update coordinator over the staged engine's real version query, an HTTPS
// status feed and a local release API; scripted engines for the failures a real
// one won't give on demand.

#include "BackgroundWork.h"
#include "LiveMainThreadExecutor.h"
#include "LiveProcessRunner.h"
#include "LocalHttpServer.h"
#include "LocalHttpsServer.h"
#include "ManualMainThreadExecutor.h"
#include "ScriptedToolFolder.h"
#include "TestSupport.h"
#include "UpdateCoordinator.h"
#include "YtDlpTestDoubles.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace quorvel;
using namespace std::chrono_literals;
using test::LocalHttpsServer;
using test::ScriptedRunner;
using YtDlpService::YtDlpError;

namespace {

// Read from the production value, so the check in VersionProbeFailures follows its wording instead
// of repeating it.
const QString kFailedToStart = EngineHealth::down().copy;

// Shared ground for the coordinator tests: local servers, a tool folder, a health tracker and
// helpers that build options and wait for completions. Coordinators are locals of the test bodies,
// so they are gone before TearDown() runs, and the members they point at outlive them.
class Coordinator : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(feedServer.isListening());
        ASSERT_TRUE(releaseServer.isListening());
        feedServer.serve(QStringLiteral("/status.json"),
                         {.body = R"({"level":"healthy","messageHealthy":"All sites working"})"});
        // A tag dated 2099 is later than the installed engine's date, so a release check offers an
        // update unless the test serves another tag.
        serveRelease(QStringLiteral("2099.01.01"));
    }
    // Work that outlived its coordinator lets go of the servers and tool folder first.
    void TearDown() override { BackgroundWork::waitForAll(); }

    void serveRelease(const QString& tag) {
        // The pieces join to {"tag_name":"2099.01.01"} for that tag. The page answers 404, so a
        // tag can only have come from the API.
        releaseServer.serveBytes(QStringLiteral("/api"), R"({"tag_name":")" + tag.toUtf8() + R"("})");
        releaseServer.serveStatus(QStringLiteral("/page"), 404);
    }

    // The staged engine, the HTTPS feed and the local release API.
    UpdateCoordinator::Options options() {
        UpdateCoordinator::Options o;
        o.runner = std::make_shared<LiveProcessRunner>();
        o.statusFeedURL = feedServer.url(QStringLiteral("/status.json"));
        // Limits a busy machine never reaches: every answer here must arrive.
        o.session.timeout = 60s;
        o.session.sslConfiguration = LocalHttpsServer::trustingConfiguration();
        o.releaseEndpoints = {releaseServer.url(QStringLiteral("/api")), releaseServer.url(QStringLiteral("/page")),
                              60s};
        return o;
    }

    // A scripted engine folder answering every version query through `runner`.
    UpdateCoordinator::Options scripted(std::shared_ptr<ProcessRunning> runner) {
        // The guard lets a test call scripted() more than once. The script only has to exist as a
        // file: the version text comes from the runner, not from running it.
        if (!QFile::exists(tools.path(QStringLiteral("yt-dlp"))))
            tools.add(QStringLiteral("yt-dlp"), "#!/bin/sh\nexit 0\n");
        // Starting from options() keeps the local feed and release servers; only the engine side
        // is replaced. Callers may still change the result before passing it to make().
        UpdateCoordinator::Options o = options();
        o.runner = std::move(runner);
        o.versionQuery.makeVerifier = tools.verifierFactory();
        o.versionQuery.locations = tools.locations();
        return o;
    }

    // Captures the version by value, so the runner can outlive the caller's string. Every call
    // gets the same reply: exit code 0 and the version with a newline.
    static std::shared_ptr<ScriptedRunner> answering(const QString& version) {
        return std::make_shared<ScriptedRunner>(
            [version](const ScriptedRunner::Call&) { return ScriptedRunner::exited(0, version + "\n"); });
    }

    // Without an executor the live one is used. A test that wants to control time passes its
    // manual one and must also store it in `manual`, because settle() drives only that member.
    std::unique_ptr<UpdateCoordinator> make(UpdateCoordinator::Options o,
                                            std::shared_ptr<MainThreadExecutor> executor = nullptr) {
        auto coordinator = std::make_unique<UpdateCoordinator>(std::move(o), executor ? executor : live);
        // The callback needs a pointer to the object itself. Capturing the local unique_ptr by
        // reference would dangle, since it is moved out when make() returns.
        UpdateCoordinator* c = coordinator.get();
        // Counting the calls lets tests tell a real change of the engine's failed-to-start state
        // from a probe that changed nothing. The refresh brings health() in line with the tracker
        // afterwards.
        coordinator->attach(&engine, &tracker, [this, c] {
            ++announcements;
            c->refreshHealth();
        });
        return coordinator;
    }

    // Runs the event loop (and the manual executor, if one is in use) until `done`.
    bool settle(const std::function<bool()>& done) {
        // Gives up with false after 30 s, half the 60 s request limits, so a wait that succeeds
        // was not ended by a request running into its limit.
        return test::waitUntil(
            [&] {
                // Completions posted to the manual executor run only when it is pumped, so this
                // has to come before each look at the condition.
                if (manual) manual->runPending();
                return done();
            },
            30s);
    }
    // A template because the tests pass generic lambdas taking `auto done`. A completion called
    // before the operation returns counts as well, since the flag is read only afterwards.
    template <class Operation>
    bool finish(Operation operation) {
        bool done = false;
        operation([&done] { done = true; });
        return settle([&done] { return done; });
    }

    LocalHttpsServer feedServer;
    test::LocalHttpServer releaseServer;
    test::ScriptedToolFolder tools;
    std::shared_ptr<MainThreadExecutor> live = std::make_shared<LiveMainThreadExecutor>();
    // Null except in the tests that set it, which do so before calling make().
    std::shared_ptr<ManualMainThreadExecutor> manual;
    // A plain QObject is enough for attach(): no download jobs run in these tests, and their
    // outcomes are recorded on the tracker by hand.
    QObject engine;
    // Every coordinator made in one test reports to this tracker and to the counter below, so
    // their state carries over from one coordinator to the next.
    HealthTracker tracker = HealthTracker::makeDefault();
    int announcements = 0;
};

}  // namespace

TEST_F(Coordinator, RealEngineFeedAndReleaseCheck) {
    auto c = make(options());
    EXPECT_EQ(c->health(), EngineHealth::ready());
    // Records 7 false outcomes and then 13 true ones, 13 of 20 or 65%, which is low enough for the
    // degraded level.
    for (int i = 0; i < 20; ++i) tracker.record(i >= 7);
    c->refreshHealth();
    EXPECT_EQ(c->health(), EngineHealth::degraded());

    ASSERT_TRUE(finish([&](auto done) { c->refreshStatusFeed(done); }));
    ASSERT_TRUE(c->ytDlpVersion().has_value()) << c->ytDlpUpdateError().value_or("").toStdString();
    const QString installed = *c->ytDlpVersion();
    // Anchored at the start only, so a date followed by more text, such as 2024.08.06.1, also
    // passes.
    EXPECT_TRUE(installed.contains(QRegularExpression(QStringLiteral(R"(^\d{4}\.\d{2}\.\d{2})"))));
    // An engine that starts says nothing about the jobs that failed.
    EXPECT_EQ(tracker.sampleCount(), 20);
    // The feed just fetched says healthy, yet the level stays degraded: good news from the feed
    // does not hide failures seen in local jobs.
    EXPECT_EQ(c->health().level, EngineHealthLevel::degraded);
    ASSERT_TRUE(c->statusFeed().has_value());
    EXPECT_FALSE(c->statusFeedNote().has_value());
    EXPECT_FALSE(c->isRefreshingStatusFeed());

    ASSERT_TRUE(finish([&](auto done) { c->checkYtDlpUpdate(done); }));
    EXPECT_EQ(c->ytDlpLatestTag(), QStringLiteral("2099.01.01"));
    EXPECT_TRUE(c->ytDlpUpdateAvailable());
    EXPECT_EQ(c->ytDlpLastCheckNote(),
              QStringLiteral("Newer engine 2099.01.01 available — it ships with the next Quorvel update."));
    EXPECT_TRUE(c->ytDlpLastCheckedAt().has_value());
    EXPECT_FALSE(c->isCheckingYtDlp());
}

TEST_F(Coordinator, AFeedThatStopsAnsweringIsDroppedForItsNote) {
    // A server of its own, because the test destroys it halfway while the fixture's servers stay
    // up.
    auto server = std::make_unique<LocalHttpsServer>();
    ASSERT_TRUE(server->isListening());
    const QString feed = QStringLiteral("/status.json");
    server->serve(feed, {.body = R"({"level":"healthy","messageHealthy":"All sites working"})"});
    UpdateCoordinator::Options o = scripted(answering(QStringLiteral("2023.03.04")));
    o.statusFeedURL = server->url(feed);
    auto c = make(o);
    ASSERT_TRUE(finish([&](auto done) { c->refreshStatusFeed(done); }));
    ASSERT_TRUE(c->statusFeed().has_value());

    // The feed takes the next request, never answers it and goes, long before
    // the request's limit (the fetch's own limit has a test of its own).
    server->serve(feed, {.never = true});
    bool refreshed = false;
    c->refreshStatusFeed([&refreshed] { refreshed = true; });
    // The first refresh made request 1. Waiting for request 2 to arrive ensures the server goes
    // away with a request open; dropping it sooner would test a refused connection instead.
    ASSERT_TRUE(settle([&] { return server->requestCount(feed) == 2; }));
    server.reset();
    ASSERT_TRUE(settle([&] { return refreshed; }));
    // The earlier good answer is not kept as stale data. Only the note remains, and the level
    // stays healthy because an unreachable feed says nothing against the engine.
    EXPECT_FALSE(c->statusFeed().has_value());
    EXPECT_EQ(c->statusFeedNote(), QStringLiteral("Status feed unreachable."));
    EXPECT_EQ(c->health(), (EngineHealth{EngineHealthLevel::healthy, "Status feed unreachable."}));

    // The same tag as the scripted engine's version, so the check ends in "Up to date".
    serveRelease(QStringLiteral("2023.03.04"));
    ASSERT_TRUE(finish([&](auto done) { c->checkYtDlpUpdate(done); }));
    EXPECT_FALSE(c->ytDlpUpdateAvailable());
    EXPECT_EQ(c->ytDlpLastCheckNote(), QStringLiteral("Up to date (2023.03.04)"));
}

TEST_F(Coordinator, VersionProbeFailures) {
    // A slow engine says nothing about the engine itself.
    auto slow = std::make_shared<ScriptedRunner>([](const ScriptedRunner::Call&) {
        // The coordinator reports this reply as YtDlpError::timedOut(): a probe that ran out of
        // time, not an engine that failed to start.
        return ScriptedRunner::Reply{{}, {124, {}, {}, true, false}};
    });
    auto c = make(scripted(slow));
    ASSERT_TRUE(finish([&](auto done) { c->refreshStatusFeed(done); }));
    EXPECT_EQ(c->ytDlpUpdateError(), YtDlpError::timedOut().errorDescription());
    EXPECT_FALSE(c->ytDlpVersion().has_value());
    EXPECT_EQ(c->health().level, EngineHealthLevel::healthy);
    EXPECT_FALSE(tracker.isBinaryDown());
    EXPECT_EQ(announcements, 0);

    // No engine at all: down, whatever the feed says.
    test::ScriptedToolFolder empty;
    // Built from options() and not scripted(), which would put an engine file in the folder. The
    // runner would answer if asked, so the error has to come from finding no engine.
    UpdateCoordinator::Options o = options();
    o.runner = answering(QStringLiteral("2023.03.04"));
    o.versionQuery.makeVerifier = empty.verifierFactory();
    o.versionQuery.locations = empty.locations();
    auto missing = make(o);
    ASSERT_TRUE(finish([&](auto done) { missing->refreshStatusFeed(done); }));
    EXPECT_EQ(missing->ytDlpUpdateError(), YtDlpError::binaryMissing().errorDescription());
    EXPECT_TRUE(tracker.isBinaryDown());
    // The counter stood at 0 after the slow probe, so this one call comes from the tracker turning
    // to binary down.
    EXPECT_EQ(announcements, 1);
    EXPECT_EQ(missing->health(), (EngineHealth{EngineHealthLevel::down, kFailedToStart}));
}

TEST_F(Coordinator, AWorkingEngineEndsOnlyTheFailedToStartState) {
    auto c = make(scripted(answering(QStringLiteral("2023.03.04"))));
    // Three true outcomes and two false, 60%: enough to leave the engine degraded once the
    // failed-to-start state is lifted.
    for (int i = 0; i < 5; ++i) tracker.record(i < 3);
    tracker.recordBinaryLaunchFailure(true);
    c->refreshHealth();
    // Confirms the starting point. Without it the checks below could pass on a tracker that was
    // never down.
    ASSERT_EQ(c->health().level, EngineHealthLevel::down);

    // The health banner's Refresh, the launch probe and the timer's all land here.
    ASSERT_TRUE(finish([&](auto done) { c->refreshStatusFeed(done); }));
    EXPECT_FALSE(tracker.isBinaryDown());
    EXPECT_EQ(tracker.sampleCount(), 5) << "the job history stays";
    // One call, for the change from down to not down. The refreshHealth() made by hand above does
    // not count.
    EXPECT_EQ(announcements, 1);
    EXPECT_EQ(c->health(), (EngineHealth{EngineHealthLevel::degraded, "Extraction degraded"}));

    // The release check also relies on a working engine's version, and it must leave the job
    // history alone just as the feed refresh did.
    ASSERT_TRUE(finish([&](auto done) { c->checkYtDlpUpdate(done); }));
    EXPECT_EQ(tracker.sampleCount(), 5);
    EXPECT_EQ(c->health().level, EngineHealthLevel::degraded);
}

TEST_F(Coordinator, OneReleaseCheckAtATime) {
    // Atomic because the runner reads it on a background thread while the test sets it. The runner
    // cannot be on this thread, or the first check would never return.
    std::atomic<bool> release{false};
    auto blocked = std::make_shared<ScriptedRunner>([&release](const ScriptedRunner::Call&) {
        while (!release) std::this_thread::sleep_for(1ms);
        return ScriptedRunner::exited(0, "2023.03.04\n");
    });
    // With the page already answering 404, neither endpoint yields a tag, so the check ends with
    // the unreachable note and no latest tag.
    releaseServer.serveStatus(QStringLiteral("/api"), 404);
    auto c = make(scripted(blocked));
    bool first = false;
    bool second = false;
    c->checkYtDlpUpdate([&] { first = true; });
    EXPECT_TRUE(c->isCheckingYtDlp());
    c->checkYtDlpUpdate([&] { second = true; });
    // The second call completes at once, before any event loop runs, and starts nothing: the
    // runner has a single call at the end.
    EXPECT_TRUE(second);
    // The checks above are EXPECTs, which do not leave the test when they fail, so this line is
    // always reached. Otherwise the runner would spin on and hold up TearDown().
    release = true;
    ASSERT_TRUE(settle([&] { return first; }));
    EXPECT_EQ(blocked->calls().size(), 1u);
    EXPECT_EQ(c->ytDlpLastCheckNote(), QStringLiteral("Release feed unreachable."));
    EXPECT_FALSE(c->ytDlpLatestTag().has_value());
    EXPECT_FALSE(c->ytDlpUpdateAvailable());
    EXPECT_FALSE(c->isCheckingYtDlp());
}

TEST(UpdateCoordinatorVerdict, UpdateNotes) {
    const QString newer = QStringLiteral("Newer engine %1 available — it ships with the next Quorvel update.");
    struct Case {
        std::optional<QString> installed;
        const char* tag;
        bool available;
        QString note;
    };
    // With no installed version, the tag is offered. A leading v is ignored when comparing, so
    // v2024.08.06 beats 2023.03.04, but the note shows the tag as given. An older tag, or text on
    // either side that cannot be ordered such as "nightly" or "unknown build", offers nothing and
    // the note names the installed version.
    const Case cases[] = {
        {std::nullopt, "2024.01.01", true, newer.arg("2024.01.01")},
        {"2023.03.04", "2023.03.04", false, "Up to date (2023.03.04)"},
        {"2023.03.04", "v2024.08.06", true, newer.arg("v2024.08.06")},
        {"2024.08.06", "2023.03.04", false, "Up to date (2024.08.06)"},
        {"2023.03.04", "nightly", false, "Up to date (2023.03.04)"},
        {"unknown build", "2024.01.01", false, "Up to date (unknown build)"},
    };
    for (const Case& c : cases) {
        const auto verdict = UpdateCoordinator::releaseVerdict(c.installed, QString::fromUtf8(c.tag));
        EXPECT_EQ(verdict.updateAvailable, c.available) << c.tag;
        EXPECT_EQ(verdict.note, c.note) << c.tag;
    }
}

TEST_F(Coordinator, LaunchSequenceOnceThenTheFeedOnItsTimer) {
    manual = std::make_shared<ManualMainThreadExecutor>();
    const std::shared_ptr<ScriptedRunner> engineRuns = answering(QStringLiteral("2023.03.04"));
    auto c = make(scripted(engineRuns), manual);
    const QString feed = QStringLiteral("/status.json");
    const QString api = QStringLiteral("/api");

    c->startLaunchSequence();
    // Both conditions are needed: the request count rises when the request arrives, before its
    // answer has been handled.
    ASSERT_TRUE(settle([&] { return releaseServer.requestCount(api) == 1 && !c->isCheckingYtDlp(); }));
    EXPECT_EQ(feedServer.requestCount(feed), 1);
    EXPECT_EQ(c->ytDlpLatestTag(), QStringLiteral("2099.01.01"));
    // The release check takes the feed refresh's answer: one engine run at launch.
    EXPECT_EQ(engineRuns->calls().size(), 1u);
    EXPECT_EQ(c->ytDlpVersion(), QStringLiteral("2023.03.04"));
    EXPECT_TRUE(c->ytDlpLastCheckedAt().has_value());

    c->startLaunchSequence();
    // A second launch call must not fetch again, and one second short of the interval the timer
    // must not have fired, so the feed count stays at 1.
    manual->advance(UpdateCoordinator::defaultFeedInterval - 1s);
    ASSERT_TRUE(settle([&] { return !c->isRefreshingStatusFeed(); }));
    EXPECT_EQ(feedServer.requestCount(feed), 1);

    // The missing second completes the interval and brings request 2. A further whole interval
    // brings request 3, which shows that the timer is armed again after each refresh.
    manual->advance(1s);
    ASSERT_TRUE(settle([&] { return feedServer.requestCount(feed) == 2 && !c->isRefreshingStatusFeed(); }));
    manual->advance(UpdateCoordinator::defaultFeedInterval);
    ASSERT_TRUE(settle([&] { return feedServer.requestCount(feed) == 3 && !c->isRefreshingStatusFeed(); }));
    // The timer refreshes the feed alone; the release check from launch is not repeated.
    EXPECT_EQ(releaseServer.requestCount(api), 1);

    c->stopPolling();
    // Stopping is final for this coordinator: a later launch call starts neither the timer nor a
    // check, and nothing is left waiting in the executor over three intervals.
    c->startLaunchSequence();
    manual->advance(3 * UpdateCoordinator::defaultFeedInterval);
    EXPECT_EQ(manual->pendingCount(), 0);
    EXPECT_EQ(feedServer.requestCount(feed), 3);
    EXPECT_EQ(releaseServer.requestCount(api), 1);
}

// Overlapping refreshes whose answers come back newest first, on threads of their
// own: only the newest refresh's results stay, and "refreshing" ends once, with
// the last of them. No network, so ThreadSanitizer sees all of it.
TEST_F(Coordinator, OverlappingRefreshesKeepTheNewestResult) {
    constexpr int count = 40;
    // The number of the refresh being started. Its probe reads it as its own version, so it may
    // only move on once that probe has done so.
    std::atomic<int> current{0};
    std::atomic<int> answered{0};
    // Starts at 40, above the versions 0 to 39, so every probe blocks. Lowering it to 39 frees
    // only the newest, then 38 the next, and so on.
    std::atomic<int> releasedFrom{count};  // probes of this refresh and newer ones may answer
    auto probes = std::make_shared<ScriptedRunner>([&](const ScriptedRunner::Call&) {
        const int version = current.load();
        // Must follow the read of `current`: the test waits for this count before starting the
        // next refresh, and counting first could give two probes the same version.
        ++answered;
        while (version < releasedFrom.load()) std::this_thread::sleep_for(1ms);
        return ScriptedRunner::exited(0, QStringLiteral("1.0.%1\n").arg(version));
    });
    UpdateCoordinator::Options o = scripted(probes);
    // Without a feed address, a refresh consists of the version probe alone.
    o.statusFeedURL.reset();
    manual = std::make_shared<ManualMainThreadExecutor>();
    auto c = make(o, manual);

    int finished = 0;
    int ends = 0;
    int finishedAtEnd = -1;
    bool wasRefreshing = false;
    QObject::connect(c.get(), &UpdateCoordinator::changed, [&] {
        // Counts only the step from refreshing to idle, since the signal also comes for other
        // changes.
        if (wasRefreshing && !c->isRefreshingStatusFeed()) {
            ++ends;
            finishedAtEnd = finished;
        }
        wasRefreshing = c->isRefreshingStatusFeed();
    });
    for (int i = 0; i < count; ++i) {
        current = i;
        c->refreshStatusFeed([&] { ++finished; });
        ASSERT_TRUE(settle([&] { return answered.load() == i + 1; }));
    }
    // Frees one probe per round, newest first, and waits for its completion: version 39 makes the
    // count 1, version 0 makes it 40. This fixes the order in which the answers arrive.
    for (int newest = count - 1; newest >= 0; --newest) {
        releasedFrom = newest;
        ASSERT_TRUE(settle([&] { return finished == count - newest; }));
    }
    EXPECT_EQ(ends, 1);
    // 39 and not 40, because the last refresh announces its end through the signal before its own
    // completion is called.
    EXPECT_EQ(finishedAtEnd, count - 1);
    // Version 1.0.39 arrived first, and the 39 older answers that followed did not overwrite it.
    EXPECT_EQ(c->ytDlpVersion(), QStringLiteral("1.0.%1").arg(count - 1));
}

// The older of two refreshes answers last, and with a failure: the newer feed stays.
TEST_F(Coordinator, AnOlderFeedAnswerNeverReplacesANewerOne) {
    auto server = std::make_unique<LocalHttpsServer>();
    ASSERT_TRUE(server->isListening());
    std::atomic<int> asked{0};
    server->serveHandler(QStringLiteral("/status.json"), [&asked] {
        // The old value is compared, so only the first request is left unanswered; later ones get
        // the degraded feed at once.
        if (asked++ == 0) return LocalHttpsServer::Answer{.never = true};
        return LocalHttpsServer::Answer{.body = R"({"level":"degraded","messageDegraded":"Newer"})"};
    });
    UpdateCoordinator::Options o = scripted(answering(QStringLiteral("2023.03.04")));
    o.statusFeedURL = server->url(QStringLiteral("/status.json"));
    o.session.timeout = 60s;  // the older request ends when its server goes
    auto c = make(o);

    bool olderDone = false;
    c->refreshStatusFeed([&] { olderDone = true; });
    // The older request has to reach the server before the newer refresh starts, or the newer one
    // could be the one left without an answer.
    ASSERT_TRUE(settle([&] { return asked.load() == 1; }));
    ASSERT_TRUE(finish([&](auto done) { c->refreshStatusFeed(done); }));
    ASSERT_TRUE(c->statusFeed().has_value());
    EXPECT_EQ(c->statusFeed()->messageDegraded, QStringLiteral("Newer"));

    // Ends the older request with a failure. For the newest refresh that would drop the feed and
    // set a note; here it may only call its completion.
    server.reset();
    ASSERT_TRUE(settle([&] { return olderDone; }));
    ASSERT_TRUE(c->statusFeed().has_value());
    EXPECT_EQ(c->statusFeed()->messageDegraded, QStringLiteral("Newer"));
    EXPECT_FALSE(c->statusFeedNote().has_value());
    EXPECT_EQ(c->health(), (EngineHealth{EngineHealthLevel::degraded, "Newer"}));
}

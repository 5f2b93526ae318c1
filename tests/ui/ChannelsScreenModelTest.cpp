// The Channels screen's model over the app-wide view model and a real channel
// service on the real file store; listings come from a fake engine that holds
// runs on demand, and time is a fake clock.

#include "ChannelTestData.h"
#include "ChannelsScreenModel.h"
#include "FakeListingEngine.h"
#include "SafeBrowser.h"
#include "ScreenModelFixture.h"
#include "TestSupport.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace std::chrono_literals;
using test::channelAt;
using test::entries;
using test::seeded;

namespace {

// Checks that the screen's model shows what the channel service and the settings hold, and that
// its actions reach them. Each test calls make() first, to build the view model, and then
// screen(), which hands that view model to a new screen model. Checks run asynchronously, so the
// tests wait for a condition before they compare, and freeze a run with hold() when they need to
// look at it midway. The fake engine, the clock value and the fixture's view model are shared
// between the test body and the objects under test, so a change to them takes effect without
// rebuilding anything.
const QString kAlpha = QStringLiteral("https://videos.example/@alpha");
const QString kBeta = QStringLiteral("https://videos.example/@beta");
const QString kGamma = QStringLiteral("https://videos.example/@gamma");

class ChannelsScreen : public test::ScreenModelFixture {
protected:
    // The service gets this same object in make(), so a test can still change listings, or hold
    // and release runs, after the service exists.
    std::shared_ptr<test::FakeListingEngine> listings = std::make_shared<test::FakeListingEngine>();
    // The model reads this through the lambda in screen(), so assigning a later time moves its
    // clock without waiting.
    QDateTime now = QDateTime::currentDateTime();

    // Held runs are let go before the base class takes its parts down. CheckNowGlyph ends with a
    // run still held and relies on this.
    void TearDown() override {
        listings->release();
        ScreenModelFixture::TearDown();
    }

    // The view model over `initial`, with everything stored read.
    AppViewModel& make(QList<MonitoredChannel> initial = {}) {
        // The callback replaces only the channel service among the dependencies. It moves out of
        // `initial`, captured by reference, so it has to run once and before make() returns.
        return makeViewModel([&](AppViewModel::Dependencies& deps) {
            deps.channels = std::make_unique<ChannelMonitorService>(
                ChannelMonitorService::Dependencies{files, listings, deps.binaryResolver, executor, std::nullopt},
                std::move(initial));
        });
    }
    // The default refresh of an hour keeps the periodic update out of a test's way;
    // FactsAndEmptyState passes 10 ms to see it happen. The model gets a plain pointer to the view
    // model, so the caller has to drop the model before the fixture drops `vm`, which a local
    // variable in the test body does.
    std::unique_ptr<ChannelsScreenModel> screen(std::chrono::milliseconds refresh = 1h) {
        auto model = std::make_unique<ChannelsScreenModel>([this] { return now; }, refresh);
        model->setVm(vm.get());
        return model;
    }
    // Needs make() to have run, as it dereferences the view model's service.
    ChannelMonitorService& service() { return *vm->channels(); }

    // Runs what is due for a while, for checks that nothing more happens.
    void settle() {
        // The condition stays false on purpose of the wait: it uses up the full 50 ms, running
        // pending work at each poll, and its result is ignored.
        test::waitUntil(
            [&] {
                executor->runPending();
                return false;
            },
            50ms);
    }

    // Reads the rows through index() and data() as a view would, so a comparison covers order and
    // filtering as well as the names.
    static QStringList names(const ChannelsScreenModel& model) {
        QStringList list;
        for (int row = 0; row < model.rowCount(); ++row)
            list << model.data(model.index(row), ChannelsScreenModel::NameRole).toString();
        return list;
    }
    // Searches the service and not the model's rows, so it also finds a channel that the filter or
    // search hides. The id comes as text without braces, the form handed to the model's row
    // actions; an unknown name gives an empty string.
    QString idOf(const QString& name) const {
        for (const MonitoredChannel& c : vm->channels()->channels())
            if (c.name == name) return c.id.toString(QUuid::WithoutBraces);
        return {};
    }
    // The pointer leads into the service's own list, so use it at once and fetch it again after
    // channels are added or removed. It is null for an unknown name.
    const MonitoredChannel* named(const QString& name) const {
        for (const MonitoredChannel& c : vm->channels()->channels())
            if (c.name == name) return &c;
        return nullptr;
    }
};

}  // namespace

// The list follows the service and the screen's filter and search one row at a
// time while channels are added, checked and removed: never a reset.
TEST_F(ChannelsScreen, ListFollowsTheServiceRowByRow) {
    // Beta starts with two new uploads and so passes the "new videos" filter from the outset,
    // while Alpha has one known upload, a1, and nothing new.
    MonitoredChannel beta = seeded(kBeta, QStringLiteral("Beta"), {"b1"});
    beta.newVideosCount = 2;
    beta.lastVideoPublishedAt = Timestamp::now();
    make({seeded(kAlpha, QStringLiteral("Alpha"), {"a1"}), beta, channelAt(kGamma, QStringLiteral("Gamma"))});
    auto model = screen();
    // Checks the model's signals against its rows at every change; in Fatal mode an inconsistency
    // aborts the program. It is declared after the model, so it is destroyed before it.
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
    QSignalSpy changes(model.get(), &QAbstractItemModel::dataChanged);
    EXPECT_EQ(names(*model), QStringList({"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(model->countLabel(), "3 channels");

    model->setFilter(ChannelFilter::newVideos);
    EXPECT_EQ(names(*model), QStringList({"Beta"}));
    EXPECT_EQ(model->countLabel(), "1 channel");

    // A check that finds uploads brings Alpha in, before Beta as in the service.
    listings->setListing(kAlpha, entries({"a2", "a1"}));
    // Only a2 is missing from Alpha's known uploads {a1}, so its count goes from 0 to 1 and its
    // row appears above Beta's.
    model->checkNow();
    ASSERT_TRUE(pump([&] { return !model->checking(); }));
    EXPECT_EQ(names(*model), QStringList({"Alpha", "Beta"}));
    EXPECT_EQ(model->data(model->index(0), ChannelsScreenModel::NewCountTextRole), "1 new");

    // With its count back at zero, Beta no longer passes the filter that is still set, so its row
    // goes although the channel stays in the service.
    model->markSeen(idOf(QStringLiteral("Beta")));
    EXPECT_EQ(names(*model), QStringList({"Alpha"}));

    model->setFilter(ChannelFilter::all);
    // Upper case against "Alpha" shows that the search ignores case.
    model->setSearch(QStringLiteral("ALP"));
    EXPECT_EQ(names(*model), QStringList({"Alpha"}));
    // No name contains this character, so three rows can only come from matching the links.
    model->setSearch(QStringLiteral("@"));  // every link has one
    EXPECT_EQ(names(*model), QStringList({"Alpha", "Beta", "Gamma"}));

    // A repaint of one row: a check that finds nothing new still records its time.
    const int before = int(changes.size());
    bool checked = false;
    // Asks the service directly for this one channel; checkNow() would go through the others too
    // and repaint their rows.
    service().check(named(QStringLiteral("Gamma"))->id, [&](const auto&) { checked = true; });
    ASSERT_TRUE(pump([&] { return checked; }));
    // Without at least one new signal the loop below would pass without comparing anything.
    ASSERT_GT(changes.size(), before);
    // Arguments 0 and 1 of dataChanged are the first and last changed cell. Both in row 2 means
    // that Gamma alone was repainted; signals from earlier steps are skipped by starting at
    // `before`.
    for (qsizetype i = before; i < changes.size(); ++i) {
        EXPECT_EQ(changes[i][0].toModelIndex().row(), 2);
        EXPECT_EQ(changes[i][1].toModelIndex().row(), 2);
    }

    model->setNewURL(QStringLiteral("https://videos.example/@delta"));
    model->addChannel();
    // No name was typed, so "delta" comes from the link's last part, and the new channel goes to
    // the end.
    EXPECT_EQ(names(*model), QStringList({"Alpha", "Beta", "Gamma", "delta"}));
    // One removal goes through the model and the next straight to the service; both have to take
    // out just their own row.
    model->requestRemoval(idOf(QStringLiteral("Beta")));
    model->confirmRemoval();
    service().removeChannel(named(QStringLiteral("Alpha"))->id);
    EXPECT_EQ(names(*model), QStringList({"Gamma", "delta"}));
    // The added channel's first check is still under way here. Waiting for it brings its row
    // updates into the count of resets below.
    ASSERT_TRUE(pump([&] { return listings->running() == 0 && named(QStringLiteral("delta"))->lastCheckedAt; }));
    EXPECT_EQ(resets.size(), 0);
}

// A refused link leaves the service's list and both fields alone and sets an error; an accepted
// one is trimmed, stored and clears fields and error.
TEST_F(ChannelsScreen, AddingChecksTheLinkFirst) {
    make({channelAt(kAlpha, QStringLiteral("Alpha"))});
    auto model = screen();

    // Not a web link: the button stays off, Return still tells why.
    model->setNewURL(QStringLiteral("ftp://videos.example/@x"));
    model->setNewName(QStringLiteral("X"));
    EXPECT_FALSE(model->canAdd());
    // Called although canAdd() is false, as the Return key does not depend on the button.
    model->addChannel();
    EXPECT_EQ(model->addError(), "Please enter a valid channel or playlist URL.");
    EXPECT_EQ(model->newURL(), "ftp://videos.example/@x") << "the fields keep their text";
    EXPECT_EQ(model->newName(), "X");

    // Another form of a monitored link.
    model->setNewURL(QStringLiteral("  https://VIDEOS.example/@Alpha/ "));
    // canAdd() judges only the form of the link. That the channel is already there comes out in
    // addChannel(), which ignores the outer spaces, the letter case and the trailing slash when it
    // compares.
    EXPECT_TRUE(model->canAdd());
    EXPECT_EQ(model->addError(), "Please enter a valid channel or playlist URL.") << "editing keeps the error";
    model->addChannel();
    EXPECT_EQ(model->addError(), "This channel or playlist is already being monitored.");
    EXPECT_EQ(service().channels().size(), 1);

    // Spaces around the link and the name go; an empty name is derived.
    model->setNewURL(QStringLiteral("\n https://videos.example/@Beta \t"));
    model->setNewName(QStringLiteral("   "));
    model->addChannel();
    EXPECT_EQ(model->addError(), "");
    ASSERT_EQ(service().channels().size(), 2);
    // Trimming leaves the letter case as typed, and the derived name "Beta" keeps its capital as
    // well.
    EXPECT_EQ(service().channels()[1].url, "https://videos.example/@Beta");
    EXPECT_EQ(service().channels()[1].name, "Beta");
    EXPECT_EQ(model->newURL(), "");
    EXPECT_EQ(model->newName(), "");

    model->setNewURL(kGamma);
    model->setNewName(QStringLiteral("  My Gamma "));
    model->addChannel();
    EXPECT_EQ(service().channels()[2].name, "My Gamma");
    // Added channels are checked at once (and only seeded).
    ASSERT_TRUE(pump([&] {
        // Runs are looked up by the stored link, with its capital B, and not by kBeta.
        return listings->runs(kGamma) == 1 && listings->runs(QStringLiteral("https://videos.example/@Beta")) == 1;
    }));
}

// The engine's log grows through three phases: entry 0 is the check stopped by leaving, entries 1
// and 2 are the full run, and entry 3 is the check stopped by destroying the model. A stopped run
// has its own entry rewritten with "(stopped)", so it does not add a second one.
TEST_F(ChannelsScreen, CheckNowRunsOnceAndStopsWhenTheScreenGoes) {
    MonitoredChannel off = seeded(kGamma, QStringLiteral("Off"), {});
    off.isMonitoringEnabled = false;
    make({seeded(kAlpha, QStringLiteral("Alpha"), {}), seeded(kBeta, QStringLiteral("Beta"), {}), off});
    auto model = screen();
    // This search hides Alpha, yet Alpha is the first to be checked: a check covers the enabled
    // channels and not just the visible rows.
    model->setSearch(QStringLiteral("be"));
    model->setNewURL(QStringLiteral("typed"));

    listings->hold();
    model->checkNow();
    // The second call finds a check in progress and must not start another, so the log holds a
    // single entry.
    model->checkNow();
    EXPECT_TRUE(model->checking());
    EXPECT_EQ(model->checkNowAccessibleName(), "Checking channels…");
    ASSERT_TRUE(pump([&] { return listings->running() == 1; }));
    EXPECT_EQ(listings->log(), QStringList({kAlpha}));

    // Leaving: the check in progress is cancelled, no further channel is checked,
    // and the next showing starts afresh.
    model->setActive(false);
    // The model stops reporting a check at once, while the engine's run may take a moment longer
    // to end; the next line waits for that.
    EXPECT_FALSE(model->checking());
    ASSERT_TRUE(pump([&] { return listings->running() == 0; }));
    listings->release();
    // Gives a wrongly continued check the time to reach Beta, which would then show in the log.
    settle();
    EXPECT_EQ(listings->log(), QStringList({kAlpha + " (stopped)"}));
    model->setActive(true);
    EXPECT_FALSE(model->checking());
    EXPECT_EQ(model->search(), "");
    EXPECT_EQ(model->newURL(), "");
    EXPECT_EQ(model->checkNowAccessibleName(), "Check all monitored channels for new uploads");

    // A full run: the enabled channels, one after another.
    model->checkNow();
    ASSERT_TRUE(pump([&] { return !model->checking(); }));
    // "Off" is absent because its monitoring is disabled.
    EXPECT_EQ(listings->log().mid(1), QStringList({kAlpha, kBeta}));
    EXPECT_EQ(listings->mostAtOnce(), 1);

    // A screen that goes away mid-check stops it too.
    listings->hold();
    model->checkNow();
    ASSERT_TRUE(pump([&] { return listings->running() == 1; }));
    // Destroys the model while the service lives on, so the stop has to come from the model's own
    // end.
    model.reset();
    ASSERT_TRUE(pump([&] { return listings->running() == 0; }));
    listings->release();
    settle();
    EXPECT_EQ(listings->log().mid(3), QStringList({kAlpha + " (stopped)"}));
}

// The order of the cases matters: all share one model, and once the third case starts a check it
// stays held for the fourth. With reduced motion the glyph dims to 0.45 instead of turning.
TEST_F(ChannelsScreen, CheckNowGlyph) {
    make({seeded(kAlpha, QStringLiteral("Alpha"), {})});
    auto model = screen();
    struct Case {
        bool checking;
        bool reduceMotion;
        bool turns;
        qreal opacity;
    } const cases[] = {
        {false, false, false, 1.0}, {false, true, false, 1.0}, {true, false, true, 1.0}, {true, true, false, 0.45}};
    listings->hold();
    for (const Case& c : cases) {
        model->setReduceMotion(c.reduceMotion);
        if (c.checking) model->checkNow();
        EXPECT_EQ(model->checking(), c.checking);
        EXPECT_EQ(model->checkGlyphTurns(), c.turns) << c.checking << c.reduceMotion;
        EXPECT_EQ(model->checkGlyphOpacity(), c.opacity) << c.checking << c.reduceMotion;
    }
}

TEST_F(ChannelsScreen, FactsAndEmptyState) {
    make();
    auto model = screen(10ms);
    EXPECT_TRUE(model->listEmpty());
    EXPECT_FALSE(model->hasChannels());
    EXPECT_EQ(model->emptyStateAction(), "Add Your First Channel");
    QSignalSpy focus(model.get(), &ChannelsScreenModel::linkFieldFocusRequested);
    // Without channels the action asks the view to focus the link field. Once there are channels
    // and a search or filter hides them, the same action clears both, so the signal count stays at
    // 1 below.
    model->performEmptyStateAction();
    EXPECT_EQ(focus.size(), 1);

    MonitoredChannel older = seeded(kAlpha, QStringLiteral("Older"), {});
    older.lastCheckedAt = Timestamp::fromDateTime(now.addDays(-3));
    MonitoredChannel latest = seeded(kBeta, QStringLiteral("Latest"), {});
    latest.lastCheckedAt = Timestamp::fromDateTime(now.addSecs(-1));
    service().setChannels({older, latest, channelAt(kGamma, QStringLiteral("Never"))});
    EXPECT_TRUE(model->hasChannels());

    // The last check counts all channels, also the ones the search hides.
    model->setSearch(QStringLiteral("Older"));
    EXPECT_EQ(model->countLabel(), "1 channel");
    // The visible row was checked three days ago; the text comes from the hidden "Latest", one
    // second old.
    EXPECT_EQ(model->lastCheckedText(), "Checked 1 second ago");
    EXPECT_TRUE(model->lastCheckedHelp().startsWith("Checked "));

    // Redrawn as time passes.
    QSignalSpy facts(model.get(), &ChannelsScreenModel::factsChanged);
    // The check is now 1 + 120 = 121 seconds old, which reads as 2 minutes. No channel changes
    // here, so the signal has to come from the periodic refresh.
    now = now.addSecs(120);
    ASSERT_TRUE(test::waitUntil([&] { return !facts.isEmpty(); }));
    EXPECT_EQ(model->lastCheckedText(), "Checked 2 minutes ago");

    model->setSearch(QStringLiteral("nothing like it"));
    EXPECT_TRUE(model->listEmpty());
    EXPECT_EQ(model->countLabel(), "0 channels");
    EXPECT_EQ(model->emptyStateTitle(), "No channels match \"nothing like it\"");
    model->setFilter(ChannelFilter::thisWeek);
    model->performEmptyStateAction();
    EXPECT_EQ(model->search(), "");
    EXPECT_EQ(model->filter(), ChannelFilter::all);
    EXPECT_EQ(model->rowCount(), 3);
    EXPECT_EQ(focus.size(), 1);

    service().setChannels({channelAt(kGamma, QStringLiteral("Never"))});
    EXPECT_FALSE(model->hasLastChecked()) << "no channel checked: the count alone";
}

TEST_F(ChannelsScreen, AutoQueuePreferencesGoThroughTheSettings) {
    make();
    auto model = screen();
    QSignalSpy changed(model.get(), &ChannelsScreenModel::settingsChanged);
    EXPECT_FALSE(model->autoQueue());
    model->setAutoQueue(true);
    EXPECT_TRUE(vm->settings().autoQueueChannels);
    EXPECT_TRUE(model->autoQueue());
    EXPECT_GE(changed.size(), 1);

    // The stepper runs from 1 to 20, so 0 is stored as 1 and 21 as 20; at 1 the text uses the
    // singular.
    struct Case {
        int set;
        qint64 stored;
        const char* text;
    } const steps[] = {{3, 3, "Up to 3 uploads per check"},
                       {1, 1, "Up to 1 upload per check"},
                       {0, 1, "Up to 1 upload per check"},
                       {20, 20, "Up to 20 uploads per check"},
                       {21, 20, "Up to 20 uploads per check"}};
    for (const auto& s : steps) {
        model->setAutoQueueLimit(s.set);
        EXPECT_EQ(vm->settings().maxChannelAutoQueueLimit, s.stored) << s.set;
        EXPECT_EQ(model->autoQueueLimitText(), s.text) << s.set;
    }
    // A stored limit beyond the stepper's range is told as it is.
    AppSettings settings = vm->settings();
    settings.maxChannelAutoQueueLimit = 50;
    // Writes the settings past the model's own limits: the stepper value is then capped at 20
    // while the text tells the stored 50.
    vm->setSettings(settings);
    EXPECT_EQ(model->autoQueueLimit(), 20);
    EXPECT_EQ(model->autoQueueLimitText(), "Up to 50 uploads per check");

    model->setAutoQueue(false);
    EXPECT_FALSE(vm->settings().autoQueueChannels);
    // Switching off must write back the stored 50 and not the capped 20 that the stepper shows.
    EXPECT_EQ(vm->settings().maxChannelAutoQueueLimit, 50) << "turning it off keeps the limit";
}

TEST_F(ChannelsScreen, RemovalWaitsForConfirmation) {
    make({channelAt(kAlpha, QStringLiteral("Alpha")), channelAt(kBeta, QStringLiteral("Beta"))});
    auto model = screen();
    model->requestRemoval(idOf(QStringLiteral("Alpha")));
    ASSERT_TRUE(model->hasPendingRemoval());
    EXPECT_EQ(model->removalTitle(), "Stop monitoring Alpha?");
    EXPECT_EQ(model->removalMessage(), "Alpha will no longer be checked for new uploads. Its history is kept.");
    EXPECT_EQ(model->removalButtonTitle(), "Stop Monitoring Alpha");
    model->cancelRemoval();
    EXPECT_FALSE(model->hasPendingRemoval());
    EXPECT_EQ(model->rowCount(), 2);

    // Cancelling dropped the earlier request, so confirming needs a new one.
    model->requestRemoval(idOf(QStringLiteral("Alpha")));
    model->confirmRemoval();
    EXPECT_FALSE(model->hasPendingRemoval());
    EXPECT_EQ(names(*model), QStringList({"Beta"}));
    // Saved at once.
    ASSERT_TRUE(pump([&] {
        // Saving runs behind the removal, so the file is read again at each poll until it agrees.
        const QList<MonitoredChannel> stored = files->loadChannels().get();
        return stored.size() == 1 && stored[0].name == "Beta";
    }));
}

TEST_F(ChannelsScreen, LinkActionsOnlyForWebLinks) {
    make({channelAt(kAlpha, QStringLiteral("Alpha")), channelAt(QStringLiteral("file:///etc/passwd"), "Local")});
    auto model = screen();
    QList<QUrl> opened;
    // The opener is shared by the whole program and refers to the local `opened`, so the last line
    // has to replace it before this test returns. The checks in between are EXPECTs, which do not
    // leave early.
    SafeBrowser::setOpener([&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    // A known text makes an untouched clipboard recognisable after the refused copy.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    EXPECT_FALSE(model->data(model->index(1), ChannelsScreenModel::HasSafeLinkRole).toBool());
    EXPECT_FALSE(model->openInBrowser(idOf(QStringLiteral("Local"))));
    EXPECT_FALSE(model->copyURL(idOf(QStringLiteral("Local"))));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");

    EXPECT_TRUE(model->data(model->index(0), ChannelsScreenModel::HasSafeLinkRole).toBool());
    EXPECT_TRUE(model->openInBrowser(idOf(QStringLiteral("Alpha"))));
    EXPECT_TRUE(model->copyURL(idOf(QStringLiteral("Alpha"))));
    EXPECT_EQ(opened, QList<QUrl>({QUrl(kAlpha)}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), kAlpha);
    SafeBrowser::setOpener([](const QUrl&) { return false; });
}

// The tray window's model over the app-wide view model on the real file store:
// the header's rules, Smart Mode, the shared link and its quality menu, the
// start button's answer to each outcome and how long it stays (on a fake
// clock), and the newest three downloads with their actions.

#include "PopoverViewModel.h"

#include "FakeLauncher.h"
#include "NewDownloadHarness.h"
#include "RecordingClipboard.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

using Outcome = AppViewModel::DownloadOutcome;
using Look = PopoverViewModel::StartLook;

DownloadItem stored(const QString& name, DownloadStatus status) {
    DownloadItem item;
    item.url = QStringLiteral("https://video.example/") + name;
    item.title = name;
    item.status = std::move(status);
    return item;
}

// Each test calls open() once its stored queue is decided; until then popover and tester are null.
// The clipboard and launcher are shared pointers because the window's model gets them too, while
// the test reads back what was recorded.
class Popover : public NewDownloadHarness {
protected:
    std::shared_ptr<RecordingClipboard> clipboard = std::make_shared<RecordingClipboard>();
    std::shared_ptr<FakeLauncher> launcher = std::make_shared<FakeLauncher>();
    std::unique_ptr<PopoverViewModel> popover;
    std::unique_ptr<QAbstractItemModelTester> tester;

    // The tester watches a list owned by the popover, and the popover was given a raw pointer to
    // the view model. So they go in that order, both before the harness's own teardown.
    void TearDown() override {
        tester.reset();
        popover.reset();
        NewDownloadHarness::TearDown();
    }

    // The window's model over a view model whose stored queue is `queue` (newest first).
    PopoverViewModel& open(const QList<DownloadItem>& queue = {}, AppSettings settings = AppSettings::defaults()) {
        // The queue has to be on disk before make() builds the view model over the same store, and
        // get() waits for that write. An empty queue writes nothing, so whatever the store already
        // holds stays.
        if (!queue.isEmpty()) files->saveItems(queue).get();
        make(std::move(settings));
        PopoverViewModel::Environment environment;
        // The executor is the harness's fake clock, so a look that lasts two seconds ends only
        // when a test advances it. Background tasks still run on real threads.
        environment.desktop = {clipboard, launcher, executor,
                               [](std::function<void()> task) { BackgroundWork::start(std::move(task)); }};
        popover = std::make_unique<PopoverViewModel>(environment);
        // Attached before setVm(), so the rows that arrive with the view model are checked as
        // well. A broken model rule ends the run at once instead of failing one expectation.
        tester = std::make_unique<QAbstractItemModelTester>(popover->recent(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        popover->setVm(vm.get());
        return *popover;
    }
    // Reads the rows through the model's roles, as a view would, so both the order and the row
    // limit are tested from outside.
    QStringList recentTitles() const {
        QStringList titles;
        QueueListModel* rows = popover->recent();
        for (int row = 0; row < rows->rowCount(); ++row)
            titles << rows->data(rows->index(row), QueueListModel::TitleRole).toString();
        return titles;
    }
    QString recentRole(int row, QueueListModel::Role role) const {
        return popover->recent()->data(popover->recent()->index(row), role).toString();
    }
};

}  // namespace

// These rules are static functions of their arguments, so no fixture, view model or event loop is
// needed.
TEST(PopoverRules, TheHeaderTheStripAndTheStartButtonsAnswer) {
    using Level = EngineHealthLevel;
    using C = ThemeColor;
    struct Row {
        Level level;
        bool refreshing;
        PopoverViewModel::Header header;
    };
    const Row rows[] = {
        {Level::healthy, false, {"Video engine ready", false, C::successText}},
        {Level::degraded, false, {"Extraction degraded", false, C::warningText}},
        {Level::down, false, {"Video engine unavailable", false, C::dangerText}},
        // The refresh wins over every level.
        {Level::healthy, true, {"Checking status…", true, C::secondary}},
        {Level::degraded, true, {"Checking status…", true, C::secondary}},
        {Level::down, true, {"Checking status…", true, C::secondary}},
    };
    for (const Row& row : rows) {
        // The trace names the level and the refresh, since a bare mismatch would not tell which of
        // the six rows failed.
        SCOPED_TRACE(rawValue(row.level).toStdString() + (row.refreshing ? " refreshing" : ""));
        EXPECT_EQ(PopoverViewModel::header(row.level, row.refreshing), row.header);
    }
    // No value means no strip at all; the other two levels give a colour together with its
    // matching text colour.
    EXPECT_EQ(PopoverViewModel::healthStrip(Level::healthy), std::nullopt);
    EXPECT_EQ(PopoverViewModel::healthStrip(Level::degraded), (PopoverViewModel::Strip{C::warning, C::warningText}));
    EXPECT_EQ(PopoverViewModel::healthStrip(Level::down), (PopoverViewModel::Strip{C::danger, C::dangerText}));

    // The check mark only for what queued something; a reason for the rest.
    const std::tuple<Outcome, Look, QString> answers[] = {
        {Outcome::queued, Look::queued, ""},
        {Outcome::resumed, Look::queued, ""},
        {Outcome::blockedByDuplicate, Look::refused, "Already in the queue"},
        {Outcome::alreadyDownloaded, Look::refused, "Already downloaded"},
        {Outcome::needsSignIn, Look::refused, "Needs a browser sign-in: choose one in Settings"},
        {Outcome::invalidLink, Look::refused, "Not a valid video link"},
        {Outcome::noLink, Look::refused, "Paste a link first"},
    };
    for (const auto& [outcome, look, reason] : answers) {
        EXPECT_EQ(PopoverViewModel::startLook(outcome), look) << int(outcome);
        EXPECT_EQ(PopoverViewModel::refusalText(outcome), reason) << int(outcome);
    }
}

TEST_F(Popover, ShowsTheNewestThreeWhileTheCountsCoverTheWholeQueue) {
    PopoverViewModel& p = open();
    EXPECT_FALSE(p.hasRecent());
    EXPECT_EQ(p.fullQueueText(), "View Full Queue (0)");
    EXPECT_EQ(p.statusText(), "Video engine ready");
    EXPECT_FALSE(p.showsHealthStrip());

    // The same store is opened a second time. The popover goes before the view model it points to,
    // and the old view model is gone before open() writes the new queue.
    popover.reset();
    tester.reset();
    vm.reset();
    open({stored("e", DownloadStatus::paused(0.5)), stored("d", DownloadStatus::failed("HTTP Error 404")),
          stored("c", DownloadStatus::completed()), stored("b", DownloadStatus::queued()),
          stored("a", DownloadStatus::paused(0.1))});
    EXPECT_TRUE(popover->hasRecent());
    // Five items are stored and only the first three are listed, while the counts below still say
    // 5.
    EXPECT_EQ(recentTitles(), (QStringList{"e", "d", "c"}));
    EXPECT_EQ(popover->queueCountText(), "5 in queue");
    EXPECT_EQ(popover->fullQueueText(), "View Full Queue (5)");
    EXPECT_EQ(recentRole(0, QueueListModel::CompactStatusRole), "Paused 50%");
    EXPECT_EQ(recentRole(0, QueueListModel::ShortQualityRole), "1080p");

    // The rows' actions reach the engine and the clipboard.
    const QUuid e = vm->engine()->items().at(0).id;
    popover->perform(e.toString(), int(QueueAction::resume));
    EXPECT_EQ(vm->engine()->item(e)->status.kind, DownloadStatus::Kind::queued);
    // prepareMenu() fills menu() and sets menuItemID() for one row, so it must succeed before
    // either is read. By now "e" is queued, no longer paused, and its menu holds just the link
    // action.
    ASSERT_TRUE(popover->prepareMenu(e.toString()));
    EXPECT_EQ(popover->menu()->texts(), QStringList{"Copy Link"});
    popover->perform(popover->menuItemID(), int(QueueAction::copyLink));
    EXPECT_EQ(clipboard->texts, QStringList{"https://video.example/e"});
    // The spy starts here so that signals from the resume and the copy are not counted for the
    // removal.
    QSignalSpy counts(popover.get(), &PopoverViewModel::countsChanged);
    popover->perform(e.toString(), int(QueueAction::remove));
    // Removing the first row pulls "b", so far the fourth item, into the list.
    EXPECT_EQ(recentTitles(), (QStringList{"d", "c", "b"}));
    EXPECT_EQ(popover->fullQueueText(), "View Full Queue (4)");
    EXPECT_GE(counts.count(), 1);
    EXPECT_FALSE(popover->prepareMenu(e.toString())) << "a removed item has no menu";
}

TEST_F(Popover, SmartModeTheLinkAndTheQualityMenuAreTheFormsOwn) {
    PopoverViewModel& p = open();
    QSignalSpy smart(&p, &PopoverViewModel::smartModeChanged);
    EXPECT_FALSE(p.smartMode());
    EXPECT_EQ(p.smartModeHelp(), "1-Click Smart Mode is OFF. Click to toggle.");
    // The colour is kept for comparison only: the test requires the two states to differ, not a
    // particular tint.
    const QColor off = p.smartModeTint();
    p.toggleSmartMode();
    EXPECT_TRUE(vm->settings().isSmartModeEnabled) << "the stored setting flips";
    EXPECT_GE(smart.count(), 1);
    EXPECT_EQ(p.smartModeHelp(), "1-Click Smart Mode is ON. Click to toggle.");
    EXPECT_NE(p.smartModeTint(), off);
    p.toggleSmartMode();

    // Spaces around a link show the clear button and still allow a start.
    p.setLink(QStringLiteral("  https://video.example/watch?v=1 "));
    // The form keeps the text exactly as typed, spaces included; canStart() has to cope with them.
    EXPECT_EQ(form().pasteURL(), "  https://video.example/watch?v=1 ");
    EXPECT_TRUE(p.showsClearButton());
    EXPECT_TRUE(p.canStart());
    // Without a scheme this is not a web link, so start() must leave the look, the queue and the
    // form's error untouched.
    p.setLink(QStringLiteral("video.example/watch"));
    EXPECT_FALSE(p.canStart());
    p.start();
    EXPECT_EQ(p.startLook(), Look::idle) << "Return on no web link does nothing";
    EXPECT_TRUE(vm->engine()->items().isEmpty());
    EXPECT_EQ(form().previewError(), std::nullopt) << "and says nothing";
    p.clearLink();
    EXPECT_EQ(form().pasteURL(), QString());
    EXPECT_FALSE(p.showsClearButton());

    // With the 1080p preset chosen, the details' custom 1080 tier carries the check.
    form().setSelectedQuality(DownloadQuality::tenEighty());
    answerDetails([](const ScriptedRunner::Call& call) {
        return printing(detailsJSON(call.arguments.last(), 65.0, {1440, 1080, 720}));
    });
    form().fetchPreview(QStringLiteral("https://video.example/tiers"));
    // The details arrive asynchronously, so the test waits for the chips. Three heights give four
    // of them: the tallest becomes "Best (1440p)", then 1080p, 720p and Audio.
    ASSERT_TRUE(pump([&] { return p.qualities()->rowCount() == 4; }));
    QStringList labels;
    // A list, so that a second checked chip would fail the comparison too.
    QStringList checked;
    for (const ChoiceChipsModel::Chip& chip : p.qualities()->chips()) {
        labels << chip.label;
        if (chip.selected) checked << chip.label;
    }
    EXPECT_EQ(labels, (QStringList{"Best (1440p)", "1080p", "720p", "Audio"}));
    EXPECT_EQ(checked, QStringList{"1080p"});
    EXPECT_EQ(form().qualitiesToShow().at(1), DownloadQuality::custom(1080));
    // Index 2 is the third chip, 720p. The choice is written to the form, and the label follows
    // it.
    p.qualities()->choose(2);
    EXPECT_EQ(form().selectedQuality(), DownloadQuality::custom(720));
    EXPECT_EQ(p.qualityLabel(), "720p");
}

TEST_F(Popover, TheStartAnswersEachOutcomeForTwoSecondsFromTheLastStart) {
    const QString done = QStringLiteral("https://video.example/done");
    const QString paused = QStringLiteral("https://video.example/paused");
    DownloadItem finished = stored("done", DownloadStatus::completed());
    DownloadItem held = stored("paused", DownloadStatus::paused(0.3));
    PopoverViewModel& p = open({held, finished});
    QSignalSpy looks(&p, &PopoverViewModel::startLookChanged);

    p.setLink(QStringLiteral("https://video.example/first"));
    // A start that queues changes the look, the help, the symbol and the form together, and leaves
    // the refusal text empty.
    p.start();
    EXPECT_TRUE(p.justQueued());
    EXPECT_EQ(p.startHelp(), "Download queued");
    EXPECT_EQ(p.startSymbol(), "checkmark.circle.fill");
    EXPECT_EQ(p.refusal(), QString());
    EXPECT_EQ(queued(QStringLiteral("https://video.example/first")), 1);
    EXPECT_EQ(form().pasteURL(), QString()) << "the form is cleared after queueing";

    // A second start 1 s later: the look lasts 2 s from it.
    executor->advance(1s);
    p.setLink(QStringLiteral("https://video.example/second"));
    p.start();
    // The starts were at 0 s and 1 s, so the clock now reads 2.5 s. The first start's timer would
    // have ended the look at 2 s; the second keeps it until 3 s.
    executor->advance(1500ms);
    EXPECT_TRUE(p.justQueued()) << "the first start's time is up, the second's is not";
    // This reaches 3 s exactly, and the look is already over at that moment.
    executor->advance(500ms);
    EXPECT_EQ(p.startLook(), Look::idle);
    EXPECT_EQ(p.startHelp(), "Start download");
    EXPECT_EQ(p.startSymbol(), "arrow.down.circle.fill");

    // A paused copy of the same output goes on: that counts as queued.
    p.setLink(paused);
    p.start();
    EXPECT_TRUE(p.justQueued());
    // Still four: the two stored items plus "first" and "second". The paused one was resumed in
    // place, not added again.
    EXPECT_EQ(vm->engine()->items().size(), 4);

    // A finished copy holds it back: the reason, not the check mark, and the link stays.
    p.setLink(done);
    // No time has passed since the paused copy was resumed, so the check mark is still showing and
    // the refusal has to replace it.
    p.start();
    EXPECT_EQ(p.startLook(), Look::refused);
    EXPECT_EQ(p.refusal(), "Already downloaded");
    EXPECT_EQ(p.startHelp(), "Already downloaded");
    EXPECT_EQ(p.startSymbol(), "exclamationmark.triangle.fill");
    EXPECT_EQ(form().pasteURL(), done);
    EXPECT_EQ(vm->engine()->items().size(), 4);
    executor->advance(2s);
    EXPECT_EQ(p.startLook(), Look::idle);
    EXPECT_EQ(p.refusal(), QString());

    // Details that need a browser sign-in, with none chosen.
    const QString gated = QStringLiteral("https://video.example/gated");
    // The downloader fails with exit code 1 and a sign-in message, which is what makes the form
    // ask for a browser.
    answerDetails([](const ScriptedRunner::Call&) {
        return ScriptedRunner::exited(1, {}, QStringLiteral("ERROR: [generic] x: Sign in to confirm your age."));
    });
    form().fetchPreview(gated);
    // Both conditions matter: the fetch must have ended, and with the sign-in demand as its
    // result.
    ASSERT_TRUE(pump([&] { return !form().isFetchingPreview() && form().needsBrowserSignIn(); }));
    p.start();
    EXPECT_EQ(p.refusal(), "Needs a browser sign-in: choose one in Settings");
    EXPECT_EQ(queued(gated), 0);
    // At least six changes: queued, idle, queued for the resumed copy, refused, idle, and refused
    // for the sign-in. Repeated signals for an unchanged look are tolerated.
    EXPECT_GE(looks.count(), 6);

    // A closed window leaves no timer behind. Only timers count: the answers of
    // the rows' file checks come from other threads whenever they are ready.
    const int timers = executor->laterCount();
    popover.reset();
    tester.reset();
    EXPECT_EQ(executor->laterCount(), timers - 1);
    // Runs past the time at which the refusal would have ended; a callback left behind would now
    // reach a destroyed model.
    executor->advance(3s);
}

TEST_F(Popover, TheRefreshShowsInTheHeaderUntilItEnds) {
    PopoverViewModel& p = open();
    QSignalSpy health(&p, &PopoverViewModel::healthChanged);
    p.refreshStatus();
    // The text changes within the call itself, before any event is processed.
    EXPECT_EQ(p.statusText(), "Checking status…");
    EXPECT_TRUE(p.showsSpinner());
    EXPECT_GE(health.count(), 1);
    ASSERT_TRUE(pump([&] { return !vm->updates()->isRefreshingStatusFeed(); }));
    EXPECT_FALSE(p.showsSpinner());
    // Only the end of the checking text is required, not which health level the refresh arrived
    // at.
    EXPECT_NE(p.statusText(), "Checking status…");
}

/*
 * Drives MediaActionPresenter with a FakeLauncher standing in for the desktop and checks the
 * notices it raises. An action runs asynchronously and ends in its callback; a failure leaves a
 * notice whose id is the handle for its follow-up. The tests therefore start an action, wait for
 * the callback and then read the notice. The launcher is shared between test and presenter, so
 * answers changed on it apply to the next action.
 */
#include "FakeLauncher.h"
#include "LibraryTestSupport.h"
#include "MediaActionPresenter.h"

#include <QCoreApplication>
#include <QDir>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;
using Kind = MediaActionNotice::Kind;

namespace {

class PresenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        file_ = dir_.filePath(QStringLiteral("clip.mp4"));
        ASSERT_TRUE(writeFile(file_, "data"));
    }

    // Turns an asynchronous action into a blocking step: the action gets a callback that sets the
    // flag, and waitUntil polls for it. A failing ASSERT leaves only this helper, not the test
    // that called it.
    void run(const std::function<void(std::function<void()>)>& start) {
        bool done = false;
        start([&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }
    void open(const std::optional<QString>& path) {
        run([&](auto done) { presenter_.open(path, QStringLiteral("Clip"), done); });
    }
    void reveal(const std::optional<QString>& path) {
        run([&](auto done) { presenter_.reveal(path, QStringLiteral("Clip"), done); });
    }
    void followUp() {
        // Needs a notice to be showing, since its id is read at this moment.
        run([&](auto done) { presenter_.performFollowUp(presenter_.notice()->id, done); });
    }

    DiskTempDir dir_;
    QString file_;
    std::shared_ptr<FakeLauncher> launcher_ = std::make_shared<FakeLauncher>();
    // Declared after the launcher because members are initialised in order and this one takes the
    // launcher.
    MediaActionPresenter presenter_{launcher_, nullptr, 1ms};
};

}  // namespace

TEST_F(PresenterTest, FailuresBecomeNoticesWithTheirFollowUp) {
    EXPECT_EQ(MediaActionPresenter::alertTitle(), QStringLiteral("Couldn\u2019t Complete Action"));

    // No path, and an empty one, both mean no file was recorded.
    for (const std::optional<QString>& none : {std::optional<QString>(), std::optional(QStringLiteral(""))}) {
        // Clears the notice of the round before, so that the check below can only see a new one.
        presenter_.dismiss();
        open(none);
        ASSERT_TRUE(presenter_.hasNotice());
        EXPECT_EQ(presenter_.notice()->message, QStringLiteral("This download has no file on disk yet."));
        EXPECT_FALSE(presenter_.notice()->hasAction());
        EXPECT_EQ(presenter_.notice()->dismissTitle, QStringLiteral("OK")) << "a notice that only tells";
    }
    EXPECT_TRUE(launcher_->opened().isEmpty());

    const QString folder = dir_.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // A folder counts as missing just like a deleted file, because only a regular file can be
    // shown.
    for (const QString& path : {dir_.filePath(QStringLiteral("deleted.mp4")), folder}) {
        reveal(path);
        ASSERT_TRUE(presenter_.hasNotice());
        EXPECT_TRUE(presenter_.notice()->message.startsWith(QStringLiteral("The file for Clip is no longer")));
        EXPECT_EQ(presenter_.notice()->actionTitle, std::nullopt);
        EXPECT_EQ(presenter_.notice()->dismissTitle, QStringLiteral("OK"));
        EXPECT_EQ(presenter_.notice()->failure, MediaOpener::Failure::fileMissing);
    }
    EXPECT_TRUE(launcher_->revealed().isEmpty());

    // A success leaves the notice as it was; Cancel clears it without acting.
    const QUuid shown = presenter_.notice()->id;
    open(file_);
    ASSERT_TRUE(presenter_.hasNotice());
    EXPECT_EQ(presenter_.notice()->id, shown);
    presenter_.dismiss();
    EXPECT_FALSE(presenter_.hasNotice());
    // Only the successful open reached the launcher; the failures before it were found by checking
    // the path.
    EXPECT_EQ(launcher_->opened().size(), 1);
}

TEST_F(PresenterTest, NoApplicationOffersTheFileManager) {
    // This launcher refuses and names no application, so the open is not retried and ends as "no
    // application".
    launcher_->defaultAnswer = false;
    open(file_);
    ASSERT_TRUE(presenter_.hasNotice());
    // Copied, because the follow-up below clears the notice.
    const MediaActionNotice notice = *presenter_.notice();
    EXPECT_EQ(notice.message, QStringLiteral("No app on this computer can open Clip. Show it in the file manager to "
                                             "open it another way."));
    EXPECT_EQ(notice.actionTitle, QStringLiteral("Show in File Manager"));
    EXPECT_EQ(notice.dismissTitle, QStringLiteral("Cancel")) << "declines the follow-up";
    EXPECT_EQ(notice.kind, Kind::reveal);
    EXPECT_EQ(notice.path, file_);

    followUp();
    EXPECT_FALSE(presenter_.hasNotice());
    EXPECT_EQ(launcher_->revealed(), QList<QUrl>{QUrl::fromLocalFile(file_)});
}

// The alert closes before its button's action arrives; a second arrival of that
// action finds nothing left to do.
TEST_F(PresenterTest, AClosedNoticesFollowUpRunsOnce) {
    launcher_->defaultAnswer = false;
    open(file_);
    ASSERT_TRUE(presenter_.hasNotice());
    const QUuid id = presenter_.notice()->id;
    presenter_.dismiss();
    // Both presses must still call back, or run would time out, but only the first one reveals the
    // file.
    for (int press = 0; press < 2; ++press) run([&](auto done) { presenter_.performFollowUp(id, done); });
    EXPECT_EQ(launcher_->revealed(), QList<QUrl>{QUrl::fromLocalFile(file_)});
}

TEST_F(PresenterTest, TryAgainRunsTheWholeOpenAgain) {
    // The fixture's presenter keeps the launcher it was built with, so a second presenter is made
    // for this one. It names an application, which turns a refusal into a retry, and two refusals
    // into the "Try Again" notice.
    launcher_ = std::make_shared<FakeLauncher>(std::deque<bool>{}, QStringLiteral("player.desktop"));
    launcher_->defaultAnswer = false;
    MediaActionPresenter presenter(launcher_, nullptr, 1ms);
    bool done = false;
    presenter.open(file_, QStringLiteral("Clip"), [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_TRUE(presenter.hasNotice());
    EXPECT_EQ(presenter.notice()->actionTitle, QStringLiteral("Try Again"));
    EXPECT_EQ(presenter.notice()->kind, Kind::open);
    EXPECT_EQ(launcher_->opened().size(), 2);

    // The alert's closing clears the notice before its button's action arrives.
    const QUuid id = presenter.notice()->id;
    presenter.dismiss();
    // The repeated open is refused once and then accepted by its own retry, so the two opens
    // counted before become four.
    launcher_->setOpenAnswers({false, true});
    done = false;
    presenter.performFollowUp(id, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(presenter.hasNotice());
    EXPECT_EQ(launcher_->opened().size(), 4);

    // Two failures in a row: the second notice replaces the first.
    done = false;
    presenter.open(std::nullopt, QStringLiteral("A"), [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // An open without a path fails before the launcher is asked, which makes it a quick way to get
    // a notice.
    const QUuid first = presenter.notice()->id;
    done = false;
    presenter.open(std::nullopt, QStringLiteral("B"), [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_NE(presenter.notice()->id, first);
    // A stale button does nothing.
    done = false;
    presenter.performFollowUp(first, [&] { done = true; });
    // Checked without waiting: for an id that is no longer current the callback runs before the
    // call returns.
    EXPECT_TRUE(done);
    EXPECT_TRUE(presenter.hasNotice());
}

TEST_F(PresenterTest, AResultArrivingAfterThePresenterIsGoneIsDropped) {
    auto presenter = std::make_unique<MediaActionPresenter>(launcher_, nullptr, 1ms);
    bool called = false;
    presenter->open(std::nullopt, QStringLiteral("Clip"), [&] { called = true; });
    presenter.reset();
    // Lets the worker finish and then delivers queued events, so a late result has had its chance
    // to arrive. Without these steps the check below would hold even if the result were not
    // dropped.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

// From the moment an action is asked for until the desktop has answered, the
// presenter is busy and says what is under way; the answer ends it.
TEST_F(PresenterTest, AnActionIsUnderWayFromTheMomentItIsAskedForUntilTheDesktopAnswers) {
    EXPECT_FALSE(presenter_.busy());
    EXPECT_EQ(presenter_.progressText(), QString());
    int changes = 0;
    QObject::connect(&presenter_, &MediaActionPresenter::progressChanged, [&] { ++changes; });

    // A held launcher keeps the open unanswered, which makes the busy state last long enough to be
    // looked at.
    launcher_->setHeld(true);
    launcher_->defaultAnswer = false;
    bool done = false;
    presenter_.open(file_, QStringLiteral("Clip"), [&] { done = true; });
    EXPECT_TRUE(presenter_.busy()) << "at once, before the desktop has been asked";
    EXPECT_EQ(presenter_.progressText(), QStringLiteral("Opening Clip\u2026"));
    EXPECT_EQ(changes, 1);
    // From here on the request has reached the launcher, so the presenter is now waiting for the
    // desktop and not for its own checks.
    ASSERT_TRUE(waitUntil([&] { return launcher_->waitingOpens() == 1; }));
    EXPECT_TRUE(presenter_.busy());
    EXPECT_FALSE(presenter_.hasNotice());

    launcher_->setHeld(false);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(presenter_.busy());
    EXPECT_EQ(presenter_.progressText(), QString());
    ASSERT_TRUE(presenter_.hasNotice()) << "no application: the notice follows the end of the wait";

    // No callback is given here, so the end of the action is seen through busy.
    presenter_.reveal(file_, QStringLiteral("Clip"), {});
    EXPECT_EQ(presenter_.progressText(), QStringLiteral("Showing Clip in the file manager\u2026"));
    ASSERT_TRUE(waitUntil([&] { return !presenter_.busy(); }));
}

// Where no file manager answers (and no application opens the folder), the user
// is told, with the folder's path, which the follow-up copies.
TEST_F(PresenterTest, AFolderNoFileManagerShowedIsToldWithItsPathToCopy) {
    QStringList copied;
    // Receives the text in place of a real clipboard, so the test can compare it.
    presenter_.setCopyText([&](const QString& text) { copied << text; });
    launcher_->revealAnswer = false;
    reveal(file_);
    ASSERT_TRUE(presenter_.hasNotice());
    // Message and copied text both use the platform's separators, so the expected value is built
    // the same way.
    const QString folder = QDir::toNativeSeparators(dir_.path());
    MediaActionNotice notice = *presenter_.notice();
    EXPECT_EQ(notice.failure, MediaOpener::Failure::folderNotShown);
    EXPECT_EQ(notice.message, QStringLiteral("No file manager could show the folder of Clip:\n") + folder);
    EXPECT_EQ(notice.actionTitle, QStringLiteral("Copy Path"));
    EXPECT_EQ(notice.kind, Kind::copyFolder);
    followUp();
    EXPECT_EQ(copied, QStringList{folder});
    EXPECT_FALSE(presenter_.hasNotice());
    EXPECT_EQ(launcher_->revealed().size(), 1) << "copying shows nothing";

    // The follow-up of a file no application opens, where no file manager answers either.
    launcher_->defaultAnswer = false;
    open(file_);
    ASSERT_EQ(presenter_.notice()->kind, Kind::reveal);
    // This follow-up is an action of its own and fails too: its notice takes the place of the one
    // that offered it.
    followUp();
    ASSERT_TRUE(presenter_.hasNotice());
    EXPECT_EQ(presenter_.notice()->failure, MediaOpener::Failure::folderNotShown);
    EXPECT_EQ(presenter_.notice()->folder, folder);

    // Shown: nothing to tell.
    presenter_.dismiss();
    launcher_->revealAnswer = true;
    reveal(file_);
    EXPECT_FALSE(presenter_.hasNotice());
}

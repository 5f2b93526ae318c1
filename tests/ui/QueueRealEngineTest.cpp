// Queue rows over whole downloads: the real engine and job runner with the
// staged tools, media from the local server, and the rows' own actions. What a
// user sees is followed through the rows' status lines, details and buttons.

#include "QueueScreenModel.h"

#include "BackgroundWork.h"
#include "DownloadFormat.h"
#include "LocalHttpServer.h"
#include "MediaFixtures.h"
#include "QueueRowValues.h"
#include "QueueTestSupport.h"

#include <QFile>

#include <algorithm>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

using Kind = DownloadStatus::Kind;
using Role = QueueListModel::Role;

// Runs whole downloads and asserts on what the queue rows report. A test sets up the local server,
// calls open to start the app and place the screen over its view model, enqueues by path, and
// waits on the engine's status before reading the row. Main buttons are pressed with whatever
// action the row offers at that moment. A recorder keeps the status lines, so a passing state can
// be proved after it has gone. open must come before enqueue and the row helpers, because it
// starts the app and creates the screen they use.
class QueueOverRealDownloads : public ::testing::Test {
protected:
    LocalHttpServer server;
    RealQueueApp app;
    std::unique_ptr<QueueScreenModel> screen;
    // Every status line a row showed, in order, by item.
    QHash<QUuid, QStringList> seen;

    void SetUp() override { ASSERT_TRUE(server.isListening()); }
    void TearDown() override {
        // The screen holds a plain pointer to the view model, so it goes first. Background work is
        // then waited for while the fixture's other members, the server among them, still exist.
        screen.reset();
        app.vm.reset();
        BackgroundWork::waitForAll();
    }

    QueueScreenModel& open(qint64 concurrent) {
        // An ASSERT cannot be used here, since it returns without a value and this method returns
        // a reference.
        EXPECT_TRUE(app.start({}, concurrent));
        screen = std::make_unique<QueueScreenModel>();
        screen->setVm(app.vm.get());
        QueueListModel* rows = screen->rows();
        // A line is added only when it differs from the item's last one, so repaints with the same
        // text leave a single entry. Lines are kept by id because row numbers shift as items come
        // and go.
        const auto record = [this, rows](int first, int last) {
            for (int row = first; row <= last; ++row) {
                const QString line = spoken(row);
                QStringList& lines = seen[rows->idAt(row)];
                if (lines.isEmpty() || lines.last() != line) lines << line;
            }
        };
        // Insertions are recorded too, since a new row can show its first line without any
        // dataChanged signal.
        QObject::connect(rows, &QAbstractItemModel::rowsInserted, rows,
                         [record](const QModelIndex&, int first, int last) { record(first, last); });
        QObject::connect(rows, &QAbstractItemModel::dataChanged, rows,
                         [record](const QModelIndex& from, const QModelIndex& to) { record(from.row(), to.row()); });
        return *screen;
    }
    QUuid enqueue(const QString& path, std::optional<double> trimIn = {}, std::optional<double> trimOut = {}) {
        return app.vm->engine()->enqueue(
            {.url = server.urlString(path), .options = {.trimIn = trimIn, .trimOut = trimOut}});
    }
    Kind kindOf(const QUuid& id) const {
        const DownloadItem* item = app.vm->engine()->item(id);
        // An item that has left the queue reads as queued, so a wait for some other kind runs into
        // its timeout instead of following a null pointer.
        return item ? item->status.kind : Kind::queued;
    }
    // The row is looked up afresh on each use because positions move. An item without a row gives
    // -1, so the helpers below expect a listed item.
    int rowOf(const QUuid& id) const { return screen->rows()->rowOf(id); }
    QVariant role(const QUuid& id, Role role) const {
        return screen->rows()->data(screen->rows()->index(rowOf(id)), role);
    }
    QueueStatusValue status(int row) const {
        return screen->rows()->data(screen->rows()->index(row), Role::StatusRole).value<QueueStatusValue>();
    }
    QueueStatusValue status(const QUuid& id) const { return status(rowOf(id)); }
    // The status line as assistive technology reads it.
    QString spoken(int row) const {
        return screen->rows()->data(screen->rows()->index(row), Role::StatusSpokenRole).toString();
    }
    QString spoken(const QUuid& id) const { return spoken(rowOf(id)); }
    QueueActionsValue actions(const QUuid& id) const { return role(id, Role::ActionsRole).value<QueueActionsValue>(); }
    QueueDetailValue detail(const QUuid& id) const { return role(id, Role::DetailRole).value<QueueDetailValue>(); }
    // Presses the row's main button, as a click on it does.
    void press(const QUuid& id) {
        const QueueButtonValue primary = actions(id).primary();
        // A failed assertion here leaves only this helper; the calling test carries on.
        ASSERT_TRUE(actions(id).hasPrimary() && primary.enabled());
        screen->perform(id.toString(), primary.action());
    }
    // Matching by prefix spares callers the changing figures later in a line. An item with no
    // recorded lines simply gives false.
    bool anySeen(const QUuid& id, const QString& start) const {
        const QStringList lines = seen.value(id);
        return std::any_of(lines.cbegin(), lines.cend(), [&](const QString& line) { return line.startsWith(start); });
    }
};

}  // namespace

TEST_F(QueueOverRealDownloads, PauseResumeAndARetryAfterAServerFailureThroughTheRows) {
    const QString clip = MediaFixtures::largeVideo(768 * 1024);
    ASSERT_FALSE(clip.isEmpty());
    // The throttle stretches the transfer so that the test can catch it under way and pause it; an
    // unhindered local download could finish first.
    server.serveFile("/slow.mp4", clip, {.throttle = {96 * 1024, 8 * 1024}});
    server.serveStatus("/flaky.mp4", 500);
    // Two downloads may run at once, so the flaky one can fail without waiting for the slow one to
    // end.
    open(2);
    const QUuid slow = enqueue("/slow.mp4");
    const QUuid flaky = enqueue("/flaky.mp4");

    // The failure: its explanation under "Failed", and Retry.
    ASSERT_TRUE(waitUntil([&] { return kindOf(flaky) == Kind::failed; }, 90s));
    EXPECT_EQ(spoken(flaky), "Failed");
    ASSERT_EQ(detail(flaky).count(), 1);
    EXPECT_FALSE(detail(flaky).entry(0).title.isEmpty());
    EXPECT_TRUE(detail(flaky).entry(0).help.contains("500")) << detail(flaky).entry(0).help.toStdString();
    EXPECT_EQ(actions(flaky).primary().text(), "Retry");

    // The transfer shows its bar and numbers, then pauses from its button.
    ASSERT_TRUE(waitUntil(
        [&] { return kindOf(slow) == Kind::downloading && role(slow, Role::ProgressRole).toDouble() > 0.05; }, 90s));
    EXPECT_TRUE(status(slow).showsBar());
    EXPECT_TRUE(spoken(slow).contains(" of ")) << spoken(slow).toStdString();
    EXPECT_EQ(actions(slow).primary().text(), "Pause");
    press(slow);
    // Pausing is a status of its own, so the texts for a paused row are read only once paused
    // itself is reached.
    ASSERT_TRUE(waitUntil([&] { return kindOf(slow) == Kind::paused; }, 30s));
    EXPECT_TRUE(spoken(slow).startsWith("Paused at ")) << spoken(slow).toStdString();
    EXPECT_EQ(actions(slow).primary().text(), "Resume");
    ASSERT_EQ(actions(slow).secondaryCount(), 1);
    EXPECT_EQ(actions(slow).secondary(0).text(), "Retry");

    // Resumed, it continues where it stopped and finishes.
    server.serveFile("/slow.mp4", clip);
    // The path now serves the same clip without the throttle, so the rest of the transfer does not
    // use up the wait below.
    press(slow);
    // The working file must replace the 500 reply before Retry is pressed, or the new attempt
    // would meet the same failure.
    server.serveFile("/flaky.mp4", MediaFixtures::mp4());
    press(flaky);
    ASSERT_TRUE(waitUntil([&] { return kindOf(slow) == Kind::completed && kindOf(flaky) == Kind::completed; }, 120s))
        << seen.value(slow).join(" | ").toStdString() << " / " << seen.value(flaky).join(" | ").toStdString();
    // This line may show only briefly before the transfer restarts, so it is looked for in the
    // recorded history and not in the current row.
    EXPECT_TRUE(anySeen(slow, "Queued to resume")) << seen.value(slow).join(" | ").toStdString();
    EXPECT_TRUE(spoken(slow).startsWith("Done \u00b7 ")) << "with its size";
    EXPECT_EQ(actions(slow).primary().text(), "Open");
    EXPECT_EQ(actions(slow).secondary(0).text(), "Show");
    EXPECT_TRUE(role(slow, Role::OpensOnDoubleClickRole).toBool());
    // The size is taken from the fixture itself, so the row must report exactly the bytes that
    // were served.
    EXPECT_EQ(spoken(flaky), "Done \u00b7 " + DownloadFormat::bytes(QFile(MediaFixtures::mp4()).size()));
    // The small clip is below the 1080p asked for: the row says so.
    ASSERT_EQ(detail(flaky).count(), 1);
    EXPECT_TRUE(detail(flaky).entry(0).title.endsWith(", not 1080p.")) << detail(flaky).entry(0).title.toStdString();
    EXPECT_TRUE(waitUntil([&] { return !screen->rows()->checkingFiles(); }));
    // The thumbnail comes from the background file check, which is why the test first waits until
    // the rows are no longer checking files.
    EXPECT_EQ(role(slow, Role::ThumbnailPathRole).toString(), *app.vm->engine()->item(slow)->filePath)
        << "the delivered file gives the thumbnail";
}

TEST_F(QueueOverRealDownloads, AFailedTrimKeepsTheDownloadAndOffersToTrimAgain) {
    server.serveFile("/talk.mp4", MediaFixtures::mp4());
    open(1);
    // An end before the start cannot be cut.
    const QUuid id = enqueue("/talk.mp4", 3, 1);
    ASSERT_TRUE(waitUntil([&] { return kindOf(id) == Kind::trimFailed; }, 90s))
        << seen.value(id).join(" | ").toStdString();
    EXPECT_EQ(spoken(id), "Trim failed");
    EXPECT_EQ(status(id).help(), "The full video was downloaded and kept. The trim did not apply.");
    // The recorded line proves that a trim was attempted after the download, and that the bad
    // range was not simply refused when the item was queued.
    EXPECT_TRUE(anySeen(id, "Trimming")) << seen.value(id).join(" | ").toStdString();
    ASSERT_EQ(detail(id).count(), 1);
    // The path is copied now because it is needed again after the row is removed, when the item
    // can no longer be asked for it.
    const QString kept = *app.vm->engine()->item(id)->filePath;
    EXPECT_TRUE(QFile::exists(kept));
    EXPECT_TRUE(detail(id).entry(0).help.contains(kept)) << "the whole message names the kept file";
    EXPECT_EQ(actions(id).primary().text(), "Retry Trim");
    ASSERT_EQ(actions(id).secondaryCount(), 2);
    EXPECT_EQ(actions(id).secondary(0).text(), "Show");
    EXPECT_EQ(actions(id).secondary(1).text(), "Download Again");
    // The menu is prepared for one item at a time, so this call has to come before its texts are
    // read.
    ASSERT_TRUE(screen->prepareMenu(id.toString()));
    EXPECT_EQ(screen->menu()->texts(),
              (QStringList{"Retry Trim", "Restart Download from Beginning", "Open Untrimmed Video",
                           "Show in File Manager", "Copy Link", "Remove from Queue"}));

    // Retry Trim cuts the kept file again without downloading it again.
    server.clearRequests();
    // The history must be cleared before pressing. The status is already trimFailed and "Trimming"
    // was recorded the first time, so the wait below would otherwise succeed at once without a
    // second attempt.
    seen.remove(id);
    press(id);
    ASSERT_TRUE(waitUntil([&] { return anySeen(id, "Trimming") && kindOf(id) == Kind::trimFailed; }, 90s))
        << seen.value(id).join(" | ").toStdString();
    // The request log was cleared before the retry, so zero means the second trim worked from the
    // kept file alone.
    EXPECT_EQ(server.requestCount("/talk.mp4"), 0);
    EXPECT_TRUE(QFile::exists(kept));

    // Removing the row leaves the file where it is.
    screen->perform(id, QueueAction::remove);
    EXPECT_EQ(screen->rows()->rowCount(), 0);
    EXPECT_TRUE(QFile::exists(kept));
}

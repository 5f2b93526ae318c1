// The Queue screen's rows over the real download engine: they follow the queue
// item by item (checked by Qt's model tester), a progress report repaints only
// its row's status, and the disk is asked only when an item's status or file
// changes. The job runner is scripted and time is a fake clock.

#include "QueueListModel.h"

#include "DownloadEngine.h"
#include "EngineDoubles.h"
#include "ManualMainThreadExecutor.h"
#include "QueueRowValues.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

using Role = QueueListModel::Role;

class QueueRows : public ::testing::Test {
protected:
    QTemporaryDir temp;
    std::shared_ptr<ManualMainThreadExecutor> executor = std::make_shared<ManualMainThreadExecutor>();
    std::shared_ptr<FileStore> files =
        std::make_shared<FileStore>(temp.path() + "/data", std::make_shared<LiveArtifactStore>(temp.path() + "/jobs"));
    std::shared_ptr<ScriptedJobRunner> runner = std::make_shared<ScriptedJobRunner>(executor, temp.path() + "/jobs");
    std::unique_ptr<DownloadEngine> engine;
    std::vector<std::function<void()>> diskQuestions;
    std::unique_ptr<QueueListModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;

    void SetUp() override {
        AppSettings settings = AppSettings::defaults();
        settings.downloadDirectory = temp.path() + "/downloads";
        settings.maxConcurrentDownloads = 2;
        DownloadEngine::Setup setup;
        setup.store = std::make_shared<CountingQueueStore>(files);
        setup.executor = executor;
        setup.coordinator = runner;
        setup.diskChecker = std::make_shared<FolderSpace>();
        setup.background = [](std::function<void()> work, DownloadEngine::BackgroundPriority) { work(); };
        setup.initialSettings = settings;
        engine = std::make_unique<DownloadEngine>(std::move(setup));
        engine->loadPersistedState();
        settle();
        engine->updateCachedSettings(settings);
        model = std::make_unique<QueueListModel>(
            executor, [this](std::function<void()> task) { diskQuestions.push_back(std::move(task)); });
        tester = std::make_unique<QAbstractItemModelTester>(model.get(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        model->setEngine(engine.get());
    }
    void TearDown() override {
        tester.reset();
        model.reset();
        engine.reset();
        files->lastWriteFailed().get();
    }

    void settle() {
        for (int round = 0; round < 20; ++round) {
            files->lastWriteFailed().get();
            if (executor->runPending() == 0) return;
        }
    }
    // Answers the disk questions asked so far; how many batches there were.
    int answerDisk() {
        int batches = 0;
        while (!diskQuestions.empty()) {
            auto now = std::move(diskQuestions);
            diskQuestions.clear();
            for (auto& task : now) task();
            batches += int(now.size());
            executor->runPending();
        }
        return batches;
    }
    QUuid enqueue(const QString& name) {
        return engine->enqueue({.url = QStringLiteral("https://video.example/") + name});
    }
    QVariant role(int row, Role role) const { return model->data(model->index(row), role); }
    QueueStatusValue status(int row) const { return role(row, Role::StatusRole).value<QueueStatusValue>(); }
    QStringList titles() const {
        QStringList list;
        for (int row = 0; row < model->rowCount(); ++row) list << role(row, Role::TitleRole).toString();
        return list;
    }
};

}  // namespace

TEST_F(QueueRows, FollowTheQueueItemByItemThroughFiltersWithoutAReset) {
    QSignalSpy resets(model.get(), &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy layouts(model.get(), &QAbstractItemModel::layoutAboutToBeChanged);
    const QUuid a = enqueue("a");
    const QUuid b = enqueue("b");
    const QUuid c = enqueue("c");
    settle();
    EXPECT_EQ(titles(), (QStringList{"https://video.example/c", "https://video.example/b", "https://video.example/a"}))
        << "newest first";
    ASSERT_EQ(runner->startedIds(), (QList<QUuid>{c, b}));

    // c fails, b completes: the filters narrow and widen by inserting and removing rows.
    runner->send(JobEvents::Failed{c, QStringLiteral("HTTP Error 404: Not Found")});
    runner->finish(c);
    runner->send(JobEvents::Completed{b, temp.path() + "/downloads/b.mp4"});
    runner->finish(b);
    settle();
    model->setFilter(QueueFilter::failed);
    EXPECT_EQ(titles(), QStringList{"https://video.example/c"});
    EXPECT_EQ(model->counts(), (QueueCounts{1, 1, 1}));
    model->setFilter(QueueFilter::active);
    EXPECT_EQ(titles(), QStringList{"https://video.example/a"});
    engine->retry(c);
    settle();
    EXPECT_EQ(titles(), (QStringList{"https://video.example/c", "https://video.example/a"}))
        << "the retried item comes back in its place";
    model->setFilter(QueueFilter::all);
    const QUuid d = enqueue("d");
    settle();
    EXPECT_EQ(model->idAt(0), d);

    engine->removeCompleted();
    EXPECT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->rowOf(b), -1);
    engine->remove(QList<QUuid>{a, d});
    EXPECT_EQ(model->ids(), QList<QUuid>{c});
    engine->removeAll();
    settle();
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(model->queueSize(), 0);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(layouts.count(), 0);
}

TEST_F(QueueRows, UnderALimitOnlyTheNewestItemsHaveRowsAndTheCountsCoverAll) {
    model->setLimit(3);
    QList<QUuid> ids;
    for (const char* name : {"a", "b", "c", "d", "e"}) ids.prepend(enqueue(QLatin1String(name)));
    settle();
    EXPECT_EQ(model->ids(), ids.mid(0, 3));
    EXPECT_EQ(model->queueSize(), 5);
    QSignalSpy resets(model.get(), &QAbstractItemModel::modelAboutToBeReset);

    // The running jobs (e and d) report; b, past the limit, changes without a row.
    QSignalSpy changes(model.get(), &QAbstractItemModel::dataChanged);
    runner->send(JobEvents::StatusChanged{ids[0], DownloadStatus::downloading(0.25)});
    engine->pause(ids[3]);
    settle();
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).toModelIndex().row(), 0);
    EXPECT_EQ(role(0, Role::CompactStatusRole).toString(), "25%");

    // A newcomer pushes the oldest listed row out; a removal lets the next one in.
    const QUuid f = enqueue("f");
    EXPECT_EQ(model->ids(), (QList<QUuid>{f, ids[0], ids[1]}));
    engine->remove(QList<QUuid>{ids[0]});
    settle();
    EXPECT_EQ(model->ids(), (QList<QUuid>{f, ids[1], ids[2]}));
    EXPECT_EQ(model->queueSize(), 5);
    model->setLimit(0);
    EXPECT_EQ(model->rowCount(), 5);
    EXPECT_EQ(resets.count(), 0);
}

TEST_F(QueueRows, AProgressReportRepaintsOnlyItsRowsStatus) {
    const QUuid first = enqueue("first");
    const QUuid second = enqueue("second");
    settle();
    answerDisk();
    // Under way: the new status changes the buttons too, and is asked about once.
    runner->send(JobEvents::StatusChanged{first, DownloadStatus::downloading(0.0)});
    EXPECT_EQ(answerDisk(), 1);
    const int firstRow = model->rowOf(first);
    QSignalSpy changes(model.get(), &QAbstractItemModel::dataChanged);
    QSignalSpy resets(model.get(), &QAbstractItemModel::modelAboutToBeReset);

    for (int tick = 1; tick <= 20; ++tick)
        runner->send(JobEvents::StatusChanged{first, DownloadStatus::downloading(tick / 40.0, 1 << 20, 2.5e5, 9)});
    EXPECT_EQ(changes.count(), 20);
    for (const QList<QVariant>& change : changes) {
        EXPECT_EQ(change.at(0).toModelIndex().row(), firstRow);
        EXPECT_EQ(change.at(1).toModelIndex().row(), firstRow);
        const QList<int> roles = change.at(2).value<QList<int>>();
        EXPECT_EQ(QSet<int>(roles.cbegin(), roles.cend()), (QSet<int>{Role::StatusTextRole, Role::ProgressRole,
                                                                      Role::StatusSpokenRole, Role::CompactStatusRole}))
            << "the status texts (the tray's too) and the bar, and nothing else";
    }
    EXPECT_EQ(role(firstRow, Role::ProgressRole).toDouble(), 0.5);
    EXPECT_TRUE(role(firstRow, Role::StatusTextRole).toString().startsWith(QStringLiteral("50% \u00b7")));
    EXPECT_TRUE(status(firstRow).showsBar());
    EXPECT_TRUE(diskQuestions.empty()) << "progress never asks the disk";
    EXPECT_EQ(resets.count(), 0);

    // A report that changes nothing shown repaints nothing; the other row is untouched.
    changes.clear();
    runner->send(JobEvents::StatusChanged{first, DownloadStatus::downloading(0.5, 1 << 20, 2.5e5, 9)});
    EXPECT_EQ(changes.count(), 0);
    // Pausing changes the status and the buttons, and asks the disk once.
    engine->pause(first);
    ASSERT_GE(changes.count(), 1);
    const QList<int> roles = changes.first().at(2).value<QList<int>>();
    EXPECT_TRUE(roles.contains(Role::StatusRole) && roles.contains(Role::StatusTextRole) &&
                roles.contains(Role::ActionsRole));
    EXPECT_FALSE(roles.contains(Role::TitleRole));
    EXPECT_EQ(diskQuestions.size(), 1u);
    (void)second;
}

TEST_F(QueueRows, TheDiskIsAskedWhenTheFileArrivesAndItsAnswerShowsInTheRow) {
    const QString folder = temp.path() + "/downloads";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString delivered = folder + "/talk.mp4";
    ASSERT_TRUE(QFile(delivered).open(QIODevice::WriteOnly));
    ASSERT_TRUE(QFile(folder + "/talk.en.vtt").open(QIODevice::WriteOnly));
    const QUuid id = enqueue("talk");
    settle();
    EXPECT_EQ(answerDisk(), 1);
    EXPECT_FALSE(role(0, Role::SubtitlesBadgeRole).toBool());
    EXPECT_EQ(role(0, Role::ThumbnailPathRole).toString(), "");

    QSignalSpy changes(model.get(), &QAbstractItemModel::dataChanged);
    runner->send(JobEvents::Completed{id, delivered});
    runner->finish(id);
    settle();
    EXPECT_EQ(answerDisk(), 1) << "one question for the new status and file";
    EXPECT_TRUE(role(0, Role::SubtitlesBadgeRole).toBool()) << "the subtitle file beside it shows the badge";
    EXPECT_EQ(role(0, Role::SubtitlesHelpRole).toString(), "Subtitles enabled (en)");
    EXPECT_EQ(role(0, Role::ThumbnailPathRole).toString(), delivered);
    const QList<int> last = changes.last().at(2).value<QList<int>>();
    EXPECT_EQ(QSet<int>(last.cbegin(), last.cend()),
              (QSet<int>{Role::ThumbnailPathRole, Role::SubtitlesBadgeRole, Role::SubtitlesHelpRole}));
}

// The server goes quiet in the middle of a transfer: a few seconds after the
// last report the row stops showing the speed and the time left and says it
// waits; the next report brings them back. Deciding it costs one repaint and
// leaves no timer behind. The engine's own work on a whole file, and a
// transfer that never showed a speed, never read as waiting.
TEST_F(QueueRows, ATransferWhoseReportsStopSaysItWaitsForTheServer) {
    const QUuid id = enqueue("talk");
    settle();
    answerDisk();
    const auto interval = QueueListModel::defaultStallInterval;
    const auto text = [&] { return role(0, Role::StatusSpokenRole).toString(); };
    const auto compact = [&] { return role(0, Role::CompactStatusRole).toString(); };

    runner->send(JobEvents::StatusChanged{id, DownloadStatus::downloading(0.0)});
    executor->advance(interval * 3);
    EXPECT_EQ(text(), "0%") << "no speed shown yet: nothing to take back";
    EXPECT_EQ(executor->laterCount(), 0);

    runner->send(JobEvents::StatusChanged{id, DownloadStatus::downloading(0.42, 10 << 20, 405402.0, 10)});
    const QString moving = text();
    EXPECT_TRUE(moving.contains("KB/s") && moving.contains("ETA")) << moving.toStdString();
    executor->advance(interval - std::chrono::milliseconds(1));
    EXPECT_EQ(text(), moving) << "a moment short of the interval";

    QSignalSpy changes(model.get(), &QAbstractItemModel::dataChanged);
    executor->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(text(), "42% · 4.2 MB of 10 MB · Waiting for the server…");
    EXPECT_EQ(compact(), "42% · Waiting for the server…");
    EXPECT_EQ(role(0, Role::ProgressRole).toDouble(), 0.42) << "the bar stays where it was";
    EXPECT_EQ(changes.count(), 1) << "one repaint when it turns";
    EXPECT_EQ(executor->laterCount(), 0) << "nothing is timed while nothing more can change";
    executor->advance(std::chrono::minutes(10));
    EXPECT_EQ(changes.count(), 1);

    // The transfer goes on: the speed is back at once, and the timer with it.
    runner->send(JobEvents::StatusChanged{id, DownloadStatus::downloading(0.43, 10 << 20, 405402.0, 9)});
    EXPECT_TRUE(text().contains("KB/s")) << text().toStdString();
    EXPECT_TRUE(compact().contains("KB/s")) << compact().toStdString();
    // Reports that keep coming keep it going, however long it takes.
    for (int report = 0; report < 20; ++report) {
        executor->advance(interval / 2);
        runner->send(JobEvents::StatusChanged{id, DownloadStatus::downloading(0.43, 10 << 20, 405402.0, 9)});
    }
    EXPECT_TRUE(text().contains("KB/s")) << text().toStdString();

    // The second attempt stalls the same way, in its own words.
    runner->send(
        JobEvents::StatusChanged{id, DownloadStatus::secondAttempt(ProgressDetail(0.5, 10 << 20, 405402.0, 10))});
    executor->advance(interval);
    EXPECT_EQ(text(), "Second attempt 50% · 5 MB of 10 MB · Waiting for the server…");

    // The whole file is there and the engine works on it: no server to wait for.
    runner->send(JobEvents::StatusChanged{id, DownloadStatus::downloading(0.99, 10 << 20, 405402.0, 1)});
    executor->advance(interval * 3);
    EXPECT_TRUE(text().contains("KB/s")) << text().toStdString();
    EXPECT_EQ(executor->laterCount(), 0);
}

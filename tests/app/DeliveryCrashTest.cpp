// The application dies while a finished download enters the download folder:
// a child process runs the app-wide view model with the real job runner against
// the local server and ends itself at a named moment of the delivery; the next
// launch, in this process over the same folders, must show the download once.

#include "AppTestDependencies.h"
#include "AppViewModel.h"
#include "BackgroundWork.h"
#include "FileStore.h"
#include "JobWorkspace.h"
#include "Json.h"
#include "LocalHttpServer.h"
#include "ManualMainThreadExecutor.h"
#include "MediaFixtures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>

using namespace quorvel;
using test::LocalHttpServer;
using test::MediaFixtures;

namespace {

class CrashedDelivery : public ::testing::Test {
protected:
    QTemporaryDir temp;
    const QString dataDir = temp.path() + QStringLiteral("/data");
    const QString workspaces = temp.path() + QStringLiteral("/jobs");
    const QString downloads = temp.path() + QStringLiteral("/downloads");
    LocalHttpServer server;
    QString media = MediaFixtures::mp4();
    std::shared_ptr<ManualMainThreadExecutor> executor = std::make_shared<ManualMainThreadExecutor>();
    std::shared_ptr<FileStore> files;
    std::shared_ptr<test::ScriptedJobRunner> jobs;  // of the last launch
    std::unique_ptr<AppViewModel> vm;

    ~CrashedDelivery() override {
        vm.reset();
        BackgroundWork::waitForAll();
    }

    std::unique_ptr<FileStore> disk() const {
        return std::make_unique<FileStore>(dataDir, std::make_shared<LiveArtifactStore>(workspaces));
    }

    // The child downloads one link until it reaches `moment`; what it printed.
    QString runUntil(const char* moment) {
        AppSettings settings = AppSettings::defaults();
        settings.downloadDirectory = downloads;
        disk()->saveSettings(settings).get();
        server.serveFile(QStringLiteral("/v011.mp4"), media);

        QProcess child;
        child.start(test::buildDir() + QStringLiteral("/tests/delivery_crash_probe"),
                    QStringList{dataDir, workspaces, QString::fromLatin1(moment),
                                server.urlString(QStringLiteral("/v011.mp4"))});
        EXPECT_TRUE(child.waitForStarted(30000));
        EXPECT_TRUE(child.waitForFinished(int(std::chrono::milliseconds(test::toolPatience).count())));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit)
            << "exit code " << child.exitCode() << ": " << child.readAllStandardError().toStdString();
        return QString::fromUtf8(child.readAllStandardOutput());
    }

    // A launch over the same folders, as the application makes one.
    AppViewModel& relaunch() {
        vm.reset();
        files = std::make_shared<FileStore>(dataDir, std::make_shared<LiveArtifactStore>(workspaces));
        auto tools = std::make_shared<test::ScriptedRunner>([](const test::ScriptedRunner::Call& call) {
            if (test::ScriptedRunner::isVersionQuery(call)) return test::ScriptedRunner::versionAnswer();
            return test::ScriptedRunner::exited(1);
        });
        jobs = std::make_shared<test::ScriptedJobRunner>(executor, workspaces);
        vm = std::make_unique<AppViewModel>(test::scriptedAppDependencies(files, tools, jobs, executor));
        EXPECT_TRUE(pumpUntil([&] { return vm->hasLoaded(); }));
        vm->onLaunch();
        return *vm;
    }

    bool pumpUntil(const std::function<bool()>& done) {
        return test::waitUntil([&] {
            executor->runPending();
            return done();
        });
    }

    QStringList filesIn(const QString& folder) const {
        QStringList found;
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) found << it.next();
        return found;
    }
};

class DeliveryCrash : public CrashedDelivery, public ::testing::WithParamInterface<const char*> {};

}  // namespace

TEST_P(DeliveryCrash, ADownloadThatReachedTheFolderIsCompletedOnceAtTheNextLaunch) {
    ASSERT_TRUE(server.isListening());
    ASSERT_FALSE(media.isEmpty());
    const char* moment = GetParam();
    ASSERT_EQ(runUntil(moment), QStringLiteral("reached ") + QLatin1String(moment) + u'\n');
    const QStringList delivered = filesIn(downloads);
    ASSERT_EQ(delivered.size(), 1) << delivered.join(u' ').toStdString();

    // Twice: the second launch finds the first one's work and adds nothing.
    for (int launch = 1; launch <= 2; ++launch) {
        SCOPED_TRACE(launch);
        relaunch();
        ASSERT_EQ(vm->engine()->items().size(), 1);
        const DownloadItem item = vm->engine()->items().first();
        EXPECT_EQ(item.status, DownloadStatus::completed()) << item.status.message.toStdString();
        EXPECT_EQ(item.filePath, delivered.first());
        EXPECT_EQ(item.totalBytes, QFileInfo(media).size());
        ASSERT_EQ(vm->library()->entries().size(), 1);
        EXPECT_EQ(vm->library()->entries().first().id, item.id);
        EXPECT_EQ(vm->library()->entries().first().filePath, delivered.first());
        EXPECT_EQ(filesIn(downloads), delivered);
        EXPECT_EQ(test::readFile(delivered.first()), test::readFile(media));

        // Written down, and nothing of the download left in the job's folder:
        // at most the record of a delivery the queue file already held when
        // the process died, which goes with the item.
        const auto onlyRecordsLeft = [&] {
            const QStringList left = filesIn(workspaces);
            return std::all_of(left.cbegin(), left.cend(),
                               [](const QString& path) { return path.endsWith(QStringLiteral("/delivered.json")); });
        };
        EXPECT_TRUE(pumpUntil([&] {
            const QList<DownloadItem> saved = disk()->loadItems().get();
            const auto library = disk()->loadLibrary().get();
            return saved.size() == 1 && saved.first().status == DownloadStatus::completed() && library &&
                   library->size() == 1 && onlyRecordsLeft();
        })) << filesIn(workspaces).join(u' ').toStdString();
    }
}

// From the moment the file takes its name in the download folder until the
// queue file says it is there.
INSTANTIATE_TEST_SUITE_P(EveryMomentFromTheMoveToTheSave, DeliveryCrash,
                         ::testing::Values("file moved", "workspace cleared", "completion applied", "saving delivery",
                                           "delivery saved"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             QString name = QString::fromLatin1(info.param);
                             name.replace(u' ', u'_');
                             return name.toStdString();
                         });

TEST_F(CrashedDelivery, ADownloadStoppedBeforeTheMoveStaysInterruptedWithItsFileKeptForARetry) {
    ASSERT_TRUE(server.isListening());
    ASSERT_FALSE(media.isEmpty());
    ASSERT_EQ(runUntil("delivery noted"), QStringLiteral("reached delivery noted\n"));
    EXPECT_TRUE(filesIn(downloads).isEmpty());

    relaunch();
    ASSERT_EQ(vm->engine()->items().size(), 1);
    const DownloadItem item = vm->engine()->items().first();
    EXPECT_EQ(item.status, DownloadStatus::failed(DownloadEngine::interruptedMessage));
    EXPECT_TRUE(vm->library()->entries().isEmpty());
    EXPECT_TRUE(filesIn(downloads).isEmpty());
    const QString workspace =
        files->workspaceBaseDirectory() + u'/' + QLatin1String(JobWorkspace::directoryPrefix) + Json::uuidText(item.id);
    EXPECT_EQ(test::readFile(workspace + QStringLiteral("/download/v011.mp4")), test::readFile(media));
}

TEST_F(CrashedDelivery, ARecordOfADeliveryNeverMadeNeverTiesTheItemToAnotherDownloadsFile) {
    ASSERT_TRUE(server.isListening());
    ASSERT_FALSE(media.isEmpty());
    ASSERT_EQ(runUntil("delivery noted"), QStringLiteral("reached delivery noted\n"));
    const QList<DownloadItem> left = disk()->loadItems().get();
    ASSERT_EQ(left.size(), 1);
    const QUuid first = left.first().id;
    const QString workspace = workspaces + u'/' + QLatin1String(JobWorkspace::directoryPrefix) + Json::uuidText(first);
    const QString noted = QJsonDocument::fromJson(test::readFile(workspace + QStringLiteral("/delivered.json")))
                              .object()["filePath"]
                              .toString();
    ASSERT_TRUE(noted.startsWith(downloads + u'/')) << noted.toStdString();

    relaunch();
    EXPECT_EQ(vm->engine()->item(first)->status, DownloadStatus::failed(DownloadEngine::interruptedMessage));
    EXPECT_FALSE(QFileInfo::exists(workspace + QStringLiteral("/delivered.json")));

    // The same link, queued again, lands where the first would have: another
    // file of the same size at the same path.
    ASSERT_TRUE(QFile::copy(media, noted));
    // The first is retried and the application quits while its details are read.
    vm->engine()->retry(first);
    ASSERT_TRUE(pumpUntil([&] { return jobs->isRunning(first); }));
    jobs->send(JobEvents::StatusChanged{first, DownloadStatus::fetchingMetadata()});
    bool saved = false;
    vm->engine()->flushPersist([&](bool written) { saved = written; });
    ASSERT_TRUE(pumpUntil([&] { return saved; }));

    for (int launch = 1; launch <= 2; ++launch) {
        SCOPED_TRACE(launch);
        relaunch();
        const DownloadItem* item = vm->engine()->item(first);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->status, DownloadStatus::failed(DownloadEngine::interruptedMessage));
        EXPECT_NE(item->filePath, noted);
        EXPECT_TRUE(vm->library()->entries().isEmpty());
        EXPECT_EQ(test::readFile(workspace + QStringLiteral("/download/v011.mp4")), test::readFile(media))
            << "its own download is kept for the retry";
        EXPECT_EQ(test::readFile(noted), test::readFile(media));
    }
}

// The Channels screen in the main window as the application loads it: the real
// QML module offscreen over the app-wide view model on the real file store, the
// channel service running the staged engine against an RSS feed that the local
// server serves, and real key and mouse events.

#include "AppCommands.h"
#include "AppTestDependencies.h"
#include "BackgroundWork.h"
#include "ChannelsScreenModel.h"
#include "DefaultBinaryResolver.h"
#include "DefaultProcessRunner.h"
#include "LiveMainThreadExecutor.h"
#include "LocalFeed.h"
#include "QmlTestSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace std::chrono_literals;
using test::ScriptedRunner;

namespace {

class ChannelsWindow : public ::testing::Test {
protected:
    QTemporaryDir temp;
    const QString dataDir = temp.path() + QStringLiteral("/data");
    const QString workspaces = temp.path() + QStringLiteral("/jobs");
    std::shared_ptr<MainThreadExecutor> executor = std::make_shared<LiveMainThreadExecutor>();
    std::shared_ptr<FileStore> files =
        std::make_shared<FileStore>(dataDir, std::make_shared<DefaultArtifactStore>(workspaces));
    std::shared_ptr<test::ScriptedJobRunner> jobs = std::make_shared<test::ScriptedJobRunner>(executor, workspaces);
    std::shared_ptr<ScriptedRunner> tools = std::make_shared<ScriptedRunner>([](const ScriptedRunner::Call& call) {
        if (ScriptedRunner::isVersionQuery(call)) return ScriptedRunner::exited(0, QStringLiteral("2023.03.04\n"));
        return ScriptedRunner::exited(1);
    });
    test::LocalHttpServer server;
    test::LocalFeed feed{server};

    std::unique_ptr<AppViewModel> vm;
    std::unique_ptr<AppCommands> commands;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow* window = nullptr;

    void TearDown() override {
        engine.reset();
        commands.reset();
        vm.reset();
        BackgroundWork::waitForAll();
    }

    // The main window on the Channels screen; the channel service lists through
    // the staged engine, verified against its checksums.
    QQuickWindow* load() {
        AppViewModel::Dependencies deps = test::scriptedAppDependencies(files, tools, jobs, executor);
        deps.channels = std::make_unique<ChannelMonitorService>(ChannelMonitorService::Dependencies{
            files, std::make_shared<DefaultProcessRunner>(),
            std::make_shared<DefaultBinaryResolver>(std::make_shared<SidecarIntegrity>()), executor, std::nullopt});
        vm = std::make_unique<AppViewModel>(std::move(deps));
        commands = std::make_unique<AppCommands>(
            *vm, [] {}, nullptr, QJsonObject{});
        engine = std::make_unique<QQmlApplicationEngine>();
        window = test::loadMainWindow(*engine, vm.get(), commands.get());
        if (!window) return nullptr;
        EXPECT_TRUE(test::waitUntil([&] { return vm->hasLoaded(); }));
        vm->setSelection(SidebarSelection::channels);
        window->requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        return window;
    }

    QQuickItem* item(const QString& name) const { return test::findItem(window->contentItem(), name); }
    QString text(const QString& name) const {
        QQuickItem* found = item(name);
        return found ? found->property("text").toString() : QString();
    }
    // A real click in the middle of the item.
    bool click(const QString& name) {
        QQuickItem* target = item(name);
        if (!target || !target->isVisible()) return false;
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        return true;
    }
    // Typed key by key into whatever has focus.
    void type(const QString& text) {
        for (const QChar c : text) QTest::keyClick(window, c.toLatin1());
    }
    const MonitoredChannel* onlyChannel() const {
        return vm->channels()->channels().size() == 1 ? &vm->channels()->channels().front() : nullptr;
    }
    bool queued(const QString& url) const {
        for (const DownloadItem& item : vm->engine()->items())
            if (item.url == url) return true;
        return false;
    }
};

}  // namespace

TEST_F(ChannelsWindow, AddCheckAutoQueueAndRemoveAChannel) {
    feed.add(QStringLiteral("first"));
    feed.add(QStringLiteral("second"));
    ASSERT_TRUE(server.isListening());
    ASSERT_TRUE(load());
    auto* screen = item(QStringLiteral("channelsScreen"));
    ASSERT_TRUE(screen && screen->isVisible());
    EXPECT_EQ(text(QStringLiteral("emptyStateTitle")), "No monitored channels");
    EXPECT_FALSE(item(QStringLiteral("checkNowButton"))->isVisible()) << "nothing to check yet";

    // "Add Your First Channel" puts the cursor into the link field; typed there,
    // submitted with Return from the name field.
    EXPECT_EQ(text(QStringLiteral("emptyStateAction")), "Add Your First Channel");
    ASSERT_TRUE(click(QStringLiteral("emptyStateAction")));
    ASSERT_TRUE(item(QStringLiteral("channelLinkField"))->hasActiveFocus());
    type(feed.url());
    QTest::keyClick(window, Qt::Key_Tab);
    type(QStringLiteral("Test Feed"));
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(onlyChannel());
    EXPECT_EQ(onlyChannel()->url, feed.url());
    EXPECT_EQ(onlyChannel()->name, "Test Feed");
    EXPECT_EQ(text(QStringLiteral("channelLinkField")), "");

    // Checked at once: the uploads it already holds are only remembered.
    ASSERT_TRUE(test::waitUntil([&] { return onlyChannel()->lastCheckedAt.has_value(); }, test::toolPatience))
        << onlyChannel()->lastCheckError.value_or(QString()).toStdString();
    EXPECT_EQ(onlyChannel()->lastSeenVideoIDs.size(), 2);
    EXPECT_TRUE(text(QStringLiteral("channelState")).startsWith("Checked ")) << text("channelState").toStdString();
    EXPECT_TRUE(item(QStringLiteral("upToDate"))->isVisible());
    EXPECT_EQ(text(QStringLiteral("channelCount")), "1 channel");
    EXPECT_TRUE(text(QStringLiteral("lastChecked")).startsWith("Checked ")) << text("lastChecked").toStdString();

    // Auto-queue on, a new upload, Check Now: "1 new" and the upload is queued.
    ASSERT_TRUE(click(QStringLiteral("autoQueueChannels")));
    EXPECT_TRUE(vm->settings().autoQueueChannels);
    EXPECT_TRUE(item(QStringLiteral("autoQueueLimitText"))->isVisible());
    feed.add(QStringLiteral("third"));
    ASSERT_TRUE(click(QStringLiteral("checkNowButton")));
    const QString upload = server.urlString(QStringLiteral("/third.mp4"));
    ASSERT_TRUE(test::waitUntil([&] { return queued(upload); }, test::toolPatience))
        << onlyChannel()->lastCheckError.value_or(QString()).toStdString();
    EXPECT_TRUE(item(QStringLiteral("newCountButton"))->isVisible());
    EXPECT_EQ(text(QStringLiteral("newCountButton")), "1 new");
    EXPECT_FALSE(item(QStringLiteral("upToDate"))->isVisible());
    const QString pictures = test::buildDir() + QStringLiteral("/screenshots");
    ASSERT_TRUE(QDir().mkpath(pictures));
    const QImage picture = window->grabWindow();
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(pictures + QStringLiteral("/channels-screen.png")));
    auto* model = window->findChild<ChannelsScreenModel*>(QStringLiteral("channelsModel"));
    ASSERT_TRUE(model);
    ASSERT_TRUE(test::waitUntil([&] { return !model->checking(); }));

    // Removing asks first; cancelling keeps the channel.
    ASSERT_TRUE(click(QStringLiteral("removeChannelButton")));
    QObject* dialog = window->findChild<QObject*>(QStringLiteral("removalDialog"));
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(test::waitUntil([&] { return dialog->property("opened").toBool(); }));
    EXPECT_EQ(text(QStringLiteral("removalTitle")), "Stop monitoring Test Feed?");
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return !dialog->property("visible").toBool(); }));
    ASSERT_TRUE(onlyChannel());

    ASSERT_TRUE(click(QStringLiteral("removeChannelButton")));
    ASSERT_TRUE(test::waitUntil([&] { return dialog->property("opened").toBool(); }));
    ASSERT_TRUE(click(QStringLiteral("removalConfirm")));
    EXPECT_TRUE(vm->channels()->channels().isEmpty());
    EXPECT_TRUE(test::waitUntil([&] { return files->loadChannels().get().isEmpty(); }));
    EXPECT_FALSE(test::readFile(dataDir + QStringLiteral("/channels.json")).contains("Test Feed"));
    EXPECT_EQ(text(QStringLiteral("emptyStateTitle")), "No monitored channels");
}

TEST_F(ChannelsWindow, FilterSegmentsFollowTheFilterAndCancelKeepsTheChannel) {
    MonitoredChannel channel;
    channel.url = feed.url();
    channel.name = QStringLiteral("Stored Feed");
    files->saveChannels({channel}).get();
    ASSERT_TRUE(load());
    auto* model = window->findChild<ChannelsScreenModel*>(QStringLiteral("channelsModel"));
    ASSERT_TRUE(model);
    ASSERT_TRUE(test::waitUntil([&] { return onlyChannel() != nullptr; }));
    const auto checked = [&](int segment) {
        return item(QStringLiteral("filterSegment%1").arg(segment))->property("checked").toBool();
    };

    // A click sets the filter; the segments follow it however it changes.
    EXPECT_TRUE(checked(0));
    ASSERT_TRUE(click(QStringLiteral("filterSegment1")));
    EXPECT_EQ(model->filterIndex(), 1);
    EXPECT_TRUE(checked(1));
    EXPECT_FALSE(checked(0));
    ASSERT_TRUE(click(QStringLiteral("filterSegment1")));
    EXPECT_TRUE(checked(1)) << "a second click keeps it";
    model->setFilterIndex(0);
    EXPECT_TRUE(checked(0));
    EXPECT_FALSE(checked(1));

    ASSERT_TRUE(test::waitUntil([&] {
        QQuickItem* remove = item(QStringLiteral("removeChannelButton"));
        return remove && remove->isVisible();
    }));
    ASSERT_TRUE(click(QStringLiteral("removeChannelButton")));
    QObject* dialog = window->findChild<QObject*>(QStringLiteral("removalDialog"));
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(test::waitUntil([&] { return dialog->property("opened").toBool(); }));
    ASSERT_TRUE(click(QStringLiteral("removalCancel")));
    ASSERT_TRUE(test::waitUntil([&] { return !dialog->property("visible").toBool(); }));
    EXPECT_FALSE(model->hasPendingRemoval());
    EXPECT_TRUE(onlyChannel());
}

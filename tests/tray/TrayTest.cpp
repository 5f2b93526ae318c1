// The tray icon and its small window on a real X server, with and without a real
// tray host; the window's content over whole downloads from a local server.

#include "AppTestDependencies.h"
#include "BackgroundWork.h"
#include "LiveMainThreadExecutor.h"
#include "LocalHttpServer.h"
#include "MediaFixtures.h"
#include "QmlTestSupport.h"
#include "QueueTestSupport.h"
#include "StatusItem.h"
#include "TestSupport.h"
#include "XSession.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

// Refers to the statically linked plugin by name; without such a reference the linker may drop it
// and its QML module would not load.
Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

// StatusItem is driven through callbacks that only record into the fields below, so a test
// compares shownOn, pastes and quits instead of watching a real application. The clock is a field
// too, and time passes for the tray only when a test changes it.
class TrayOnX : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here leaves out the test body, but googletest still runs TearDown, so TearDown
        // has to cope with a fixture in which nothing was made or started.
        if (!test::XSession::serverRunning())
            GTEST_SKIP() << "needs an X server: " << qgetenv("QUORVEL_NO_X_REASON").toStdString();
        prepare();
    }
    // Kept apart from SetUp so that TrayAnywhere gets the same preparation without the check for
    // an X server.
    void prepare() {
        test::addQuorvelImports(engine);
        mainWindow.resize(400, 300);
        mainWindow.setFlags(Qt::Window);
    }
    void TearDown() override {
        // The order matters. The tray item was built on a plain pointer to the view model, so it
        // goes first. Background work is then waited for while the temporary folder still exists,
        // since that is removed only with the fixture.
        item.reset();
        viewModel.reset();
        BackgroundWork::waitForAll();
        // The host's process has ended when this returns, but Qt learns of it only through the X
        // server, hence the wait that follows.
        test::XSession::stopTrayHost();
        // Until the icon's tray is gone for the next test.
        test::waitUntil([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }, 5s);
    }

    // Starts trayer and waits until Qt sees the tray.
    void startTrayHost() {
        // GTEST_SKIP and the fatal assertions return from this helper only, not from the test.
        // Each caller therefore checks IsSkipped() and HasFatalFailure() right after the call.
        if (!test::XSession::installed("trayer")) GTEST_SKIP() << "needs a tray host: trayer is not installed";
        ASSERT_TRUE(test::XSession::startTrayHost());
        ASSERT_TRUE(test::waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10s));
    }

    // Over `vm` when given, else over the fixture's own view model.
    StatusItem& make(std::optional<StatusItem::Platform> platform = std::nullopt, AppViewModel* vm = nullptr) {
        // The callbacks capture the fixture, so the item must not outlive it. The last argument is
        // read anew at each call, which lets a test advance `now` after the item is made.
        StatusItem::Actions actions;
        actions.showMainWindow = [this](std::optional<SidebarSelection> destination) {
            shownOn.push_back(destination);
        };
        actions.pasteLink = [this] { ++pastes; };
        actions.quit = [this] { ++quits; };
        actions.mainWindowShown = [this] { return mainWindowShown; };
        item = std::make_unique<StatusItem>(engine, vm ? vm : viewModel.get(), std::move(actions),
                                            platform.value_or(StatusItem::Platform::detect()), [this] { return now; });
        return *item;
    }

    // The icon's own window inside the tray, once it is embedded.
    QWidget* embeddedIcon() {
        // Stays null when no icon is embedded within 10 s, and the callers assert on that. An item
        // must have been made first, since the search reads its icon.
        QWidget* found = nullptr;
        test::waitUntil(
            [&] {
                // The widget's class is private to Qt, so it can be recognised only by its class
                // name. Being visible is not enough: the geometry must be filled in too, because
                // tests compare the window's place with it.
                for (QWidget* widget : QApplication::topLevelWidgets())
                    if (QByteArray(widget->metaObject()->className()) == "QSystemTrayIconSys" && widget->isVisible() &&
                        !item->icon()->geometry().isEmpty())
                        found = widget;
                return found != nullptr;
            },
            10s);
        return found;
    }

    // Looked up for every click: the tray may embed the icon anew.
    void clickIcon() {
        QWidget* icon = embeddedIcon();
        ASSERT_TRUE(icon);
        // Qt delivers this click to the widget itself; no pointer moves on the X server and the
        // focus stays where it is. A test that needs the focus to move does that separately.
        QTest::mouseClick(icon, Qt::LeftButton, {}, QPoint(5, 5));
    }

    // Looks an entry up by object name, so the titles can be checked separately. Null when the
    // menu has no such action.
    QAction* menuAction(const char* name) const { return item->menu()->findChild<QAction*>(QLatin1String(name)); }

    // Declared first and so destroyed last: the tray item is built on this engine.
    QQmlEngine engine;
    // What the small window is given: the app-wide view model over a state
    // folder of the test's own, the engine's runs refused.
    QTemporaryDir temp;
    std::shared_ptr<MainThreadExecutor> executor = std::make_shared<LiveMainThreadExecutor>();
    // This initialiser uses `temp` and `executor`, so both must stay declared above it; members
    // are initialised in the order of declaration.
    std::unique_ptr<AppViewModel> viewModel = [this] {
        const QString workspaces = temp.path() + QStringLiteral("/jobs");
        auto files = std::make_shared<FileStore>(temp.path() + QStringLiteral("/data"),
                                                 std::make_shared<LiveArtifactStore>(workspaces));
        // Every tool run ends with exit code 1, so no test on this view model depends on an
        // installed program.
        auto tools = std::make_shared<test::ScriptedRunner>(
            [](const test::ScriptedRunner::Call&) { return test::ScriptedRunner::exited(1); });
        auto jobs = std::make_shared<test::ScriptedJobRunner>(executor, workspaces);
        return std::make_unique<AppViewModel>(test::scriptedAppDependencies(files, tools, jobs, executor));
    }();
    QWindow mainWindow;
    std::unique_ptr<StatusItem> item;
    // Stands still unless a test moves it, so for the tray two clicks in a row happen at the same
    // instant.
    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
    bool mainWindowShown = true;
    // One entry for each request to show the main window; nullopt means that no destination was
    // named.
    std::vector<std::optional<SidebarSelection>> shownOn;
    int pastes = 0;
    int quits = 0;
};

// The same without needing an X server.
class TrayAnywhere : public TrayOnX {
protected:
    // Replaces the base's SetUp without calling it, so the check for an X server does not run.
    void SetUp() override { prepare(); }
};

}  // namespace

TEST_F(TrayOnX, WithATrayHostAClickOpensTheSmallWindowBesideTheIcon) {
    startTrayHost();
    if (IsSkipped() || HasFatalFailure()) return;
    StatusItem& tray = make();
    ASSERT_EQ(tray.form(), TrayForm::popover);
    EXPECT_FALSE(tray.closingMainWindowQuits());
    ASSERT_TRUE(embeddedIcon()) << "the icon appears in the tray";
    // Taken before any click, as the reference for where the small window should open.
    const QRect iconPlace = tray.icon()->geometry();

    // Before the main window's content is on screen a click only brings the application forward.
    mainWindowShown = false;
    clickIcon();
    EXPECT_EQ(shownOn.size(), 1u);
    EXPECT_FALSE(tray.popover());

    mainWindowShown = true;
    clickIcon();
    QQuickWindow* popover = tray.popover();
    ASSERT_TRUE(popover);
    // testFlags asks for every bit. Qt::Tool combines the bits of Popup and Dialog, so a window
    // that is only a Popup would not pass.
    EXPECT_TRUE(popover->flags().testFlags(Qt::Tool | Qt::FramelessWindowHint));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
    EXPECT_EQ(tray.placement(), PopoverPlacement::besideIcon);
    // QRect::bottom() is top + height - 1. An icon that starts at 0 and is 24 high has its bottom
    // at 23, so the window's top may lie from 23 to 33. Sideways it need only span the icon's
    // centre, because it must also stay within the screen.
    const QRect placed = popover->geometry();
    EXPECT_GE(placed.top(), iconPlace.bottom()) << "below the icon of a top panel";
    EXPECT_LE(placed.top(), iconPlace.bottom() + 10);
    EXPECT_TRUE(placed.left() <= iconPlace.center().x() && iconPlace.center().x() <= placed.right());
    EXPECT_TRUE(popover->screen()->geometry().contains(placed));

    // A second click closes it.
    clickIcon();
    EXPECT_FALSE(tray.popover());
    // The clock has not moved since the last click, and still this one opens the window: closing
    // by a click does not hold back the next click, unlike closing by loss of focus below.
    clickIcon();
    ASSERT_TRUE(tray.popover());

    // Losing the focus closes it; the click that took the focus does not reopen it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(tray.popover()));
    // The small window had to be active first, or there would be no focus for the main window to
    // take from it.
    mainWindow.show();
    mainWindow.requestActivate();
    ASSERT_TRUE(test::waitUntil([&] { return !tray.popover(); }));
    clickIcon();
    EXPECT_FALSE(tray.popover()) << "the same click";
    // Just past the guard; until here the clock stood still, so the click above fell inside it.
    now += popoverReopenGuard + 100ms;
    clickIcon();
    ASSERT_TRUE(tray.popover()) << "a later click";

    // Its content opens the main window and closes it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tray.popover()));
    QQuickItem* open = test::findItem(tray.popover()->contentItem(), QStringLiteral("openMainWindow"));
    ASSERT_TRUE(open);
    // Emits the signal directly, so this covers what the button leads to and not its place under
    // the pointer.
    QMetaObject::invokeMethod(open, "clicked");
    EXPECT_FALSE(tray.popover());
    // The first request came from the click made while mainWindowShown was false; this is the
    // second, and it names no destination.
    EXPECT_EQ(shownOn.size(), 2u);
    EXPECT_EQ(shownOn.back(), std::nullopt);
}

TEST_F(TrayOnX, TheIconsMenuOffersOpenPasteLinkAndQuit) {
    startTrayHost();
    if (IsSkipped() || HasFatalFailure()) return;
    StatusItem& tray = make();
    ASSERT_TRUE(embeddedIcon());
    ASSERT_EQ(tray.icon()->contextMenu(), tray.menu());

    QStringList titles;
    // Separators are left out, so the list compares only the entries a user can choose.
    for (QAction* action : tray.menu()->actions())
        if (!action->isSeparator()) titles << action->text();
    EXPECT_EQ(titles, (QStringList{"Open", "Paste Link", "Quit"}));
    menuAction("open")->trigger();
    EXPECT_EQ(shownOn.size(), 1u);
    menuAction("pasteLink")->trigger();
    EXPECT_EQ(pastes, 1);
    // The quit callback only counts, so the test process carries on.
    menuAction("quit")->trigger();
    EXPECT_EQ(quits, 1);
}

// Where the compositor places windows (Wayland) the icon opens the same small
// window, left where the compositor puts it. Runs on any display, offscreen too.
TEST_F(TrayAnywhere, WhereWindowsCannotBePlacedAClickOpensTheSameSmallWindowUnplaced) {
    // The platform is handed in instead of detected, which gives the Wayland behaviour on whatever
    // display the test has.
    StatusItem& tray = make(StatusItem::Platform{true, QStringLiteral("wayland")});
    ASSERT_EQ(tray.form(), TrayForm::popover);
    EXPECT_FALSE(tray.closingMainWindowQuits());

    // Called directly because no icon is embedded here to be clicked.
    tray.togglePopover();
    QQuickWindow* popover = tray.popover();
    ASSERT_TRUE(popover) << "a click opens the small window, not the main one";
    EXPECT_TRUE(shownOn.empty());
    EXPECT_EQ(tray.placement(), PopoverPlacement::byCompositor);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
    for (const char* part :
         {"linkField", "qualityButton", "startButton", "smartModeButton", "statusText", "viewFullQueue"})
        EXPECT_TRUE(test::findItem(popover->contentItem(), QLatin1String(part))) << part;

    // A second click closes it; its content leads into the main window.
    tray.togglePopover();
    EXPECT_FALSE(tray.popover());
    tray.togglePopover();
    ASSERT_TRUE(tray.popover());
    // Looked up in the window just opened; the items found earlier belonged to the one that was
    // closed.
    QQuickItem* fullQueue = test::findItem(tray.popover()->contentItem(), QStringLiteral("viewFullQueue"));
    ASSERT_TRUE(fullQueue);
    QMetaObject::invokeMethod(fullQueue, "clicked");
    EXPECT_FALSE(tray.popover());
    ASSERT_EQ(shownOn.size(), 1u);
    EXPECT_EQ(shownOn.back(), SidebarSelection::queue);
}

TEST_F(TrayOnX, WithoutATrayHostThereIsNoIconAndClosingTheWindowQuits) {
    // Holds only because TearDown waits for the previous test's tray to disappear.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    StatusItem& tray = make();
    EXPECT_EQ(tray.form(), TrayForm::none);
    EXPECT_FALSE(tray.icon());
    // With no icon there would be nothing left to bring a closed main window back.
    EXPECT_TRUE(tray.closingMainWindowQuits());
    tray.togglePopover();
    EXPECT_FALSE(tray.popover());
}

TEST_F(TrayOnX, TheSmallWindowShowsTheQueueQueuesALinkAndPausesADownload) {
    startTrayHost();
    if (IsSkipped() || HasFatalFailure()) return;
    test::LocalHttpServer server;
    const QString clip = test::MediaFixtures::largeVideo(640 * 1024);
    ASSERT_FALSE(clip.isEmpty());
    server.serveFile("/lecture.mp4", clip, {.throttle = {64 * 1024, 8 * 1024}});
    ASSERT_TRUE(server.isListening());
    DownloadItem earlier;
    // A failed entry gives the stored queue a row that can be checked before the link is added.
    earlier.url = QStringLiteral("https://video.example/watch?v=older");
    earlier.title = QStringLiteral("An earlier talk");
    earlier.status = DownloadStatus::failed(QStringLiteral("HTTP Error 404: Not Found"));
    test::RealQueueApp app;
    AppViewModel* vm = app.start({earlier}, 1);
    ASSERT_TRUE(vm);

    StatusItem& tray = make(std::nullopt, vm);
    ASSERT_EQ(tray.form(), TrayForm::popover);
    clickIcon();
    QQuickWindow* popover = tray.popover();
    ASSERT_TRUE(popover);
    ASSERT_TRUE(QTest::qWaitForWindowActive(popover));
    // Searches anew at each call. Rows repeat the same object names, so `under` limits the search
    // to one row.
    const auto find = [&](const QString& name, QQuickItem* under = nullptr) {
        return test::findItem(under ? under : popover->contentItem(), name);
    };
    const auto text = [&](const QString& name, QQuickItem* under = nullptr) {
        return test::textOf(under ? under : popover->contentItem(), name);
    };
    const auto click = [&](QQuickItem* target) { return test::clickItem(popover, target); };

    // The real health and the stored queue.
    EXPECT_EQ(text(QStringLiteral("statusText")), vm->updates()->isRefreshingStatusFeed()
                                                      ? QStringLiteral("Checking status…")
                                                      : QStringLiteral("Video engine ready"));
    QQuickItem* first = find(QStringLiteral("recentRow0"));
    ASSERT_TRUE(first);
    EXPECT_EQ(text(QStringLiteral("recentTitle"), first), "An earlier talk");
    EXPECT_EQ(text(QStringLiteral("queueCount")), "1 in queue");

    // A link typed into the field and Return: it is queued, and the queue file says so.
    const QString link = server.urlString("/lecture.mp4");
    ASSERT_TRUE(click(find(QStringLiteral("linkField"))));
    // toLatin1 gives 0 for a character outside Latin-1; the server's link holds none.
    for (const QChar character : link) QTest::keyClick(popover, character.toLatin1());
    QTest::keyClick(popover, Qt::Key_Return);
    // Checked without waiting: the link is in the queue once Return is handled, while the file
    // follows later and is polled for.
    ASSERT_EQ(vm->engine()->items().size(), 2);
    // The new download comes first, which also makes it recentRow0 from here on. Its id is kept to
    // find it again whatever its position.
    const QUuid live = vm->engine()->items().first().id;
    EXPECT_EQ(vm->engine()->items().first().url, link);
    const auto savedLinks = [&] {
        QFile queueFile(app.dataDir + QStringLiteral("/queue.json"));
        QStringList links;
        // A missing file gives an empty list, as does one that does not parse, so the poll simply
        // tries again.
        if (!queueFile.open(QIODevice::ReadOnly)) return links;
        for (const QJsonValue saved : QJsonDocument::fromJson(queueFile.readAll())[QStringLiteral("data")].toArray())
            links << saved[QStringLiteral("url")].toString();
        return links;
    };
    ASSERT_TRUE(test::waitUntil([&] { return savedLinks().contains(link); })) << "the queue file holds the link";
    EXPECT_EQ(text(QStringLiteral("queueCount")), "2 in queue");

    // Pause in its row, once bytes arrive.
    QQuickItem* row = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            // Fetched in every round, since the row may be rebuilt while the queue changes.
            row = find(QStringLiteral("recentRow0"));
            QQuickItem* bar = row ? find(QStringLiteral("recentBar"), row) : nullptr;
            return bar && bar->isVisible() && bar->property("value").toReal() > 0.05;
        },
        90s));
    EXPECT_TRUE(text(QStringLiteral("recentStatus"), row).endsWith(u'%') ||
                text(QStringLiteral("recentStatus"), row).contains(QStringLiteral("% · ")));
    ASSERT_TRUE(click(find(QStringLiteral("recentPrimary"), row)));
    ASSERT_TRUE(test::waitUntil(
        [&] {
            // Looked up by id in every round, so no pointer is held across changes to the queue.
            const DownloadItem* item = vm->engine()->item(live);
            return item && item->status.kind == DownloadStatus::Kind::paused;
        },
        30s));
    ASSERT_TRUE(test::waitUntil([&] { return text(QStringLiteral("recentStatus"), row).startsWith("Paused "); }));

    // The tray item uses the view model owned by `app`, a local that is destroyed before TearDown
    // runs. The item therefore has to go here, ahead of that view model.
    item.reset();
    app.vm.reset();
}

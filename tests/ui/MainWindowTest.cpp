// The main window as the application loads it: the real QML module offscreen,
// over the app-wide view model on the real file store, with the engine's runs
// scripted.

#include "AppMotionObject.h"
#include "BannerState.h"
#include "FakeLauncher.h"
#include "LocalHttpsServer.h"
#include "MainWindowFixture.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>

// Opens the main window, acts on it with key and mouse events or through the view model, and
// checks that the two agree. MainWindowShell adds a settable clipboard, a recording launcher and
// an optional status feed to the shared fixture. State files and the feed's address have to be in
// place before load(), which builds the view model that reads them; the clipboard is read when
// asked for, so a test may change it later. Results that arrive from background work or in a later
// frame are waited for with waitUntil, the rest are checked at once.
Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

using namespace quorvel;
using test::ScriptedRunner;

namespace {

// Tells a channel listing from the engine's other runs by its flag. The scripted runner picks its
// answer with it, and the shortcut test counts listings with it.
bool isListing(const ScriptedRunner::Call& call) {
    return call.arguments.contains(QStringLiteral("--flat-playlist"));
}

// Whether every scroll bar at or below `root` is shown for good or has faded
// out: the style fades a bar out, after a pause, once it is no longer needed,
// in frames of its own.
bool scrollBarsAtRest(QQuickItem* root) {
    // Matched by class name, which also covers bars derived from it in a style, as the C++ type is
    // not part of Qt's public headers.
    if (root->inherits("QQuickScrollBar")) {
        const auto* handle = root->property("contentItem").value<QQuickItem*>();
        // A handle in the state "active" is shown for good and counts as at rest. Outside that
        // state an opacity above 0 means the fade is still to come or under way, say at 0.4.
        if (handle && handle->state() != QLatin1String("active") && handle->opacity() > 0) return false;
    }
    const QList<QQuickItem*> children = root->childItems();
    // The function is its own predicate, so the walk goes down the whole visual tree. An item
    // without children ends it: all_of over an empty list is true.
    return std::all_of(children.cbegin(), children.cend(), scrollBarsAtRest);
}

// Its load() hides the fixture's, so that the clipboard and the feed are wired in before the view
// model is made.
class MainWindowShell : public test::MainWindowFixture<> {
protected:
    // Kept under its concrete type so that a test can read what was revealed; the fixture's
    // `launcher` points to the same object.
    std::shared_ptr<test::FakeLauncher> revealer = std::make_shared<test::FakeLauncher>();
    // Without a value the view model is told there is no clipboard text.
    std::optional<QString> clipboard;
    // Where the status feed is fetched from; none by default.
    std::optional<QUrl> feedURL;

    // Runs after the fixture's members are initialised, so it can replace the default runner, and
    // before load() hands that runner to the view model.
    MainWindowShell() {
        tools = std::make_shared<ScriptedRunner>([](const ScriptedRunner::Call& call) {
            // Version queries are answered first, then a listing ends with 0; whatever else the
            // engine is asked to run ends with 1.
            if (ScriptedRunner::isVersionQuery(call)) return ScriptedRunner::versionAnswer();
            if (isListing(call)) return ScriptedRunner::exited(0);
            return ScriptedRunner::exited(1);
        });
        launcher = revealer;
        // The About dialog shows this number as "Version 2.4.1".
        bundleInfo = QJsonObject{{QStringLiteral("Version"), QStringLiteral("2.4.1")}};
    }

    // A second store over the same folders, for writing state before the window's view model reads
    // it. Callers wait on the returned future with get(), or load() could read the files too
    // early.
    std::unique_ptr<FileStore> disk() const {
        return std::make_unique<FileStore>(dataDir, std::make_shared<LiveArtifactStore>(workspaces));
    }

    // The window over a view model that has read its state files, opened on
    // `destination`.
    QQuickWindow* load(SidebarSelection destination = SidebarSelection::newDownload) {
        makeViewModel([this](AppViewModel::Dependencies& deps) {
            // Reads the member at the time of the call, so a value set after load() still counts.
            deps.clipboardText = [this] { return clipboard; };
            // Without a feed the update coordinator of the scripted dependencies stays as it is.
            if (!feedURL) return;
            UpdateCoordinator::Options options;
            options.runner = tools;
            options.statusFeedURL = feedURL;
            // The local server's certificate is unknown to the system, so the session needs a
            // configuration that accepts it.
            options.session.sslConfiguration = test::LocalHttpsServer::trustingConfiguration();
            // Loopback addresses keep the release lookup on this machine.
            options.releaseEndpoints = {QUrl(QStringLiteral("http://127.0.0.1:9/api")),
                                        QUrl(QStringLiteral("http://127.0.0.1:9/page")),
                                        std::chrono::milliseconds(500)};
            deps.updates = std::make_unique<UpdateCoordinator>(std::move(options), executor);
        });
        // Comes back null when the QML does not load, which is why the tests assert on load()
        // before they touch the window.
        return openWindow(destination);
    }

    // Follows QObject parents, so it finds commands and dialogs, which are no visual items; item()
    // walks the visual tree instead.
    QObject* object(const QString& name) const { return window->findChild<QObject*>(name); }
    static void click(QObject* button) { QMetaObject::invokeMethod(button, "clicked"); }
    // The screen on show.
    QQuickItem* screen() const { return item(QStringLiteral("screen"))->property("item").value<QQuickItem*>(); }
    QString title() const { return window->title(); }
    // openWindow() goes on after a failed activation. Asserting on this result stops a test before
    // it sends keys to a window that is not active.
    bool activate() {
        window->requestActivate();
        return QTest::qWaitForWindowActive(window);
    }
};

}  // namespace

// Changes the selection from three sides, the view model, a click and the arrow keys, and checks
// that highlight, screen and title stay in step.
TEST_F(MainWindowShell, SidebarScreenAndTitleFollowTheSelectionAndTheQueueBadgeItsCount) {
    ASSERT_TRUE(load());
    ASSERT_TRUE(activate());
    QQuickItem* sidebar = item(QStringLiteral("sidebar"));
    ASSERT_TRUE(sidebar && screen());
    // The rows are, from 0: New Download, Queue, Library, Channels, Settings. The indexes below
    // and the numbers in the names sidebarRow and badge count the same way.
    EXPECT_EQ(sidebar->property("count").toInt(), 5);
    EXPECT_EQ(title(), "New Download — Quorvel");
    EXPECT_EQ(screen()->objectName(), "newDownloadScreen");

    // A selection made elsewhere (a menu, the tray) moves the highlight and the screen.
    vm->setSelection(SidebarSelection::channels);
    EXPECT_EQ(sidebar->property("currentIndex").toInt(), 3);
    EXPECT_EQ(screen()->objectName(), "channelsScreen");
    EXPECT_EQ(title(), "Channels — Quorvel");

    // A click on a row writes the selection.
    QPointer<QQuickItem> channels = screen();
    QQuickItem* search = item(QStringLiteral("channelSearchField"));
    // The click gives the field the focus; the typed text is there to be found gone when the
    // screen is shown again.
    ASSERT_TRUE(search && test::clickItem(window, search));
    test::typeText(window, QStringLiteral("news"));
    ASSERT_EQ(search->property("text").toString(), "news");
    ASSERT_TRUE(test::clickItem(window, item(QStringLiteral("sidebarRow1"))));
    EXPECT_EQ(vm->selection(), SidebarSelection::queue);
    EXPECT_EQ(sidebar->property("currentIndex").toInt(), 1);
    EXPECT_EQ(screen()->objectName(), "queueScreen");
    EXPECT_EQ(title(), "Queue — Quorvel");
    // A screen is kept once made, and its view state starts afresh each time it is shown.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A QPointer turns null when its object is deleted. Deferred deletions have just been carried
    // out, so a screen given up with deleteLater() would show up here.
    ASSERT_TRUE(channels) << "the screen left is kept";
    EXPECT_FALSE(channels->isVisible()) << "one screen on show";
    vm->setSelection(SidebarSelection::channels);
    // The same pointer as before: the screen was shown again and not built anew.
    EXPECT_EQ(screen(), channels.data());
    EXPECT_TRUE(channels->isVisible());
    EXPECT_EQ(search->property("text").toString(), "") << "the search starts empty again";

    // The arrow keys move the selection within the sidebar, which then follows
    // selections made elsewhere again.
    sidebar->forceActiveFocus();
    // From Channels, row 3, Down goes to Settings, row 4; a second Down has nowhere to go, and Up
    // returns to row 3.
    QTest::keyClick(window, Qt::Key_Down);
    EXPECT_EQ(vm->selection(), SidebarSelection::settings);
    QTest::keyClick(window, Qt::Key_Down);
    EXPECT_EQ(vm->selection(), SidebarSelection::settings) << "the last row stays";
    QTest::keyClick(window, Qt::Key_Up);
    EXPECT_EQ(vm->selection(), SidebarSelection::channels);
    EXPECT_EQ(sidebar->property("currentIndex").toInt(), 3);
    // In QML, a plain assignment to currentIndex would remove a binding on it. A change from
    // outside after the key presses shows that the highlight still follows.
    vm->setSelection(SidebarSelection::library);
    EXPECT_EQ(sidebar->property("currentIndex").toInt(), 2);

    QQuickItem* badge = item(QStringLiteral("badge1"));
    ASSERT_TRUE(badge);
    EXPECT_FALSE(badge->isVisible()) << "no badge at 0";
    // The job runner holds its jobs, so the three downloads stay in the queue and the count cannot
    // drop meanwhile.
    for (int i = 0; i < 3; ++i) enqueue(QStringLiteral("https://example.com/watch?v=%1").arg(i));
    ASSERT_EQ(vm->queueCount(), 3);
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(badge->property("text").toString(), "3");
    // The rows besides the Queue's, which is row 1.
    for (int row : {0, 2, 3, 4}) {
        QQuickItem* other = item(QStringLiteral("badge%1").arg(row));
        ASSERT_TRUE(other);
        EXPECT_FALSE(other->isVisible()) << row;
    }
}

TEST_F(MainWindowShell, OpensOnTheDestinationChosenBeforeIt) {
    // The selection is set before the QML is loaded. A sidebar that wrote back its own starting
    // row while being made would turn Library into New Download.
    ASSERT_TRUE(load(SidebarSelection::library));
    EXPECT_EQ(vm->selection(), SidebarSelection::library) << "the sidebar keeps it";
    EXPECT_EQ(item(QStringLiteral("sidebar"))->property("currentIndex").toInt(), 2);
    ASSERT_TRUE(screen());
    EXPECT_EQ(screen()->objectName(), "libraryScreen");
    EXPECT_EQ(title(), "Library — Quorvel");
}

// The New Download form is kept like every screen: its link field takes the
// keys each time its shortcut shows it; a click on the sidebar or its arrow keys
// leave the keys with the sidebar, which goes on moving the selection.
TEST_F(MainWindowShell, TheLinkFieldTakesTheKeysAsTheFormIsShownAndTheSidebarKeepsItsArrows) {
    // Opened on the Queue, so that Ctrl+1 shows the form for the first time in this window.
    ASSERT_TRUE(load(SidebarSelection::queue));
    ASSERT_TRUE(activate());
    QQuickItem* sidebar = item(QStringLiteral("sidebar"));
    QTest::keyClick(window, Qt::Key_1, Qt::ControlModifier);
    QPointer<QQuickItem> form = screen();
    ASSERT_EQ(form->objectName(), "newDownloadScreen");
    QQuickItem* link = test::findItem(form, QStringLiteral("linkField"));
    ASSERT_TRUE(link && link->hasActiveFocus()) << "the form opens with its link field taking the keys";

    // The form exists by now, so focus given just at its creation would not pass. Each round
    // leaves for the Library and comes back.
    for (int again = 0; again < 2; ++again) {
        QTest::keyClick(window, Qt::Key_3, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_1, Qt::ControlModifier);
        ASSERT_EQ(screen(), form.data()) << "the form is kept";
        EXPECT_TRUE(link->hasActiveFocus()) << "shown again, the link field takes the keys";
    }
    // Typed without a click first: the text reaches the view model because the field really has
    // the keys.
    test::typeText(window, QStringLiteral("ab"));
    EXPECT_EQ(vm->previewVM()->pasteURL(), "ab");

    // Row 0 is already selected, so this click changes no selection and still has to move the
    // focus.
    ASSERT_TRUE(test::clickItem(window, item(QStringLiteral("sidebarRow0"))));
    EXPECT_TRUE(sidebar->hasActiveFocus()) << "a click on the sidebar leaves it the keys";
    QTest::keyClick(window, Qt::Key_Down);
    ASSERT_EQ(vm->selection(), SidebarSelection::queue);
    // Up shows the form again, this time through the sidebar. Were the link field to take the
    // focus here, the next Down would go to the field and the selection would stay on New
    // Download.
    QTest::keyClick(window, Qt::Key_Up);
    ASSERT_EQ(vm->selection(), SidebarSelection::newDownload);
    EXPECT_TRUE(sidebar->hasActiveFocus()) << "the form shown through the sidebar leaves it the keys";
    QTest::keyClick(window, Qt::Key_Down);
    EXPECT_EQ(vm->selection(), SidebarSelection::queue);
}

// The application brings the Queue forward (a link handed over, the tray) while
// the form's link field has the keys: the Queue takes them, so that what is
// typed next reaches no hidden field and no hidden cursor keeps blinking.
TEST_F(MainWindowShell, AScreenTheApplicationBringsForwardTakesTheKeysFromTheHiddenOne) {
    ASSERT_TRUE(load());
    ASSERT_TRUE(activate());
    QQuickItem* link = item(QStringLiteral("linkField"));
    ASSERT_TRUE(link && link->hasActiveFocus());

    // Set on the view model directly, so no click or shortcut moves the focus along the way.
    vm->setSelection(SidebarSelection::queue);
    ASSERT_EQ(screen()->objectName(), "queueScreen");
    EXPECT_FALSE(link->hasActiveFocus());
    EXPECT_FALSE(link->property("cursorVisible").toBool()) << "no cursor blinks in the hidden form";
    // Asserted because the next line reads through the pointer, which is null when nothing in the
    // window has the focus.
    ASSERT_TRUE(window->activeFocusItem());
    EXPECT_TRUE(window->activeFocusItem()->isVisible()) << window->activeFocusItem()->objectName().toStdString();
    test::typeText(window, QStringLiteral("ab"));
    EXPECT_EQ(vm->previewVM()->pasteURL(), "") << "nothing typed into the hidden form";
}

// A progress report on the Queue is drawn in one frame, however its status text
// changes width: a layout resized while it is being laid out would ask for a
// second frame that draws nothing new.
TEST_F(MainWindowShell, AProgressReportOnTheQueueIsDrawnInOneFrame) {
    // Nothing slides or turns: every frame counted is a report's.
    struct MotionReduced {
        // The motion object is shared beyond this test. The destructor takes the override back
        // even when a failed ASSERT leaves the test early.
        MotionReduced() { AppMotionObject::instance()->setReduceMotionOverride(true); }
        ~MotionReduced() { AppMotionObject::instance()->setReduceMotionOverride(std::nullopt); }
    } const reduced;
    ASSERT_TRUE(load(SidebarSelection::queue));
    const QUuid id = enqueue(QStringLiteral("https://video.example/watch?v=frames"));
    // Reports are sent once the runner has the job, so that they concern a running download.
    ASSERT_TRUE(test::waitUntil([&] { return jobs->isRunning(id); }));
    // The second argument stays at 1 << 30, so the texts differ through progress, speed and
    // remaining time alone.
    const auto report = [&](double progress, double speed, qint64 eta) {
        jobs->send(JobEvents::StatusChanged{id, DownloadStatus::downloading(progress, 1LL << 30, speed, eta)});
    };
    // A first report moves the row from waiting to downloading. That larger change has to be drawn
    // before the counting starts.
    report(0.10, 4.2e6, 240);
    ASSERT_TRUE(test::waitUntil([&] { return text(QStringLiteral("statusPart0")).startsWith("10%"); }));
    // A pill still refreshing could ask for frames of its own, which would be counted as a
    // report's.
    ASSERT_TRUE(test::waitUntil([&] { return !item(QStringLiteral("statusPill"))->property("refreshing").toBool(); }));
    // The bars the window's first layout showed may still be fading out on a busy machine.
    ASSERT_TRUE(test::waitUntil([&] { return scrollBarsAtRest(window->contentItem()); }));

    int frames = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, [&] { ++frames; });
    // Asks for one frame and waits for it, which shows that the counter works before the reports
    // rely on it.
    window->update();
    ASSERT_TRUE(test::waitUntil([&] { return frames > 0; }));
    // Each a pixel or two along the bar, with a text narrower or wider than before.
    struct Step {
        double progress, speed;
        qint64 eta;
    } const steps[] = {{0.11, 12.5e6, 71}, {0.12, 0.9e6, 3600}, {0.13, 128e6, 5}, {0.14, 4.2e6, 240}};
    for (const Step& step : steps) {
        // Set back before the report is sent; afterwards, its frame might already have been
        // counted and lost.
        frames = 0;
        const QString before = text(QStringLiteral("statusPart0"));
        report(step.progress, step.speed, step.eta);
        ASSERT_TRUE(test::waitUntil([&] { return frames > 0; })) << step.progress;
        // A frame asked for while the report's frame was drawn is due before this wait ends.
        QTest::qWait(50);
        // The text has to differ, or the one frame might have been drawn for something other than
        // the report.
        EXPECT_NE(text(QStringLiteral("statusPart0")), before);
        // A layout that asked for another pass would make this 2.
        EXPECT_EQ(frames, 1) << text(QStringLiteral("statusPart0")).toStdString();
    }
}

// Raises two notices at once and dismisses them in turn: recovery first, then the failed write,
// then no banner.
TEST_F(MainWindowShell, BannerShowsTheModelsNoticesOneAtATime) {
    // Unreadable settings are set aside, and the notice offers the kept copy.
    ASSERT_TRUE(test::writeFile(dataDir + QStringLiteral("/settings.json"), "{ not json"));
    ASSERT_TRUE(load());
    auto* banner = item(QStringLiteral("banner"))->property("model").value<BannerState*>();
    ASSERT_TRUE(banner);
    ASSERT_EQ(banner->kind(), BannerState::DataRecovery);
    // A missing path becomes an empty string, so the assertion below fails cleanly where value()
    // would throw.
    const QString backup = vm->dataRecoveryBackupPath().value_or(QString());
    ASSERT_FALSE(backup.isEmpty());
    EXPECT_TRUE(banner->showsAction());

    // Raised while the recovery notice is on show, which it must not push aside.
    vm->setLastWriteFailed(true);
    EXPECT_EQ(banner->kind(), BannerState::DataRecovery) << "the recovery notice comes first";

    banner->performAction();
    // The backup is revealed in the background, so the launcher's record is waited for.
    ASSERT_TRUE(test::waitUntil([&] { return !revealer->revealed().isEmpty(); }));
    EXPECT_EQ(revealer->revealed().front().toLocalFile(), backup);
    EXPECT_EQ(banner->kind(), BannerState::DataRecovery) << "showing the backup keeps the banner";

    // Dismissing clears the notice in the view model itself, which is what lets the next one come
    // up.
    banner->dismiss();
    EXPECT_FALSE(vm->dataRecoveryNotice());
    EXPECT_EQ(banner->kind(), BannerState::DiskWriteFailure);
    banner->dismiss();
    EXPECT_FALSE(vm->lastWriteFailed());
    EXPECT_FALSE(item(QStringLiteral("banner"))->isVisible());
}

// The feed's sentence is outside text: markup in it is shown as written, in the
// labels and in every tooltip that carries it.
TEST_F(MainWindowShell, FeedTextsShowAsWrittenAlsoInTooltips) {
    test::LocalHttpsServer feed;
    // Bold text, a link and an image: as rich text the tags would vanish from view, and the image
    // would be looked up on the disk.
    const QString sentence =
        QStringLiteral("<b>Slow</b> today <a href=\"https://evil.example/\">fix it</a><img src=\"file:///etc/x\">");
    test::LocalHttpsServer::Answer answer;
    answer.body = QJsonDocument(QJsonObject{{QStringLiteral("level"), QStringLiteral("degraded")},
                                            {QStringLiteral("messageDegraded"), sentence}})
                      .toJson();
    feed.serve(QStringLiteral("/status.json"), answer);
    // Set before load(), which builds the update coordinator around this address.
    feedURL = feed.url(QStringLiteral("/status.json"));
    ASSERT_TRUE(load());
    vm->updates()->refreshStatusFeed();
    // Equal to the sentence served, so the markup came through the feed unchanged.
    ASSERT_TRUE(test::waitUntil([&] { return vm->updates()->health().copy == sentence; }));
    EXPECT_EQ(item(QStringLiteral("message"))->property("text").toString(), sentence);

    // Hover the pill and the banner's sentence, so each of their tooltips exists.
    for (const char* name : {"statusPill", "message"}) {
        QQuickItem* target = item(QString::fromLatin1(name));
        ASSERT_TRUE(target) << name;
        // Mouse events take window coordinates, so the item's centre is mapped out of its own.
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseMove(window, centre.toPoint());
        QCoreApplication::processEvents();
    }
    std::vector<QObject*> tooltips;
    // A tooltip can belong to the engine and not to the window, so both object trees are searched,
    // at every depth.
    for (QObject* root : {static_cast<QObject*>(engine.get()), static_cast<QObject*>(window)})
        for (QObject* candidate : root->findChildren<QObject*>())
            if (candidate->inherits("QQuickToolTip")) tooltips.push_back(candidate);
    int carryingTheSentence = 0;
    for (QObject* tooltip : tooltips) {
        auto* content = tooltip->property("contentItem").value<QQuickItem*>();
        ASSERT_TRUE(content) << tooltip->objectName().toStdString();
        EXPECT_EQ(content->property("textFormat").toInt(), Qt::PlainText) << tooltip->objectName().toStdString();
        // Compared by its start, so a tooltip that adds words after the sentence counts too.
        if (tooltip->property("text").toString().startsWith(sentence)) ++carryingTheSentence;
    }
    // Without this the loop would also pass if no tooltip carried the sentence.
    EXPECT_GE(carryingTheSentence, 1);
}

TEST_F(MainWindowShell, EveryMenuShortcutReachesItsCommand) {
    DownloadItem finished;
    finished.url = QStringLiteral("https://example.com/watch?v=done");
    finished.status = DownloadStatus::completed();
    // Saved and waited for before load(): the finished download gives Clear Completed something to
    // remove, and the channel below gives the check something to list.
    disk()->saveItems({finished}).get();
    MonitoredChannel channel;
    channel.url = QStringLiteral("https://example.com/@someone");
    disk()->saveChannels({channel}).get();
    ASSERT_TRUE(load());
    ASSERT_TRUE(activate());

    const auto press = [&](const char* keys) { QTest::keySequence(window, QKeySequence(QString::fromLatin1(keys))); };
    // Counts the calls recorded so far. The tests of Ctrl+R and Ctrl+Shift+R compare a count
    // before and after, as opening the window may have run the engine already.
    const auto listings = [&] {
        int count = 0;
        for (const auto& call : tools->calls()) count += isListing(call);
        return count;
    };
    const auto versionQueries = [&] {
        int count = 0;
        for (const auto& call : tools->calls()) count += ScriptedRunner::isVersionQuery(call);
        return count;
    };

    struct Destination {
        const char* keys;
        SidebarSelection expected;
    } const destinations[] = {
        {"Ctrl+2", SidebarSelection::queue},       {"Ctrl+3", SidebarSelection::library},
        {"Ctrl+4", SidebarSelection::channels},    {"Ctrl+5", SidebarSelection::settings},
        {"Ctrl+1", SidebarSelection::newDownload}, {"Ctrl+,", SidebarSelection::settings},
        {"Ctrl+N", SidebarSelection::newDownload},
    };
    // The order makes each press a change: the window opens on New Download, and no two neighbours
    // in the list lead to the same screen.
    for (const Destination& d : destinations) {
        press(d.keys);
        EXPECT_EQ(vm->selection(), d.expected) << d.keys;
    }

    vm->setSelection(SidebarSelection::library);
    // The blanks in front and the newline at the end have to be gone from the link field.
    clipboard = QStringLiteral("  https://example.com/watch?v=pasted\n");
    press("Ctrl+Shift+V");
    EXPECT_EQ(vm->previewVM()->pasteURL(), "https://example.com/watch?v=pasted");
    EXPECT_EQ(vm->selection(), SidebarSelection::newDownload);

    // The download saved before load() was read back, so the empty list below is the shortcut's
    // doing.
    ASSERT_EQ(vm->engine()->items().size(), 1);
    press("Ctrl+Shift+K");
    EXPECT_TRUE(vm->engine()->items().isEmpty()) << "Clear Completed";

    const int queriesBefore = versionQueries();
    press("Ctrl+R");
    // Checked without waiting: the refresh has to be under way by the time the key press returns.
    EXPECT_TRUE(vm->updates()->isRefreshingStatusFeed());
    EXPECT_TRUE(test::waitUntil([&] { return versionQueries() > queriesBefore; })) << "Refresh Status Feed";

    const int listingsBefore = listings();
    press("Ctrl+Shift+R");
    EXPECT_TRUE(test::waitUntil([&] { return listings() > listingsBefore; })) << "Check Monitored Channels";

    press("Ctrl+Q");
    // The fixture's Quit command just counts, so the window stays open for the rest of the test.
    EXPECT_EQ(quits, 1);

    // The commands without a shortcut.
    QSignalSpy alerts(vm->updater(), &UpdaterBridge::alertRequested);
    QMetaObject::invokeMethod(object(QStringLiteral("checkForUpdatesCommand")), "trigger");
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_TRUE(object(QStringLiteral("updateAlert"))->property("visible").toBool());
    // Closed again so that the alert does not stand in front of the About dialog.
    QMetaObject::invokeMethod(object(QStringLiteral("updateAlert")), "close");

    QMetaObject::invokeMethod(object(QStringLiteral("aboutCommand")), "trigger");
    EXPECT_TRUE(object(QStringLiteral("aboutDialog"))->property("visible").toBool());
    EXPECT_EQ(object(QStringLiteral("aboutVersion"))->property("text").toString(), "Version 2.4.1");
}

TEST_F(MainWindowShell, PicturesInALightAndADarkPalette) {
    ASSERT_TRUE(load());
    // Gives the Queue rows to draw, so the pictures hold more than an empty screen.
    for (int i = 0; i < 3; ++i) enqueue(QStringLiteral("https://example.com/watch?v=%1").arg(i));
    vm->setSelection(SidebarSelection::queue);

    const QList<QImage> pictures = test::picturesInBothPalettes(window, QStringLiteral("main-window"));
    ASSERT_EQ(pictures.size(), 2);
    // Averages every fourth pixel of every fourth row. The divisor rounds up as the loops do: a
    // height of 10 takes rows 0, 4 and 8, and (10 + 3) / 4 is 3.
    const auto meanLightness = [](const QImage& image) {
        qint64 sum = 0;
        for (int y = 0; y < image.height(); y += 4)
            for (int x = 0; x < image.width(); x += 4) sum += QColor(image.pixel(x, y)).lightness();
        return double(sum) / ((image.height() + 3) / 4 * ((image.width() + 3) / 4));
    };
    const double lightness[2] = {meanLightness(pictures[0]), meanLightness(pictures[1])};
    // The light picture comes first. Lightness runs from 0 to 255, so a gap of 60 is more than a
    // few recoloured controls would give.
    EXPECT_GT(lightness[0], lightness[1] + 60) << "the dark palette darkens the whole window";
}

TEST_F(MainWindowShell, ScreensReadAndWriteTheSettingsThroughTheirControls) {
    ASSERT_TRUE(load());
    ASSERT_TRUE(vm->settingsLoaded());
    // Made on the window's own engine, where the module and the view model are already in use.
    QQmlComponent component(engine.get());
    component.setData(R"(
        import QtQml
        import Quorvel
        QtObject {
            id: root
            required property AppViewModel vm
            property SettingSwitch smartSwitch: SettingSwitch {
                vm: root.vm
                key: "isSmartModeEnabled"
            }
            property SettingsScreenModel screen: SettingsScreenModel {
                vm: root.vm
            }
            readonly property string quality: screen.qualityLabels[screen.qualityIndex]
            readonly property bool smart: smartSwitch.checked
            function edit() {
                screen.qualityIndex = 2
                smartSwitch.checked = true
                screen.concurrencyIndex = 99
                screen.audioFormatIndex = -1
                screen.browsers.cookieSourceIndex = 3
            }
        })",
                      QUrl());
    // The root declares `vm` as required, so it has to be passed at creation; without it no object
    // is made and errorString() tells why.
    std::unique_ptr<QObject> screen(
        component.createWithInitialProperties({{QStringLiteral("vm"), QVariant::fromValue(vm.get())}}));
    ASSERT_TRUE(screen) << component.errorString().toStdString();
    // The starting values, so that the changes below can be told from defaults.
    EXPECT_EQ(screen->property("quality").toString(), "1080p");
    EXPECT_FALSE(screen->property("smart").toBool());

    // Runs three valid edits and two out of range: quality index 2 is 720p and cookie source index
    // 3 is Firefox, while 99 and -1 match no entry.
    QMetaObject::invokeMethod(screen.get(), "edit");
    const AppSettings& settings = vm->settings();
    EXPECT_EQ(settings.defaultOptions.quality, DownloadQuality::sevenTwenty());
    EXPECT_TRUE(settings.isSmartModeEnabled);
    // Compared with freshly made settings, so the check holds whatever the default number is.
    EXPECT_EQ(settings.maxConcurrentDownloads, AppSettings().maxConcurrentDownloads)
        << "a choice the picker doesn't have changes nothing";
    EXPECT_EQ(settings.defaultOptions.audioFormat, AudioFormat::mp3) << "no choice changes nothing";
    EXPECT_EQ(settings.defaultOptions.browserCookies, BrowserCookieSource::firefox);
    EXPECT_EQ(screen->property("quality").toString(), "720p") << "bindings follow";
    EXPECT_TRUE(screen->property("smart").toBool());
}

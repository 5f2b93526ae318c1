// The Queue screen in the main window as the application loads it: the real QML
// module offscreen over the app-wide view model, its engine running whole
// downloads from the local server through the real job runner, driven with
// real mouse and key events.

#include "AppCommands.h"
#include "BackgroundWork.h"
#include "LocalHttpServer.h"
#include "MediaFixtures.h"
#include "QmlTestSupport.h"
#include "QueueScreenModel.h"
#include "QueueTestSupport.h"
#include "RecordingClipboard.h"

#include <QtQuickTest/quicktest.h>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

using Kind = DownloadStatus::Kind;

// Builds an item in whatever state `status` gives, not just a waiting one. The link takes the
// first four characters of the title, so "Mountain timelapse" becomes watch?v=Moun and "Talk"
// stays whole.
DownloadItem queued(const QString& title, DownloadStatus status) {
    DownloadItem item;
    item.url = QStringLiteral("https://video.example/watch?v=") + title.left(4);
    item.title = title;
    item.status = std::move(status);
    return item;
}

// Nothing is loaded on construction: a test first prepares its server files and stored items, then
// calls load(). The helpers that look through `window` or `screen` need load() to have succeeded,
// as both are null until then.
class QueueWindow : public ::testing::Test {
protected:
    LocalHttpServer server;
    RealQueueApp app;
    std::shared_ptr<test::RecordingClipboard> clipboard = std::make_shared<test::RecordingClipboard>();
    std::unique_ptr<AppCommands> commands;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow* window = nullptr;
    QueueScreenModel* screen = nullptr;

    // The order matters. The QML engine was handed raw pointers to the view model and the
    // commands, and the commands refer to the view model, so each goes before what it points to.
    void TearDown() override {
        engine.reset();
        commands.reset();
        app.vm.reset();
        // Background work has to end before the fixture's members go, since `app` owns the
        // temporary folder it may still be using.
        BackgroundWork::waitForAll();
    }

    // Returns null as soon as a step fails, so that ASSERT_TRUE(load(...)) stops the test before
    // it touches a missing window. `queue` is newest first, and a single download may run at a
    // time.
    QQuickWindow* load(const QList<DownloadItem>& queue) {
        if (!app.start(queue, 1)) return nullptr;
        commands = std::make_unique<AppCommands>(
            *app.vm, [] {}, nullptr, QJsonObject{});
        engine = std::make_unique<QQmlApplicationEngine>();
        window = loadMainWindow(*engine, app.vm.get(), commands.get());
        if (!window) return nullptr;
        window->resize(1100, 760);
        app.vm->setSelection(SidebarSelection::queue);
        screen = window->findChild<QueueScreenModel*>(QStringLiteral("queueModel"));
        if (!screen) return nullptr;
        // Copies land in the fixture's own recorder, where a test can read them back, and the
        // system clipboard is left alone.
        screen->setClipboard(clipboard);
        window->requestActivate();
        // Key events need an active window. This is an EXPECT because gtest's ASSERT macros cannot
        // be used in a function that returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        return window;
    }

    // Rows repeat the same object names, such as "statusPart0", so pass the row as `under` to look
    // inside that one. A null `under` searches the whole window.
    QQuickItem* item(const QString& name, QQuickItem* under = nullptr) const {
        return findItem(under ? under : window->contentItem(), name);
    }
    QString text(const QString& name, QQuickItem* under = nullptr) const {
        return textOf(under ? under : window->contentItem(), name);
    }
    // Mouse events take window coordinates. The centre is worked out in the item's own space,
    // (100, 20) for one of 200 by 40, and then mapped to the scene.
    QPoint centreOf(QQuickItem* target) const {
        return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    }
    bool click(QQuickItem* target, Qt::MouseButton button = Qt::LeftButton) {
        return clickItem(window, target, button);
    }
    bool click(const QString& name, QQuickItem* under = nullptr) { return click(item(name, under)); }
    // The list's row of the item.
    QQuickItem* rowOf(const QUuid& id) const {
        // The id is turned into its current row number, which shifts as items come and go. The
        // result is null when the filter hides the item, and also while the list has not created
        // the row yet, so callers wait for it.
        const int row = screen->rows()->rowOf(id);
        return row < 0 ? nullptr : item(QStringLiteral("queueRow%1").arg(row));
    }
    // Clicks Clear All and waits for its confirmation; null when it does not open.
    QObject* openClearAll() {
        QObject* dialog = window->findChild<QObject*>(QStringLiteral("clearAllDialog"));
        if (!dialog || !click(QStringLiteral("clearAllButton"))) return nullptr;
        // A Qt Quick popup reports "opened" only once its enter transition is over, so the dialog
        // is ready for clicks when this returns.
        return waitUntil([&] { return dialog->property("opened").toBool(); }) ? dialog : nullptr;
    }
    // An id the engine no longer knows reads as queued, so this cannot tell a removed item from a
    // waiting one. Tests of removal ask the engine for the item instead.
    Kind kindOf(const QUuid& id) const {
        const DownloadItem* found = app.vm->engine()->item(id);
        return found ? found->status.kind : Kind::queued;
    }
};

}  // namespace

TEST_F(QueueWindow, AUserFollowsStepsAndClearsTheQueue) {
    const QString clip = MediaFixtures::largeVideo(640 * 1024);
    ASSERT_FALSE(clip.isEmpty());
    // The throttle stretches the transfer, so that it is still under way while the test watches,
    // pauses and resumes it.
    server.serveFile("/lecture.mp4", clip, {.throttle = {64 * 1024, 8 * 1024}});
    ASSERT_TRUE(server.isListening());

    // Some history in every kind of state, stored by an earlier run.
    DownloadItem done = queued("Mountain timelapse", DownloadStatus::completed());
    done.totalBytes = 48 * 1024 * 1024;
    done.usedFallback = true;
    done.options.quality = DownloadQuality::fourK();
    done.deliveredHeight = 1440;
    done.options.enableSponsorBlock = true;
    DownloadItem failed =
        queued("Members-only stream",
               DownloadStatus::failed(QStringLiteral("ERROR: [youtube] x1: Join this channel to get access to "
                                                     "members-only content like this video")));
    DownloadItem trimmed = queued("Conference keynote", DownloadStatus::trimFailed(QStringLiteral("Cut failed")));
    DownloadItem paused = queued("Cooking basics", DownloadStatus::paused(0.42));
    paused.options.quality = DownloadQuality::audioOnly();
    paused.options.audioFormat = AudioFormat::opus;
    // The order sets the row numbers used below: `paused` is row 0 here and becomes row 1 once the
    // live download is put in front. None of the four is waiting or downloading, so the only
    // download slot is free.
    ASSERT_TRUE(load({paused, trimmed, failed, done}));
    QQuickItem* queueScreen = item(QStringLiteral("queueScreen"));
    ASSERT_TRUE(queueScreen && queueScreen->isVisible());
    EXPECT_EQ(text(QStringLiteral("queueCount")), "4 items");

    // A queued link appears as the first row, its status and bar following the transfer.
    const QUuid live = app.vm->engine()->enqueue({.url = server.urlString("/lecture.mp4")});
    ASSERT_TRUE(waitUntil([&] { return rowOf(live) != nullptr; }));
    EXPECT_EQ(screen->rows()->rowOf(live), 0) << "newest first";
    // The row, its bar and its button are held through pausing, resuming and the right click. None
    // of them is used after Delete changes the rows.
    QQuickItem* row = rowOf(live);
    QQuickItem* bar = item(QStringLiteral("statusBar"), row);
    ASSERT_TRUE(bar);
    // The long limit covers the real tools starting up before the first bytes arrive. On a timeout
    // the row's own status text is printed, which tells a failed download from a slow one.
    ASSERT_TRUE(waitUntil([&] { return bar->isVisible() && bar->property("value").toReal() > 0.05; }, 90s))
        << text(QStringLiteral("statusPart0"), row).toStdString();
    // A percent sign followed by a middle dot means the status gives more than the bare
    // percentage.
    EXPECT_TRUE(text(QStringLiteral("statusPart0"), row).contains(QStringLiteral("% \u00b7 ")))
        << text(QStringLiteral("statusPart0"), row).toStdString();
    EXPECT_EQ(text(QStringLiteral("queueCount")), "5 items");
    // Taken while the transfer runs, so the pictures include a row with a visible bar.
    EXPECT_EQ(picturesInBothPalettes(window, QStringLiteral("queue")).size(), 2);

    // Pause and Resume from the row's own button, clicked with the mouse.
    QQuickItem* primary = item(QStringLiteral("primaryAction"), row);
    ASSERT_TRUE(primary);
    QTest::mouseMove(window, centreOf(row));
    // The actions appear only gradually under the pointer, so the test waits for full opacity
    // before it reads and clicks the button.
    ASSERT_TRUE(waitUntil([&] { return item(QStringLiteral("actionCluster"), row)->opacity() == 1.0; }))
        << "hovering shows the actions";
    EXPECT_EQ(primary->property("text").toString(), "Pause");
    ASSERT_TRUE(click(primary));
    // The state is read from the engine, not the row, and the limit leaves time for the real job
    // to stop.
    ASSERT_TRUE(waitUntil([&] { return kindOf(live) == Kind::paused; }, 30s));
    EXPECT_TRUE(text(QStringLiteral("statusPart0"), row).startsWith("Paused at "));
    EXPECT_EQ(primary->property("text").toString(), "Resume");
    ASSERT_TRUE(click(primary));
    // Resume must leave the paused state at once, so this is checked without waiting. The item may
    // pass through queued first, which is why downloading gets a wait of its own.
    EXPECT_NE(kindOf(live), Kind::paused);
    ASSERT_TRUE(waitUntil([&] { return kindOf(live) == Kind::downloading; }, 30s));

    // Copy Link from the context menu, opened with a right click.
    ASSERT_TRUE(click(row, Qt::RightButton));
    QObject* menu = window->findChild<QObject*>(QStringLiteral("queueRowMenu"));
    ASSERT_TRUE(menu);
    ASSERT_TRUE(waitUntil([&] { return menu->property("opened").toBool(); }));
    QQuickItem* copy = nullptr;
    // The entry may not exist the moment the menu opens. The lambda stores what it finds, so
    // `copy` is the item seen by the last try.
    ASSERT_TRUE(waitUntil([&] { return (copy = item(QStringLiteral("menuEntry Copy Link"))) != nullptr; }));
    ASSERT_TRUE(click(copy));
    // Comparing the whole list also shows that the link was copied exactly once.
    EXPECT_EQ(clipboard->texts, QStringList{server.urlString("/lecture.mp4")});
    // The menu must be gone entirely, or the next key press would go to it and not to the list.
    ASSERT_TRUE(waitUntil([&] { return !menu->property("visible").toBool(); }));

    // The keyboard: Down moves to the next row, the Menu key or Shift+F10 opens its menu, Delete removes it.
    QTest::keyClick(window, Qt::Key_Down);
    ASSERT_EQ(screen->focusedRow(), 1);
    EXPECT_EQ(screen->focusedItemID(), paused.id);
    QTest::keyClick(window, Qt::Key_Menu);
    ASSERT_TRUE(waitUntil([&] { return menu->property("opened").toBool(); }));
    // The live download is running and would not offer Resume first, so this shows the menu
    // belongs to the focused row and not to the one right-clicked earlier.
    EXPECT_EQ(screen->menu()->texts().first(), "Resume Download");
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !menu->property("visible").toBool(); }));
    QTest::keyClick(window, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return menu->property("opened").toBool(); })) << "Shift+F10 opens it too";
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !menu->property("visible").toBool(); }));
    QTest::keyClick(window, Qt::Key_Delete);
    EXPECT_EQ(app.vm->engine()->item(paused.id), nullptr);
    EXPECT_EQ(text(QStringLiteral("queueCount")), "4 items");

    // The filter: nothing completed is left after Clear Completed; Show All brings the rows back.
    ASSERT_TRUE(click(QStringLiteral("clearCompletedButton")));
    // Only `done` goes: a failed trim does not count as completed. With nothing completed left,
    // the button turns itself off.
    EXPECT_EQ(app.vm->engine()->item(done.id), nullptr);
    EXPECT_FALSE(item(QStringLiteral("clearCompletedButton"))->isEnabled());
    ASSERT_TRUE(click(QStringLiteral("queueFilterSegment2")));
    EXPECT_TRUE(item(QStringLiteral("filteredEmpty"))->isVisible());
    EXPECT_EQ(text(QStringLiteral("filteredEmptyMessage")), "Nothing has finished downloading yet.");
    // The count reads shown of total: the three left are the live download, `trimmed` and
    // `failed`, and none passes this filter. The live download must still be unfinished here, or
    // it would be listed.
    EXPECT_EQ(text(QStringLiteral("queueCount")), "0 of 3 items");
    ASSERT_TRUE(click(QStringLiteral("showAllButton")));
    EXPECT_EQ(screen->filter(), QueueFilter::all);

    // Clear All asks first, counting every item; then the queue is empty.
    QObject* dialog = openClearAll();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(text(QStringLiteral("clearAllMessage")),
              "This permanently removes 3 item(s), including any downloads in progress.");
    ASSERT_TRUE(click(item(QStringLiteral("clearAllConfirm"))));
    // The running download goes too, and the queue is empty as soon as the click returns. Only the
    // screen's change and the closing dialog need waits.
    EXPECT_TRUE(app.vm->engine()->items().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return item(QStringLiteral("emptyQueue"))->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return !dialog->property("visible").toBool(); }));
    EXPECT_FALSE(item(QStringLiteral("queueFilterRow"))->isVisible());

    // The empty queue leads to the New Download form.
    ASSERT_TRUE(click(QStringLiteral("startNewDownloadButton")));
    EXPECT_EQ(app.vm->selection(), SidebarSelection::newDownload);
}

TEST_F(QueueWindow, TheClearAllConfirmationCountsTheQueueWhileItIsOpen) {
    ASSERT_TRUE(server.isListening());
    ASSERT_TRUE(load({queued("Broken link", DownloadStatus::failed(QStringLiteral("HTTP Error 404: Not Found"))),
                      queued("Talk", DownloadStatus::completed())}));
    ASSERT_TRUE(openClearAll());
    EXPECT_EQ(text(QStringLiteral("clearAllMessage")),
              "This permanently removes 2 item(s), including any downloads in progress.");

    // A link arrives while it is open: the message says what Clear All removes now.
    app.vm->engine()->enqueue({.url = server.urlString("/arrived-meanwhile.mp4")});
    ASSERT_EQ(app.vm->engine()->items().size(), 3);
    // Read right after the enqueue with no wait, so the open dialog has to follow the queue
    // directly.
    EXPECT_EQ(text(QStringLiteral("clearAllMessage")),
              "This permanently removes 3 item(s), including any downloads in progress.");
    ASSERT_TRUE(click(item(QStringLiteral("clearAllConfirm"))));
    EXPECT_TRUE(app.vm->engine()->items().isEmpty());
}

TEST_F(QueueWindow, ASubtitleFileSavedLaterShowsOnceItsRowComesOnScreenAgain) {
    const QString file = app.temp.path() + QStringLiteral("/Talk.mp4");
    ASSERT_TRUE(writeFile(file, "video"));
    DownloadItem done = queued("Talk", DownloadStatus::completed());
    done.filePath = file;
    DownloadItem failed = queued("Broken link", DownloadStatus::failed(QStringLiteral("HTTP Error 404: Not Found")));
    ASSERT_TRUE(load({failed, done}));
    QQuickItem* badge = item(QStringLiteral("subtitlesBadge"), rowOf(done.id));
    ASSERT_TRUE(badge);
    // The look for files beside the video runs on its own. Until it has finished, a hidden badge
    // would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return !screen->rows()->checkingFiles(); }));
    EXPECT_FALSE(badge->isVisible()) << "no subtitles asked for, none beside the file";

    // Saved beside it later: the row shows it once it comes on screen again.
    ASSERT_TRUE(writeFile(app.temp.path() + QStringLiteral("/Talk.srt"), "1\n00:00:01,000 --> 00:00:02,000\nHi\n"));
    ASSERT_TRUE(click(QStringLiteral("queueFilterSegment1")));
    // The row has to be really gone before the filter changes again, or its return would not count
    // as coming on screen anew.
    ASSERT_TRUE(waitUntil([&] { return rowOf(done.id) == nullptr; }));
    ASSERT_TRUE(click(QStringLiteral("queueFilterSegment3")));
    ASSERT_TRUE(waitUntil([&] {
        // The row is looked up afresh on every try, since the old badge belonged to the row that
        // left. The null check matters too: item() with a null parent would search the whole
        // window and could find another row's badge.
        QQuickItem* shown = rowOf(done.id) ? item(QStringLiteral("subtitlesBadge"), rowOf(done.id)) : nullptr;
        return shown && shown->isVisible();
    }));
}

// The tray's small window as the tray opens it: the real QML module offscreen
// over the app-wide view model, its queue stored beforehand and its jobs
// scripted, driven with real mouse and key events.

#include "NewDownloadHarness.h"
#include "PopoverViewModel.h"
#include "QmlTestSupport.h"
#include "RecordingClipboard.h"
#include "StatusItem.h"

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

using Kind = DownloadStatus::Kind;

DownloadItem stored(const QString& title, DownloadStatus status, std::optional<QString> file = std::nullopt) {
    DownloadItem item;
    item.url = QStringLiteral("https://video.example/") + title.left(4);
    item.title = title;
    item.status = std::move(status);
    item.filePath = std::move(file);
    return item;
}

// Each test calls open() once, then finds items by object name and drives them with input events.
// What the window asks of the rest of the app lands in shownOn, quits and clipboard, where the
// test reads it back.
class TrayWindow : public NewDownloadHarness {
protected:
    // Declared before tray and window, which are built with it, so that it is destroyed after
    // both.
    QQmlEngine engine;
    std::unique_ptr<StatusItem> tray;
    std::unique_ptr<QQuickWindow> window;
    std::shared_ptr<RecordingClipboard> clipboard = std::make_shared<RecordingClipboard>();
    std::vector<std::optional<SidebarSelection>> shownOn;
    int quits = 0;

    // The order matters: the window's QML holds pointers to both the view model and the tray item,
    // and the tray item was given the view model. Each goes before what it points at, and the
    // harness cleans up last.
    void TearDown() override {
        window.reset();
        tray.reset();
        NewDownloadHarness::TearDown();
    }

    // The window over a view model whose stored queue is `queue` (newest first).
    QQuickWindow* open(const QList<DownloadItem>& queue) {
        // The wait for the save comes before make(), so the queue is already stored when the view
        // model is created.
        files->saveItems(queue).get();
        make();
        vm->engine()->resumePendingWork();
        addQuorvelImports(engine);
        StatusItem::Actions actions;
        actions.showMainWindow = [this](std::optional<SidebarSelection> on) { shownOn.push_back(on); };
        actions.quit = [this] { ++quits; };
        // No tray here: the window is made as the tray makes it.
        tray = std::make_unique<StatusItem>(engine, vm.get(), std::move(actions), StatusItem::Platform{});
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/tray/TrayPopover.qml")));
        // Initial properties are set before the component's creation completes, so its bindings
        // find both objects from the start. The cast gives null when creation fails or the root is
        // not a window.
        window.reset(qobject_cast<QQuickWindow*>(
            component.createWithInitialProperties({{QStringLiteral("vm"), QVariant::fromValue(vm.get())},
                                                   {QStringLiteral("statusItem"), QVariant::fromValue(tray.get())}})));
        // A fatal assertion cannot be used in a function that returns a value, so a failure is
        // recorded here and null returned. Callers wrap open() in ASSERT_TRUE to stop before they
        // touch a missing window.
        EXPECT_TRUE(window) << component.errorString().toStdString();
        if (!window) return nullptr;
        // The model is found through the window, so the recording clipboard can only be put in
        // once the window exists. From then on copied text goes to the test's record.
        model()->setClipboard(clipboard);
        window->show();
        window->requestActivate();
        // Key events need a focused window, so no test starts typing before this one is active.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return window.get();
    }

    PopoverViewModel* model() const { return window->findChild<PopoverViewModel*>(QStringLiteral("popoverModel")); }
    // Rows repeat the same object names inside, so pass a row as `under` to search that row alone.
    // A null `under` widens the search to the whole window, which is why tests check that a row
    // exists before reading from it.
    QQuickItem* item(const QString& name, QQuickItem* under = nullptr) const {
        return findItem(under ? under : window->contentItem(), name);
    }
    QString text(const QString& name, QQuickItem* under = nullptr) const {
        return textOf(under ? under : window->contentItem(), name);
    }
    bool click(QQuickItem* target, Qt::MouseButton button = Qt::LeftButton) {
        return clickItem(window.get(), target, button);
    }
    bool click(const QString& name, QQuickItem* under = nullptr) { return click(item(name, under)); }
    // Counts from zero at the top and gives null when there is no such row. Rows are looked up
    // afresh at each use because the list changes as the queue does.
    QQuickItem* row(int index) const { return item(QStringLiteral("recentRow%1").arg(index)); }
    // An unknown id reads as queued, so a wait for another kind, such as paused, cannot be met by
    // an item that has vanished. A wait for queued could be.
    Kind kindOf(const QUuid& id) const {
        const DownloadItem* found = vm->engine()->item(id);
        return found ? found->status.kind : Kind::queued;
    }
    bool waitFor(const std::function<bool()>& done) { return pump(done, 30s); }
};

}  // namespace

TEST_F(TrayWindow, ShowsTheNewestDownloadsAndStartsAndSteersThem) {
    const QString file = temp.path() + QStringLiteral("/Mountain timelapse.mp4");
    // An empty file is enough: the finished item only needs its path to exist, unlike the missing
    // one in the last test.
    QFile media(file);
    ASSERT_TRUE(media.open(QIODevice::WriteOnly));
    media.close();
    // Asked for at 1080p, delivered at 720p.
    DownloadItem timelapse = stored("Mountain timelapse", DownloadStatus::completed(), file);
    // The two heights differ on purpose: the row's "720p" can then come only from the delivered
    // height, not from the quality asked for.
    timelapse.options.quality = DownloadQuality::tenEighty();
    timelapse.deliveredHeight = 720;
    ASSERT_TRUE(
        open({stored("Cooking basics", DownloadStatus::paused(0.42)),
              stored("Members-only stream", DownloadStatus::failed("Join this channel to get access")), timelapse}));

    // Three rows with dividers between them, the health, the counts.
    ASSERT_TRUE(row(0) && row(1) && row(2));
    EXPECT_FALSE(row(3));
    EXPECT_EQ(text(QStringLiteral("recentTitle"), row(0)), "Cooking basics");
    EXPECT_EQ(text(QStringLiteral("recentStatus"), row(0)), "Paused 42%");
    EXPECT_EQ(text(QStringLiteral("recentStatus"), row(1)), "This video is for channel members only.");
    EXPECT_EQ(text(QStringLiteral("recentStatus"), row(2)), "Done");
    EXPECT_EQ(text(QStringLiteral("recentQuality"), row(2)), "720p") << "the delivered height, as the Queue reads it";
    EXPECT_EQ(text(QStringLiteral("statusText")), "Video engine ready");
    // The count takes in the whole stored queue, here one paused, one failed and one finished
    // item.
    EXPECT_EQ(text(QStringLiteral("queueCount")), "3 in queue");
    EXPECT_EQ(text(QStringLiteral("viewFullQueue")), "View Full Queue (3)");
    EXPECT_FALSE(item(QStringLiteral("emptyRecent"))->isVisible());
    EXPECT_FALSE(item(QStringLiteral("healthStrip"))->isVisible());
    ASSERT_TRUE(item(QStringLiteral("recentSecondary0"), row(2))) << "a delivered file has Play and Show";
    EXPECT_EQ(picturesInBothPalettes(window.get(), QStringLiteral("tray")).size(), 2);

    // A link typed into the field and Return queue it; the start button says so.
    QQuickItem* start = item(QStringLiteral("startButton"));
    EXPECT_FALSE(start->isEnabled()) << "no link yet";
    ASSERT_TRUE(click(QStringLiteral("linkField")));
    // Typed one key at a time into the field that the click above focused, so the text takes the
    // same path as a user's typing.
    for (const char key : std::string("https://video.example/new-talk")) QTest::keyClick(window.get(), key);
    EXPECT_EQ(form().pasteURL(), "https://video.example/new-talk") << "the form's own link";
    EXPECT_TRUE(start->isEnabled());
    QTest::keyClick(window.get(), Qt::Key_Return);
    ASSERT_EQ(queued(QStringLiteral("https://video.example/new-talk")), 1);
    EXPECT_EQ(start->property("text").toString(), "Download queued");
    EXPECT_EQ(text(QStringLiteral("linkField")), QString());
    // The queue runs newest first, so the first item is the one just added. Its id is kept to
    // follow it whatever its position.
    const QUuid live = vm->engine()->items().first().id;
    // The null check keeps the lookup from falling back to the whole window, where it could read
    // another row's title while the list is being updated.
    ASSERT_TRUE(waitFor([&] { return row(0) && text(QStringLiteral("recentTitle"), row(0)).contains("new-talk"); }));
    EXPECT_FALSE(row(3)) << "still the newest three";
    EXPECT_EQ(text(QStringLiteral("queueCount")), "4 in queue");

    // Its progress shows in its row; its Pause button pauses it.
    ASSERT_TRUE(waitFor([&] { return jobs->isRunning(live); }));
    jobs->send(JobEvents::StatusChanged{live, DownloadStatus::downloading(0.3)});
    ASSERT_TRUE(waitFor([&] { return text(QStringLiteral("recentStatus"), row(0)) == "30%"; }));
    EXPECT_TRUE(item(QStringLiteral("recentBar"), row(0))->isVisible());
    // Fetched while the row shows progress, when this button means Pause. On a finished row the
    // same name belongs to a different action.
    QQuickItem* pause = item(QStringLiteral("recentPrimary"), row(0));
    ASSERT_TRUE(pause);
    ASSERT_TRUE(click(pause));
    ASSERT_TRUE(waitFor([&] { return kindOf(live) == Kind::paused; }));
    // Pausing keeps the fraction reached: 0.3 read "30%" while running and now reads "Paused 30%".
    ASSERT_TRUE(waitFor([&] { return text(QStringLiteral("recentStatus"), row(0)) == "Paused 30%"; }));

    // Copy Link from a row's context menu, opened with a right click.
    ASSERT_TRUE(click(row(1), Qt::RightButton));
    // A menu is a popup, not a visual item, so it is found among the window's child objects
    // instead of with item().
    QObject* menu = window->findChild<QObject*>(QStringLiteral("recentRowMenu"));
    ASSERT_TRUE(menu);
    ASSERT_TRUE(waitFor([&] { return menu->property("opened").toBool(); }));
    QQuickItem* copy = nullptr;
    // The entry may appear only after the menu opens, so the condition also stores the pointer it
    // finds for the click below.
    ASSERT_TRUE(waitFor([&] { return (copy = item(QStringLiteral("menuEntry Copy Link"))) != nullptr; }));
    EXPECT_EQ(model()->menu()->texts(), QStringList{"Copy Link"});
    ASSERT_TRUE(click(copy));
    EXPECT_EQ(clipboard->texts, QStringList{"https://video.example/Cook"});

    // The footer leads to the whole queue.
    ASSERT_TRUE(waitFor([&] { return !menu->property("visible").toBool(); }));
    ASSERT_TRUE(click(QStringLiteral("viewFullQueue")));
    ASSERT_EQ(shownOn.size(), 1u);
    EXPECT_EQ(shownOn.back(), SidebarSelection::queue);
}

TEST_F(TrayWindow, AnEmptyQueueSaysSoAndTheMoreMenuLeadsToSettingsAndQuit) {
    ASSERT_TRUE(open({}));
    EXPECT_FALSE(row(0));
    EXPECT_TRUE(item(QStringLiteral("emptyRecent"))->isVisible());
    EXPECT_FALSE(item(QStringLiteral("queueCount"))->isVisible());
    // The footer keeps its count at zero, while the separate queue count is hidden.
    EXPECT_EQ(text(QStringLiteral("viewFullQueue")), "View Full Queue (0)");

    // Smart Mode from its button, with the keyboard.
    QQuickItem* smart = item(QStringLiteral("smartModeButton"));
    // Focus is given as if by Tab, so that Space presses the button without the mouse.
    smart->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window.get(), Qt::Key_Space);
    EXPECT_TRUE(vm->settings().isSmartModeEnabled);

    ASSERT_TRUE(click(QStringLiteral("moreOptions")));
    QObject* more = window->findChild<QObject*>(QStringLiteral("moreMenu"));
    ASSERT_TRUE(waitFor([&] { return more->property("opened").toBool(); }));
    ASSERT_TRUE(click(QStringLiteral("settingsEntry")));
    ASSERT_EQ(shownOn.size(), 1u);
    EXPECT_EQ(shownOn.back(), SidebarSelection::settings);
    // The menu must be fully gone first, or the next click on its button could close it instead of
    // opening it again.
    ASSERT_TRUE(waitFor([&] { return !more->property("visible").toBool(); }));
    ASSERT_TRUE(click(QStringLiteral("moreOptions")));
    ASSERT_TRUE(waitFor([&] { return more->property("opened").toBool(); }));
    ASSERT_TRUE(click(QStringLiteral("quitEntry")));
    EXPECT_EQ(quits, 1);
}

TEST_F(TrayWindow, AMenuNeverOpensOverItsButton) {
    ASSERT_TRUE(open({}));
    QQuickItem* button = item(QStringLiteral("moreOptions"));
    QObject* more = window->findChild<QObject*>(QStringLiteral("moreMenu"));
    ASSERT_TRUE(button && more);

    // A double click: its second click lands on the button again, never on "Quit Quorvel".
    ASSERT_TRUE(QQuickTest::qWaitForPolish(window.get()));
    const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
    QTest::mouseMove(window.get(), centre);
    QTest::mouseDClick(window.get(), Qt::LeftButton, {}, centre);
    // Handles events still waiting, so that a late quit would be counted before the check.
    QCoreApplication::processEvents();
    EXPECT_EQ(quits, 0);

    // Opened, it lies beside the button, inside the window.
    if (!more->property("opened").toBool()) QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre);
    ASSERT_TRUE(waitFor([&] { return more->property("opened").toBool(); }));
    const auto* menu = qvariant_cast<QQuickItem*>(more->property("contentItem"));
    ASSERT_TRUE(menu);
    // Both rectangles are mapped to scene coordinates, since each item's own coordinates start at
    // its own corner and could not be compared.
    const QRectF menuRect = menu->mapRectToScene(QRectF(0, 0, menu->width(), menu->height()));
    const QRectF buttonRect = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
    EXPECT_FALSE(menuRect.intersects(buttonRect)) << "the menu covers its button";
    EXPECT_TRUE(QRectF(0, 0, window->width(), window->height()).contains(menuRect)) << "the menu fits the window";

    // The quality menu opens from the top of the window, below its button.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !more->property("visible").toBool(); }));
    QQuickItem* quality = item(QStringLiteral("qualityButton"));
    QObject* qualities = window->findChild<QObject*>(QStringLiteral("qualityMenu"));
    ASSERT_TRUE(quality && qualities);
    ASSERT_TRUE(click(quality));
    ASSERT_TRUE(waitFor([&] { return qualities->property("opened").toBool(); }));
    const auto* list = qvariant_cast<QQuickItem*>(qualities->property("contentItem"));
    const QRectF listRect = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
    // The vertical axis grows downward, so the list's top must be at or past the button's bottom
    // edge; touching is allowed.
    EXPECT_GE(listRect.top(), quality->mapRectToScene(QRectF(0, 0, quality->width(), quality->height())).bottom());
}

TEST_F(TrayWindow, AFileThatIsGoneIsToldInsideTheWindow) {
    // Nothing creates gone.mp4, so the item is finished but its file is missing when the row's
    // main button is clicked.
    ASSERT_TRUE(open({stored("Moved away", DownloadStatus::completed(), temp.path() + QStringLiteral("/gone.mp4"))}));
    ASSERT_TRUE(click(item(QStringLiteral("recentPrimary"), row(0))));
    QObject* alert = window->findChild<QObject*>(QStringLiteral("recentMediaActionAlert"));
    ASSERT_TRUE(alert);
    ASSERT_TRUE(waitFor([&] { return alert->property("opened").toBool(); }));
    EXPECT_EQ(alert->property("title").toString(), "Couldn’t Complete Action");
    EXPECT_LE(alert->property("width").toReal(), window->width()) << "the notice fits the small window";
    ASSERT_TRUE(click(QStringLiteral("alertDismiss")));
    ASSERT_TRUE(waitFor([&] { return !alert->property("visible").toBool(); }));
    // Dismissing must also clear the notice in the model, not just hide the dialog.
    EXPECT_FALSE(model()->mediaActions()->hasNotice());
}

// The Channels screen in the main window as the application loads it: the real
// QML module offscreen over the app-wide view model on the real file store, the
// channel service running the staged engine against an RSS feed that the local
// server serves, and real key and mouse events.

#include "AccessibilityInventory.h"
#include "ChannelsScreenModel.h"
#include "LiveBinaryResolver.h"
#include "LiveProcessRunner.h"
#include "LocalFeed.h"
#include "MainWindowFixture.h"
#include "SymbolIcon.h"
#include "TestSupport.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

// Works the Channels screen with clicks, typing and hovering, and compares what it shows with the
// service, the settings and the saved file. Items are found by object name, and most results are
// awaited, since listing, saving and popups finish later. Tests that start with a stored channel
// save it through `files` before load(), which builds the service and the window. Changes to
// `feed` reach the screen with the next check, which runs the staged engine as a real process and
// so gets the longer `toolPatience` wait.
class ChannelsWindow : public test::MainWindowFixture<> {
protected:
    // Has to stay ahead of `feed`, which is built from it; members are constructed in this order
    // and destroyed in reverse.
    test::LocalHttpServer server;
    test::LocalFeed feed{server};

    // The main window on the Channels screen; the channel service lists through
    // the staged engine, verified against its checksums.
    QQuickWindow* load() {
        // No starting channels are passed in, so stored ones are read from `files` after
        // construction. The tests therefore wait for onlyChannel() before they rely on one.
        return MainWindowFixture::load(SidebarSelection::channels, [this](AppViewModel::Dependencies& deps) {
            deps.channels = std::make_unique<ChannelMonitorService>(ChannelMonitorService::Dependencies{
                files, std::make_shared<LiveProcessRunner>(),
                std::make_shared<LiveBinaryResolver>(std::make_shared<SidecarIntegrity>()), executor, std::nullopt});
        });
    }
    // Null unless there is exactly one channel, so it doubles as a check of the count. The pointer
    // leads into the service's list, which is why the tests call this again instead of keeping the
    // result.
    const MonitoredChannel* onlyChannel() const {
        return vm->channels()->channels().size() == 1 ? &vm->channels()->channels().front() : nullptr;
    }
    // Compares the exact link and ignores the state of the item, so an upload counts as queued
    // even when its download has already moved on.
    bool queued(const QString& url) const {
        for (const DownloadItem& item : vm->engine()->items())
            if (item.url == url) return true;
        return false;
    }
};

}  // namespace

// One walk through a channel's life, in which each stage needs the one before: empty screen,
// adding, first check, a new upload, and removal.
TEST_F(ChannelsWindow, AddCheckAutoQueueAndRemoveAChannel) {
    // Both uploads are in the feed before the channel is added, so the first check takes them as
    // already known.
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
    // Moves the focus from the link field to the name field, so this step depends on the tab
    // order.
    QTest::keyClick(window, Qt::Key_Tab);
    type(QStringLiteral("Test Feed"));
    QTest::keyClick(window, Qt::Key_Return);
    // The channel is in the service as soon as Return has been handled, so there is no wait here;
    // only its check comes later.
    ASSERT_TRUE(onlyChannel());
    EXPECT_EQ(onlyChannel()->url, feed.url());
    EXPECT_EQ(onlyChannel()->name, "Test Feed");
    EXPECT_EQ(text(QStringLiteral("channelLinkField")), "");

    // Checked at once: the uploads it already holds are only remembered.
    ASSERT_TRUE(test::waitUntil([&] { return onlyChannel()->lastCheckedAt.has_value(); }, test::toolPatience))
        << onlyChannel()->lastCheckError.value_or(QString()).toStdString();
    // "first" and "second" are remembered but not counted as new, which is why the up-to-date mark
    // shows below.
    EXPECT_EQ(onlyChannel()->lastSeenVideoIDs.size(), 2);
    EXPECT_TRUE(text(QStringLiteral("channelState")).startsWith("Checked ")) << text("channelState").toStdString();
    EXPECT_TRUE(item(QStringLiteral("upToDate"))->isVisible());
    EXPECT_EQ(text(QStringLiteral("channelCount")), "1 channel");
    EXPECT_TRUE(text(QStringLiteral("lastChecked")).startsWith("Checked ")) << text("lastChecked").toStdString();

    // Auto-queue on, a new upload, Check Now: "1 new" and the upload is queued.
    ASSERT_TRUE(click(QStringLiteral("autoQueueChannels")));
    EXPECT_TRUE(vm->settings().autoQueueChannels);
    EXPECT_TRUE(item(QStringLiteral("autoQueueLimitText"))->isVisible());
    // Against the two remembered uploads this is the only unknown one, so the badge reads "1 new".
    // Auto-queueing has to be on before the check that finds it.
    feed.add(QStringLiteral("third"));
    ASSERT_TRUE(click(QStringLiteral("checkNowButton")));
    // What lands in the queue is the upload's own media link and not the link of the feed.
    const QString upload = server.urlString(QStringLiteral("/third.mp4"));
    // If the wait runs out, the channel's last error is printed, or an empty string when there is
    // none.
    ASSERT_TRUE(test::waitUntil([&] { return queued(upload); }, test::toolPatience))
        << onlyChannel()->lastCheckError.value_or(QString()).toStdString();
    EXPECT_TRUE(item(QStringLiteral("newCountButton"))->isVisible());
    EXPECT_EQ(text(QStringLiteral("newCountButton")), "1 new");
    EXPECT_FALSE(item(QStringLiteral("upToDate"))->isVisible());
    // Keeps a picture of the screen in the build directory; each run overwrites the last one.
    const QString pictures = test::buildDir() + QStringLiteral("/screenshots");
    ASSERT_TRUE(QDir().mkpath(pictures));
    const QImage picture = window->grabWindow();
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(pictures + QStringLiteral("/channels-screen.png")));
    auto* model = window->findChild<ChannelsScreenModel*>(QStringLiteral("channelsModel"));
    ASSERT_TRUE(model);
    // The upload can be queued before the model reports the check as finished, so wait for that
    // before removing the channel.
    ASSERT_TRUE(test::waitUntil([&] { return !model->checking(); }));

    // Removing asks first; cancelling keeps the channel.
    ASSERT_TRUE(click(QStringLiteral("removeChannelButton")));
    QObject* dialog = window->findChild<QObject*>(QStringLiteral("removalDialog"));
    ASSERT_TRUE(dialog);
    // "opened" turns true only when the dialog has finished opening; keys and clicks sent earlier
    // could miss it.
    ASSERT_TRUE(test::waitUntil([&] { return dialog->property("opened").toBool(); }));
    EXPECT_EQ(text(QStringLiteral("removalTitle")), "Stop monitoring Test Feed?");
    QTest::keyClick(window, Qt::Key_Escape);
    // "visible" turns false only once the dialog has finished closing, so the second click on the
    // remove button is not caught by it.
    ASSERT_TRUE(test::waitUntil([&] { return !dialog->property("visible").toBool(); }));
    ASSERT_TRUE(onlyChannel());

    ASSERT_TRUE(click(QStringLiteral("removeChannelButton")));
    ASSERT_TRUE(test::waitUntil([&] { return dialog->property("opened").toBool(); }));
    ASSERT_TRUE(click(QStringLiteral("removalConfirm")));
    // The service drops the channel within the click; the file follows later, so the next line
    // waits.
    EXPECT_TRUE(vm->channels()->channels().isEmpty());
    EXPECT_TRUE(test::waitUntil([&] { return files->loadChannels().get().isEmpty(); }));
    // Looks at the raw text as well, to see that the name is left nowhere in the file.
    EXPECT_FALSE(test::readFile(dataDir + QStringLiteral("/channels.json")).contains("Test Feed"));
    EXPECT_EQ(text(QStringLiteral("emptyStateTitle")), "No monitored channels");
}

TEST_F(ChannelsWindow, FilterSegmentsFollowTheFilterAndCancelKeepsTheChannel) {
    MonitoredChannel channel;
    channel.url = feed.url();
    channel.name = QStringLiteral("Stored Feed");
    // get() blocks until the file is written; without it load() could start from an empty store.
    files->saveChannels({channel}).get();
    ASSERT_TRUE(load());
    auto* model = window->findChild<ChannelsScreenModel*>(QStringLiteral("channelsModel"));
    ASSERT_TRUE(model);
    ASSERT_TRUE(test::waitUntil([&] { return onlyChannel() != nullptr; }));
    // Looks the segment up anew at each call. Segment numbers match filterIndex(): a click on
    // segment 1 gives index 1.
    const auto checked = [&](int segment) {
        return item(QStringLiteral("filterSegment%1").arg(segment))->property("checked").toBool();
    };

    // A click sets the filter; the segments follow it however it changes.
    EXPECT_TRUE(checked(0));
    ASSERT_TRUE(click(QStringLiteral("filterSegment1")));
    EXPECT_EQ(model->filterIndex(), 1);
    EXPECT_TRUE(checked(1));
    EXPECT_FALSE(checked(0));
    // An ordinary checkable button would switch itself off on a second click; a segment has to
    // stay on because the filter is unchanged.
    ASSERT_TRUE(click(QStringLiteral("filterSegment1")));
    EXPECT_TRUE(checked(1)) << "a second click keeps it";
    // Sets the filter from the model's side after the clicks. If a click had overwritten the
    // segments' tie to the model, they would no longer follow here.
    model->setFilterIndex(0);
    EXPECT_TRUE(checked(0));
    EXPECT_FALSE(checked(1));

    // The row may not exist yet at the first poll, so the item is tested for null before its
    // visibility is asked.
    ASSERT_TRUE(test::waitUntil([&] {
        QQuickItem* remove = item(QStringLiteral("removeChannelButton"));
        return remove && remove->isVisible();
    }));
    ASSERT_TRUE(click(QStringLiteral("removeChannelButton")));
    QObject* dialog = window->findChild<QObject*>(QStringLiteral("removalDialog"));
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(test::waitUntil([&] { return dialog->property("opened").toBool(); }));
    // Takes the dialog's own button; the test above cancels with Escape.
    ASSERT_TRUE(click(QStringLiteral("removalCancel")));
    ASSERT_TRUE(test::waitUntil([&] { return !dialog->property("visible").toBool(); }));
    EXPECT_FALSE(model->hasPendingRemoval());
    EXPECT_TRUE(onlyChannel());
}

// A row's own switch and context menu act on its channel.
TEST_F(ChannelsWindow, TheRowsSwitchAndMenuActOnItsChannel) {
    MonitoredChannel channel;
    channel.url = feed.url();
    channel.name = QStringLiteral("Stored Feed");
    // Gives the menu's "mark seen" entry something to clear: 2 becomes 0 further down.
    channel.newVideosCount = 2;
    files->saveChannels({channel}).get();
    ASSERT_TRUE(load());
    ASSERT_TRUE(test::waitUntil([&] { return onlyChannel() && item(QStringLiteral("channelRow0")); }));
    QQuickItem* row = item(QStringLiteral("channelRow0"));
    // Searched inside the row and not in the whole window, so that it is this row's switch.
    QQuickItem* autoQueue = test::findItem(row, QStringLiteral("autoQueueSwitch"));
    ASSERT_TRUE(autoQueue);
    EXPECT_TRUE(autoQueue->property("checked").toBool());
    ASSERT_TRUE(click(autoQueue));
    // Despite its object name, the switch sets this channel's isMonitoringEnabled and not the
    // screen-wide autoQueueChannels setting.
    EXPECT_FALSE(onlyChannel()->isMonitoringEnabled);
    ASSERT_TRUE(test::waitUntil([&] { return !files->loadChannels().get().front().isMonitoringEnabled; }));

    // A menu is a popup and not an item in the row's visual tree, so it is looked up as a QObject
    // child.
    QObject* menu = row->findChild<QObject*>(QStringLiteral("channelMenu"));
    ASSERT_TRUE(menu);
    // Opens the menu, waits until it is fully open and clicks the entry, giving up with false at
    // the first step that fails. Choosing an entry closes the menu, so each call opens it afresh.
    const auto choose = [&](const QString& entry) {
        if (!click(row, Qt::RightButton)) return false;
        if (!test::waitUntil([&] { return menu->property("opened").toBool(); })) return false;
        return click(entry);
    };
    // Each entry draws its symbol through the icon map, which has a drawing of
    // its own where the desktop's theme lacks the icon.
    ASSERT_TRUE(click(row, Qt::RightButton));
    ASSERT_TRUE(test::waitUntil([&] { return menu->property("opened").toBool(); }));
    const std::pair<const char*, const char*> symbols[] = {
        {"menuOpen", "safari"}, {"menuCopy", "doc.on.doc"}, {"menuMarkSeen", "checkmark"}, {"menuRemove", "trash"}};
    // The menu stays open during the loop, so the entries and their icons exist when they are
    // looked up. The first check is that the entry asks for the right symbol, the second that the
    // icon has something to draw.
    for (const auto& [entry, symbol] : symbols) {
        QQuickItem* entryItem = item(QString::fromLatin1(entry));
        ASSERT_TRUE(entryItem) << entry;
        auto* icon = entryItem->findChild<SymbolIcon*>(QStringLiteral("menuSymbol"));
        ASSERT_TRUE(icon) << entry;
        EXPECT_EQ(icon->name(), QLatin1String(symbol)) << entry;
        EXPECT_TRUE(icon->valid()) << entry;
    }
    // Closes the menu again, as choose() begins with a right click on the row that an open menu
    // could catch.
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return !menu->property("opened").toBool(); }));

    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    ASSERT_TRUE(choose(QStringLiteral("menuCopy")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), feed.url());
    ASSERT_TRUE(choose(QStringLiteral("menuMarkSeen")));
    EXPECT_EQ(onlyChannel()->newVideosCount, 0);
    // The entry leads to the same confirmation as the row's remove button and removes nothing by
    // itself.
    ASSERT_TRUE(choose(QStringLiteral("menuRemove")));
    QObject* dialog = window->findChild<QObject*>(QStringLiteral("removalDialog"));
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(test::waitUntil([&] { return dialog->property("opened").toBool(); }));
    EXPECT_EQ(text(QStringLiteral("removalTitle")), "Stop monitoring Stored Feed?");
}

// A check that fails reads as a sentence and the way out; the engine's own words
// show on hover and are what a screen reader adds.
TEST_F(ChannelsWindow, AFailedCheckReadsAsASentenceWithTheWayOut) {
    MonitoredChannel channel;
    channel.url = feed.url();
    channel.name = QStringLiteral("Stored Feed");
    files->saveChannels({channel}).get();
    // Set before the first check, so the channel never has a good result before the failure.
    feed.setFailing(true);
    // Created ahead of the window, so accessibility is already on while the screen is being built.
    test::AccessibilityOn reader;
    ASSERT_TRUE(load());
    ASSERT_TRUE(test::waitUntil([&] { return onlyChannel() && item(QStringLiteral("channelRow0")); }));
    ASSERT_TRUE(click(QStringLiteral("checkNowButton")));
    ASSERT_TRUE(test::waitUntil([&] { return onlyChannel()->lastCheckError.has_value(); }, test::toolPatience));
    // A copy, because the successful check at the end clears the channel's error.
    const QString raw = *onlyChannel()->lastCheckError;
    ASSERT_TRUE(raw.contains(QStringLiteral("HTTP Error 500"))) << raw.toStdString();

    QQuickItem* row = item(QStringLiteral("channelRow0"));
    QQuickItem* state = test::findItem(row, QStringLiteral("channelState"));
    QQuickItem* advice = test::findItem(row, QStringLiteral("channelStateAdvice"));
    ASSERT_TRUE(state && advice);
    ASSERT_TRUE(test::waitUntil([&] { return advice->isVisible(); }));
    EXPECT_EQ(state->property("text").toString(), "Couldn't reach the site.");
    EXPECT_EQ(advice->property("text").toString(), "Check your connection, or try again shortly.");
    reader.lookAgain();
    QAccessibleInterface* stateNode = test::reachable(window, state);
    QAccessibleInterface* adviceNode = test::reachable(window, advice);
    ASSERT_TRUE(stateNode && adviceNode);
    EXPECT_EQ(stateNode->text(QAccessible::Name), "Couldn't reach the site.");
    // The short sentence is the node's name and the engine's full message its description, so the
    // details follow the sentence and do not replace it.
    EXPECT_EQ(stateNode->text(QAccessible::Description), raw);
    EXPECT_EQ(adviceNode->text(QAccessible::Name), "Check your connection, or try again shortly.");

    // The engine's words, as they are, on hover.
    QObject* help = state->findChild<QObject*>(QStringLiteral("channelStateHelp"));
    ASSERT_TRUE(help);
    // Hidden before the pointer arrives, so the wait below shows that hovering is what brings the
    // help up.
    EXPECT_FALSE(help->property("visible").toBool());
    // Mouse events take window coordinates, so the point inside the item is mapped to the scene
    // first.
    QTest::mouseMove(window, state->mapToScene(QPointF(state->width() / 4, state->height() / 2)).toPoint());
    ASSERT_TRUE(test::waitUntil([&] { return help->property("visible").toBool(); }));
    EXPECT_EQ(help->property("text").toString(), raw);

    // A check that works takes both away.
    auto* model = window->findChild<ChannelsScreenModel*>(QStringLiteral("channelsModel"));
    ASSERT_TRUE(model);
    // The error is already on the channel while the model may still report a check, and pressing
    // Check Now during a check starts nothing new.
    ASSERT_TRUE(test::waitUntil([&] { return !model->checking(); }));
    feed.setFailing(false);
    ASSERT_TRUE(click(QStringLiteral("checkNowButton")));
    // A successful check has to clear the stored error; the sentence and the advice go with it.
    ASSERT_TRUE(test::waitUntil([&] { return !onlyChannel()->lastCheckError.has_value(); }, test::toolPatience));
    EXPECT_TRUE(state->property("text").toString().startsWith("Checked "));
    EXPECT_FALSE(advice->isVisible());
}

// With "Auto-Queue New Uploads" off, as it starts, a check only counts a
// channel's new uploads: the row's switch and its badge say so on hover and to a
// screen reader, until the screen's check box turns auto-queueing on.
TEST_F(ChannelsWindow, TheRowsHelpTellsThatNewUploadsAreOnlyCountedUntilAutoQueueIsOn) {
    MonitoredChannel channel;
    channel.url = feed.url();
    channel.name = QStringLiteral("Stored Feed");
    // One new upload makes the badge visible, which the hover checks below need.
    channel.newVideosCount = 1;
    files->saveChannels({channel}).get();
    test::AccessibilityOn reader;
    ASSERT_TRUE(load());
    ASSERT_TRUE(test::waitUntil([&] { return onlyChannel() && item(QStringLiteral("channelRow0")); }));
    // The "only counted" wording depends on this setting being off, so the test stops here if it
    // starts on.
    ASSERT_FALSE(vm->settings().autoQueueChannels);
    QQuickItem* row = item(QStringLiteral("channelRow0"));
    QQuickItem* autoQueue = test::findItem(row, QStringLiteral("autoQueueSwitch"));
    QQuickItem* badge = test::findItem(row, QStringLiteral("newCountButton"));
    ASSERT_TRUE(autoQueue && badge && badge->isVisible());
    QObject* switchHelp = autoQueue->findChild<QObject*>(QStringLiteral("autoQueueSwitchHelp"));
    QObject* badgeHelp = badge->findChild<QObject*>(QStringLiteral("newCountHelp"));
    ASSERT_TRUE(switchHelp && badgeHelp);

    // The part shared by the switch's help, the badge's help and the switch's accessible
    // description; each is searched for it, as the text around it may differ.
    const QString counted = QStringLiteral("only counted until \u201cAuto-Queue New Uploads\u201d is turned on");
    // Hovers over the middle of an item and returns the help text read while it shows. The pointer
    // then goes to the window's lower left corner, so the next hover enters the item anew. Help
    // that never appears gives "<hidden>", which fails the caller's comparison with a readable
    // value.
    const auto hoverHelp = [&](QQuickItem* over, QObject* help) {
        QTest::mouseMove(window, over->mapToScene(QPointF(over->width() / 2, over->height() / 2)).toPoint());
        if (!test::waitUntil([&] { return help->property("visible").toBool(); })) return QStringLiteral("<hidden>");
        const QString shown = help->property("text").toString();
        QTest::mouseMove(window, QPoint(2, window->height() - 2));
        return shown;
    };
    EXPECT_TRUE(hoverHelp(autoQueue, switchHelp).contains(counted));
    EXPECT_TRUE(hoverHelp(badge, badgeHelp).contains(counted));
    reader.lookAgain();
    QAccessibleInterface* switchNode = test::reachable(window, autoQueue);
    ASSERT_TRUE(switchNode);
    EXPECT_TRUE(switchNode->text(QAccessible::Description).contains(counted));

    ASSERT_TRUE(click(QStringLiteral("autoQueueChannels")));
    ASSERT_TRUE(test::waitUntil([&] { return vm->settings().autoQueueChannels; }));
    // The same two items are hovered again, so their help has to follow the setting without the
    // rows being loaded anew.
    EXPECT_EQ(hoverHelp(autoQueue, switchHelp), "Automatically downloads new video uploads when discovered");
    EXPECT_EQ(hoverHelp(badge, badgeHelp), "Click to mark new uploads as seen");
    // The node was fetched while the setting was off; reading it again shows that its description
    // changes along with the help.
    EXPECT_EQ(switchNode->text(QAccessible::Description), "Automatically downloads new video uploads when discovered");
}

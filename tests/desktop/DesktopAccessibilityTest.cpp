// The main window as assistive technology on the desktop meets it: Qt's own
// bridge to it on, as where a screen reader runs, before the window opens.
// Every control reads the name its screen gives it, and every control a user
// works reads a name.

#include "../library/LibraryTestSupport.h"
#include "AccessibilityInventory.h"
#include "DesktopBus.h"
#include "LibraryScreenModel.h"
#include "MainWindowFixture.h"
#include "TestSupport.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace quorvel;

namespace {

// Opens the main window over stored data with Qt's accessibility bridge on. It relies on the X
// server and the desktop bus that the program's main sets up before any test runs.
class ScreenReaderWindow : public test::MainWindowFixture<test::DiskTempDir> {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsSet("QUORVEL_NO_X_REASON"))
            GTEST_SKIP() << qPrintable(qEnvironmentVariable("QUORVEL_NO_X_REASON"));
        // main sets this variable when startDesktopBus returns a reason, for example that
        // dbus-daemon is not installed. The test then skips with that text instead of failing at
        // the announcement.
        if (qEnvironmentVariableIsSet("QUORVEL_NO_BUS_REASON"))
            GTEST_SKIP() << qPrintable(qEnvironmentVariable("QUORVEL_NO_BUS_REASON"));
    }

    // A download, a channel and a library entry, all on file.
    void storeSomething() {
        DownloadItem paused;
        paused.url = QStringLiteral("https://video.example/watch?v=cook");
        paused.title = QStringLiteral("Cooking basics");
        paused.status = DownloadStatus::paused(0.4);
        // get() waits for the save to end, as it does for the channels and settings below, so the
        // data is on file before load() opens the window.
        files->saveItems({paused}).get();
        MonitoredChannel channel;
        // This name comes back in the test: the channel's own switch must read "Auto-queue Chan".
        channel.name = QStringLiteral("Chan");
        channel.url = QStringLiteral("https://www.youtube.com/@chan");
        files->saveChannels({channel}).get();
        LibraryEntry present;
        present.id = QUuid::createUuid();
        present.title = QStringLiteral("Podcast episode 12");
        present.filePath = temp.filePath(QStringLiteral("episode.mp3"));
        present.addedAt = Timestamp{100};
        ASSERT_TRUE(test::writeFile(present.filePath, "media"));
        test::writeLibrary(*files, {present});
        AppSettings settings = AppSettings::defaults();
        // Keeps the download folder inside the test's temporary directory instead of the default
        // place.
        settings.downloadDirectory = temp.path() + QStringLiteral("/downloads");
        files->saveSettings(settings).get();
    }

    // The shown controls a user works or fills in that read no name.
    QString unnamed() const {
        QStringList found;
        for (QAccessibleInterface* node : test::accessibleTree(window)) {
            // A node that stands for something other than an item, such as the window itself,
            // gives null here and is passed over below.
            auto* shown = qobject_cast<QQuickItem*>(node->object());
            const QAccessible::Role role = node->role();
            // An item can be hidden in the scene or reported invisible to assistive technology,
            // and either leaves it out. Text fields are let in by their role, beside the roles
            // isInteractive accepts.
            if (!shown || !shown->isVisible() || node->state().invisible ||
                !(test::isInteractive(role) || role == QAccessible::EditableText))
                continue;
            // A name of blanks alone counts as none. The class name goes into the report because
            // an item's objectName may be empty.
            if (node->text(QAccessible::Name).trimmed().isEmpty())
                found << QStringLiteral("%1 (%2)").arg(shown->objectName(),
                                                       QString::fromLatin1(shown->metaObject()->className()));
        }
        // Empty when every control has a name, which is what the callers compare with; otherwise
        // one line for each control without one.
        return found.join(QLatin1Char('\n'));
    }
};

}  // namespace

// Goes over the screens twice: first for the exact names of chosen controls, then for any shown
// control without a name, also with a screen's dialog open. The order at the start matters: data
// on file, then the announced reader, then the window, which has to open with accessibility
// already on.
TEST_F(ScreenReaderWindow, EveryControlReadsTheNameItsScreenGivesIt) {
    storeSomething();
    // Has to live as long as the window is tested: its destructor withdraws the announcement, and
    // Qt then turns accessibility off again.
    test::ScreenReaderRunning reader;
    ASSERT_TRUE(reader.announced());
    // Qt hears of the announcement over the bus, so accessibility may come on only some time after
    // the constructor has returned.
    ASSERT_TRUE(test::waitUntil([] { return QAccessible::isActive(); })) << "Qt's bridge did not turn accessibility on";
    ASSERT_TRUE(load(SidebarSelection::queue));

    const struct {
        SidebarSelection destination;
        const char* control;
        const char* name;
    } given[] = {
        {SidebarSelection::settings, "editorCompatibleVideoSwitch", "Editor-compatible video"},
        {SidebarSelection::settings, "sponsorBlockSwitch", "Toggle automatic SponsorBlock skipping"},
        {SidebarSelection::settings, "downloadSubtitlesSwitch", "Toggle default subtitle downloading"},
        {SidebarSelection::settings, "smartModeSwitch", "Toggle 1-Click Smart Mode"},
        {SidebarSelection::settings, "autoDetectClipboardSwitch", "Toggle automatic clipboard video URL detection"},
        {SidebarSelection::settings, "automaticUpdatesSwitch", "Check for app updates automatically"},
        {SidebarSelection::settings, "chooseDownloadFolder", "Choose download folder"},
        {SidebarSelection::settings, "audioFormatPicker", "Default audio format"},
        {SidebarSelection::channels, "autoQueueChannels", "Toggle auto-queue for monitored channels"},
        {SidebarSelection::channels, "autoQueueSwitch", "Auto-queue Chan"},
        {SidebarSelection::channels, "addChannelButton", "Add channel and check for uploads"},
        {SidebarSelection::channels, "channelLinkField", "Channel or playlist URL"},
        {SidebarSelection::library, "librarySearchField", "Search the library"},
        {SidebarSelection::library, "addFilesButton", "Add files to your library"},
        {SidebarSelection::newDownload, "smartModeBadge", "Smart Mode is disabled. Click to toggle."},
    };
    for (const auto& control : given) {
        vm->setSelection(control.destination);
        const QString name = QString::fromLatin1(control.control);
        // The control may appear only some time after its screen is selected, so it is waited for
        // before its node is looked up.
        ASSERT_TRUE(test::waitUntil([&] { return item(name) != nullptr; })) << control.control;
        QAccessibleInterface* node = test::reachable(window, item(name));
        ASSERT_TRUE(node) << control.control;
        EXPECT_EQ(node->text(QAccessible::Name), QString::fromUtf8(control.name)) << control.control;
    }

    // Each screen, and the question it asks.
    const struct {
        SidebarSelection destination;
        // Empty for a screen that asks nothing. Otherwise it brings up the dialog and returns
        // false if it could not.
        std::function<bool()> ask;
        const char* question;
    } screens[] = {
        {SidebarSelection::newDownload, nullptr, nullptr},
        {SidebarSelection::queue, [&] { return click(QStringLiteral("clearAllButton")); }, "clearAllDialog"},
        {SidebarSelection::library,
         [&] {
             auto* screen = item(QStringLiteral("libraryScreen"))->property("model").value<LibraryScreenModel*>();
             // Without a model or a row there is nothing to tag; false then fails the assertion on
             // ask() below instead of crashing here.
             if (!screen || screen->rows().isEmpty()) return false;
             // The menu is opened for the selection, so the stored entry's row is selected first
             // and the new tag requested last.
             screen->clickRow(0, Qt::NoModifier);
             screen->openMenuForSelection();
             screen->requestNewTag();
             return true;
         },
         "newTagDialog"},
        {SidebarSelection::channels, [&] { return click(QStringLiteral("removeChannelButton")); }, "removalDialog"},
        {SidebarSelection::settings, nullptr, nullptr},
    };
    for (const auto& screen : screens) {
        vm->setSelection(screen.destination);
        // Items lay themselves out in the polish step, so names and visibility are read only once
        // it is done.
        ASSERT_TRUE(QQuickTest::qWaitForPolish(window));
        EXPECT_EQ(unnamed(), QString()) << int(screen.destination);
        if (!screen.ask) continue;
        ASSERT_TRUE(screen.ask()) << screen.question;
        QObject* question = window->findChild<QObject*>(QString::fromLatin1(screen.question));
        // A popup's "opened" turns true only after its enter transition, and "visible" turns false
        // only after its exit transition. Waiting for the first has the dialog fully up when its
        // controls are checked; waiting for the second keeps it out of the next screen's check.
        ASSERT_TRUE(question && test::waitUntil([&] { return question->property("opened").toBool(); }))
            << screen.question;
        EXPECT_EQ(unnamed(), QString()) << screen.question;
        QTest::keyClick(window, Qt::Key_Escape);
        ASSERT_TRUE(test::waitUntil([&] { return !question->property("visible").toBool(); })) << screen.question;
    }
    close();
}

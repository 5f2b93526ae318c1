// Opening and showing a delivered file from the Queue screen of the main window,
// where the desktop takes its time and then has no application for the file nor
// a file manager that answers: real QML offscreen, real clicks, a launcher that
// holds its answer as a slow desktop does.

#include "FakeLauncher.h"
#include "MainWindowFixture.h"
#include "QueueScreenModel.h"
#include "RecordingClipboard.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

class MediaActionWindow : public test::MainWindowFixture<> {
protected:
    std::shared_ptr<test::FakeLauncher> desktop = std::make_shared<test::FakeLauncher>();
    std::shared_ptr<test::RecordingClipboard> clipboard = std::make_shared<test::RecordingClipboard>();

    void TearDown() override {
        desktop->setHeld(false);
        MainWindowFixture::TearDown();
    }

    // The popup's part named `name` (its text or a button), searched below the popup only.
    static QQuickItem* partOf(QObject* popup, const QString& name) {
        for (const char* part : {"contentItem", "footer"}) {
            auto* item = popup->property(part).value<QQuickItem*>();
            if (!item) continue;
            if (item->objectName() == name) return item;
            if (QQuickItem* found = test::findItem(item, name)) return found;
        }
        return nullptr;
    }
    static QString textOf(QObject* popup, const QString& name) {
        QQuickItem* part = partOf(popup, name);
        return part ? part->property("text").toString() : QStringLiteral("<none>");
    }
    static bool isOpen(QObject* popup) { return popup->property("opened").toBool(); }
};

}  // namespace

TEST_F(MediaActionWindow, TheWaitIsShownAtOnceAndAFolderNoFileManagerShowsIsToldWithItsPath) {
    const QString folder = temp.path() + QStringLiteral("/Videos");
    const QString file = folder + QStringLiteral("/Mountain timelapse.mp4");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(test::writeFile(file, "media"));
    DownloadItem done = test::storedItem(QStringLiteral("Mountain timelapse"), DownloadStatus::completed());
    done.filePath = file;
    done.totalBytes = 48 * 1024 * 1024;
    files->saveItems({done}).get();
    ASSERT_TRUE(load(SidebarSelection::queue));
    ASSERT_TRUE(test::waitUntil([&] { return item(QStringLiteral("queueRow0")) != nullptr; }));
    auto* screen = window->findChild<QueueScreenModel*>(QStringLiteral("queueModel"));
    ASSERT_TRUE(screen);
    screen->setLauncher(desktop);
    screen->setClipboard(clipboard);
    QObject* progress = window->findChild<QObject*>(QStringLiteral("queueMediaActionProgress"));
    QObject* alert = window->findChild<QObject*>(QStringLiteral("queueMediaActionAlert"));
    ASSERT_TRUE(progress && alert);
    EXPECT_FALSE(isOpen(progress));

    // The desktop looks for an application for seconds, and finds none: the
    // row's Open says at once that it is under way, and the notice follows.
    desktop->setHeld(true);
    desktop->defaultAnswer = false;
    ASSERT_TRUE(click(test::findItem(item(QStringLiteral("queueRow0")), QStringLiteral("primaryAction"))));
    ASSERT_TRUE(test::waitUntil([&] { return isOpen(progress); }));
    EXPECT_EQ(textOf(progress, QStringLiteral("mediaActionProgressText")), "Opening Mountain timelapse\u2026");
    ASSERT_TRUE(test::waitUntil([&] { return desktop->waitingOpens() == 1; }));
    EXPECT_TRUE(isOpen(progress)) << "the desktop has not answered yet";
    EXPECT_FALSE(isOpen(alert));
    desktop->setHeld(false);
    ASSERT_TRUE(test::waitUntil([&] { return isOpen(alert); }));
    EXPECT_FALSE(progress->property("visible").toBool());
    EXPECT_EQ(textOf(alert, QStringLiteral("alertText")),
              "No app on this computer can open Mountain timelapse. Show it in the file manager to open it another "
              "way.");
    EXPECT_EQ(textOf(alert, QStringLiteral("alertAction")), "Show in File Manager");

    // Its follow-up finds no file manager: the notice says so, with the folder's path to copy.
    desktop->revealAnswer = false;
    ASSERT_TRUE(click(partOf(alert, QStringLiteral("alertAction"))));
    ASSERT_TRUE(test::waitUntil(
        [&] { return isOpen(alert) && textOf(alert, QStringLiteral("alertAction")) == QStringLiteral("Copy Path"); }));
    const QString shownFolder = QDir::toNativeSeparators(folder);
    EXPECT_EQ(textOf(alert, QStringLiteral("alertText")),
              QStringLiteral("No file manager could show the folder of Mountain timelapse:\n") + shownFolder);
    EXPECT_EQ(desktop->revealed(), QList<QUrl>{QUrl::fromLocalFile(file)});
    ASSERT_TRUE(click(partOf(alert, QStringLiteral("alertAction"))));
    ASSERT_TRUE(test::waitUntil([&] { return !alert->property("visible").toBool(); }));
    EXPECT_EQ(clipboard->texts, QStringList{shownFolder});

    // The row's own Show button, the same.
    QQuickItem* show = test::findItem(item(QStringLiteral("queueRow0")), QStringLiteral("secondaryAction0"));
    ASSERT_TRUE(click(show));
    ASSERT_TRUE(test::waitUntil([&] { return isOpen(alert); }));
    EXPECT_EQ(textOf(alert, QStringLiteral("alertAction")), "Copy Path");
    EXPECT_FALSE(progress->property("visible").toBool());
}

// Every screen of the main window at the smallest size the window allows (and
// at 800 × 600), as the application loads it over stored state: nothing a user
// reads or clicks is cut off, and content that scrolls shows its scroll bar.

#include "../library/LibraryTestSupport.h"
#include "AppMotionObject.h"
#include "LayoutChecks.h"
#include "MainWindowFixture.h"
#include "RealValues.h"
#include "TestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// Builds a stored state of queue, library and channels on disk, loads the main window over it and
// measures what is shown at several window sizes. loadStoredState has to come first, since the
// other helpers work on the loaded window; readDetails then fills the New Download form through
// the scripted runner. show switches screens and waits, problems gathers what is cut off or lacks
// a scroll bar, and savePicture keeps a screenshot. One test walks five screens at two sizes, the
// other hovers the first queue row at three.
class SmallWindow : public test::MainWindowFixture<test::DiskTempDir> {
protected:
    SmallWindow() {
        // The engine reads a video's details with every quality there is.
        tools = std::make_shared<test::ScriptedRunner>([](const test::ScriptedRunner::Call& call) {
            return test::ScriptedRunner::everyQuality(call, {{"id", "trip"},
                                                             {"title", "A long trip along the coast"},
                                                             {"extractor", "generic"},
                                                             {"duration", 754.0}});
        });
    }

    const QString longTitle = QStringLiteral(
        "A very long title of a video that goes on and on about everything that happened on the whole trip, "
        "day by day, with every stop along the coast and back again");

    // A queue with a delivered file under a long title, a library of a dozen
    // entries with every column known and real, a channel; then the window.
    QQuickWindow* loadStoredState() {
        const QString file = temp.filePath(QStringLiteral("delivered.mp4"));
        // EXPECT rather than ASSERT, because ASSERT needs a void function and this one returns the
        // window.
        EXPECT_TRUE(test::writeFile(file, "media"));
        DownloadItem done;
        done.url = QStringLiteral("https://video.example/watch?v=trip");
        done.title = longTitle;
        done.status = DownloadStatus::completed();
        done.totalBytes = test::real::onePointNineGB;
        done.duration = 8049;
        done.filePath = file;
        DownloadItem failed;
        failed.url = QStringLiteral("https://video.example/watch?v=gone");
        failed.title = QStringLiteral("Gone video");
        failed.status = DownloadStatus::failed(QStringLiteral("ERROR: [generic] HTTP Error 404: Not Found"));
        // The delivered item goes first: the queue row test looks for its long title in queueRow0.
        files->saveItems({done, failed}).get();

        // The real values, then more of the same length.
        QList<LibraryEntry> entries = test::real::library(temp.path());
        const qint64 sizes[] = {test::real::elevenPointEightMB, test::real::twentySevenPointOneKB,
                                test::real::onePointNineGB, test::real::threeHundredTwentyThreeMB};
        // The eight entries vary by index: each of the four sizes is used twice, short and long
        // site names alternate, and durations run from 600 to 7600. Added times lie a minute
        // apart, so no two of these entries share one.
        for (int i = 0; i < 8; ++i) {
            LibraryEntry e;
            e.id = QUuid::createUuid();
            e.title = QStringLiteral("Library entry %1 with a fairly long title").arg(i);
            e.filePath = temp.filePath(QStringLiteral("entry%1.mp4").arg(i));
            e.addedAt = test::real::minutesAgo(100 + i);
            e.channel = QStringLiteral("Studio Channel");
            e.site = i % 2 ? QStringLiteral("127.0.0.1") : QStringLiteral("media.conservatoire-recordings.example.org");
            e.duration = 600 + 1000 * i;
            e.fileSize = sizes[i % 4];
            e.height = 1080;
            EXPECT_TRUE(test::writeFile(e.filePath, "media"));
            entries << e;
        }
        test::writeLibrary(*files, entries);

        MonitoredChannel channel;
        channel.url = QStringLiteral("https://video.example/@studio");
        channel.name = QStringLiteral("Studio Channel");
        // A failed check: its sentence and the longer way out under it.
        MonitoredChannel failing;
        failing.url = QStringLiteral("https://video.example/@gone");
        failing.name = QStringLiteral("Gone Channel");
        failing.newVideosCount = 3;
        failing.lastCheckError = QStringLiteral(
            "Extraction failed: ERROR: [generic] None: Unable to download webpage: <urlopen error [Errno -2] Name or "
            "service not known>");
        files->saveChannels({channel, failing}).get();

        // Set before the window loads, so that it starts with motion already reduced. The object
        // is shared by the whole process and keeps the override after the test, which is why each
        // test that calls this holds a guard to clear it.
        AppMotionObject::instance()->setReduceMotionOverride(true);
        return load(SidebarSelection::queue);
    }

    // The New Download form with a video's details read: its longest state.
    bool readDetails() {
        vm->setSelection(SidebarSelection::newDownload);
        vm->previewVM()->setPasteURL(QStringLiteral("https://video.example/watch?v=trip"));
        // The details arrive some time after the URL is set, and the card may not exist until
        // then, hence the null check inside the wait. The result is false if it never shows.
        return test::waitUntil([&] {
            QQuickItem* card = item(QStringLiteral("previewCard"));
            return card && card->isVisible();
        });
    }

    // What is cut off or scrolls without a bar on the shown screen.
    QStringList problems() {
        // Positions and sizes are settled only once the window is polished. If that fails, the
        // list gets an entry of its own, so an unfinished layout can't pass as an empty list of
        // problems.
        if (!QQuickTest::qWaitForPolish(window)) return {QStringLiteral("not laid out")};
        QQuickItem* screen = item(QStringLiteral("screen"));
        return test::cutOffItems(screen) + test::scrollBarsMissing(screen);
    }

    // A failed ASSERT leaves only this function: the failure is recorded, but the calling test
    // carries on with its checks.
    void show(SidebarSelection destination, const QString& screenName) {
        vm->setSelection(destination);
        ASSERT_TRUE(test::waitUntil([&] {
            QQuickItem* shown = item(screenName);
            return shown && shown->isVisible();
        }));
    }

    void savePicture(const QString& stem) {
        // The results of mkpath and save are not looked at, so a picture that can't be written
        // doesn't fail the test.
        QDir().mkpath(test::buildDir() + QStringLiteral("/screenshots"));
        window->grabWindow().save(test::buildDir() + QStringLiteral("/screenshots/%1.png").arg(stem));
    }
};

}  // namespace

TEST_F(SmallWindow, EveryScreenIsWholeAndScrollsVisibly) {
    // Made before anything is loaded, so the override is cleared even when an ASSERT below returns
    // early.
    const auto motion = qScopeGuard([] { AppMotionObject::instance()->setReduceMotionOverride(std::nullopt); });
    ASSERT_TRUE(loadStoredState());
    // Done once ahead of the loop, so that the New Download screen is measured with its details
    // card rather than as an empty form.
    ASSERT_TRUE(readDetails());
    const struct {
        SidebarSelection destination;
        const char* screen;
    } screens[] = {
        {SidebarSelection::newDownload, "newDownloadScreen"}, {SidebarSelection::queue, "queueScreen"},
        {SidebarSelection::library, "libraryScreen"},         {SidebarSelection::channels, "channelsScreen"},
        {SidebarSelection::settings, "settingsScreen"},
    };
    for (const QSize size : {window->minimumSize(), QSize(800, 600)}) {
        window->resize(size);
        // The content follows a resize with a delay; measuring before it has the new size would
        // check the previous layout.
        ASSERT_TRUE(test::waitUntil([&] { return window->contentItem()->size() == QSizeF(size); }));
        for (const auto& s : screens) {
            const QString name = QString::fromLatin1(s.screen);
            SCOPED_TRACE(QStringLiteral("%1 at %2×%3").arg(name).arg(size.width()).arg(size.height()).toStdString());
            show(s.destination, name);
            // Comparing with an empty list makes a failure print each problem found. As an EXPECT
            // it lets the picture be saved and the remaining screens be checked.
            EXPECT_EQ(problems(), QStringList());
            savePicture(QStringLiteral("small-%1-%2x%3").arg(name).arg(size.width()).arg(size.height()));
        }
    }
}

// A long title elides; the row's actions keep their whole width inside the list.
TEST_F(SmallWindow, AQueueRowKeepsItsActionsWhateverItsTitle) {
    const auto motion = qScopeGuard([] { AppMotionObject::instance()->setReduceMotionOverride(std::nullopt); });
    ASSERT_TRUE(loadStoredState());
    for (const QSize size : {window->minimumSize(), QSize(800, 600), QSize(1040, 680)}) {
        SCOPED_TRACE(QStringLiteral("%1×%2").arg(size.width()).arg(size.height()).toStdString());
        window->resize(size);
        ASSERT_TRUE(test::waitUntil([&] { return window->contentItem()->size() == QSizeF(size); }));
        ASSERT_TRUE(QQuickTest::qWaitForPolish(window));
        QQuickItem* row = item(QStringLiteral("queueRow0"));
        ASSERT_TRUE(row);
        // Eliding changes only what is drawn, not the text property, so the whole title is
        // expected here even when the row shows part of it.
        ASSERT_EQ(test::textOf(row, QStringLiteral("rowTitle")), longTitle);
        // Hovered, the row shows its actions.
        const QPointF centre = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
        // The mouse position is in window coordinates, so the row's centre is mapped to the scene
        // first. It is worked out anew for each size, after the layout has settled.
        QTest::mouseMove(window, centre.toPoint());
        ASSERT_TRUE(
            test::waitUntil([&] { return test::findItem(row, QStringLiteral("actionCluster"))->opacity() == 1; }));
        // Showing the actions can change how the row shares its width, so the layout is awaited
        // again before the buttons are measured.
        ASSERT_TRUE(QQuickTest::qWaitForPolish(window));
        for (const char* action : {"primaryAction", "secondaryAction0", "deleteAction"}) {
            QQuickItem* button = test::findItem(row, QString::fromLatin1(action));
            ASSERT_TRUE(button && button->isVisible()) << action;
            EXPECT_EQ(test::cutOff(button), QString()) << action;
        }
        EXPECT_EQ(test::findItem(row, QStringLiteral("secondaryAction0"))->property("text").toString(), "Show");
        QQuickItem* title = test::findItem(row, QStringLiteral("rowTitle"));
        // Expected at all three sizes, 1040 wide included, so the title has to be long enough to
        // elide even there.
        EXPECT_TRUE(title->property("truncated").toBool()) << "the title gives way";
        // Looks at the grabbed pixels as well, since a title can have the right properties and
        // still not be painted.
        EXPECT_TRUE(test::textIsDrawn(window->grabWindow(), title));
    }
}

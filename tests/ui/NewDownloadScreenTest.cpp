// The New Download form in the main window as the application loads it: the
// real QML module offscreen over the app-wide view model on the real file
// store, the details read by the staged engine from a page the local server
// serves, and real key and mouse events.

#include "AppCommands.h"
#include "AppTestDependencies.h"
#include "BackgroundWork.h"
#include "DefaultBinaryResolver.h"
#include "DefaultProcessRunner.h"
#include "LiveMainThreadExecutor.h"
#include "LocalHttpServer.h"
#include "QmlTestSupport.h"
#include "SidecarIntegrity.h"
#include "TestSupport.h"
#include "VideoPages.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

constexpr std::chrono::seconds kEngineLimit{90};

class NewDownloadWindow : public ::testing::Test {
protected:
    QTemporaryDir temp;
    const QString dataDir = temp.path() + QStringLiteral("/data");
    const QString workspaces = temp.path() + QStringLiteral("/jobs");
    std::shared_ptr<MainThreadExecutor> executor = std::make_shared<LiveMainThreadExecutor>();
    std::shared_ptr<FileStore> files =
        std::make_shared<FileStore>(dataDir, std::make_shared<DefaultArtifactStore>(workspaces));
    // Jobs are held: a queued download stays in the queue.
    std::shared_ptr<test::ScriptedJobRunner> jobs = std::make_shared<test::ScriptedJobRunner>(executor, workspaces);
    test::LocalHttpServer server;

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

    // The main window on the New Download form; details are read by the staged
    // engine, verified against its checksums.
    QQuickWindow* load() {
        AppSettings settings = AppSettings::defaults();
        settings.downloadDirectory = temp.path() + QStringLiteral("/downloads");
        files->saveSettings(settings).get();
        auto runner = std::make_shared<DefaultProcessRunner>();
        AppViewModel::Dependencies deps = test::scriptedAppDependencies(files, runner, jobs, executor);
        deps.binaryResolver = std::make_shared<DefaultBinaryResolver>(std::make_shared<SidecarIntegrity>());
        vm = std::make_unique<AppViewModel>(std::move(deps));
        EXPECT_TRUE(test::waitUntil([&] { return vm->hasLoaded(); }));
        commands = std::make_unique<AppCommands>(
            *vm, [] {}, nullptr, QJsonObject{});
        engine = std::make_unique<QQmlApplicationEngine>();
        window = test::loadMainWindow(*engine, vm.get(), commands.get());
        if (!window) return nullptr;
        window->requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        return window;
    }

    QQuickItem* item(const QString& name) const { return test::findItem(window->contentItem(), name); }
    QString text(const QString& name) const {
        QQuickItem* found = item(name);
        return found ? found->property("text").toString() : QString();
    }
    bool shown(const QString& name) const {
        QQuickItem* found = item(name);
        return found && found->isVisible();
    }
    bool click(const QString& name) {
        QQuickItem* target = item(name);
        if (!target || !target->isVisible()) return false;
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        return true;
    }
    void type(const QString& text) {
        for (const QChar c : text) QTest::keyClick(window, c.toLatin1());
    }
    // Back to the form, which starts afresh.
    void showForm() {
        vm->setSelection(SidebarSelection::newDownload);
        ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("linkField")); }));
        ASSERT_TRUE(item(QStringLiteral("linkField"))->hasActiveFocus()) << "the field takes the keys";
    }
    // The advisory rows' texts, top to bottom.
    QStringList advisoryTexts(const char* name) const {
        QStringList texts;
        for (int row = 0;; ++row) {
            QQuickItem* notice = item(QStringLiteral("advisory%1").arg(row));
            if (!notice) break;
            QQuickItem* part = test::findItem(notice, QString::fromLatin1(name));
            if (part && part->isVisible()) texts << part->property("text").toString();
        }
        return texts;
    }
    qsizetype queued(const QString& url) const {
        qsizetype count = 0;
        for (const DownloadItem& queuedItem : vm->engine()->items()) count += queuedItem.url == url;
        return count;
    }
    void savePictures(const QString& stem) { EXPECT_EQ(test::picturesInBothPalettes(window, stem).size(), 2); }
};

}  // namespace

TEST_F(NewDownloadWindow, TypedLinksAreReadAndDownloadedPastedOnesQueueAtOnce) {
    ASSERT_TRUE(server.isListening());
    const QString typed = test::serveVideoPage(server, QStringLiteral("/watch/typed.html"), {QSize(320, 240)});
    const QString pasted = test::serveVideoPage(server, QStringLiteral("/watch/pasted.html"), {QSize(320, 240)});
    ASSERT_FALSE(typed.isEmpty());
    ASSERT_TRUE(load());
    ASSERT_TRUE(shown(QStringLiteral("newDownloadScreen")));
    ASSERT_TRUE(item(QStringLiteral("linkField"))->hasActiveFocus()) << "the field takes the keys";
    EXPECT_EQ(text(QStringLiteral("readinessHeadline")), "Paste a link to begin");
    EXPECT_FALSE(item(QStringLiteral("downloadButton"))->isEnabled());
    EXPECT_TRUE(shown(QStringLiteral("standardFormatsHint")));

    // Typed key by key: the details are read after the pause and shown.
    type(typed);
    EXPECT_EQ(vm->previewVM()->pasteURL(), typed);
    EXPECT_TRUE(shown(QStringLiteral("validLink")));
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("previewCard")); }, kEngineLimit))
        << text(QStringLiteral("previewError")).toStdString();
    EXPECT_EQ(text(QStringLiteral("previewTitle")), "Quorvel Test Video");
    EXPECT_EQ(text(QStringLiteral("durationText")), "0:02");
    EXPECT_TRUE(shown(QStringLiteral("durationBadge")));
    EXPECT_EQ(text(QStringLiteral("readinessHeadline")), "Ready to download");
    EXPECT_TRUE(item(QStringLiteral("downloadButton"))->isEnabled());
    savePictures(QStringLiteral("new-download"));

    // Download queues it with its details, and the form starts over.
    ASSERT_TRUE(click(QStringLiteral("downloadButton")));
    ASSERT_EQ(queued(typed), 1);
    EXPECT_EQ(vm->engine()->items()[0].title, QStringLiteral("Quorvel Test Video"));
    EXPECT_EQ(vm->selection(), SidebarSelection::queue);
    EXPECT_EQ(vm->previewVM()->pasteURL(), QString());
    showForm();
    EXPECT_EQ(text(QStringLiteral("linkField")), "");
    EXPECT_FALSE(shown(QStringLiteral("previewCard")));

    // Smart Mode on: a paste queues at once, without reading the details.
    ASSERT_TRUE(click(QStringLiteral("smartModeBadge")));
    ASSERT_TRUE(vm->settings().isSmartModeEnabled);
    ASSERT_TRUE(click(QStringLiteral("linkField")));
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(queued(pasted), 1);
    EXPECT_EQ(vm->selection(), SidebarSelection::queue);

    // The same link pasted again is already in the queue: the form says so.
    showForm();
    QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(queued(pasted), 1);
    EXPECT_EQ(text(QStringLiteral("linkField")), pasted) << "the field keeps the link";
    ASSERT_TRUE(test::waitUntil([&] { return !advisoryTexts("advisoryMessage").isEmpty(); }));
    EXPECT_EQ(advisoryTexts("advisoryMessage").first(), "Already Active in Queue");
    EXPECT_EQ(advisoryTexts("advisoryAction").first(), "View in Queue");
    EXPECT_EQ(advisoryTexts("advisorySecondaryAction").first(), "Download Anyway");
    // Its buttons are reached with Tab; Space presses "Download Anyway".
    QQuickItem* anyway = test::findItem(item(QStringLiteral("advisory0")), QStringLiteral("advisorySecondaryAction"));
    ASSERT_TRUE(anyway);
    for (int step = 0; step < 30 && !anyway->hasActiveFocus(); ++step) QTest::keyClick(window, Qt::Key_Tab);
    ASSERT_TRUE(anyway->hasActiveFocus());
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_EQ(queued(pasted), 2);

    // Text that is no link: Download stays off and the bar says why.
    showForm();
    ASSERT_TRUE(click(QStringLiteral("smartModeBadge")));
    ASSERT_TRUE(click(QStringLiteral("linkField")));
    type(QStringLiteral("not a link"));
    EXPECT_EQ(text(QStringLiteral("readinessHeadline")), "Fix the link above to download");
    EXPECT_FALSE(item(QStringLiteral("downloadButton"))->isEnabled());
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(text(QStringLiteral("previewError")), "That doesn't look like a link. Paste an http(s) video URL.");
    EXPECT_EQ(vm->engine()->items().size(), 3);
}

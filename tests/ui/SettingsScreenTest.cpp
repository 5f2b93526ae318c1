// The Settings screen in the main window as the application loads it: the real
// QML module offscreen over the app-wide view model on the real file store,
// driven by real key and mouse events. The settings store's pause before saving
// runs on a fake clock; downloads run the staged engine against the local server.

#include "AppVersion.h"
#include "LocalHttpServer.h"
#include "MainWindowFixture.h"
#include "ManualMainThreadExecutor.h"
#include "MediaFixtures.h"
#include "RealCoordinator.h"
#include "SavedSettings.h"
#include "SettingsScreenModel.h"
#include "TestSupport.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

class SettingsWindow : public test::MainWindowFixture<> {
protected:
    // The settings store's debounce.
    std::shared_ptr<ManualMainThreadExecutor> saveClock = std::make_shared<ManualMainThreadExecutor>();

    // The main window on the Settings screen. With `realDownloads` the engine
    // runs jobs through the staged tools.
    QQuickWindow* load(bool realDownloads = false) {
        const bool loaded =
            MainWindowFixture::load(SidebarSelection::newDownload, [&](AppViewModel::Dependencies& deps) {
                if (realDownloads) {
                    DownloadEngine::Setup setup;
                    setup.store = std::make_shared<LiveQueueStore>(files);
                    setup.executor = executor;
                    setup.artifactStore = artifacts;
                    setup.makeCoordinator = [this](qint64 max, std::shared_ptr<ArtifactStoring> store) {
                        return test::makeRealCoordinator(max, std::move(store), executor);
                    };
                    deps.engine = std::make_unique<DownloadEngine>(std::move(setup));
                }
                deps.settingsStore = std::make_unique<SettingsStore>(AppSettings::defaults(), files, saveClock);
            });
        if (!loaded) return nullptr;
        // Ctrl+, opens Settings.
        QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
        EXPECT_EQ(vm->selection(), SidebarSelection::settings);
        return window;
    }
    void runHeldWork() override { saveClock->runPending(); }

    bool pump(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
        return test::waitUntil(
            [&] {
                saveClock->runPending();
                return done();
            },
            timeout);
    }

    // Scrolls the form until the item is in view.
    void reveal(QQuickItem* target) {
        QQuickItem* flickable = item(QStringLiteral("settingsScroller"));
        ASSERT_TRUE(flickable);
        auto* content = flickable->property("contentItem").value<QQuickItem*>();
        const qreal top = target->mapToItem(content, QPointF(0, 0)).y();
        const qreal most = std::max(0.0, flickable->property("contentHeight").toReal() - flickable->height());
        flickable->setProperty("contentY", std::clamp(top - flickable->height() / 3, 0.0, most));
    }
    // A real click in the middle of the item, scrolled into view first.
    bool click(const QString& name) {
        QQuickItem* target = item(name);
        if (!target || !target->isVisible()) return false;
        reveal(target);
        return MainWindowFixture::click(target);
    }
    QJsonObject savedSettings() const { return test::savedSettings(dataDir); }
    // Lets the settings store's pause run out and its save end: the record is
    // written, then handed on to the services.
    void finishSave(std::chrono::milliseconds pause) {
        saveClock->advance(pause);
        files->lastWriteFailed().get();
        saveClock->runPending();
    }
};

}  // namespace

// Three controls changed in a burst are saved in one write; a new start over the
// same folder shows them again.
TEST_F(SettingsWindow, ABurstOfChangesIsSavedOnceAndSurvivesARestart) {
    ASSERT_TRUE(load());
    auto* screen = item(QStringLiteral("settingsScreen"));
    ASSERT_TRUE(screen && screen->isVisible());
    EXPECT_EQ(text(QStringLiteral("downloadFolderPath")), vm->settings().downloadDirectory);
    EXPECT_EQ(text(QStringLiteral("versionCaption")),
              QStringLiteral("Version %1").arg(AppVersion::from(AppCommands::bundleInfo()).text()));
    // This build checks for no application updates (its App updates row says so).
    EXPECT_FALSE(text(QStringLiteral("privacyCaption")).contains(QStringLiteral("app updates")));

    // The quality picker: opened by a click, one entry down, Return.
    ASSERT_TRUE(click(QStringLiteral("defaultQualityPicker")));
    QTest::keyClick(window, Qt::Key_Down);
    QTest::keyClick(window, Qt::Key_Return);
    // From there by keyboard alone down to the clipboard switch, scrolled into view.
    QQuickItem* clipboardSwitch = item(QStringLiteral("autoDetectClipboardSwitch"));
    for (int tabs = 0; tabs < 80 && window->activeFocusItem() != clipboardSwitch; ++tabs)
        QTest::keyClick(window, Qt::Key_Tab);
    ASSERT_EQ(window->activeFocusItem(), clipboardSwitch);
    const QRectF shown = clipboardSwitch->mapRectToScene(clipboardSwitch->boundingRect());
    const QQuickItem* viewport = item(QStringLiteral("settingsScroller"));
    EXPECT_TRUE(viewport->mapRectToScene(viewport->boundingRect()).contains(shown));
    QTest::keyClick(window, Qt::Key_Space);
    ASSERT_TRUE(click(QStringLiteral("smartModeSwitch")));
    EXPECT_TRUE(vm->settings().isSmartModeEnabled);
    EXPECT_TRUE(vm->settings().autoDetectClipboardURLs);
    EXPECT_EQ(vm->settings().defaultOptions.quality, DownloadQuality::sevenTwenty());
    EXPECT_EQ(item(QStringLiteral("defaultQualityPicker"))->property("currentIndex").toInt(), 2);

    // One save is waiting, and nothing is written before the pause is over.
    EXPECT_EQ(saveClock->pendingCount(), 1);
    saveClock->advance(499ms);
    EXPECT_FALSE(QFile::exists(dataDir + QStringLiteral("/settings.json")));
    finishSave(1ms);
    const QJsonObject saved = savedSettings();
    EXPECT_TRUE(saved.value(QStringLiteral("isSmartModeEnabled")).toBool());
    EXPECT_TRUE(saved.value(QStringLiteral("autoDetectClipboardURLs")).toBool());
    EXPECT_EQ(saved.value(QStringLiteral("defaultQuality")).toString(), "720p");
    EXPECT_EQ(saveClock->pendingCount(), 0);

    const QString pictures = test::buildDir() + QStringLiteral("/screenshots");
    ASSERT_TRUE(QDir().mkpath(pictures));
    const QImage picture = window->grabWindow();
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(pictures + QStringLiteral("/settings-screen.png")));

    close();
    ASSERT_TRUE(load());
    EXPECT_TRUE(vm->settings().isSmartModeEnabled);
    EXPECT_TRUE(item(QStringLiteral("smartModeSwitch"))->property("checked").toBool());
    EXPECT_TRUE(item(QStringLiteral("autoDetectClipboardSwitch"))->property("checked").toBool());
    EXPECT_EQ(item(QStringLiteral("defaultQualityPicker"))->property("currentIndex").toInt(), 2);
}

// The rows that follow a switch, the pattern editor's custom field, the
// language warning and the bookmarklet on the desktop's clipboard.
TEST_F(SettingsWindow, RowsFollowTheirSwitchesAndTheBookmarkletIsCopied) {
    ASSERT_TRUE(load());
    EXPECT_FALSE(item(QStringLiteral("sponsorBlockActionRow"))->isVisible());
    ASSERT_TRUE(click(QStringLiteral("sponsorBlockSwitch")));
    EXPECT_TRUE(item(QStringLiteral("sponsorBlockActionRow"))->isVisible());

    // Subtitles on: the language field takes what is typed, key by key.
    EXPECT_FALSE(item(QStringLiteral("subtitleLanguageRow"))->isVisible());
    ASSERT_TRUE(click(QStringLiteral("downloadSubtitlesSwitch")));
    ASSERT_TRUE(click(QStringLiteral("subtitleLanguageField")));
    ASSERT_TRUE(item(QStringLiteral("subtitleLanguageField"))->hasActiveFocus());
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_Backspace);
    EXPECT_EQ(vm->settings().defaultOptions.subtitleLanguage, "");
    type(QStringLiteral("de"));
    EXPECT_EQ(vm->settings().defaultOptions.subtitleLanguage, "de");
    EXPECT_FALSE(item(QStringLiteral("subtitleLanguageWarning"))->isVisible());
    type(QStringLiteral(" x"));
    EXPECT_EQ(vm->settings().defaultOptions.subtitleLanguage, "de x");
    EXPECT_TRUE(item(QStringLiteral("subtitleLanguageWarning"))->isVisible());

    // "Custom…" shows the pattern field with the stored pattern; typing there stores it.
    EXPECT_FALSE(item(QStringLiteral("patternField"))->isVisible());
    auto* model = window->findChild<SettingsScreenModel*>(QStringLiteral("settingsModel"));
    ASSERT_TRUE(model);
    ASSERT_TRUE(click(QStringLiteral("organizeFilesPicker")));
    for (int i = 0; i < 5; ++i) QTest::keyClick(window, Qt::Key_Down);
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(model->outputPattern()->isCustom());
    ASSERT_TRUE(item(QStringLiteral("patternField"))->isVisible());
    EXPECT_EQ(text(QStringLiteral("patternField")), "{title}");
    ASSERT_TRUE(click(QStringLiteral("patternField")));
    QTest::keyClick(window, Qt::Key_Home);
    type(QStringLiteral("Clips/"));
    EXPECT_EQ(vm->settings().outputTemplate, "Clips/{title}");
    EXPECT_EQ(model->outputPattern()->example(), "Clips/Interview with the Director.mp4");

    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    ASSERT_TRUE(click(QStringLiteral("copyBookmarkletButton")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), SettingsScreenModel::bookmarklet());
    EXPECT_TRUE(model->bookmarkletCopied());
    EXPECT_EQ(item(QStringLiteral("bookmarkletCopiedLabel"))->opacity(), 1.0);
    EXPECT_FALSE(item(QStringLiteral("chromeExtensionButton"))->isVisible()) << "no store page is configured";
}

// A folder chosen in the dialog receives the next download.
TEST_F(SettingsWindow, ChosenFolderReceivesTheNextDownload) {
    test::LocalHttpServer server;
    ASSERT_TRUE(server.isListening());
    const QString clip = test::MediaFixtures::mp4();
    ASSERT_FALSE(clip.isEmpty());
    server.serveFile(QStringLiteral("/clip.mp4"), clip);
    // Stored before: a folder of the test's own, never the user's.
    AppSettings before = AppSettings::defaults();
    before.downloadDirectory = temp.path() + QStringLiteral("/Before");
    files->saveSettings(before).get();
    ASSERT_TRUE(load(true));
    EXPECT_EQ(text(QStringLiteral("downloadFolderPath")), before.downloadDirectory);

    const QString folder = temp.path() + QStringLiteral("/Chosen Videos");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(click(QStringLiteral("chooseDownloadFolder")));
    QObject* dialog = window->findChild<QObject*>(QStringLiteral("downloadFolderDialog"));
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(pump([&] { return dialog->property("visible").toBool(); }));
    // What the user picks in the dialog.
    dialog->setProperty("selectedFolder", QUrl::fromLocalFile(folder));
    QMetaObject::invokeMethod(dialog, "accept");
    EXPECT_EQ(vm->settings().downloadDirectory, folder);
    EXPECT_EQ(text(QStringLiteral("downloadFolderPath")), folder);

    // Saved, then handed to the download engine.
    finishSave(500ms);
    EXPECT_EQ(savedSettings().value(QStringLiteral("downloadDirectory")).toString(), folder);

    const QString link = server.urlString(QStringLiteral("/clip.mp4"));
    vm->previewVM()->setPasteURL(link);
    vm->downloadNow();
    ASSERT_EQ(vm->engine()->items().size(), 1);
    ASSERT_TRUE(pump([&] { return vm->engine()->items().front().status.isTerminal(); }, 120s));
    const DownloadItem& done = vm->engine()->items().front();
    ASSERT_EQ(done.status.kind, DownloadStatus::Kind::completed) << done.status.message.toStdString();
    ASSERT_TRUE(done.filePath.has_value());
    EXPECT_EQ(QFileInfo(*done.filePath).absolutePath(), folder);
    EXPECT_TRUE(QFileInfo::exists(*done.filePath));
}

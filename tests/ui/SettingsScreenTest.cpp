// The Settings screen in the main window as the application loads it: the real
// QML module offscreen over the app-wide view model on the real file store,
// driven by real key and mouse events. The settings store's pause before saving
// runs on a fake clock; downloads run the staged engine against the local server.

#include "../library/LibraryTestSupport.h"
#include "AppVersion.h"
#include "BrowserSettingsModel.h"
#include "FakeLauncher.h"
#include "LayoutChecks.h"
#include "LiveLibraryFileSystem.h"
#include "LocalHttpServer.h"
#include "MainWindowFixture.h"
#include "ManualMainThreadExecutor.h"
#include "MediaFixtures.h"
#include "OutputPatternEditorModel.h"
#include "RealCoordinator.h"
#include "SavedSettings.h"
#include "SettingsScreenModel.h"
#include "TestSupport.h"
#include "UpdateCoordinator.h"
#include "UpdaterBridge.h"

#include <QAccessible>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <future>

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

class SettingsWindow : public test::MainWindowFixture<> {
protected:
    // The settings store's debounce.
    std::shared_ptr<ManualMainThreadExecutor> saveClock = std::make_shared<ManualMainThreadExecutor>();

    // The main window on the Settings screen. With `realDownloads` the engine
    // runs jobs through the staged tools.
    QQuickWindow* load(bool realDownloads = false, const Adjust& more = {}) {
        const bool loaded =
            MainWindowFixture::load(SidebarSelection::newDownload, [&](AppViewModel::Dependencies& deps) {
                if (more) more(deps);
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

// The library's disk, its check of every file held until `release` (a mount that
// does not answer).
class StalledDisk final : public LibraryFileSystem {
public:
    void release() {
        std::call_once(released_, [this] { gate_.set_value(); });
    }
    bool fileExists(const QString& path) override {
        opened_.wait();
        return live_.fileExists(path);
    }
    std::optional<qint64> fileSize(const QString& path) override { return live_.fileSize(path); }
    QStringList tags(const QString& path) override { return live_.tags(path); }
    FileOperationOutcome setTags(const QStringList& tags, const QString& path) override {
        return live_.setTags(tags, path);
    }
    FileOperationOutcome moveToTrash(const QUrl& fileUrl) override { return live_.moveToTrash(fileUrl); }
    QList<QUrl> mediaFiles(const QUrl& fileOrFolder) override { return live_.mediaFiles(fileOrFolder); }

private:
    LiveLibraryFileSystem live_;
    std::promise<void> gate_;
    std::shared_future<void> opened_ = gate_.get_future().share();
    std::once_flag released_;
};

}  // namespace

// The stored settings are read first, on their own, and shown: a library whose
// check of its files stalls does not hold them back. Until they are read the
// controls that change them are disabled, not silently refused.
TEST_F(SettingsWindow, TheStoredSettingsComeFirstAndTheControlsWaitForThem) {
    AppSettings stored = AppSettings::defaults();
    stored.downloadDirectory = temp.path() + QStringLiteral("/Stored");
    stored.isSmartModeEnabled = true;
    files->saveSettings(stored).get();
    LibraryEntry entry;
    entry.title = QStringLiteral("On a stalled mount");
    entry.filePath = temp.path() + QStringLiteral("/mount/clip.mp4");
    test::writeLibrary(*files, {entry});

    auto disk = std::make_shared<StalledDisk>();
    // Nothing is read until the file store is let go.
    std::promise<void> storeGate;
    std::shared_future<void> storeHeld = storeGate.get_future().share();
    files->lastWriteFailed([storeHeld](bool) { storeHeld.wait(); });
    bool storeReleased = false;
    const auto releaseStore = [&] {
        if (!std::exchange(storeReleased, true)) storeGate.set_value();
    };
    // Whatever happens below, nothing stays held when the test ends.
    const std::unique_ptr<void, std::function<void(void*)>> letGo(reinterpret_cast<void*>(1), [&](void*) {
        releaseStore();
        disk->release();
    });

    makeViewModel([&](AppViewModel::Dependencies& deps) {
        deps.library = std::make_unique<LibraryService>(files, disk, std::make_shared<test::FakeProber>(), executor);
        deps.settingsStore = std::make_unique<SettingsStore>(AppSettings::defaults(), files, saveClock);
    });
    vm->setSelection(SidebarSelection::settings);
    commands = std::make_unique<AppCommands>(
        *vm, [] {}, launcher, bundleInfo);
    engine = std::make_unique<QQmlApplicationEngine>();
    window = test::loadMainWindow(*engine, vm.get(), commands.get());
    ASSERT_TRUE(window);

    QQuickItem* smartMode = item(QStringLiteral("smartModeSwitch"));
    ASSERT_TRUE(smartMode);
    EXPECT_FALSE(smartMode->isEnabled());
    EXPECT_FALSE(item(QStringLiteral("chooseDownloadFolder"))->isEnabled());
    EXPECT_TRUE(item(QStringLiteral("checkEngineButton"))->isEnabled()) << "the engine's row waits for nothing";
    click(QStringLiteral("smartModeSwitch"));
    EXPECT_FALSE(smartMode->property("checked").toBool());
    EXPECT_FALSE(vm->settings().isSmartModeEnabled);

    releaseStore();
    ASSERT_TRUE(pump([&] { return vm->settingsLoaded(); }));
    EXPECT_FALSE(vm->hasLoaded()) << "the library is still checking its files";
    EXPECT_TRUE(smartMode->isEnabled());
    EXPECT_TRUE(smartMode->property("checked").toBool());
    EXPECT_EQ(text(QStringLiteral("downloadFolderPath")), stored.downloadDirectory);
    ASSERT_TRUE(click(QStringLiteral("smartModeSwitch")));
    EXPECT_FALSE(vm->settings().isSmartModeEnabled);
    EXPECT_FALSE(smartMode->property("checked").toBool());

    disk->release();
    ASSERT_TRUE(pump([&] { return vm->hasLoaded(); }));
}

// The folder button shows the download folder itself; Check asks the engine and
// the releases, and both update buttons reach the update bridge.
TEST_F(SettingsWindow, TheFolderCheckAndUpdateButtons) {
    test::LocalHttpServer releases;
    ASSERT_TRUE(releases.isListening());
    releases.serveBytes(QStringLiteral("/api"), R"({"tag_name":"2099.01.01"})");
    ASSERT_TRUE(load(false, [&](AppViewModel::Dependencies& deps) {
        UpdateCoordinator::Options options;
        options.runner = tools;
        options.releaseEndpoints = {releases.url(QStringLiteral("/api")), releases.url(QStringLiteral("/page")), 5s};
        deps.updates = std::make_unique<UpdateCoordinator>(std::move(options), executor);
    }));
    auto* model = window->findChild<SettingsScreenModel*>(QStringLiteral("settingsModel"));
    ASSERT_TRUE(model);
    auto shown = std::make_shared<test::FakeLauncher>();
    model->setLauncher(shown);

    ASSERT_TRUE(click(QStringLiteral("revealDownloadFolder")));
    EXPECT_EQ(shown->shownFolders(), (QList<QUrl>{QUrl::fromLocalFile(vm->settings().downloadFolder())}));
    EXPECT_TRUE(shown->revealed().isEmpty());

    ASSERT_TRUE(pump([&] { return !vm->updates()->isCheckingYtDlp(); }, 30s));
    const std::size_t versionQueries = tools->calls().size();
    ASSERT_TRUE(click(QStringLiteral("checkEngineButton")));
    ASSERT_TRUE(pump([&] { return item(QStringLiteral("updateAppButton"))->isVisible(); }, 30s));
    EXPECT_GT(tools->calls().size(), versionQueries) << "the engine was asked for its version";
    EXPECT_TRUE(item(QStringLiteral("engineLastChecked"))->isVisible());

    QSignalSpy alerts(vm->updater(), &UpdaterBridge::alertRequested);
    ASSERT_TRUE(click(QStringLiteral("updateAppButton")));
    EXPECT_EQ(alerts.count(), 1);
    QObject* alert = window->findChild<QObject*>(QStringLiteral("updateAlert"));
    ASSERT_TRUE(alert);
    ASSERT_TRUE(pump([&] { return alert->property("opened").toBool(); }));
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(pump([&] { return !alert->property("visible").toBool(); }));
    ASSERT_TRUE(click(QStringLiteral("checkForUpdatesButton")));
    EXPECT_EQ(alerts.count(), 2);
}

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
    EXPECT_EQ(QGuiApplication::clipboard()->text(), BrowserSettingsModel::bookmarklet());
    EXPECT_TRUE(model->browsers()->bookmarkletCopied());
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

    // The chooser opens on the download folder and names its purpose; the user
    // goes up, into a folder that has no folders of its own, and chooses it.
    const QString folder = temp.path() + QStringLiteral("/Chosen Videos");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QDir().mkpath(before.downloadDirectory));
    ASSERT_TRUE(click(QStringLiteral("chooseDownloadFolder")));
    QObject* dialog = window->findChild<QObject*>(QStringLiteral("downloadFolderDialog"));
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(pump([&] { return dialog->property("opened").toBool(); }));
    EXPECT_EQ(text(QStringLiteral("folderChooserTitle")), "Choose Download Folder");
    ASSERT_TRUE(pump([&] { return text(QStringLiteral("folderChooserPath")) == before.downloadDirectory; }));
    ASSERT_TRUE(MainWindowFixture::click(QStringLiteral("folderChooserUp")));
    ASSERT_TRUE(pump([&] { return text(QStringLiteral("folderChooserPath")) == temp.path(); }));
    QQuickItem* row = nullptr;
    ASSERT_TRUE(pump([&] {
        for (int i = 0; !row && item(QStringLiteral("folderChooserRow%1").arg(i)); ++i)
            if (item(QStringLiteral("folderChooserRow%1").arg(i))->property("name") == QStringLiteral("Chosen Videos"))
                row = item(QStringLiteral("folderChooserRow%1").arg(i));
        return row != nullptr;
    }));
    ASSERT_TRUE(QQuickTest::qWaitForPolish(window));
    QTest::mouseDClick(window, Qt::LeftButton, {},
                       row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
    ASSERT_TRUE(pump([&] { return text(QStringLiteral("folderChooserPath")) == folder; }));
    EXPECT_TRUE(item(QStringLiteral("folderChooserEmpty"))->isVisible());
    ASSERT_TRUE(item(QStringLiteral("folderChooserAccept"))->isEnabled()) << "a folder without folders can be chosen";
    ASSERT_TRUE(MainWindowFixture::click(QStringLiteral("folderChooserAccept")));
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

// The example path uses the row's room, up to two lines shortened in the
// middle; the switch that cannot be turned looks unlike one that is merely off.
TEST_F(SettingsWindow, TheExampleTakesTwoLinesAndADisabledSwitchLooksDisabled) {
    ASSERT_TRUE(load());
    AppSettings settings = vm->settings();
    settings.outputTemplate = QStringLiteral(
        "{site}/{channel}/{year}/{month}/{date} - {title} - {resolution} - kept for the family archive of holidays "
        "by the sea, in the mountains and at home, sorted by year and month and then by the day it was taken");
    vm->setSettings(settings);
    QQuickItem* example = item(QStringLiteral("patternExample"));
    ASSERT_TRUE(example);
    reveal(example);
    ASSERT_TRUE(QQuickTest::qWaitForPolish(window));
    const QString whole = OutputPatternEditorModel::example(settings.outputTemplate, QDateTime::currentDateTime());
    const QString shown = example->property("text").toString();
    EXPECT_GT(example->width(), 480) << "the row's room, not 360";
    EXPECT_EQ(example->property("lineCount").toInt(), 2);
    EXPECT_TRUE(shown.contains(u'\u2026')) << shown.toStdString();
    EXPECT_EQ(shown.section(u'\u2026', 0, 0), whole.left(shown.indexOf(u'\u2026')));
    EXPECT_TRUE(whole.endsWith(shown.section(u'\u2026', 1))) << shown.toStdString();
    EXPECT_GT(shown.size(), 100) << "two lines' worth of the path";
    const QImage picture = window->grabWindow();
    const QRectF box = test::sceneRect(example);
    for (const QRectF half : {QRectF(box.x(), box.y(), box.width(), box.height() / 2),
                              QRectF(box.x(), box.center().y(), box.width(), box.height() / 2)})
        EXPECT_GE(test::ink(picture, window, half).size(), 20) << "both lines drawn";

    // A short path stays whole, on one line.
    settings.outputTemplate = QStringLiteral("{title}");
    vm->setSettings(settings);
    ASSERT_TRUE(QQuickTest::qWaitForPolish(window));
    EXPECT_EQ(example->property("text").toString(), QStringLiteral("Interview with the Director.mp4"));
    EXPECT_EQ(example->property("lineCount").toInt(), 1);

    // The automatic-updates switch (disabled, off) beside an enabled switch that is off.
    const auto indicatorPicture = [&](const QString& name) {
        QQuickItem* control = item(name);
        EXPECT_TRUE(control);
        if (!control) return QImage();
        reveal(control);
        EXPECT_TRUE(QQuickTest::qWaitForPolish(window));
        auto* indicator = control->property("indicator").value<QQuickItem*>();
        const qreal scale = window->devicePixelRatio();
        const QRectF at = test::sceneRect(indicator);
        return window->grabWindow().copy(
            QRectF(at.x() * scale, at.y() * scale, at.width() * scale, at.height() * scale).toRect());
    };
    ASSERT_FALSE(vm->settings().isSmartModeEnabled);
    const QImage enabledOff = indicatorPicture(QStringLiteral("smartModeSwitch"));
    const QImage disabledOff = indicatorPicture(QStringLiteral("automaticUpdatesSwitch"));
    ASSERT_FALSE(enabledOff.isNull());
    ASSERT_EQ(enabledOff.size(), disabledOff.size());
    qint64 difference = 0;
    for (int y = 0; y < enabledOff.height(); ++y)
        for (int x = 0; x < enabledOff.width(); ++x) {
            const QRgb a = enabledOff.pixel(x, y);
            const QRgb b = disabledOff.pixel(x, y);
            difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        }
    EXPECT_GT(difference / (enabledOff.width() * enabledOff.height()), 15) << "looks like any switch that is off";
}

// The name typed for a new folder is judged as it is typed: New Folder is
// disabled with the reason said beside it, and a refused attempt's reason goes
// as soon as the name changes.
TEST_F(SettingsWindow, NewFolderSaysWhatIsWrongWithTheNameAsItIsTyped) {
    AppSettings before = AppSettings::defaults();
    before.downloadDirectory = temp.path() + QStringLiteral("/Videos");
    for (const char* folder : {"/Videos/My Clips", "/Videos/.cache"})
        ASSERT_TRUE(QDir().mkpath(temp.path() + QLatin1String(folder)));
    files->saveSettings(before).get();
    ASSERT_TRUE(load());
    ASSERT_TRUE(click(QStringLiteral("chooseDownloadFolder")));
    QObject* dialog = window->findChild<QObject*>(QStringLiteral("downloadFolderDialog"));
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(pump([&] { return dialog->property("opened").toBool(); }));
    ASSERT_TRUE(pump([&] { return text(QStringLiteral("folderChooserPath")) == before.downloadDirectory; }));
    ASSERT_TRUE(MainWindowFixture::click(QStringLiteral("newFolderName")));

    QQuickItem* button = item(QStringLiteral("newFolderButton"));
    QQuickItem* problem = item(QStringLiteral("folderChooserProblem"));
    ASSERT_TRUE(button && problem);
    const auto retype = [&](const QString& name) {
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_Backspace);
        type(name);
    };
    const auto said = [&] { return problem->isVisible() ? problem->property("text").toString() : QString(); };
    const struct {
        const char* typed;
        const char* problem;
    } names[] = {
        {"My Clips", "“My Clips” is already here."},
        {"a/b", "A folder name can't hold “/”."},
        {"..", "A folder name can't be “.” or “..”."},
        {"Trips", ""},
    };
    for (const auto& c : names) {
        SCOPED_TRACE(c.typed);
        retype(QString::fromUtf8(c.typed));
        ASSERT_TRUE(QQuickTest::qWaitForPolish(window));
        EXPECT_EQ(said(), QString::fromUtf8(c.problem));
        EXPECT_EQ(button->isEnabled(), QString::fromUtf8(c.problem).isEmpty());
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        ASSERT_TRUE(accessible);
        EXPECT_EQ(accessible->text(QAccessible::Description), QString::fromUtf8(c.problem)) << "the reason is read too";
    }

    // A folder the listing hides: the attempt says why it failed, until the name changes.
    retype(QStringLiteral(".cache"));
    ASSERT_TRUE(MainWindowFixture::click(button));
    ASSERT_TRUE(pump([&] { return said() == "“.cache” is already here."; }));
    ASSERT_TRUE(MainWindowFixture::click(QStringLiteral("newFolderName")));
    type(QStringLiteral("2"));
    EXPECT_EQ(said(), QString());

    // Return makes the folder and goes into it.
    retype(QStringLiteral("Trips"));
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(pump([&] { return text(QStringLiteral("folderChooserPath")) == before.downloadDirectory + "/Trips"; }));
    EXPECT_TRUE(QFileInfo(before.downloadDirectory + "/Trips").isDir());
    EXPECT_EQ(item(QStringLiteral("newFolderName"))->property("text").toString(), QString());
}

// Every drop-down list marks its current choice, and marks it alike.
TEST_F(SettingsWindow, EveryListMarksItsCurrentChoiceAlike) {
    ASSERT_TRUE(load());
    for (const char* name : {"defaultQualityPicker", "organizeFilesPicker", "audioFormatPicker"}) {
        SCOPED_TRACE(name);
        QQuickItem* picker = item(QString::fromLatin1(name));
        ASSERT_TRUE(picker);
        auto* popup = picker->property("popup").value<QObject*>();
        ASSERT_TRUE(popup);
        ASSERT_TRUE(click(QString::fromLatin1(name)));
        ASSERT_TRUE(test::waitUntil([&] { return popup->property("opened").toBool(); }));
        auto* list = popup->property("contentItem").value<QQuickItem*>();
        ASSERT_TRUE(list);
        const int current = picker->property("currentIndex").toInt();
        const int count = list->property("count").toInt();
        ASSERT_GT(count, 2);
        for (int i = 0; i < count; ++i) {
            QQuickItem* entry = nullptr;
            ASSERT_TRUE(
                QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, i)));
            ASSERT_TRUE(entry);
            EXPECT_EQ(entry->property("font").value<QFont>().weight(), i == current ? QFont::DemiBold : QFont::Normal)
                << entry->property("text").toString().toStdString();
        }
        QTest::keyClick(window, Qt::Key_Escape);
        ASSERT_TRUE(test::waitUntil([&] { return !popup->property("visible").toBool(); }));
    }
}

// The Example row reads as one line of a form: its label on the path's first
// line, and as tall as the rows with a control around it, one line long or two.
TEST_F(SettingsWindow, TheExampleRowKeepsOneBaselineAndARowsHeight) {
    ASSERT_TRUE(load());
    QQuickItem* label = item(QStringLiteral("patternExampleLabel"));
    QQuickItem* example = item(QStringLiteral("patternExample"));
    QQuickItem* row = item(QStringLiteral("patternExampleRow"));
    QQuickItem* picker = item(QStringLiteral("organizeFilesPicker"));
    ASSERT_TRUE(label && example && row && picker);
    const auto baseline = [](QQuickItem* text) {
        return text->mapToScene(QPointF(0, text->property("baselineOffset").toReal())).y();
    };
    for (const char* pattern : {"{title}",
                                "{site}/{channel}/{year}/{month}/{date} - {title} - {resolution} - kept "
                                "for the family archive of holidays by the sea and in the mountains"}) {
        SCOPED_TRACE(pattern);
        AppSettings settings = vm->settings();
        settings.outputTemplate = QString::fromLatin1(pattern);
        vm->setSettings(settings);
        ASSERT_TRUE(QQuickTest::qWaitForPolish(window));
        EXPECT_NEAR(baseline(label), baseline(example), 0.5);
        EXPECT_GE(row->height(), picker->height());
        EXPECT_GE(test::sceneRect(row).top(), test::sceneRect(picker).bottom()) << "clear of the row above";
    }
}

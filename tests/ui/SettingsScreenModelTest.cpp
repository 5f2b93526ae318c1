// The Settings screen's model over the app-wide view model on the real file
// store and settings store; time is a fake clock, the clipboard and the file
// manager are recorded, and the engine's version answers are scripted.

#include "AppUpdatesModel.h"
#include "BackgroundWork.h"
#include "BrowserProfiles.h"
#include "BrowserSettingsModel.h"
#include "DatePhrases.h"
#include "EngineStatusModel.h"
#include "FakeLauncher.h"
#include "LocalHttpServer.h"
#include "RecordingClipboard.h"
#include "SafeBrowser.h"
#include "SavedSettings.h"
#include "ScreenModelFixture.h"
#include "SettingSwitch.h"
#include "SettingsScreenModel.h"
#include "TestSupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <atomic>

using namespace quorvel;
using namespace std::chrono_literals;
using test::ScriptedRunner;

namespace {

class SettingsScreen : public test::ScreenModelFixture {
protected:
    // The version the engine reports (empty: it fails to run); `holdVersion` keeps
    // the query running until released.
    QString engineVersion = QStringLiteral("2023.03.04");
    std::atomic<bool> holdVersion{false};
    test::LocalHttpServer releases;
    std::shared_ptr<test::RecordingClipboard> clipboard = std::make_shared<test::RecordingClipboard>();
    std::shared_ptr<test::FakeLauncher> launcher = std::make_shared<test::FakeLauncher>();

    SettingsScreen() {
        tools = std::make_shared<ScriptedRunner>([this](const ScriptedRunner::Call& call) {
            while (holdVersion && !call.stop.stop_requested()) std::this_thread::sleep_for(5ms);
            if (!ScriptedRunner::isVersionQuery(call)) return ScriptedRunner::exited(1);
            if (engineVersion.isEmpty()) return ScriptedRunner::exited(1, {}, QStringLiteral("engine broke"));
            return ScriptedRunner::exited(0, engineVersion + u'\n');
        });
    }
    void TearDown() override {
        holdVersion = false;
        ScreenModelFixture::TearDown();
    }

    // The view model with everything stored read; the release feed names `latestTag`.
    AppViewModel& make(const QString& latestTag = QStringLiteral("2023.03.04")) {
        releases.serveBytes(QStringLiteral("/api"), R"({"tag_name":")" + latestTag.toUtf8() + R"("})");
        return makeViewModel([this](AppViewModel::Dependencies& deps) {
            UpdateCoordinator::Options options;
            options.runner = tools;
            options.releaseEndpoints = {releases.url(QStringLiteral("/api")), releases.url(QStringLiteral("/page")),
                                        5s};
            deps.updates = std::make_unique<UpdateCoordinator>(std::move(options), executor);
        });
    }
    // The browser folders looked into.
    QTemporaryDir browserHome;

    std::unique_ptr<SettingsScreenModel> screen(QJsonObject bundle = {}) {
        SettingsScreenModel::Dependencies deps;
        deps.hasBrowserSignIn = [home = browserHome.path()](BrowserCookieSource browser) {
            return BrowserProfiles::hasSignIn(browser, {home, home + QStringLiteral("/.config")});
        };
        deps.executor = executor;
        deps.clipboard = clipboard;
        deps.launcher = launcher;
        deps.bundleInfo = std::move(bundle);
        deps.now = [] { return QDateTime(QDate(2026, 12, 15), QTime(10, 0), QTimeZone::utc()); };
        auto model = std::make_unique<SettingsScreenModel>(std::move(deps));
        model->setVm(vm.get());
        return model;
    }

    QJsonObject savedSettings() const { return test::savedSettings(dataDir); }

    // What a Settings switch bound to `key` does when switched on.
    void turnOn(const char* key) {
        SettingSwitch toggle;
        toggle.setVm(vm.get());
        toggle.setKey(QString::fromLatin1(key));
        toggle.setChecked(true);
    }
};

}  // namespace

// Each control changes its one field of the settings; the burst is saved once,
// half a second after the last change.
TEST_F(SettingsScreen, EveryControlWritesItsOwnField) {
    make();
    auto model = screen();
    const QString folder = temp.path() + QStringLiteral("/Videos");
    const struct {
        const char* control;
        std::function<void()> change;
        std::function<bool(const AppSettings&)> changed;
    } cases[] = {
        {"Location", [&] { model->chooseDownloadFolder(QUrl::fromLocalFile(folder)); },
         [&](const AppSettings& s) { return s.downloadDirectory == folder; }},
        {"Organize files", [&] { model->outputPattern()->setChoiceIndex(1); },
         [](const AppSettings& s) { return s.outputTemplate == "{channel}/{title}"; }},
        {"Default quality", [&] { model->setQualityIndex(0); },
         [](const AppSettings& s) { return s.defaultOptions.quality == DownloadQuality::fourK(); }},
        {"Editor-compatible video", [&] { turnOn("editorCompatibleVideo"); },
         [](const AppSettings& s) { return s.preferences.editorCompatibleVideo; }},
        {"Simultaneous downloads", [&] { model->setConcurrencyIndex(7); },
         [](const AppSettings& s) { return s.maxConcurrentDownloads == 10; }},
        {"Default audio format", [&] { model->setAudioFormatIndex(3); },
         [](const AppSettings& s) { return s.defaultOptions.audioFormat == AudioFormat::wav; }},
        {"Auto-skip sponsors", [&] { turnOn("enableSponsorBlockByDefault"); },
         [](const AppSettings& s) { return s.defaultOptions.enableSponsorBlock; }},
        {"Action", [&] { model->setSponsorBlockActionIndex(1); },
         [](const AppSettings& s) { return s.defaultOptions.sponsorBlockAction == SponsorBlockAction::mark; }},
        {"Download subtitles", [&] { turnOn("downloadSubtitlesByDefault"); },
         [](const AppSettings& s) { return s.defaultOptions.downloadSubtitles; }},
        {"Subtitle format", [&] { model->setSubtitleModeIndex(1); },
         [](const AppSettings& s) { return s.defaultOptions.subtitleMode == SubtitleMode::separateFile; }},
        {"Language code", [&] { model->setSubtitleLanguage(QStringLiteral(" pt-BR")); },
         [](const AppSettings& s) { return s.defaultOptions.subtitleLanguage == " pt-BR"; }},
        {"Borrow session from", [&] { model->browsers()->setCookieSourceIndex(1); },
         [](const AppSettings& s) { return s.defaultOptions.browserCookies == BrowserCookieSource::chrome; }},
        {"Smart Mode", [&] { turnOn("isSmartModeEnabled"); },
         [](const AppSettings& s) { return s.isSmartModeEnabled; }},
        {"Clipboard", [&] { turnOn("autoDetectClipboardURLs"); },
         [](const AppSettings& s) { return s.autoDetectClipboardURLs; }},
    };
    QSignalSpy notified(model.get(), &SettingsScreenModel::settingsChanged);
    // The browser picker follows every change too, whichever control made it.
    QSignalSpy browserNotified(model->browsers(), &BrowserSettingsModel::cookieSourceChanged);
    for (const auto& c : cases) {
        const QJsonObject before = vm->settings().toJson();
        ASSERT_FALSE(c.changed(vm->settings())) << c.control;
        c.change();
        EXPECT_TRUE(c.changed(vm->settings())) << c.control;
        const QJsonObject after = vm->settings().toJson();
        int differing = 0;
        for (auto it = before.begin(); it != before.end(); ++it) differing += after.value(it.key()) != it.value();
        EXPECT_EQ(differing, 1) << c.control << ": nothing else moved";
    }
    EXPECT_GE(notified.count(), int(std::size(cases)));
    EXPECT_GE(browserNotified.count(), int(std::size(cases)));
    EXPECT_EQ(model->downloadDirectory(), folder);
    EXPECT_EQ(model->audioFormatCaption(),
              "Includes automatic tag embedding (artist, title, release date). This format cannot carry cover art, "
              "so the thumbnail is skipped.");
    EXPECT_TRUE(model->browsers()->showsCookieLockNotice());

    // One save for the whole burst, 0.5 s after the last change.
    executor->advance(499ms);
    EXPECT_FALSE(QFile::exists(dataDir + QStringLiteral("/settings.json")));
    executor->advance(1ms);
    ASSERT_TRUE(pump([&] { return !savedSettings().isEmpty(); }));
    EXPECT_EQ(savedSettings(), vm->settings().toJson());
}

// A switch shows the stored value of any key that holds true or false and
// writes that key alone; it neither shows nor writes another kind of key.
TEST_F(SettingsScreen, ASwitchBindsToAnyOnOffKey) {
    make();
    int onOff = 0;
    for (const AppSettings::Key& key : AppSettings::keys()) {
        SCOPED_TRACE(key.name.toStdString());
        SettingSwitch toggle;
        QSignalSpy changed(&toggle, &SettingSwitch::checkedChanged);
        toggle.setVm(vm.get());
        toggle.setKey(key.name);
        const QJsonObject before = vm->settings().toJson();
        const QJsonValue stored = before.value(key.name);
        EXPECT_EQ(toggle.checked(), stored.toBool());
        toggle.setChecked(!stored.toBool());
        QJsonObject expected = before;
        if (stored.isBool()) {
            ++onOff;
            expected.insert(key.name, !stored.toBool());
            EXPECT_EQ(toggle.checked(), !stored.toBool());
            EXPECT_GE(changed.count(), 1);
        }
        EXPECT_EQ(vm->settings().toJson(), expected);
    }
    EXPECT_GE(onOff, 6);

    SettingSwitch unknown;
    unknown.setVm(vm.get());
    unknown.setKey(QStringLiteral("noSuchKey"));
    const AppSettings before = vm->settings();
    unknown.setChecked(true);
    EXPECT_FALSE(unknown.checked());
    EXPECT_EQ(vm->settings(), before);
}

// Hiding a row keeps its value; turning its switch back on shows it again.
TEST_F(SettingsScreen, HiddenRowsKeepTheirValues) {
    make();
    auto model = screen();
    SettingSwitch sponsorBlock;
    sponsorBlock.setVm(vm.get());
    sponsorBlock.setKey(QStringLiteral("enableSponsorBlockByDefault"));
    sponsorBlock.setChecked(true);
    model->setSponsorBlockActionIndex(1);
    sponsorBlock.setChecked(false);
    EXPECT_EQ(vm->settings().defaultOptions.sponsorBlockAction, SponsorBlockAction::mark);
    sponsorBlock.setChecked(true);
    EXPECT_EQ(model->sponsorBlockActionIndex(), 1);

    SettingSwitch subtitles;
    subtitles.setVm(vm.get());
    subtitles.setKey(QStringLiteral("downloadSubtitlesByDefault"));
    subtitles.setChecked(true);
    model->setSubtitleModeIndex(1);
    model->setSubtitleLanguage(QStringLiteral("de"));
    subtitles.setChecked(false);
    EXPECT_EQ(model->subtitleModeIndex(), 1);
    EXPECT_EQ(model->subtitleLanguage(), "de");
}

// A stored value a picker doesn't offer shows no choice and stays until the
// user picks one; an index the picker doesn't have writes nothing.
TEST_F(SettingsScreen, PickersShowNoChoiceForValuesTheyDoNotOffer) {
    make();
    auto model = screen();
    EXPECT_EQ(SettingsScreenModel::qualityLabels(), (QStringList{"4K", "1080p", "720p", "Audio only", "Best"}));
    EXPECT_EQ(SettingsScreenModel::concurrencyLabels(),
              (QStringList{"1", "2", "3", "4", "5 (Default)", "6", "8", "10"}));
    EXPECT_EQ(
        BrowserSettingsModel::cookieSourceLabels(),
        (QStringList{"None (Standard)", "Google Chrome", "Brave", "Firefox", "Microsoft Edge", "Chromium", "Vivaldi"}));
    EXPECT_EQ(SettingsScreenModel::audioFormatLabels(),
              (QStringList{"MP3 (320 kbps)", "M4A / AAC", "FLAC (Lossless)", "WAV (Uncompressed)", "Opus"}));
    EXPECT_EQ(SettingsScreenModel::sponsorBlockActionLabels(),
              (QStringList{"Remove & Cut Segments", "Mark as Chapters"}));
    EXPECT_EQ(SettingsScreenModel::subtitleModeLabels(), (QStringList{"Embed in Video", "Save .SRT File"}));
    EXPECT_EQ(model->qualityIndex(), 1);
    EXPECT_EQ(model->concurrencyIndex(), 4);
    BrowserSettingsModel& browsers = *model->browsers();
    EXPECT_EQ(browsers.cookieSourceIndex(), 0);
    EXPECT_FALSE(browsers.showsCookieLockNotice());

    AppSettings unusual = vm->settings();
    unusual.maxConcurrentDownloads = 7;
    unusual.defaultOptions.quality = DownloadQuality::custom(1440);
    unusual.defaultOptions.browserCookies = BrowserCookieSource::safari;
    vm->setSettings(unusual);
    EXPECT_EQ(model->concurrencyIndex(), -1);
    EXPECT_EQ(model->qualityIndex(), -1);
    EXPECT_EQ(browsers.cookieSourceIndex(), -1);
    EXPECT_TRUE(browsers.showsCookieLockNotice()) << "a browser is still chosen";

    QSignalSpy notified(model.get(), &SettingsScreenModel::settingsChanged);
    QSignalSpy browserNotified(&browsers, &BrowserSettingsModel::cookieSourceChanged);
    for (int index : {-1, 8}) model->setConcurrencyIndex(index);
    model->setQualityIndex(5);
    browsers.setCookieSourceIndex(-1);
    EXPECT_EQ(vm->settings(), unusual);
    EXPECT_EQ(notified.count(), 3) << "each refused choice tells the picker to show what stands";
    EXPECT_EQ(browserNotified.count(), 1) << "each refused choice tells the picker to show what stands";

    model->setConcurrencyIndex(5);
    EXPECT_EQ(vm->settings().maxConcurrentDownloads, 6);
    model->setQualityIndex(2);
    EXPECT_EQ(vm->settings().defaultOptions.quality, DownloadQuality::sevenTwenty());
    browsers.setCookieSourceIndex(3);
    EXPECT_EQ(vm->settings().defaultOptions.browserCookies, BrowserCookieSource::firefox);
}

// The language code is stored exactly as typed; a code the engine may not be
// handed shows the warning.
TEST_F(SettingsScreen, LanguageCodeIsStoredAsTypedAndWarnsWhenUnusable) {
    make();
    auto model = screen();
    const struct {
        const char* typed;
        bool warns;
    } cases[] = {
        {"e", false},          {"en", false},       {"", false},
        {" en ", false},       {"pt-BR", false},    {"en,de", false},
        {"zh-Hans", false},    {"en.*", false},     {"all,-live_chat", false},
        {"en --exec x", true}, {"en;rm -rf", true}, {"de\n--exec", true},
        {"fr$(id)", true},     {"ä", true},         {"en/../x", true},
    };
    for (const auto& c : cases) {
        model->setSubtitleLanguage(QString::fromUtf8(c.typed));
        EXPECT_EQ(vm->settings().defaultOptions.subtitleLanguage, QString::fromUtf8(c.typed));
        EXPECT_EQ(!model->subtitleLanguageWarning().isEmpty(), c.warns) << c.typed;
    }
}

// The folder dialog's choice is stored at once and saved after the pause;
// cancelling it changes nothing and schedules nothing.
TEST_F(SettingsScreen, ChoosingAndRevealingTheDownloadFolder) {
    make();
    auto model = screen();
    const QString before = vm->settings().downloadDirectory;
    for (const QUrl& nothing : {QUrl(), QUrl(QStringLiteral("https://example.com/folder"))}) {
        model->chooseDownloadFolder(nothing);
        EXPECT_EQ(vm->settings().downloadDirectory, before);
        EXPECT_EQ(executor->pendingCount(), 0);
    }

    const QString folder = temp.path() + QStringLiteral("/A folder with a rather long name/and/more/levels");
    model->chooseDownloadFolder(QUrl::fromLocalFile(folder));
    EXPECT_EQ(model->downloadDirectory(), folder);
    executor->advance(500ms);
    ASSERT_TRUE(pump([&] { return savedSettings().value(QStringLiteral("downloadDirectory")).toString() == folder; }));

    // The folder button opens the folder itself, not its parent with it selected.
    model->revealDownloadFolder();
    EXPECT_EQ(launcher->shownFolders(), (QList<QUrl>{QUrl::fromLocalFile(folder)}));
    EXPECT_TRUE(launcher->revealed().isEmpty());
}

// "Copied" shows until two seconds after the latest copy; the clipboard holds
// only the bookmarklet.
TEST_F(SettingsScreen, BookmarkletCopyRestartsItsFeedback) {
    make();
    auto model = screen();
    BrowserSettingsModel& browsers = *model->browsers();
    const QString bookmarklet = BrowserSettingsModel::bookmarklet();
    EXPECT_EQ(bookmarklet.size(), 99);
    EXPECT_EQ(bookmarklet,
              "javascript:window.location.href='quorvel://download?url='+encodeURIComponent(window.location.href);");
    EXPECT_EQ(browsers.bookmarkletAccessibleName(), "Copy Bookmarklet code to clipboard");

    browsers.copyBookmarklet();
    EXPECT_TRUE(browsers.bookmarkletCopied());
    EXPECT_EQ(browsers.bookmarkletAccessibleName(), "Bookmarklet copied to clipboard");
    executor->advance(1s);
    browsers.copyBookmarklet();
    executor->advance(1500ms);
    EXPECT_TRUE(browsers.bookmarkletCopied()) << "2.5 s after the first copy, 1.5 s after the second";
    executor->advance(500ms);
    EXPECT_FALSE(browsers.bookmarkletCopied());
    EXPECT_EQ(clipboard->texts, (QStringList{bookmarklet, bookmarklet}));

    // Leaving the screen and coming back starts without the feedback.
    browsers.copyBookmarklet();
    model->setActive(false);
    model->setActive(true);
    EXPECT_FALSE(browsers.bookmarkletCopied());
    EXPECT_EQ(executor->pendingCount(), 0);
}

TEST_F(SettingsScreen, EngineVersionAndLastCheckedPhrases) {
    EXPECT_EQ(EngineStatusModel::engineVersionText(QStringLiteral("2024.12.13")), "v2024.12.13");
    EXPECT_EQ(EngineStatusModel::engineVersionText(QStringLiteral("v2024.12.13")), "v2024.12.13");
    EXPECT_EQ(EngineStatusModel::engineVersionText(QStringLiteral("V1")), "vV1");
    EXPECT_EQ(EngineStatusModel::engineVersionText(std::nullopt), "not found");

    const QDateTime at(QDate(2024, 3, 5), QTime(14, 5), QTimeZone::utc());
    const QString date = DatePhrases::abbreviated(at);
    EXPECT_EQ(EngineStatusModel::lastCheckedText(at, std::nullopt), "Last checked " + date);
    EXPECT_EQ(EngineStatusModel::lastCheckedText(at, QStringLiteral("Up to date (2024.03.10)")),
              "Last checked " + date + " — Up to date (2024.03.10)");
}

// While a check runs "Check" is off and the progress row replaces the caption;
// afterwards the caption tells the date and the note, and a newer release
// offers "Update App…".
TEST_F(SettingsScreen, EngineSectionFollowsACheck) {
    make(QStringLiteral("2099.01.01"));
    auto model = screen();
    EngineStatusModel& engine = *model->engine();
    EXPECT_FALSE(engine.showsLastChecked());

    holdVersion = true;
    engine.checkEngine();
    EXPECT_TRUE(engine.checkingEngine());
    EXPECT_FALSE(engine.showsLastChecked());
    holdVersion = false;
    ASSERT_TRUE(pump([&] { return !engine.checkingEngine(); }));
    EXPECT_EQ(engine.engineVersionText(), "v2023.03.04");
    EXPECT_TRUE(engine.showsUpdateApp());
    EXPECT_TRUE(engine.showsLastChecked());
    EXPECT_TRUE(engine.lastCheckedText().startsWith("Last checked "));
    EXPECT_TRUE(engine.lastCheckedText().endsWith(
        " — Newer engine 2099.01.01 available — it ships with the next Quorvel update."))
        << engine.lastCheckedText().toStdString();
    EXPECT_EQ(engine.engineError(), "");

    // A second check: its progress takes the caption's place, though a date is known.
    holdVersion = true;
    engine.checkEngine();
    EXPECT_TRUE(engine.checkingEngine());
    EXPECT_FALSE(engine.showsLastChecked());
    EXPECT_EQ(engine.lastCheckedText(), "");
    holdVersion = false;
    ASSERT_TRUE(pump([&] { return !engine.checkingEngine(); }));
    EXPECT_TRUE(engine.showsLastChecked());

    // An engine that can't run: "not found" and its reason, with the update still offered.
    engineVersion.clear();
    engine.checkEngine();
    ASSERT_TRUE(pump([&] { return !engine.checkingEngine() && engine.engineError() != ""; }));
    EXPECT_EQ(engine.engineVersionText(), "not found");
    EXPECT_TRUE(engine.showsUpdateApp());

    // "Update App…" and "Check for Updates…" both ask the update bridge.
    QSignalSpy alert(vm->updater(), &UpdaterBridge::alertRequested);
    model->updates()->checkForAppUpdate();
    ASSERT_EQ(alert.count(), 1);
    EXPECT_EQ(alert.first().first().toString(), "Software Updates Unavailable");
}

TEST_F(SettingsScreen, VersionCaptionAndUpdateRow) {
    make();
    const struct {
        QJsonObject bundle;
        const char* caption;
        const char* accessible;
    } cases[] = {
        {{{"Version", "1.4.2"}, {"Build", "812"}}, "Version 1.4.2 (812)", "App version 1.4.2, build 812"},
        // Without a build number the version stands alone, never beside a dash.
        {{{"Version", "1.4.2"}}, "Version 1.4.2", "App version 1.4.2"},
        {{{"Version", "1.4.2"}, {"Build", ""}}, "Version 1.4.2", "App version 1.4.2"},
        {{{"Version", 3}, {"Build", "9"}}, "Version 1.0 (9)", "App version 1.0, build 9"},
    };
    for (const auto& c : cases) {
        auto model = screen(c.bundle);
        EXPECT_EQ(model->updates()->versionCaption(), c.caption);
        EXPECT_EQ(model->updates()->versionAccessibleName(), c.accessible);
    }

    // No self-updater here: automatic checks stay off, and the switch is told so.
    auto model = screen();
    AppUpdatesModel& updates = *model->updates();
    EXPECT_EQ(updates.automaticUpdatesCaption(), "Automatic checks off");
    QSignalSpy updater(&updates, &AppUpdatesModel::automaticChanged);
    updates.setAutomaticUpdates(true);
    EXPECT_FALSE(updates.automaticUpdates());
    EXPECT_EQ(updates.automaticUpdatesCaption(), "Automatic checks off");
    EXPECT_EQ(updater.count(), 1);
}

// The companions' store pages are offered only when the build names a safe web
// address for them, and open through the one checked road to the browser.
TEST_F(SettingsScreen, CompanionButtonsNeedASafeAddress) {
    make();
    QList<QUrl> opened;
    SafeBrowser::setOpener([&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    auto configured = screen(
        {{"ChromeExtensionURL", "https://chrome.example/detail/quorvel"}, {"FirefoxAddonURL", "javascript:alert(1)"}});
    EXPECT_TRUE(configured->browsers()->showsChromeExtension());
    EXPECT_FALSE(configured->browsers()->showsFirefoxAddon());
    EXPECT_TRUE(configured->browsers()->browserIntegrationCaption().contains(QStringLiteral("extension")));
    configured->browsers()->openChromeExtension();
    configured->browsers()->openFirefoxAddon();
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("https://chrome.example/detail/quorvel"))}));

    auto bare = screen({{"ChromeExtensionURL", ""}});
    EXPECT_FALSE(bare->browsers()->showsChromeExtension());
    EXPECT_FALSE(bare->browsers()->showsFirefoxAddon());
    EXPECT_EQ(bare->browsers()->browserIntegrationCaption(),
              "Download directly from web browsers using the one-click bookmarklet.")
        << "no extension is offered";
    SafeBrowser::setOpener({});
}

// The pattern editor opens on the stored pattern once the stored settings are
// in, and again each time the screen is shown.
TEST_F(SettingsScreen, PatternEditorStartsFromTheStoredPattern) {
    AppSettings stored = AppSettings::defaults();
    stored.outputTemplate = QStringLiteral("{channel}/{title} ");
    files->saveSettings(stored).get();
    make();
    auto model = screen();
    OutputPatternEditorModel& editor = *model->outputPattern();
    EXPECT_TRUE(editor.isCustom());
    editor.setPattern(QStringLiteral("{channel}/{title}"));
    EXPECT_TRUE(editor.isCustom());
    model->setActive(false);
    model->setActive(true);
    EXPECT_FALSE(editor.isCustom());
    EXPECT_EQ(editor.choiceIndex(), 1);
    EXPECT_EQ(editor.example(), "Studio Channel/Interview with the Director.mp4");
}

// Choosing a browser that has no profile here says so at once; one with a
// profile, or none at all, says nothing.
TEST_F(SettingsScreen, ABrowserWithoutASignInHereIsToldAtOnce) {
    ASSERT_TRUE(QDir().mkpath(browserHome.filePath(QStringLiteral(".config/chromium/Default"))));
    ASSERT_TRUE(test::writeFile(browserHome.filePath(QStringLiteral(".config/chromium/Default/Cookies")), "db"));
    make();
    auto model = screen();
    BrowserSettingsModel& browsers = *model->browsers();
    // The look is done off the GUI thread; its answer arrives by the executor.
    const auto choose = [&](BrowserCookieSource browser) {
        browsers.setCookieSourceIndex(int(BrowserSettingsModel::cookieSourceChoices().indexOf(browser)));
        BackgroundWork::waitForAll();
        executor->runPending();
        return browsers.cookieSignInWarning();
    };
    EXPECT_EQ(browsers.cookieSignInWarning(), QString());
    EXPECT_EQ(choose(BrowserCookieSource::firefox),
              "No Firefox sign-in found on this computer. Sign in with Firefox first, or choose another browser.");
    EXPECT_EQ(choose(BrowserCookieSource::chromium), QString());
    EXPECT_EQ(choose(BrowserCookieSource::edge),
              "No Microsoft Edge sign-in found on this computer. Sign in with Microsoft Edge first, or choose another "
              "browser.");

    // A look overtaken by another choice never shows.
    browsers.setCookieSourceIndex(int(BrowserSettingsModel::cookieSourceChoices().indexOf(BrowserCookieSource::brave)));
    browsers.setCookieSourceIndex(int(BrowserSettingsModel::cookieSourceChoices().indexOf(BrowserCookieSource::none)));
    BackgroundWork::waitForAll();
    executor->runPending();
    EXPECT_EQ(browsers.cookieSignInWarning(), QString());
}

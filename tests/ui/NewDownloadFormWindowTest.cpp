// The New Download form's controls as people meet them: the main window as the
// application loads it, offscreen, driven with real key and mouse events; the
// engine's details and playlist runs are scripted, the release check asks a
// local server, and the job runner holds its jobs until the test ends them.

#include "AccessibilityInventory.h"
#include "LocalHttpServer.h"
#include "MainWindowFixture.h"
#include "NewDownloadFormController.h"
#include "NewDownloadHarness.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace quorvel;
using namespace std::chrono_literals;
using test::ScriptedRunner;

namespace {

const QString kShown = QStringLiteral("https://videos.example/watch?v=first");
const QString kOther = QStringLiteral("https://videos.example/watch?v=second");
const QString kNotALink = QStringLiteral("That doesn't look like a link. Paste an http(s) video URL.");

class FormWindow : public test::MainWindowFixture<> {
protected:
    std::mutex replyMutex;
    // What a details or playlist run answers; read on the engine's thread.
    std::function<ScriptedRunner::Reply(const ScriptedRunner::Call&)> reply = [](const ScriptedRunner::Call& call) {
        return test::printing(test::detailsJSON(call.arguments.last()));
    };
    // What the Paste button finds.
    std::optional<QString> clipboard;
    // Whether the engine tells its version.
    std::atomic<bool> engineStarts{true};
    test::LocalHttpServer releases;

    FormWindow() {
        tools = std::make_shared<ScriptedRunner>([this](const ScriptedRunner::Call& call) {
            if (ScriptedRunner::isVersionQuery(call))
                return engineStarts ? ScriptedRunner::versionAnswer() : ScriptedRunner::exited(1, {}, "broken");
            std::lock_guard guard(replyMutex);
            return reply(call);
        });
    }

    void answer(std::function<ScriptedRunner::Reply(const ScriptedRunner::Call&)> next) {
        std::lock_guard guard(replyMutex);
        reply = std::move(next);
    }

    // The window on the New Download form over `settings`, tall enough to show
    // the whole form. The release check asks the local server, which names no
    // release until the test serves one.
    QQuickWindow* load(AppSettings settings = AppSettings::defaults()) {
        settings.downloadDirectory = temp.path() + QStringLiteral("/downloads");
        files->saveSettings(settings).get();
        QQuickWindow* shown = MainWindowFixture::load(SidebarSelection::newDownload, [this](auto& deps) {
            deps.clipboardText = [this] { return clipboard; };
            UpdateCoordinator::Options options;
            options.runner = tools;
            options.releaseEndpoints = {releases.url(QStringLiteral("/api")), releases.url(QStringLiteral("/page")),
                                        5s};
            deps.updates = std::make_unique<UpdateCoordinator>(std::move(options), executor);
        });
        if (shown) shown->resize(1100, 1500);
        return shown;
    }

    bool shown(const QString& name) const {
        QQuickItem* found = item(name);
        return found && found->isVisible();
    }
    NewDownloadFormController* controller() const {
        return window->findChild<NewDownloadFormController*>(QStringLiteral("formController"));
    }
    // Everything in the field replaced by `text`, typed key by key.
    void retype(const QString& text) {
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        type(text);
    }
    // The notice whose first line starts with `message`; null without one.
    QQuickItem* advisory(const QString& message) const {
        for (int row = 0;; ++row) {
            QQuickItem* notice = item(QStringLiteral("advisory%1").arg(row));
            if (!notice) return nullptr;
            if (test::textOf(notice, QStringLiteral("advisoryMessage")).startsWith(message)) return notice;
        }
    }
    bool clickAdvisory(const QString& message, const char* button = "advisoryAction") {
        QQuickItem* notice = advisory(message);
        return notice && click(test::findItem(notice, QString::fromLatin1(button)));
    }
    qsizetype runs(const QString& argument) const {
        qsizetype count = 0;
        for (const auto& call : tools->calls()) count += call.arguments.contains(argument);
        return count;
    }
    qsizetype detailsReads() const {
        return runs(QStringLiteral("--dump-json")) - runs(QStringLiteral("--flat-playlist"));
    }
    qsizetype queued(const QString& url) const {
        qsizetype count = 0;
        for (const DownloadItem& queuedItem : vm->engine()->items()) count += queuedItem.url == url;
        return count;
    }
};

}  // namespace

TEST_F(FormWindow, ALinkTypedOverTheShownOneTakesItsCardAndTrimAway) {
    ASSERT_TRUE(load());
    PreviewViewModel& form = *vm->previewVM();
    type(kShown);
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("previewCard")); }));
    form.setTrimIn(10.0);
    form.setTrimOut(20.0);

    // The card and the trim were for the link that was there.
    retype(kOther);
    EXPECT_FALSE(shown(QStringLiteral("previewCard")));
    EXPECT_EQ(form.trimIn(), std::nullopt);
    EXPECT_EQ(form.trimOut(), std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("previewCard")); }));
    EXPECT_EQ(form.previewURL(), kOther);

    form.setTrimIn(10.0);
    retype(QStringLiteral("hello"));
    EXPECT_FALSE(shown(QStringLiteral("previewCard")));
    EXPECT_EQ(form.trimIn(), std::nullopt);

    // With Smart Mode, Return queues the link typed last, uncut.
    form.setTrimIn(10.0);
    ASSERT_TRUE(click(QStringLiteral("smartModeBadge")));
    ASSERT_TRUE(click(QStringLiteral("linkField")));
    retype(kShown);
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_EQ(queued(kShown), 1);
    EXPECT_EQ(vm->engine()->items().first().options.trimIn, std::nullopt);
}

TEST_F(FormWindow, ReturnWithSmartModeOnTextThatIsNoLinkSaysSo) {
    AppSettings settings = AppSettings::defaults();
    settings.isSmartModeEnabled = true;
    ASSERT_TRUE(load(settings));
    type(QStringLiteral("not a link"));
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(text(QStringLiteral("previewError")), kNotALink);
    EXPECT_TRUE(vm->engine()->items().isEmpty());
}

TEST_F(FormWindow, ThePasteButtonTakesTheClipboardsLink) {
    ASSERT_TRUE(load());
    clipboard = QStringLiteral("  ") + kShown + QStringLiteral("\n");
    ASSERT_TRUE(click(QStringLiteral("pasteButton")));
    EXPECT_EQ(text(QStringLiteral("linkField")), kShown);
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("previewCard")); }));
    EXPECT_EQ(detailsReads(), 1);

    // With Smart Mode on the link is queued at once.
    ASSERT_TRUE(click(QStringLiteral("smartModeBadge")));
    clipboard = kOther;
    ASSERT_TRUE(click(QStringLiteral("pasteButton")));
    EXPECT_EQ(queued(kOther), 1);
    EXPECT_EQ(vm->selection(), SidebarSelection::queue);
}

// Links copied together, one a line: the field would join them into one string
// that is no link. Each way of pasting says so, with Smart Mode off and on, and
// queues nothing.
TEST_F(FormWindow, SeveralLinksPastedAtOnceAreToldApartFromABrokenLink) {
    const QString five = QStringLiteral(
        "https://videos.example/watch?v=1\nhttps://videos.example/watch?v=2\r\nhttps://videos.example/watch?v=3\n"
        "https://videos.example/watch?v=4\nhttps://videos.example/watch?v=5\n");
    const QString told = QStringLiteral("That's 5 links. Paste one link at a time.");
    ASSERT_TRUE(load());
    const auto clearField = [&] { return !shown(QStringLiteral("clearLink")) || click(QStringLiteral("clearLink")); };
    for (const bool smart : {false, true}) {
        SCOPED_TRACE(smart ? "Smart Mode on" : "Smart Mode off");
        if (smart) {
            ASSERT_TRUE(click(QStringLiteral("smartModeBadge")));
        }
        ASSERT_EQ(vm->settings().isSmartModeEnabled, smart);

        // Ctrl+V in the empty field.
        ASSERT_TRUE(clearField());
        ASSERT_TRUE(click(QStringLiteral("linkField")));
        QGuiApplication::clipboard()->setText(five);
        QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(text(QStringLiteral("previewError")), told);
        EXPECT_TRUE(shown(QStringLiteral("previewError")));

        // The Paste button, over a link whose details are shown: the field keeps it.
        ASSERT_TRUE(clearField());
        ASSERT_TRUE(click(QStringLiteral("linkField")));
        type(kShown);
        ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("previewCard")); }));
        clipboard = five;
        ASSERT_TRUE(click(QStringLiteral("pasteButton")));
        EXPECT_EQ(text(QStringLiteral("previewError")), told);
        EXPECT_EQ(text(QStringLiteral("linkField")), kShown);

        // File ▸ Paste Link from another screen brings the form up to say it.
        ASSERT_TRUE(clearField());
        vm->setSelection(SidebarSelection::queue);
        QTest::keySequence(window, QKeySequence(QStringLiteral("Ctrl+Shift+V")));
        EXPECT_EQ(vm->selection(), SidebarSelection::newDownload);
        ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("previewError")); }));
        EXPECT_EQ(text(QStringLiteral("previewError")), told);

        // Words are not links: they read as before.
        clipboard = QStringLiteral("just some words");
        ASSERT_TRUE(click(QStringLiteral("pasteButton")));
        EXPECT_EQ(text(QStringLiteral("previewError")), kNotALink);
    }
    EXPECT_TRUE(vm->engine()->items().isEmpty());
}

TEST_F(FormWindow, TheEngineNoticeFollowsItsCheckAndItsButtonsAct) {
    ASSERT_TRUE(load());
    QSignalSpy alerts(vm->updater(), &UpdaterBridge::alertRequested);
    releases.serveBytes(QStringLiteral("/api"), R"({"tag_name":"2099.01.01"})");
    // The engine does not start: it could not be checked.
    engineStarts = false;
    vm->updates()->checkYtDlpUpdate();
    ASSERT_TRUE(test::waitUntil([&] { return !vm->updates()->isCheckingYtDlp(); }));
    ASSERT_TRUE(advisory(QStringLiteral("Couldn't check the extraction engine.")));

    // Retry checks again; now the engine starts, a newer one is out, and the same notice says so.
    engineStarts = true;
    ASSERT_TRUE(clickAdvisory(QStringLiteral("Couldn't check the extraction engine.")));
    ASSERT_TRUE(
        test::waitUntil([&] { return advisory(QStringLiteral("Newer extraction engine available (2099.01.01)")); }));
    EXPECT_FALSE(advisory(QStringLiteral("Couldn't check the extraction engine.")));

    ASSERT_TRUE(clickAdvisory(QStringLiteral("Newer extraction engine available")));
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_TRUE(window->findChild<QObject*>(QStringLiteral("updateAlert"))->property("visible").toBool());
}

TEST_F(FormWindow, TheNoticesOfTheLinkFollowTheQueueAndTheirButtonsAct) {
    ASSERT_TRUE(load());
    DownloadEngine::EnqueueRequest request;
    request.url = kShown;
    const QUuid id = vm->engine()->enqueue(request);
    ASSERT_TRUE(test::waitUntil([&] { return jobs->isRunning(id); }));

    type(kShown);
    ASSERT_TRUE(test::waitUntil([&] { return advisory(QStringLiteral("Already Active in Queue")); }));
    // The download ends: the same notice now tells it was downloaded.
    const QString delivered = temp.path() + QStringLiteral("/downloads/first.mp4");
    ASSERT_TRUE(QDir().mkpath(temp.path() + QStringLiteral("/downloads")));
    ASSERT_TRUE(test::writeFile(delivered, "video"));
    jobs->send(JobEvents::Completed{id, delivered});
    ASSERT_TRUE(test::waitUntil([&] { return advisory(QStringLiteral("Already Downloaded")); }));
    EXPECT_EQ(test::textOf(advisory(QStringLiteral("Already Downloaded")), QStringLiteral("advisorySecondaryAction")),
              "Download Again");
    ASSERT_TRUE(clickAdvisory(QStringLiteral("Already Downloaded")));
    EXPECT_EQ(vm->selection(), SidebarSelection::queue);

    // A video that editing applications won't open: Settings is one click away.
    vm->setSelection(SidebarSelection::newDownload);
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("linkField")); }));
    answer([](const ScriptedRunner::Call&) {
        return test::printing(QStringLiteral(
            R"({"id":"v","title":"V","formats":[{"format_id":"1","height":1080,"vcodec":"vp9","acodec":"opus"}]})"));
    });
    ASSERT_TRUE(click(QStringLiteral("linkField")));
    retype(kOther);
    ASSERT_TRUE(test::waitUntil([&] { return advisory(QStringLiteral("At 1080p, this video")); }));
    ASSERT_TRUE(clickAdvisory(QStringLiteral("At 1080p, this video")));
    EXPECT_EQ(vm->selection(), SidebarSelection::settings);
}

// "Paste & Download" on a link downloaded before, whose item has left the queue
// while the library keeps its file: nothing is queued; the form says so and
// offers the library and a second download.
TEST_F(FormWindow, TheClipboardOfferLeavesADownloadTheLibraryKeepsAlone) {
    AppSettings settings = AppSettings::defaults();
    settings.isSmartModeEnabled = true;
    settings.autoDetectClipboardURLs = true;
    ASSERT_TRUE(load(settings));
    const QUuid id = enqueue(kShown);
    ASSERT_TRUE(test::waitUntil([&] { return jobs->isRunning(id); }));
    const QString delivered = temp.path() + QStringLiteral("/downloads/first.mp4");
    ASSERT_TRUE(QDir().mkpath(temp.path() + QStringLiteral("/downloads")));
    ASSERT_TRUE(test::writeFile(delivered, "video"));
    jobs->send(JobEvents::Completed{id, delivered});
    ASSERT_TRUE(test::waitUntil([&] { return vm->library()->entries().size() == 1; }));
    vm->engine()->remove(id);
    ASSERT_TRUE(test::waitUntil([&] { return vm->engine()->items().isEmpty(); }));

    QGuiApplication::clipboard()->setText(kShown);
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("acceptClipboardOffer")); }));
    EXPECT_EQ(text(QStringLiteral("acceptClipboardOffer")), "Paste & Download");
    ASSERT_TRUE(click(QStringLiteral("acceptClipboardOffer")));
    EXPECT_EQ(queued(kShown), 0);
    EXPECT_EQ(vm->selection(), SidebarSelection::newDownload);
    EXPECT_EQ(text(QStringLiteral("linkField")), kShown);
    // The notice as it stays once the link's details are read: their card comes
    // in above it and moves it down, away from a pointer aimed at it before.
    const auto settledNotice = [&] {
        return shown(QStringLiteral("previewCard")) ? advisory(QStringLiteral("Already Downloaded")) : nullptr;
    };
    ASSERT_TRUE(test::waitUntil([&] { return settledNotice(); }));
    QQuickItem* notice = settledNotice();
    EXPECT_EQ(test::textOf(notice, QStringLiteral("advisoryDetail")),
              "\"" + vm->library()->entries()[0].title + "\" was already downloaded as Best.");
    EXPECT_EQ(test::textOf(notice, QStringLiteral("advisoryAction")), "View in Library");
    ASSERT_TRUE(clickAdvisory(QStringLiteral("Already Downloaded")));
    EXPECT_EQ(vm->selection(), SidebarSelection::library);
    EXPECT_EQ(queued(kShown), 0);

    // The same link opened from outside (the URL scheme, a file, another start)
    // brings the form back with it, as the paste did.
    vm->requests().handleIncomingURL(kShown);
    EXPECT_EQ(vm->selection(), SidebarSelection::newDownload);
    ASSERT_TRUE(test::waitUntil([&] { return settledNotice(); }));
    EXPECT_EQ(queued(kShown), 0);

    // Download Again is the second copy asked for.
    ASSERT_TRUE(clickAdvisory(QStringLiteral("Already Downloaded"), "advisorySecondaryAction"));
    EXPECT_EQ(queued(kShown), 1);
}

TEST_F(FormWindow, TheCurationSheetsOptionsReachTheTracksItQueues) {
    const QString playlist = QStringLiteral("https://videos.example/playlist/7");
    answer([](const ScriptedRunner::Call& call) {
        if (!call.arguments.contains(QStringLiteral("--flat-playlist"))) return ScriptedRunner::exited(1);
        QStringList lines;
        for (int n = 1; n <= 3; ++n) {
            FlatPlaylistEntry entry;
            entry.id = QStringLiteral("t%1").arg(n);
            entry.title = QStringLiteral("Track %1").arg(n);
            entry.url = QStringLiteral("https://videos.example/track/%1").arg(n);
            lines << QString::fromUtf8(QJsonDocument(entry.toJson()).toJson(QJsonDocument::Compact));
        }
        return ScriptedRunner::Reply{lines, {}};
    });
    ASSERT_TRUE(load());
    type(playlist);
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("playlistBox")); }));
    ASSERT_TRUE(click(QStringLiteral("curateTracks")));
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("curationSheetContent")); }));
    ASSERT_TRUE(test::waitUntil([&] { return !vm->previewVM()->isFetchingPlaylist(); }));
    ASSERT_EQ(text(QStringLiteral("curationSubtitle")), "3 of 3 tracks selected");

    // Audio only (two below 1080p) as FLAC (two below MP3), numbering off, sponsors and subtitles on.
    const auto choose = [&](const QString& picker, int steps) {
        ASSERT_TRUE(click(picker));
        for (int step = 0; step < steps; ++step) QTest::keyClick(window, Qt::Key_Down);
        QTest::keyClick(window, Qt::Key_Return);
    };
    choose(QStringLiteral("curationQuality"), 2);
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("curationFormat")); }));
    choose(QStringLiteral("curationFormat"), 2);
    for (const char* option : {"curationNumbering", "curationSponsorBlock", "curationSubtitles"})
        ASSERT_TRUE(click(QString::fromLatin1(option))) << option;
    ASSERT_TRUE(click(QStringLiteral("curationDownload")));

    ASSERT_EQ(vm->engine()->items().size(), 3);
    for (const DownloadItem& track : vm->engine()->items()) {
        SCOPED_TRACE(track.url.toStdString());
        EXPECT_EQ(track.options.quality, DownloadQuality::audioOnly());
        EXPECT_EQ(track.options.audioFormat, AudioFormat::flac);
        EXPECT_TRUE(track.options.enableSponsorBlock);
        EXPECT_TRUE(track.options.downloadSubtitles);
        EXPECT_EQ(track.options.customFilename, std::nullopt);
    }
}

// Return downloads from wherever a click left the keys in a ready form, as a
// dialog's default button does: after a quality, an audio format or a trim
// stepper. In a form with no link it downloads nothing.
TEST_F(FormWindow, ReturnAfterAClickOnAnOptionDownloadsTheReadyForm) {
    ASSERT_TRUE(load());
    ASSERT_TRUE(click(QStringLiteral("chip_Audio")));
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(vm->engine()->items().isEmpty()) << "no link, nothing to download";

    const struct {
        const char* link;
        QStringList clicks;
        std::function<bool(const DownloadOptions&)> asked;
    } cases[] = {
        {"https://videos.example/watch?v=quality",
         {QStringLiteral("chip_720p")},
         [](const DownloadOptions& o) { return o.quality.shortName() == "720p"; }},
        {"https://videos.example/watch?v=audio",
         {QStringLiteral("chip_Audio"), QStringLiteral("chip_FLAC (Lossless)")},
         [](const DownloadOptions& o) { return o.isAudioOnly() && o.audioFormat == AudioFormat::flac; }},
        {"https://videos.example/watch?v=trim",
         {QStringLiteral("trimDisclosure"), QStringLiteral("trimEndMinusButton")},
         [](const DownloadOptions& o) { return o.trimOut == 64.0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        const QString link = QString::fromLatin1(c.link);
        vm->setSelection(SidebarSelection::newDownload);
        ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("linkField")); }));
        ASSERT_TRUE(click(QStringLiteral("linkField")));
        type(link);
        ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("previewCard")); }));
        ASSERT_EQ(text(QStringLiteral("readinessHeadline")), "Ready to download");
        for (const QString& name : c.clicks) {
            ASSERT_TRUE(test::waitUntil([&] { return shown(name); })) << name.toStdString();
            ASSERT_TRUE(click(name)) << name.toStdString();
        }
        EXPECT_FALSE(item(QStringLiteral("linkField"))->hasActiveFocus());
        QTest::keyClick(window, Qt::Key_Return);
        ASSERT_EQ(queued(link), 1);
        const DownloadItem& added = *vm->engine()->item(vm->engine()->items().first().id);
        EXPECT_EQ(added.url, link);
        EXPECT_TRUE(c.asked(added.options));
        EXPECT_EQ(vm->selection(), SidebarSelection::queue);
    }
}

TEST_F(FormWindow, ThePauseBeforeAReadEndsWhenTheFormGoesAway) {
    ASSERT_TRUE(load());
    type(kShown);
    ASSERT_TRUE(controller());
    ASSERT_TRUE(controller()->fetchPending());
    // The window closed to the tray: nothing is read for a form no one sees.
    window->hide();
    EXPECT_FALSE(controller()->fetchPending());
    EXPECT_EQ(detailsReads(), 0);
}

// Links opened together from outside come to the form one at a time: the card
// says how many more wait, in words a screen reader reads too, and Clear or
// Download brings the next.
TEST_F(FormWindow, LinksFromOutsideWaitTheirTurnAndTheCardSaysHowMany) {
    ASSERT_TRUE(load());
    const QString third = QStringLiteral("https://videos.example/watch?v=third");
    vm->requests().handleIncomingURLs({kShown, kOther, third});
    ASSERT_TRUE(test::waitUntil([&] { return text(QStringLiteral("linkField")) == kShown; }));
    ASSERT_TRUE(shown(QStringLiteral("waitingLinks")));
    EXPECT_EQ(text(QStringLiteral("waitingLinks")), "2 more links wait their turn");
    {
        test::AccessibilityOn accessibility;
        QAccessibleInterface* node = test::reachable(window, item(QStringLiteral("waitingLinks")));
        ASSERT_TRUE(node);
        EXPECT_EQ(node->role(), QAccessible::StaticText);
        EXPECT_EQ(node->text(QAccessible::Name), "2 more links wait their turn");
    }

    ASSERT_TRUE(click(QStringLiteral("clearLink")));
    ASSERT_TRUE(test::waitUntil([&] { return text(QStringLiteral("linkField")) == kOther; }));
    EXPECT_EQ(text(QStringLiteral("waitingLinks")), "1 more link waits its turn");
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("previewCard")); }));
    ASSERT_TRUE(click(QStringLiteral("downloadButton")));
    EXPECT_EQ(queued(kOther), 1);
    EXPECT_EQ(queued(kShown), 0);
    ASSERT_TRUE(test::waitUntil([&] { return text(QStringLiteral("linkField")) == third; }));
    EXPECT_FALSE(item(QStringLiteral("waitingLinks"))->isVisible());
    EXPECT_EQ(queued(third), 0);
}

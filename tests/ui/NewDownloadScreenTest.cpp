// The New Download form in the main window as the application loads it: the
// real QML module offscreen over the app-wide view model on the real file
// store, the details and playlists read by the staged engine from pages the
// local server serves, real key and mouse events, and for the trim editor a
// real download whose delivered file ffprobe measures.

#include "DownloadFormat.h"
#include "LayoutChecks.h"
#include "LiveBinaryResolver.h"
#include "LiveProcessRunner.h"
#include "LocalHttpServer.h"
#include "MainWindowFixture.h"
#include "MediaFixtures.h"
#include "PlaylistCurationModel.h"
#include "SidecarIntegrity.h"
#include "TestSupport.h"
#include "TrimSectionModel.h"
#include "VideoPages.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

constexpr std::chrono::seconds kEngineLimit{90};

class NewDownloadWindow : public test::MainWindowFixture<> {
protected:
    test::LocalHttpServer server;

    // The main window on the New Download form, made once the view model has
    // read its state; details are read by the staged engine, verified against
    // its checksums. With `realJobs` that engine downloads too.
    QQuickWindow* load(bool realJobs = false) {
        AppSettings settings = AppSettings::defaults();
        settings.downloadDirectory = temp.path() + QStringLiteral("/downloads");
        files->saveSettings(settings).get();
        toolRunner = std::make_shared<LiveProcessRunner>();
        makeViewModel([realJobs](AppViewModel::Dependencies& deps) {
            deps.binaryResolver = std::make_shared<LiveBinaryResolver>(std::make_shared<SidecarIntegrity>());
            // Without an engine of its own the view model builds the live one.
            if (realJobs) deps.engine.reset();
        });
        EXPECT_TRUE(test::waitUntil([&] { return vm->hasLoaded(); }));
        return openWindow(SidebarSelection::newDownload);
    }

    bool shown(const QString& name) const {
        QQuickItem* found = item(name);
        return found && found->isVisible();
    }
    QPoint centre(const QString& name) const {
        QQuickItem* target = item(name);
        return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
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
    // Every text shown under `name`, in the order of the visual tree.
    QStringList textsUnder(const QString& name) const {
        QStringList texts;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
            if (!at->isVisible()) return;
            if (at->inherits("QQuickText")) texts << at->property("text").toString();
            for (QQuickItem* child : at->childItems()) walk(child);
        };
        if (QQuickItem* root = item(name)) walk(root);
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

TEST_F(NewDownloadWindow, ATapAndAHandleDragCutTheDownloadToTheStretch) {
    ASSERT_TRUE(server.isListening());
    const QString link = test::serveVideoPage(server, QStringLiteral("/watch/long.html"), {QSize(320, 240)}, 100);
    ASSERT_FALSE(link.isEmpty());

    ASSERT_TRUE(load(true));
    window->resize(1100, 1500);  // the whole form in sight
    ASSERT_TRUE(item(QStringLiteral("linkField"))->hasActiveFocus());
    type(link);
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("previewCard")); }, kEngineLimit))
        << text(QStringLiteral("previewError")).toStdString();
    ASSERT_EQ(vm->previewVM()->preview()->duration, 100.0);

    ASSERT_TRUE(click(QStringLiteral("trimDisclosure")));
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("trimSection")); }));
    auto* trim = item(QStringLiteral("trimSection"))->property("model").value<TrimSectionModel*>();
    ASSERT_TRUE(trim);
    EXPECT_EQ(text(QStringLiteral("trimSummary")), "Selected: 1:40 of 1:40");
    QQuickItem* track = item(QStringLiteral("trimTrack"));
    const auto at = [&](double seconds) {
        const double x = trim->handleVisualWidth() / 2 + seconds / trim->duration() * trim->usableWidth();
        return track->mapToScene(QPointF(x, track->height() / 2)).toPoint();
    };

    // A tap at 30 s moves the start there; the end handle dragged to 40 s.
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at(30));
    ASSERT_TRUE(vm->previewVM()->trimIn().has_value());
    const QPoint from = centre(QStringLiteral("trimEndHandle"));
    const QPoint to = at(40);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
    for (int i = 1; i <= 10; ++i) QTest::mouseMove(window, from + (to - from) * i / 10);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, to);
    ASSERT_TRUE(vm->previewVM()->trimOut().has_value());

    const double in = *vm->previewVM()->trimIn();
    const double out = *vm->previewVM()->trimOut();
    // A point of this track is well under a second of the video.
    EXPECT_NEAR(in, 30, 0.5);
    EXPECT_NEAR(out, 40, 0.5);
    EXPECT_EQ(text(QStringLiteral("trimSummary")),
              QStringLiteral("Selected: %1 of 1:40").arg(DownloadFormat::timecode(out - in)));
    EXPECT_TRUE(textsUnder(QStringLiteral("planLine")).contains("· Trim " + *DownloadFormat::trimRange(in, out)))
        << textsUnder(QStringLiteral("planLine")).join(u'|').toStdString();
    savePictures(QStringLiteral("trim-editor"));

    ASSERT_TRUE(click(QStringLiteral("downloadButton")));
    ASSERT_EQ(vm->engine()->items().size(), 1);
    const QUuid id = vm->engine()->items().first().id;
    EXPECT_EQ(vm->engine()->items().first().options.trimIn, in);
    EXPECT_EQ(vm->engine()->items().first().options.trimOut, out);
    ASSERT_TRUE(test::waitUntil([&] { return vm->engine()->item(id)->status.isTerminal(); }, 3 * kEngineLimit));
    const DownloadItem done = *vm->engine()->item(id);
    ASSERT_TRUE(done.status.isSuccess()) << done.status.message.toStdString();
    ASSERT_TRUE(done.filePath.has_value());
    const double seconds =
        test::MediaFixtures::probe(*done.filePath)[QStringLiteral("format")][QStringLiteral("duration")]
            .toString()
            .toDouble();
    // Cuts without re-encoding begin at a key frame: one each second here.
    EXPECT_GT(seconds, out - in - 1.5);
    EXPECT_LT(seconds, out - in + 1.5);
}

TEST_F(NewDownloadWindow, APlaylistIsReadFilteredPickedAndQueuedWithNumberedNames) {
    ASSERT_TRUE(server.isListening());
    const QStringList titles{"Opening",        "Morning Song", "Interlude", "Rainy Day",
                             "Song for Later", "Outro",        "Last Song"};
    QString items;
    for (int i = 0; i < titles.size(); ++i)
        items += QStringLiteral("<item><title>%1</title><link>%2</link></item>\n")
                     .arg(titles[i], server.urlString(QStringLiteral("/tracks/%1.mp4").arg(i + 1)));
    const QByteArray feed = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0"><channel><title>Mix</title><link>%1</link>
%2</channel></rss>)")
                                .arg(server.urlString(QStringLiteral("/")), items)
                                .toUtf8();
    server.serveBytes(QStringLiteral("/playlist/mix.xml"), feed, {.contentType = "application/rss+xml"});
    const QString link = server.urlString(QStringLiteral("/playlist/mix.xml"));
    const auto track = [&](int n) { return server.urlString(QStringLiteral("/tracks/%1.mp4").arg(n)); };

    ASSERT_TRUE(load());
    window->resize(1100, 1500);
    type(link);
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("playlistBox")); }));
    // Curate Tracks… at once, in the pause before the link's details are read:
    // that read leaves the listing of the same link alone.
    ASSERT_TRUE(click(QStringLiteral("curateTracks")));
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("curationSheetContent")); }));
    ASSERT_TRUE(test::waitUntil([&] { return !vm->previewVM()->isFetchingPlaylist(); }, kEngineLimit));
    ASSERT_EQ(text(QStringLiteral("curationSubtitle")), "7 of 7 tracks selected")
        << text(QStringLiteral("curationError")).toStdString();
    EXPECT_EQ(text(QStringLiteral("curationDownload")), "Download 7 Tracks");
    savePictures(QStringLiteral("playlist-curation"));

    // Escape closes the sheet; Curate Tracks… opens it afresh.
    ASSERT_TRUE(click(QStringLiteral("curationDeselectAll")));
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return !shown(QStringLiteral("curationSheetContent")); }));
    EXPECT_FALSE(vm->previewVM()->isCuratingPlaylist());
    ASSERT_TRUE(click(QStringLiteral("curateTracks")));
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("curationSheetContent")); }));
    ASSERT_TRUE(test::waitUntil([&] { return !vm->previewVM()->isFetchingPlaylist(); }, kEngineLimit));
    EXPECT_EQ(text(QStringLiteral("curationSubtitle")), "7 of 7 tracks selected");

    // The filter keeps each track's place in the whole playlist.
    ASSERT_TRUE(click(QStringLiteral("curationFilter")));
    type(QStringLiteral("SONG"));
    ASSERT_TRUE(test::waitUntil([&] { return !shown(QStringLiteral("curationRow3")); }));
    EXPECT_EQ(textsUnder(QStringLiteral("curationList")).filter(QRegularExpression(QStringLiteral("^#\\d+$"))),
              (QStringList{"#2", "#5", "#7"}));

    // First 5 ignores the filter; then the first shown track (#2) is unchecked.
    ASSERT_TRUE(click(QStringLiteral("curationFirst5")));
    EXPECT_EQ(text(QStringLiteral("curationSubtitle")), "5 of 7 tracks selected");
    ASSERT_TRUE(click(QStringLiteral("curationCheck0")));
    EXPECT_EQ(text(QStringLiteral("curationSubtitle")), "4 of 7 tracks selected");
    ASSERT_TRUE(click(QStringLiteral("curationClearFilter")));
    EXPECT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("curationRow6")); }));

    ASSERT_TRUE(click(QStringLiteral("curationDownload")));
    QStringList queued;
    for (const DownloadItem& queuedItem : vm->engine()->items())
        queued << queuedItem.url + u' ' + queuedItem.options.customFilename.value_or(QStringLiteral("-"));
    queued.sort();
    EXPECT_EQ(queued, (QStringList{track(1) + " 01 - Opening", track(3) + " 03 - Interlude",
                                   track(4) + " 04 - Rainy Day", track(5) + " 05 - Song for Later"}));
    EXPECT_EQ(vm->selection(), SidebarSelection::queue);
    EXPECT_FALSE(vm->previewVM()->isCuratingPlaylist());
    EXPECT_EQ(vm->previewVM()->pasteURL(), QString());
    EXPECT_TRUE(test::waitUntil([&] { return !shown(QStringLiteral("curationSheetContent")); }));
}

// At the smallest window: the spinner of a details read is drawn at its size,
// the playlist sheet centres its reading, says why a listing failed in the
// preview's words, and wraps its options when Audio brings the format picker.
TEST_F(NewDownloadWindow, TheSpinnerThePlaylistSheetsStatesAndItsOptionsAtTheSmallestWindow) {
    ASSERT_TRUE(server.isListening());
    // The page answers 404, once the test lets it.
    auto answer = std::make_shared<std::atomic<bool>>(false);
    const auto letItAnswer = qScopeGuard([&] { *answer = true; });
    server.serveHandler(QStringLiteral("/playlist/held.xml"), [answer](const test::HttpRequest&) {
        for (int i = 0; i < 6000 && !*answer; ++i) std::this_thread::sleep_for(10ms);
        return test::LocalHttpServer::statusResponse(404);
    });
    ASSERT_TRUE(load());
    window->resize(window->minimumSize());
    type(server.urlString(QStringLiteral("/playlist/held.xml")));

    // Reading the details: a spinner as large as it is laid out, not a speck.
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("loadingDetails")); }, kEngineLimit));
    ASSERT_TRUE(QQuickTest::qWaitForPolish(window));
    QQuickItem* spinner = item(QStringLiteral("loadingSpinner"));
    ASSERT_TRUE(spinner);
    // It fades in.
    ASSERT_TRUE(
        test::waitUntil([&] { return spinner->property("contentItem").value<QQuickItem*>()->opacity() == 1.0; }));
    const QRect spun = test::inkBounds(window->grabWindow(), window, test::sceneRect(spinner));
    EXPECT_GE(spun.width(), spinner->width() * 0.6) << spun.width() << " of " << spinner->width();
    EXPECT_GE(spun.height(), spinner->height() * 0.6) << spun.height() << " of " << spinner->height();

    // The sheet while the listing is read: its sentence in the middle.
    ASSERT_TRUE(click(QStringLiteral("curateTracks")));
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("curationReadingText")); }));
    ASSERT_TRUE(QQuickTest::qWaitForPolish(window));
    QQuickItem* sheet = item(QStringLiteral("curationSheetContent"));
    QQuickItem* reading = item(QStringLiteral("curationReadingText"));
    const QImage readingPicture = window->grabWindow();
    EXPECT_TRUE(test::textIsDrawn(readingPicture, reading));
    // Inside the sheet's edges, which the text's box reaches.
    const QRect words = test::inkBounds(readingPicture, window, test::sceneRect(reading).adjusted(2, 0, -2, 0));
    const qreal scale = readingPicture.width() / qreal(window->width());
    EXPECT_NEAR(words.center().x() / scale, test::sceneRect(sheet).center().x(), 4);

    // Failed: the words the preview uses, not the engine's.
    *answer = true;
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("curationError")); }, kEngineLimit));
    EXPECT_EQ(text(QStringLiteral("curationError")), "The video wasn't found (404).");
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return !shown(QStringLiteral("curationSheetContent")); }));

    // A listing with Audio chosen: every option stays inside the sheet.
    QString items;
    for (int i = 1; i <= 3; ++i)
        items += QStringLiteral("<item><title>Track %1</title><link>%2</link></item>\n")
                     .arg(i)
                     .arg(server.urlString(QStringLiteral("/tracks/%1.mp4").arg(i)));
    server.serveBytes(QStringLiteral("/playlist/mix.xml"),
                      QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0"><channel><title>Mix</title><link>%1</link>
%2</channel></rss>)")
                          .arg(server.urlString(QStringLiteral("/")), items)
                          .toUtf8(),
                      {.contentType = "application/rss+xml"});
    vm->previewVM()->setPasteURL(server.urlString(QStringLiteral("/playlist/mix.xml")));
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("curateTracks")); }));
    ASSERT_TRUE(click(QStringLiteral("curateTracks")));
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("curationList")); }, kEngineLimit))
        << text(QStringLiteral("curationError")).toStdString() << vm->previewVM()->pasteURL().toStdString();
    auto* curation = window->findChild<PlaylistCurationModel*>(QStringLiteral("curationModel"));
    ASSERT_TRUE(curation);
    curation->setQualityIndex(int(curation->qualityLabels().indexOf(QStringLiteral("Audio"))));
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("curationFormat")); }));
    ASSERT_TRUE(QQuickTest::qWaitForPolish(window));
    EXPECT_EQ(test::cutOffItems(sheet), QStringList());
    savePictures(QStringLiteral("playlist-curation-audio"));
}

// The preview model over the staged yt-dlp, verified and run through the live
// runner, against the local server, with results coming back through the real
// event loop: a media page, a feed listing, a failing link and a read that
// hangs until it is cancelled.

#include "DownloadErrorPresenter.h"
#include "LiveBinaryResolver.h"
#include "LocalHttpServer.h"
#include "MediaFixtures.h"
#include "PreviewViewModel.h"
#include "SidecarIntegrity.h"
#include "TestSupport.h"
#include "UnhurriedRunner.h"
#include "VideoPages.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace quorvel;
using test::LocalHttpServer;
using test::MediaFixtures;
using test::waitUntil;

namespace {

// Processes whose command line mentions `token`.
int processesMentioning(const QString& token) {
    int count = 0;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool numeric = false;
        // /proc also holds entries such as "self", a link to the reading process; counting names
        // that aren't numbers would count one process twice.
        pid.toInt(&numeric);
        if (!numeric) continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        // A process that ends between the listing and this read either fails to open or reads as
        // empty, so it isn't counted.
        if (cmdline.open(QIODevice::ReadOnly) && QString::fromUtf8(cmdline.readAll()).contains(token)) ++count;
    }
    return count;
}

class PreviewRealEngine : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.isListening());
        // The callbacks prefer 1080p, record each health report in `health`, and give the
        // temporary folder as the download folder. Tests can then check both the value of a report
        // and how many there were.
        model = std::make_unique<PreviewViewModel>(
            resolver, runner, [] { return DownloadQuality::tenEighty(); }, [this](bool ok) { health.push_back(ok); },
            [] { return AppSettings::make({.downloadDirectory = QDir::tempPath()}); });
    }

    std::shared_ptr<ProcessRunning> runner = std::make_shared<test::UnhurriedRunner>();
    std::shared_ptr<LiveBinaryResolver> resolver =
        std::make_shared<LiveBinaryResolver>(std::make_shared<SidecarIntegrity>());
    std::vector<bool> health;
    // Declared after `runner`, `resolver` and `health`, so it is destroyed before them. The health
    // callback writes to that vector through the fixture, which would be unsound if the vector
    // went first.
    std::unique_ptr<PreviewViewModel> model;
    LocalHttpServer server;
};

}  // namespace

TEST_F(PreviewRealEngine, AMediaPageGivesItsDetailsTiersAndDuration) {
    // A page describing its video, whose stream comes in two picture heights.
    const QString link = serveVideoPage(server, QStringLiteral("/watch/clip.html"), {QSize(320, 240), QSize(640, 480)});
    ASSERT_FALSE(link.isEmpty());

    model->fetchPreview(link);
    // Checked before the event loop runs again: the read counts as under way as soon as
    // fetchPreview returns. The result arrives through the loop, which waitUntil keeps turning.
    EXPECT_TRUE(model->isFetchingPreview());
    ASSERT_TRUE(waitUntil([&] { return !model->isFetchingPreview(); }, test::toolPatience));

    ASSERT_TRUE(model->preview().has_value()) << model->previewError().value_or("").toStdString();
    EXPECT_EQ(model->preview()->title, QStringLiteral("Quorvel Test Video"));
    EXPECT_EQ(model->preview()->duration, 2.0);
    // The stream has heights 240 and 480, yet only 240 gets a tier of its own. The top height is
    // what best already gives, and it shows up separately as the available maximum below.
    EXPECT_EQ(
        model->availableQualities(),
        (QList<DownloadQuality>{DownloadQuality::best(), DownloadQuality::custom(240), DownloadQuality::audioOnly()}));
    EXPECT_EQ(model->availableMaxHeight(), 480);
    EXPECT_EQ(model->selectedQuality(), DownloadQuality::best());  // 1080p is no tier here
    // Comparing the whole vector also checks the count: one successful read gives one report, not
    // two.
    EXPECT_EQ(health, std::vector<bool>{true});
    EXPECT_TRUE(model->cachedMetadata(link).has_value());
    // The staged ffmpeg has its ffprobe beside it.
    EXPECT_TRUE(waitUntil([&] { return !model->sponsorBlockUnavailable(); }, test::toolPatience));
}

TEST_F(PreviewRealEngine, ADirectFileIsReadWithItsLengthSoItCanBeTrimmed) {
    // The engine's reading of a link to a media file tells no length; its header does.
    const QString clip = MediaFixtures::matroska({20, 160, 120, 25, 50});
    ASSERT_FALSE(clip.isEmpty());
    for (const bool ranges : {true, false}) {
        SCOPED_TRACE(ranges ? "with ranges" : "without ranges");
        // Each round uses its own path, so metadata kept under the first link can't stand in for
        // the second, and the reading without ranges is really exercised.
        const QString path = ranges ? QStringLiteral("/ranges/clip.mkv") : QStringLiteral("/plain/clip.mkv");
        server.serveFile(path, clip, {.acceptRanges = ranges});
        model->fetchPreview(server.urlString(path));
        ASSERT_TRUE(waitUntil([&] { return !model->isFetchingPreview(); }, test::toolPatience));
        ASSERT_TRUE(model->preview().has_value()) << model->previewError().value_or("").toStdString();
        ASSERT_TRUE(model->preview()->duration.has_value());
        // The container's length needn't be a round number, so anything from 19.9 to 20.1 seconds
        // passes.
        EXPECT_NEAR(*model->preview()->duration, 20, 0.1);
    }
}

TEST_F(PreviewRealEngine, AFeedIsListedForCuration) {
    // The three links go in through one arg call, which fills all the places in a single pass.
    // Chained calls would search the text again and could replace a percent sequence inside a link
    // already put in.
    const QByteArray feed = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0"><channel><title>Uploads</title><link>%1</link>
<item><title>First upload</title><link>%2</link></item>
<item><title>Second upload</title><link>%3</link></item>
</channel></rss>)")
                                .arg(server.urlString(QStringLiteral("/")), server.urlString(QStringLiteral("/a.mp4")),
                                     server.urlString(QStringLiteral("/b.mp4")))
                                .toUtf8();
    server.serveBytes(QStringLiteral("/uploads.xml"), feed, {.contentType = "application/rss+xml"});
    model->setPasteURL(server.urlString(QStringLiteral("/uploads.xml")));

    model->fetchPlaylist();
    // Curation begins with the request, before any entry has come back.
    EXPECT_TRUE(model->isCuratingPlaylist());
    ASSERT_TRUE(waitUntil([&] { return !model->isFetchingPlaylist(); }, test::toolPatience));
    // The message after << is evaluated only when the assertion fails, that is, when there is an
    // error to read. On success the empty optional is never dereferenced.
    ASSERT_EQ(model->playlistFetchError(), std::nullopt) << model->playlistFetchError()->toStdString();
    const QList<FlatPlaylistEntry> entries = model->playlistEntries();
    // Must stop the test on failure, since the lines below index both entries.
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].title, QStringLiteral("First upload"));
    EXPECT_EQ(entries[1].title, QStringLiteral("Second upload"));
    // Only the start is compared, which leaves room for an id that carries more than the item's
    // link.
    EXPECT_TRUE(entries[0].stableId.startsWith(server.urlString(QStringLiteral("/a.mp4"))));
    EXPECT_NE(entries[0].stableId, entries[1].stableId);
    // A listing reports no health even when it succeeds, unlike the preview of a media page.
    EXPECT_TRUE(health.empty());
}

TEST_F(PreviewRealEngine, AMissingVideoGivesTheClassifiedSummaryAndAdvice) {
    server.serveStatus(QStringLiteral("/gone.mp4"), 404);
    const QString link = server.urlString(QStringLiteral("/gone.mp4"));
    model->fetchPreview(link);
    ASSERT_TRUE(waitUntil([&] { return !model->isFetchingPreview(); }, test::toolPatience));
    EXPECT_EQ(model->previewError(), QStringLiteral("The video wasn't found (404)."));
    // The summary above is pinned word for word, while the advice is taken from the presenter for
    // an equivalent message. Rewording the advice therefore doesn't break this test, but
    // classifying the failure differently does.
    EXPECT_EQ(model->previewErrorAdvice(),
              DownloadErrorPresenter::present(QStringLiteral("HTTP Error 404: Not Found"), std::nullopt).advice);
    EXPECT_FALSE(model->isPreviewErrorAgeGated());
    // A failed read keeps its link, so the error still belongs to something; a cancelled one
    // clears it, as the last test checks.
    EXPECT_EQ(model->previewURL(), link);
    EXPECT_TRUE(health.empty()) << "a missing video says nothing about the engine";
    EXPECT_EQ(model->cachedMetadata(link), std::nullopt);
}

TEST_F(PreviewRealEngine, CancellingAHangingReadEndsTheEngineAtOnce) {
    // A server that takes the request and never answers while the test runs.
    auto answer = std::make_shared<std::atomic<bool>>(false);
    // Releases the handler on every way out, including an ASSERT that returns early. Without it
    // the handler would go on sleeping until its 300 second deadline. The flag is shared, so the
    // handler's copy stays valid after the test's locals are gone.
    struct AnswerAtEnd {
        std::shared_ptr<std::atomic<bool>> flag;
        ~AnswerAtEnd() { *flag = true; }
    } answerAtEnd{answer};
    // The random part makes the path unique to this run, so the search through command lines can't
    // match a process of another run of the same test.
    const QString path = QStringLiteral("/hang-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    server.serveHandler(path, [answer](const test::HttpRequest&) {
        const auto deadline = std::chrono::steady_clock::now() + test::toolPatience;
        while (!*answer && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return LocalHttpServer::statusResponse(404);
    });
    const QString link = server.urlString(path);

    model->fetchPreview(link);
    // Waiting for the request proves the engine is running and in the middle of its read.
    // Cancelling earlier might stop it before there was a process to end.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount(path) > 0; }, test::toolPatience));
    // Drops the leading slash: "/hang-12ab" gives "hang-12ab", which still occurs in the link
    // handed to the engine.
    const QString token = path.mid(1);
    EXPECT_GT(processesMentioning(token), 0);

    model->cancelPreview();
    // The model's state must be cleared by the call itself, as no events run between the two
    // lines. The end of the process takes time, so it is polled for further down.
    EXPECT_FALSE(model->isFetchingPreview());
    EXPECT_EQ(model->previewURL(), std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return processesMentioning(token) == 0; }, test::toolPatience));

    // Whatever the stopped read brings back is dropped.
    waitUntil([] { return false; }, std::chrono::milliseconds(200));
    // A cancelled read is neither a success nor a failure of the engine, so it must not be
    // reported as either.
    EXPECT_TRUE(health.empty());
    EXPECT_EQ(model->previewError(), std::nullopt);
    EXPECT_EQ(model->cachedMetadata(link), std::nullopt);
}

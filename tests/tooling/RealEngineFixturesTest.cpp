// The staged yt-dlp and ffprobe against the local server: the fixtures are only
// useful if the real tools behave against them as they do against real sites.
#include "LocalHttpServer.h"
#include "MediaFixtures.h"
#include "TestSupport.h"
#include "ToolRun.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel::test;

namespace {

// Runs the staged engine with the options all these tests share. The user's configuration and
// cache are kept out so that results do not vary by machine, and ffmpeg is taken from the folder
// the engine itself lies in. --newline ends each progress update with a line break, which
// progressLines() relies on. Callers put "--" before the link so that it is never read as an
// option. Relative output names land in the work folder.
ToolRun ytDlp(const QTemporaryDir& work, const QStringList& arguments) {
    const QString tools = QFileInfo(MediaFixtures::ytDlp()).absolutePath();
    return ToolRun::run(MediaFixtures::ytDlp(),
                        QStringList{QStringLiteral("--ignore-config"), QStringLiteral("--no-cache-dir"),
                                    QStringLiteral("--newline"), QStringLiteral("--ffmpeg-location"), tools} +
                            arguments,
                        work.path());
}

// Counts progress updates that carry a size and a speed. "[download]  12.5% of 512.00KiB at
// 8.00KiB/s" counts; "[download] Destination: clip.mp4" does not, nor does a summary starting
// "[download] 100% of", since the pattern wants digits after a decimal point.
int progressLines(const QByteArray& output) {
    // The multiline option lets ^ match at the start of each line; without it only the very first
    // line of the output could count.
    static const QRegularExpression progress(QStringLiteral(R"(^\[download\]\s+\d+\.\d+% of\s+~?\s*[\d.]+\w+ at )"),
                                             QRegularExpression::MultilineOption);
    int count = 0;
    for (auto it = progress.globalMatch(QString::fromUtf8(output)); it.hasNext(); it.next()) ++count;
    return count;
}

}  // namespace

// The response is throttled so that the transfer lasts long enough for several progress updates to
// be printed.
TEST(RealEngineFixtures, DownloadsAThrottledDirectLinkWithProgress) {
    LocalHttpServer server;
    const QString clip = MediaFixtures::mp4();
    // An empty path means there is no clip to serve, so the test stops here and not at a confusing
    // engine error later.
    ASSERT_FALSE(clip.isEmpty());
    server.serveFile(QStringLiteral("/clip.mp4"), clip, {.throttle = {64 * 1024, 8 * 1024}});
    QTemporaryDir work;

    // The template takes the title from the link: /clip.mp4 gives title "clip" and extension
    // "mp4", hence the file name checked below.
    const ToolRun run = ytDlp(work, {QStringLiteral("-o"), QStringLiteral("%(title)s.%(ext)s"), QStringLiteral("--"),
                                     server.urlString(QStringLiteral("/clip.mp4"))});
    ASSERT_TRUE(run.succeeded()) << run.standardError.constData();
    EXPECT_TRUE(run.standardOutput.contains("[download] Destination: clip.mp4\n")) << run.standardOutput.constData();
    // A lower bound, because the exact number of updates depends on timing.
    EXPECT_GE(progressLines(run.standardOutput), 4) << run.standardOutput.constData();
    EXPECT_TRUE(run.standardOutput.contains("[download] 100% of ")) << run.standardOutput.constData();
    EXPECT_EQ(readFile(work.filePath(QStringLiteral("clip.mp4"))), readFile(clip));
    // The last request is looked at because the engine asks for the link more than once, first to
    // examine it and then to download it.
    EXPECT_TRUE(server.requests(QStringLiteral("/clip.mp4")).last().header("User-Agent").startsWith("Mozilla/"));
}

// --dump-json prints the description and downloads nothing. Only standard output is parsed, so
// warnings on the error stream cannot spoil the JSON. Output that does not parse gives an empty
// object, and the comparisons below then fail.
TEST(RealEngineFixtures, DumpsJsonOfADirectLink) {
    LocalHttpServer server;
    server.serveFile(QStringLiteral("/clip.mp4"), MediaFixtures::mp4());
    QTemporaryDir work;
    const ToolRun run = ytDlp(
        work, {QStringLiteral("--dump-json"), QStringLiteral("--"), server.urlString(QStringLiteral("/clip.mp4"))});
    ASSERT_TRUE(run.succeeded()) << run.standardError.constData();
    const QJsonObject info = QJsonDocument::fromJson(run.standardOutput).object();
    EXPECT_EQ(info.value(QStringLiteral("extractor")).toString(), QStringLiteral("generic"));
    EXPECT_EQ(info.value(QStringLiteral("title")).toString(), QStringLiteral("clip"));
    EXPECT_EQ(info.value(QStringLiteral("ext")).toString(), QStringLiteral("mp4"));
    EXPECT_EQ(info.value(QStringLiteral("url")).toString(), server.urlString(QStringLiteral("/clip.mp4")));
    EXPECT_TRUE(info.value(QStringLiteral("direct")).toBool());
    EXPECT_FALSE(info.contains(QStringLiteral("duration")));  // a direct link has none: ffprobe tells
}

// The server cuts the download after 40000 bytes and the engine must carry on from there. Bytes 0
// to 39999 are already on disk, so the next request has to start at offset 40000.
TEST(RealEngineFixtures, ResumesACutDownloadWithARangeRequest) {
    LocalHttpServer server;
    const QString clip = MediaFixtures::mp4();
    // Request 1 is the engine's look at the link, request 2 its download.
    server.serveFile(QStringLiteral("/clip.mp4"), clip, {.dropAfterBodyBytes = 40000, .dropOnRequests = {2}});
    QTemporaryDir work;
    const ToolRun run = ytDlp(work, {QStringLiteral("-o"), QStringLiteral("out.%(ext)s"), QStringLiteral("--"),
                                     server.urlString(QStringLiteral("/clip.mp4"))});
    ASSERT_TRUE(run.succeeded()) << run.standardError.constData();
    EXPECT_TRUE(run.standardOutput.contains("[download] Got error: Downloaded 40000 bytes, expected"))
        << run.standardOutput.constData();
    EXPECT_EQ(server.requests(QStringLiteral("/clip.mp4")).last().header("Range"), "bytes=40000-");
    // Equal contents show that the two pieces were joined with no gap and no repeated bytes.
    EXPECT_EQ(readFile(work.filePath(QStringLiteral("out.mp4"))), readFile(clip));
}

// The link has to work once: a refusal of the first request would fail while the engine examines
// the link, with a different error from the one checked here.
TEST(RealEngineFixtures, ReportsAForbiddenDownload) {
    LocalHttpServer server;
    const QString clip = MediaFixtures::mp4();
    // Held by shared pointer so that copies of the handler count together; a counter captured by
    // value would start again in each copy.
    auto served = std::make_shared<std::atomic<int>>(0);
    server.serveHandler(QStringLiteral("/clip.mp4"), [clip, served](const HttpRequest&) {
        // fetch_add returns the value before the addition: 0 for the first request, which gets the
        // clip, then 1, 2 and so on, which get 403.
        return served->fetch_add(1) == 0 ? LocalHttpServer::fileResponse(clip) : LocalHttpServer::statusResponse(403);
    });
    QTemporaryDir work;
    const ToolRun run = ytDlp(work, {QStringLiteral("--"), server.urlString(QStringLiteral("/clip.mp4"))});
    // Finishing and the exit code are checked apart, since this run is meant to end by itself but
    // with an error.
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.standardError.contains("ERROR: unable to download video data: HTTP Error 403: Forbidden"))
        << run.standardError.constData();
}

// Two halves on one server: ffprobe reads a playlist with both tracks over HTTP, then the engine
// downloads a playlist whose audio is separate and has ffmpeg join the tracks.
TEST(RealEngineFixtures, HlsPlaysFromTheServerAndSeparateTracksMerge) {
    LocalHttpServer server;
    const QString hls = MediaFixtures::hls();
    const QString split = MediaFixtures::hlsSeparateAudio();
    ASSERT_FALSE(hls.isEmpty());
    ASSERT_FALSE(split.isEmpty());
    server.serveDirectory(QStringLiteral("/hls/"), hls);
    server.serveDirectory(QStringLiteral("/split/"), split);

    const QJsonObject probe = MediaFixtures::probe(server.urlString(QStringLiteral("/hls/index.m3u8")));
    const QJsonArray streams = probe.value(QStringLiteral("streams")).toArray();
    // Fatal, because the next lines index both streams.
    ASSERT_EQ(streams.size(), 2);
    EXPECT_EQ(streams[0][QStringLiteral("codec_name")].toString(), QStringLiteral("h264"));
    EXPECT_EQ(streams[1][QStringLiteral("codec_name")].toString(), QStringLiteral("aac"));
    // Shows that the probe read real media and not just the playlist, and that it fetched the
    // first segment no more than once.
    EXPECT_EQ(server.requestCount(QStringLiteral("/hls/seg000.ts")), 1);

    QTemporaryDir work;
    const ToolRun run = ytDlp(work, {QStringLiteral("-o"), QStringLiteral("merged.%(ext)s"), QStringLiteral("--"),
                                     server.urlString(QStringLiteral("/split/master.m3u8"))});
    ASSERT_TRUE(run.succeeded()) << run.standardError.constData();
    // The engine prints this line only when it joins separately downloaded tracks, so it proves
    // that the merge took place.
    EXPECT_TRUE(run.standardOutput.contains("[Merger] Merging formats into \"merged.mp4\""))
        << run.standardOutput.constData();
    // The merged file is probed too: the message alone would not show that both tracks arrived,
    // video first.
    QStringList merged;
    for (const QJsonValue& s :
         MediaFixtures::probe(work.filePath(QStringLiteral("merged.mp4"))).value(QStringLiteral("streams")).toArray())
        merged << s[QStringLiteral("codec_name")].toString();
    EXPECT_EQ(merged, (QStringList{"h264", "aac"}));
}

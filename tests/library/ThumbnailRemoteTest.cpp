/*
 * Checks which remote answers the thumbnail store turns into cached files, and in the last test
 * how its fetcher copes with bodies around the size limit. A test registers handlers on the local
 * server, asks the store for a link, and compares the file it gets back with the name derived from
 * that link. The server counts requests by path, whatever host the client named, while the proxy
 * lists the host and port of each tunnel. Together with the recorded ffmpeg runs and resolver
 * calls, these counts prove what did not happen: a second download, a forbidden connection or a
 * needless frame.
 */
#include "ImageFixtures.h"
#include "LocalHttpServer.h"
#include "LocalHttpsProxy.h"
#include "MediaFixtures.h"
#include "TestCertificates.h"
#include "TestSupport.h"
#include "ThumbnailFetcher.h"
#include "ThumbnailStore.h"
#include "ThumbnailTestDoubles.h"

#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace quorvel;
using namespace std::chrono_literals;
using test::ask;
using test::encoded;
using test::HttpRequest;
using test::HttpResponse;
using test::picture;

// The store downloads from the real image host names over HTTPS on port 443;
// a local proxy ends the TLS with a certificate only these tests trust and
// hands the requests to a local server.

namespace {

// Made on first use and then shared by the tests here, so the key work is done once. The list
// includes evil.example so that a redirect there cannot fail merely for want of a certificate: if
// the store followed it, the connection would work and the test would notice.
const test::TestCertificates& certificates() {
    static const test::TestCertificates made({QStringLiteral("i.ytimg.com"), QStringLiteral("i.vimeocdn.com"),
                                              QStringLiteral("pbs.twimg.com"), QStringLiteral("evil.example")});
    return made;
}

// An empty content type leaves the header out altogether, rather than sending it with no value;
// the untyped case depends on that difference.
HttpResponse answer(int status, const QByteArray& contentType, const QByteArray& body) {
    HttpResponse response;
    response.status = status;
    if (!contentType.isEmpty()) response.headers = {{"Content-Type", contentType}};
    response.body = body;
    response.acceptRanges = false;
    return response;
}

// The path is appended as it is, so it has to start with a slash; it may also carry a fragment.
QString vimeo(const QString& path) {
    return QStringLiteral("https://i.vimeocdn.com") + path;
}

// Holds the whole chain for one test: server, proxy, cache folder, counting ffmpeg doubles and
// sample media. GoogleTest builds a new fixture for each test, so counts start at zero and the
// cache starts empty.
class ThumbnailRemoteTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(certificates().isValid()) << "openssl could not make the test certificates";
        ASSERT_TRUE(server_.isListening());
        ASSERT_TRUE(proxy_.isListening());
    }

    // The returned store uses the fixture's proxy, cache folder and runner, so it must be gone
    // before the fixture is; a local variable in the test body ensures this. The default limits
    // are generous, and the timeout test passes its own short ones.
    std::unique_ptr<ThumbnailStore> makeStore(std::chrono::milliseconds idle = 10s,
                                              std::chrono::milliseconds total = 20s) {
        ThumbnailStore::Options options;
        options.network.tls = certificates().clientConfiguration();
        options.network.proxy = proxy_.proxy();
        options.network.idleTimeout = idle;
        options.network.totalTimeout = total;
        options.resolveFFmpeg = resolver_.function();
        options.runner = runner_;
        return std::make_unique<ThumbnailStore>(cache_.path(), std::move(options));
    }
    // The handler runs later, on a request, so body, type and status are captured by value;
    // references to the arguments would dangle by then.
    void serve(const QString& path, const QByteArray& body, const QByteArray& type = "image/jpeg", int status = 200) {
        server_.serveHandler(path, [=](const HttpRequest&) { return answer(status, type, body); });
    }
    // Applies the key to the link exactly as given. Where several links share one file, the caller
    // has to pass the form the store reduces them to, for example without the fragment.
    QString remoteFile(const QString& link) const {
        return cache_.filePath(ThumbnailStore::remoteKey(QUrl(link)) + QStringLiteral(".jpg"));
    }
    // Dereferences the key unchecked, so the media file must exist. The key also covers size and
    // modification time, so the name holds only while the file stays unchanged.
    QString frameFile(const QString& media) const {
        return cache_.filePath(*ThumbnailStore::frameKey(media) + QStringLiteral(".jpg"));
    }

    test::LocalHttpServer server_;
    // Needs the port of server_, so server_ has to stay declared above it: members are initialised
    // in order of declaration.
    test::LocalHttpsProxy proxy_{server_.port(), certificates()};
    QTemporaryDir cache_;
    test::CountingResolver resolver_;
    std::shared_ptr<test::RecordingRunner> runner_ = std::make_shared<test::RecordingRunner>();
    // Wider than the thumbnails, so scaling shows: 1280x720 brought down to a width of 480 gives
    // 720 * 480 / 1280 = 270 rows.
    const QByteArray jpeg_ = encoded(picture(1280, 720), "jpeg");
    // Tests that use this clip first assert that the path is not empty.
    const QString clip_ = test::MediaFixtures::mp4({3, 320, 240, 25, 25});
};

}  // namespace

TEST_F(ThumbnailRemoteTest, AcceptsSuccessfulImageAnswersUpToTwoMebibytes) {
    QByteArray exact = jpeg_;
    // Brings the body to exactly 2 * 1024 * 1024 bytes. Decoders stop at the JPEG's end marker, so
    // the zeros change the size and not the picture, and the one-more case, a single byte longer,
    // can fail on size alone.
    exact.append(2097152 - jpeg_.size(), '\0');  // padding after the picture's end
    // The cases sit on both sides of each limit: 299 is taken and 300 is not, although both carry
    // the same good picture. A type of image/png over JPEG data is accepted, so the header need
    // not match the content, but it must be there and begin with a lower-case "image/".
    const struct {
        const char* path;
        int status;
        QByteArray type;
        QByteArray body;
        bool accepted;
    } cases[] = {
        {"/s/200.jpg", 200, "image/jpeg", jpeg_, true},
        {"/s/299.jpg", 299, "image/jpeg", jpeg_, true},
        {"/s/png-named.jpg", 200, "image/png", jpeg_, true},
        {"/s/exact.jpg", 200, "image/jpeg", exact, true},
        {"/s/one-more.jpg", 200, "image/jpeg", exact + '\0', false},
        {"/s/300.jpg", 300, "image/jpeg", jpeg_, false},
        {"/s/404.jpg", 404, "image/jpeg", jpeg_, false},
        {"/s/html.jpg", 200, "text/html", jpeg_, false},
        {"/s/untyped.jpg", 200, "", jpeg_, false},
        {"/s/upper.jpg", 200, "Image/jpeg", jpeg_, false},
    };
    auto store = makeStore();
    std::vector<QFuture<std::optional<QString>>> answers;
    // Everything is requested before any answer is awaited, so the cases also run next to each
    // other and must not disturb one another.
    for (const auto& c : cases) {
        serve(QLatin1String(c.path), c.body, c.type, c.status);
        answers.push_back(store->thumbnail(ThumbnailRequest{vimeo(QLatin1String(c.path)), std::nullopt, {}}));
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::optional<QString> file = answers[i].result();
        const QString link = vimeo(QLatin1String(cases[i].path));
        // An accepted answer must give the exact file derived from its link, a refused one no file
        // at all.
        EXPECT_EQ(file, cases[i].accepted ? std::optional(remoteFile(link)) : std::nullopt) << cases[i].path;
        // One request for refused answers too: a bad status or type is not retried.
        EXPECT_EQ(server_.requestCount(QLatin1String(cases[i].path)), 1) << cases[i].path;
        if (!file) continue;
        // The reader looks at the stored file itself. Even the case announced as PNG ends up as a
        // JPEG of thumbnail size.
        QImageReader reader(*file);
        EXPECT_EQ(reader.format(), "jpeg");
        EXPECT_EQ(reader.size(), QSize(480, 270));
    }
    for (const QString& tunnel : proxy_.tunnels()) EXPECT_EQ(tunnel, QStringLiteral("i.vimeocdn.com:443"));
    // The requests named no local media, so a refused download had nothing to fall back to.
    EXPECT_EQ(runner_->count(), 0);
}

TEST_F(ThumbnailRemoteTest, ALongAnswerIsCutOffOnceItPassesTheLimit) {
    const QString path = QStringLiteral("/big.jpg");
    server_.serveHandler(path, [&](const HttpRequest&) {
        // Four seconds for all of it. Half of it is more than the sockets on
        // the way can hold, so only a cut transfer stays below that, however
        // late a loaded machine gets round to reading.
        HttpResponse response = answer(200, "image/jpeg", jpeg_ + QByteArray(64 * 1024 * 1024, '\0'));
        // 16 MiB a second in pieces of 128 KiB, which is 128 pieces a second.
        response.throttle = {16 * 1024 * 1024, 128 * 1024};
        return response;
    });
    auto store = makeStore();
    EXPECT_FALSE(ask(*store, {vimeo(path), std::nullopt, {}}));
    // The store gives up while the server may still be writing, so the byte count is final only
    // once the exchange is marked as answered. value(0) yields a default entry while none is
    // recorded, where first() would need a non-empty list.
    ASSERT_TRUE(test::waitUntil([&] { return server_.exchanges(path).value(0).answered; }));
    const test::HttpExchange exchange = server_.exchanges(path).first();
    // The body is a little over 64 MiB, so fewer than about 32 MiB may have left the server.
    EXPECT_LT(exchange.bodyBytesSent, exchange.bodyBytes / 2) << "the transfer was cut";
}

TEST_F(ThumbnailRemoteTest, FollowsOnlyRedirectsThePolicyAllowsAndAtMostFive) {
    // Deliberately not the hqdefault.jpg form that the store makes of such links when it is asked
    // for them directly; this shows whether a redirect target is rewritten as well.
    const QString hq720 = QStringLiteral("/vi/dQw4w9WgXcQ/hq720.jpg");
    serve(hq720, jpeg_);
    serve(QStringLiteral("/x.jpg"), jpeg_);
    server_.serveRedirect(QStringLiteral("/r/allowed"), QStringLiteral("https://i.ytimg.com") + hq720);
    // Each of these three targets breaks one rule: a host that is not allowed, plain HTTP, and a
    // port other than 443. All lead to /x.jpg, which would be served if it were asked for, so a
    // refusal cannot come from a missing picture.
    server_.serveRedirect(QStringLiteral("/r/elsewhere"), QStringLiteral("https://evil.example/x.jpg"));
    server_.serveRedirect(QStringLiteral("/r/plain"), QStringLiteral("http://i.vimeocdn.com/x.jpg"), 301);
    server_.serveRedirect(QStringLiteral("/r/port"), QStringLiteral("https://i.vimeocdn.com:8443/x.jpg"), 307);
    // With 5, links 1 to 5 redirect and link 6 is the picture, which makes five redirects. With 6,
    // links 1 to 6 redirect and the picture waits at link 7, one redirect too far.
    for (const int hops : {5, 6}) {
        for (int i = 1; i <= hops; ++i)
            server_.serveRedirect(QStringLiteral("/hops%1/%2").arg(hops).arg(i),
                                  vimeo(QStringLiteral("/hops%1/%2").arg(hops).arg(i + 1)), 308);
        serve(QStringLiteral("/hops%1/%2").arg(hops).arg(hops + 1), jpeg_);
    }

    auto store = makeStore();
    // Followed as it is: the target is not turned into the canonical link.
    EXPECT_EQ(ask(*store, {vimeo(QStringLiteral("/r/allowed")), std::nullopt, {}}),
              remoteFile(vimeo(QStringLiteral("/r/allowed"))));
    // The file above is named after the link that was asked for, though the bytes came from this
    // target.
    EXPECT_EQ(server_.requestCount(hq720), 1);
    EXPECT_EQ(server_.requestCount(QStringLiteral("/vi/dQw4w9WgXcQ/hqdefault.jpg")), 0);
    EXPECT_TRUE(proxy_.tunnels().contains(QStringLiteral("i.ytimg.com:443")));

    for (const char* refused : {"/r/elsewhere", "/r/plain", "/r/port"})
        EXPECT_FALSE(ask(*store, {vimeo(QLatin1String(refused)), std::nullopt, {}})) << refused;
    // One count covers all three refusals, since they share the path.
    EXPECT_EQ(server_.requestCount(QStringLiteral("/x.jpg")), 0);
    // The refusal comes before any connection: not even a tunnel to the other host was opened.
    for (const QString& tunnel : proxy_.tunnels()) EXPECT_FALSE(tunnel.startsWith(QStringLiteral("evil.")));

    EXPECT_TRUE(ask(*store, {vimeo(QStringLiteral("/hops5/1")), std::nullopt, {}}));
    EXPECT_FALSE(ask(*store, {vimeo(QStringLiteral("/hops6/1")), std::nullopt, {}}));
    // The sixth redirect is still received, as the answer to the fifth hop, but its target is not
    // requested.
    EXPECT_EQ(server_.requestCount(QStringLiteral("/hops6/6")), 1);
    EXPECT_EQ(server_.requestCount(QStringLiteral("/hops6/7")), 0);
}

// The two limits catch different behaviour. The silent answer pauses for a second, well past the
// 300 ms idle limit. The slow one sends something every 100 ms and so never trips that limit, but
// after the 1000 ms total it has delivered only about 100 bytes.
TEST_F(ThumbnailRemoteTest, SilentAndSlowAnswersTimeOut) {
    HttpResponse silent = answer(200, "image/jpeg", jpeg_);
    silent.throttle = {1, 1};  // a byte, then a second of silence
    HttpResponse slow = answer(200, "image/jpeg", jpeg_);
    slow.throttle = {100, 10};  // ten bytes every 100 ms: never silent for long
    server_.serveHandler(QStringLiteral("/t/silent.jpg"), [=](const HttpRequest&) { return silent; });
    server_.serveHandler(QStringLiteral("/t/slow.jpg"), [=](const HttpRequest&) { return slow; });
    serve(QStringLiteral("/t/quick.jpg"), jpeg_);

    {
        // The short limits apply in this block alone; the store is destroyed at its end, before
        // the server's records are examined.
        auto store = makeStore(300ms, 1000ms);
        EXPECT_FALSE(ask(*store, {vimeo(QStringLiteral("/t/silent.jpg")), std::nullopt, {}}));
        EXPECT_FALSE(ask(*store, {vimeo(QStringLiteral("/t/slow.jpg")), std::nullopt, {}}));
    }
    // The same picture sent at once is taken, so their pace alone refused the
    // others. Under limits a busy machine cannot miss: even a quick answer may
    // take a loaded one longer than the limits above.
    EXPECT_TRUE(ask(*makeStore(120s, 120s), {vimeo(QStringLiteral("/t/quick.jpg")), std::nullopt, {}}));
    // What reached the server was cut short (on a busy machine the store may
    // give up before its request is even sent).
    for (const char* path : {"/t/silent.jpg", "/t/slow.jpg"}) {
        const auto exchanges = [&] { return server_.exchanges(QLatin1String(path)); };
        // An empty list counts as done, because all_of is true for no elements. That covers the
        // machine so busy that no request was sent.
        ASSERT_TRUE(test::waitUntil([&] {
            const QList<test::HttpExchange> all = exchanges();
            return std::all_of(all.cbegin(), all.cend(), [](const test::HttpExchange& e) { return e.answered; });
        }));
        for (const test::HttpExchange& exchange : exchanges())
            EXPECT_LT(exchange.bodyBytesSent, exchange.bodyBytes) << path;
    }
}

TEST_F(ThumbnailRemoteTest, OneDownloadPerLinkAndAFailedLinkIsNotFetchedAgain) {
    HttpResponse slow = answer(200, "image/jpeg", jpeg_);
    // Paced so that the download takes a while and later requests can join it in flight; any that
    // come after it find the finished file.
    slow.throttle = {200 * 1024, 16 * 1024};
    server_.serveHandler(QStringLiteral("/c/one.jpg"), [=](const HttpRequest&) { return slow; });
    serve(QStringLiteral("/c/missing.jpg"), "gone", "text/plain", 404);
    auto store = makeStore();

    std::vector<QFuture<std::optional<QString>>> answers;
    for (int i = 0; i < 10; ++i)
        answers.push_back(store->thumbnail(ThumbnailRequest{vimeo(QStringLiteral("/c/one.jpg")), std::nullopt, {}}));
    for (auto& a : answers) EXPECT_EQ(a.result(), remoteFile(vimeo(QStringLiteral("/c/one.jpg"))));
    // Ten callers, one transfer: each got the same file without a request of its own.
    EXPECT_EQ(server_.requestCount(QStringLiteral("/c/one.jpg")), 1);

    // A failed download falls back to the local frame, every time, without asking again.
    ASSERT_FALSE(clip_.isEmpty());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ask(*store, {vimeo(QStringLiteral("/c/missing.jpg")), clip_, 3.0}), frameFile(clip_));
    EXPECT_EQ(server_.requestCount(QStringLiteral("/c/missing.jpg")), 1);
    // The first fallback made the frame, and the next two found it on disk.
    EXPECT_EQ(runner_->count(), 1);
}

// Each handler counts itself in and out, and the highest count seen is compared with the limit. At
// 300 ms each, ten transfers in groups of four take about three rounds, so there is ample time for
// a fifth to show up if it were let through.
TEST_F(ThumbnailRemoteTest, AtMostFourTransfersToOneHostAtATime) {
    std::mutex mutex;
    int inside = 0;
    int most = 0;
    for (int i = 0; i < 10; ++i)
        server_.serveHandler(QStringLiteral("/h/%1.jpg").arg(i), [&](const HttpRequest&) {
            {
                std::lock_guard lock(mutex);
                // Counting in and updating the maximum happen under one lock; otherwise two
                // handlers could enter together and the peak be missed.
                most = std::max(most, ++inside);
            }
            // Sleeps without holding the mutex, or the handlers would run one after another and
            // the peak would stay at 1.
            std::this_thread::sleep_for(300ms);
            {
                std::lock_guard lock(mutex);
                --inside;
            }
            return answer(200, "image/jpeg", jpeg_);
        });
    auto store = makeStore();
    std::vector<QFuture<std::optional<QString>>> answers;
    for (int i = 0; i < 10; ++i)
        answers.push_back(
            store->thumbnail(ThumbnailRequest{vimeo(QStringLiteral("/h/%1.jpg").arg(i)), std::nullopt, {}}));
    for (auto& a : answers) EXPECT_TRUE(a.result());
    // The peak was written on the server's side, so it is read under the same mutex.
    std::lock_guard lock(mutex);
    EXPECT_LE(most, 4);
    EXPECT_GE(most, 2) << "transfers do run side by side";
}

TEST_F(ThumbnailRemoteTest, LinksOfOneSourceShareOneFile) {
    serve(QStringLiteral("/k/a.jpg"), jpeg_);
    serve(QStringLiteral("/vi/abcdefghijk/hqdefault.jpg"), jpeg_);
    auto store = makeStore();
    // A fragment is not sent to a server, so "#one" and "#two" name the same picture and have to
    // share one key.
    const std::optional<QString> first = ask(*store, {vimeo(QStringLiteral("/k/a.jpg#one")), std::nullopt, {}});
    EXPECT_EQ(first, remoteFile(vimeo(QStringLiteral("/k/a.jpg"))));
    EXPECT_EQ(ask(*store, {vimeo(QStringLiteral("/k/a.jpg#two")), std::nullopt, {}}), first);
    EXPECT_EQ(server_.requestCount(QStringLiteral("/k/a.jpg")), 1);

    const QString canonical = QStringLiteral("https://i.ytimg.com/vi/abcdefghijk/hqdefault.jpg");
    // The video id is what the variants have in common. Size name, numbered host, vi_webp folder,
    // query and fragment all give way to the canonical link, so the second variant is answered
    // from the first one's file.
    for (const char* variant : {"https://i.ytimg.com/vi/abcdefghijk/maxresdefault.jpg",
                                "https://i9.ytimg.com/vi_webp/abcdefghijk/mqdefault.webp?sqp=x#t"})
        EXPECT_EQ(ask(*store, {QLatin1String(variant), std::nullopt, {}}), remoteFile(canonical)) << variant;
    EXPECT_EQ(server_.requestCount(QStringLiteral("/vi/abcdefghijk/hqdefault.jpg")), 1);
    // The canonical link replaces the host before connecting, so the numbered one is never
    // contacted.
    EXPECT_FALSE(proxy_.tunnels().contains(QStringLiteral("i9.ytimg.com:443")));
}

TEST_F(ThumbnailRemoteTest, TheRemoteThumbnailComesFirstAndBadOnesFallBackToTheFrame) {
    ASSERT_FALSE(clip_.isEmpty());
    serve(QStringLiteral("/f/good.jpg"), jpeg_);
    auto store = makeStore();
    EXPECT_EQ(ask(*store, {vimeo(QStringLiteral("/f/good.jpg")), clip_, 3.0}),
              remoteFile(vimeo(QStringLiteral("/f/good.jpg"))));
    EXPECT_EQ(runner_->count(), 0);
    EXPECT_EQ(*resolver_.calls, 0) << "ffmpeg is not looked for";

    // A link the policy refuses never reaches the network.
    EXPECT_EQ(ask(*store, {QStringLiteral("http://i.vimeocdn.com/f/good.jpg"), clip_, 3.0}), frameFile(clip_));
    // Still the one request from the first ask: the HTTP link has the same path and would have
    // raised this count.
    EXPECT_EQ(server_.requestCount(QStringLiteral("/f/good.jpg")), 1);

    const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"640\" height=\"360\"/>";
    // These bodies are served with status 200 and type image/jpeg, so they pass the header checks
    // and are refused for their content. The last one declares 30000 x 30000 = 900 million pixels,
    // about 3.6 GB at four bytes a pixel, so it has to be turned down by its dimensions and not
    // after decoding.
    const std::pair<const char*, QByteArray> hostile[] = {
        {"/f/truncated.jpg", jpeg_.left(jpeg_.size() / 2)},
        {"/f/drawing.jpg", svg},
        {"/f/page.jpg", "<!doctype html><title>Not found</title>"},
        {"/f/bomb.jpg", test::ImageFixtures::hugePng(30000, 30000)},
    };
    for (const auto& [path, body] : hostile) {
        serve(QLatin1String(path), body);
        EXPECT_EQ(ask(*store, {vimeo(QLatin1String(path)), clip_, 3.0}), frameFile(clip_)) << path;
        // Asked again to show that content refused once is remembered; the count below stays at 1.
        EXPECT_EQ(ask(*store, {vimeo(QLatin1String(path)), clip_, 3.0}), frameFile(clip_)) << path;
        EXPECT_EQ(server_.requestCount(QLatin1String(path)), 1) << path;
        EXPECT_FALSE(QFile::exists(remoteFile(vimeo(QLatin1String(path))))) << path;
    }
    // The refused HTTP link already caused the frame to be made, and the later fallbacks reused
    // it.
    EXPECT_EQ(runner_->count(), 1);
}

TEST_F(ThumbnailRemoteTest, NoCookiesAreKeptOrSent) {
    server_.serveHandler(QStringLiteral("/cookie/set.jpg"), [&](const HttpRequest&) {
        HttpResponse response = answer(200, "image/jpeg", jpeg_);
        // Path=/ makes the cookie apply to any later request to this host, so a client that kept
        // cookies would send it with the next one.
        response.headers.emplaceBack("Set-Cookie", "session=1; Path=/; Secure");
        return response;
    });
    server_.serveHandler(QStringLiteral("/cookie/hop"), [](const HttpRequest&) {
        HttpResponse response;
        response.status = 302;
        // The redirect sets a cookie too. That tests the hop within a single fetch, where the
        // cookie could be sent on straight away.
        response.headers = {{"Location", "https://i.vimeocdn.com/cookie/after.jpg"},
                            {"Set-Cookie", "hop=1; Path=/; Secure"}};
        return response;
    });
    serve(QStringLiteral("/cookie/after.jpg"), jpeg_);
    auto store = makeStore();
    EXPECT_TRUE(ask(*store, {vimeo(QStringLiteral("/cookie/set.jpg")), std::nullopt, {}}));
    EXPECT_TRUE(ask(*store, {vimeo(QStringLiteral("/cookie/hop")), std::nullopt, {}}));
    // Looks at every request the server saw, including the one made after the redirect.
    for (const HttpRequest& request : server_.requests()) EXPECT_TRUE(request.header("Cookie").isEmpty());
    EXPECT_EQ(server_.requestCount(QStringLiteral("/cookie/after.jpg")), 1);
}

// Over TLS the answer, and the end of the connection after it, reach the
// client faster than the network layer hands the bytes on, so the connection
// has closed while much of the answer is still unread.
TEST(ThumbnailFetcherTest, AnswersThatOutrunTheReaderArriveWholeOrAreRefusedAtOnce) {
    // Uses the fetcher without a store, so bodies need not be pictures and can be compared byte
    // for byte.
    ASSERT_TRUE(certificates().isValid());
    test::LocalHttpServer server;
    test::LocalHttpsProxy proxy(server.port(), certificates());
    ThumbnailFetchSettings settings;
    settings.tls = certificates().clientConfiguration();
    settings.proxy = proxy.proxy();
    // Far beyond the wait below: a transfer that stalls shows as no answer.
    settings.idleTimeout = 2 * test::toolPatience;
    settings.totalTimeout = 2 * test::toolPatience;
    // Declared after the server and the proxy, so it is destroyed first, while both are still
    // there.
    ThumbnailFetcher fetcher(settings);

    const qint64 cap = settings.maxBodyBytes;
    // The limit is inclusive: exactly cap bytes pass and cap + 1 do not. Three times the cap tests
    // a body that goes on long after the refusal.
    const std::pair<qint64, bool> sizes[] = {{cap, true}, {cap / 2, true}, {cap + 1, false}, {3 * cap, false}};
    struct Fetch {
        QString path;
        QByteArray body;
        bool accepted;
        std::future<std::optional<QByteArray>> answer;
    };
    std::vector<Fetch> fetches;
    for (int round = 0; round < 10; ++round)
        for (const auto& [size, accepted] : sizes) {
            const QString path = QStringLiteral("/%1-%2.jpg").arg(size).arg(round);
            // Filled with 'a' in round 0 up to 'j' in round 9, so bytes that stray in from another
            // round of the same size are noticed.
            const QByteArray body(size, char('a' + round));
            server.serveBytes(path, body, {.contentType = "image/jpeg", .acceptRanges = false});
            // A promise cannot be copied, and the shared pointer keeps the callback copyable. It
            // also keeps the promise alive after this loop pass ends.
            auto answer = std::make_shared<std::promise<std::optional<QByteArray>>>();
            fetches.push_back({path, body, accepted, answer->get_future()});
            fetcher.fetch(QUrl(vimeo(path)),
                          [answer](std::optional<QByteArray> received) { answer->set_value(received); });
        }

    // The transfers take turns, in the order asked, so each answer comes within
    // a transfer or two of the one before it, however busy the machine; only
    // one that stalls keeps the next waiting this long.
    for (Fetch& f : fetches) {
        if (f.answer.wait_for(test::toolPatience) != std::future_status::ready) {
            ADD_FAILURE() << qPrintable(f.path) << ": the transfer stalled";
            // Stops here, since each transfer queued behind a stalled one could cost another full
            // wait.
            return;
        }
        const std::optional<QByteArray> received = f.answer.get();
        EXPECT_EQ(received.has_value(), f.accepted) << qPrintable(f.path);
        if (received && f.accepted) {
            EXPECT_EQ(received->size(), f.body.size()) << qPrintable(f.path);
            // Compared inside EXPECT_TRUE so that a mismatch does not print whole bodies.
            EXPECT_TRUE(*received == f.body) << qPrintable(f.path);
        }
    }
}

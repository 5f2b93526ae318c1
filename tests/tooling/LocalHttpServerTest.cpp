/*
 * Checks LocalHttpServer over loopback with a bare socket client, which shows the bytes as they
 * arrive and neither tidies paths nor retries. A test sets up routes on its own server, get() or
 * exchange() sends one request per connection, and the reply is split into head and body for
 * comparison. Reading goes on until the server closes the connection, so the tests rely on it
 * closing after an answer. The later tests add threads, to check parallel requests and a shutdown
 * during a transfer.
 */
#include "LocalHttpServer.h"
#include "TestSupport.h"

#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace quorvel::test;

namespace {

// An empty head means that nothing arrived, whether the connection failed or the server closed it
// without an answer.
struct RawReply {
    QByteArray head;  // status line and headers
    QByteArray body;
    // Skips the nine characters of "HTTP/1.1 " and reads the three digits. An empty head gives 0,
    // which no expected status matches.
    int status() const { return head.mid(9, 3).toInt(); }
    // The line breaks on both sides force a match of the whole line: "Content-Length: 100" is not
    // found in "Content-Length: 1000". The comparison is case-sensitive.
    bool hasHeader(const QByteArray& line) const { return head.contains("\r\n" + line + "\r\n"); }
};

// A plain-socket client: sends `request` as it is and reads to the end of the
// connection, so a cut answer shows exactly what arrived.
RawReply exchange(quint16 port, const QByteArray& request) {
    RawReply reply;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Limits each recv() to 60 seconds, so a server that neither sends nor closes can't hang the
    // test. A timeout ends the read loop just as a closed connection does.
    timeval timeout{60, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE could end
    // the whole test program. The requests are short, so one send() is expected to take them
    // whole.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size()) {
        ::close(fd);
        return reply;
    }
    QByteArray all;
    char buffer[16384];
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) all.append(buffer, n);
    ::close(fd);
    const int end = all.indexOf("\r\n\r\n");
    // The head keeps the line break of its last header, which hasHeader() needs. In "HTTP/1.1 200
    // OK" followed by a blank line, end is 15, the head is 17 bytes and the body starts at 19.
    // Without a blank line, everything counts as head.
    reply.head = end < 0 ? all : all.left(end + 2);
    reply.body = end < 0 ? QByteArray() : all.mid(end + 4);
    return reply;
}

// The target is sent untouched, so ".." and percent escapes reach the server as written. Each line
// in extraHeaders must bring its own line break, because only the closing blank line is added
// here.
RawReply get(quint16 port, const QByteArray& target, const QByteArray& extraHeaders = {},
             const QByteArray& method = "GET") {
    return exchange(port, method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n");
}

// Gives a, h, o, v, c and so on. 7 and 26 have no common factor, so the sequence repeats only
// after 26 bytes and a slice that is off by a few bytes doesn't compare equal.
QByteArray pattern(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) bytes[i] = char('a' + (i * 7) % 26);
    return bytes;
}

}  // namespace

// The same content is served from disk and from memory, and the same cases run against both, so
// the two kinds of route can't drift apart.
TEST(LocalHttpServer, AnswersRangesFromFilesAndBytesAlike) {
    LocalHttpServer server;
    ASSERT_TRUE(server.isListening());
    QTemporaryDir dir;
    const QByteArray content = pattern(1000);
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("clip.mp4")), content));
    server.serveFile(QStringLiteral("/file.mp4"), dir.filePath(QStringLiteral("clip.mp4")));
    server.serveBytes(QStringLiteral("/bytes.mp4"), content);

    // An empty range means that no Range header is sent.
    struct Case {
        QByteArray method, range;
        int status;
        QByteArray header, body;
    };
    // An end past the content is cut to the last byte, so 900-5000 gives bytes 900 to 999, and
    // "-5" means the last five. 1000 is one past the end, so that range can't be met. HEAD
    // announces the length a GET would have, 1000 - 100 = 900, but sends no body.
    const std::vector<Case> cases = {
        {"GET", {}, 200, "Content-Length: 1000", content},
        {"GET", "bytes=10-19", 206, "Content-Range: bytes 10-19/1000", content.mid(10, 10)},
        {"GET", "bytes=990-", 206, "Content-Range: bytes 990-999/1000", content.mid(990)},
        {"GET", "bytes=900-5000", 206, "Content-Range: bytes 900-999/1000", content.mid(900)},
        {"GET", "bytes=-5", 206, "Content-Range: bytes 995-999/1000", content.right(5)},
        {"GET", "bytes=1000-", 416, "Content-Range: bytes */1000", {}},
        {"GET", "bytes=0-1,5-6", 200, "Content-Length: 1000", content},  // several ranges: the whole body
        {"HEAD", {}, 200, "Content-Length: 1000", {}},
        {"HEAD", "bytes=100-", 206, "Content-Length: 900", {}},
    };
    for (const char* path : {"/file.mp4", "/bytes.mp4"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(QByteArray(path + (" " + c.method) + ' ' + c.range).toStdString());
            const RawReply reply =
                get(server.port(), path, c.range.isEmpty() ? QByteArray() : "Range: " + c.range + "\r\n", c.method);
            EXPECT_EQ(reply.status(), c.status) << reply.head.constData();
            EXPECT_TRUE(reply.hasHeader(c.header)) << reply.head.constData();
            EXPECT_TRUE(reply.hasHeader("Content-Type: video/mp4"));
            EXPECT_TRUE(reply.hasHeader("Accept-Ranges: bytes"));
            EXPECT_EQ(reply.body, c.body);
        }
    }
}

TEST(LocalHttpServer, AnswersStatusesRedirectsAndFolders) {
    LocalHttpServer server;
    QTemporaryDir dir;
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("hls/index.m3u8")), "#EXTM3U\n"));
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("hls/seg000.ts")), "segment"));
    // Lies beside the served folder, not in it, as the target of the two ".." cases below.
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("secret.txt")), "secret"));
    server.serveDirectory(QStringLiteral("/hls/"), dir.filePath(QStringLiteral("hls")));
    server.serveStatus(QStringLiteral("/forbidden"), 403);
    server.serveStatus(QStringLiteral("/busy"), 429, {{"Retry-After", "7"}});
    server.serveStatus(QStringLiteral("/broken"), 500);
    // A target that starts with a slash is expected back with the server's address in front, while
    // the absolute one below has to stay as given.
    server.serveRedirect(QStringLiteral("/moved"), QStringLiteral("/hls/index.m3u8"), 301);
    server.serveRedirect(QStringLiteral("/away"), QStringLiteral("https://example.invalid/x"), 307);

    struct Case {
        QByteArray target;
        int status;
        QByteArray header, body;
    };
    const QByteArray base = server.baseUrl().toString().toUtf8();
    // The default body is the status line text plus a line break, so "403 Forbidden" gives 13 + 1
    // = 14 bytes. "/broken?query=1" shows that the query plays no part in finding the route, and
    // the ".." cases have to fail both in plain and in percent-encoded form.
    const std::vector<Case> cases = {
        {"/nothing-here", 404, "Content-Type: text/plain", "404 Not Found\n"},
        {"/forbidden", 403, "Content-Length: 14", "403 Forbidden\n"},
        {"/busy", 429, "Retry-After: 7", "429 Too Many Requests\n"},
        {"/broken?query=1", 500, "Connection: close", "500 Internal Server Error\n"},
        {"/moved", 301, "Location: " + base + "/hls/index.m3u8", "301 Moved Permanently\n"},
        {"/away", 307, "Location: https://example.invalid/x", "307 Temporary Redirect\n"},
        {"/hls/index.m3u8", 200, "Content-Type: application/vnd.apple.mpegurl", "#EXTM3U\n"},
        {"/hls/seg000.ts", 200, "Content-Type: video/mp2t", "segment"},
        {"/hls/seg001.ts", 404, "Content-Type: text/plain", "404 Not Found\n"},
        {"/hls/../secret.txt", 404, "Content-Type: text/plain", "404 Not Found\n"},
        {"/hls/%2e%2e/secret.txt", 404, "Content-Type: text/plain", "404 Not Found\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        const RawReply reply = get(server.port(), c.target);
        EXPECT_EQ(reply.status(), c.status) << reply.head.constData();
        EXPECT_TRUE(reply.hasHeader(c.header)) << reply.head.constData();
        EXPECT_EQ(reply.body, c.body);
    }

    // Replacing and removing routes takes effect at once.
    server.serveStatus(QStringLiteral("/forbidden"), 410);
    EXPECT_EQ(get(server.port(), "/forbidden").status(), 410);
    // The route is removed by the prefix it was registered with, and files below it are then
    // unknown paths.
    server.removeRoute(QStringLiteral("/hls/"));
    EXPECT_EQ(get(server.port(), "/hls/index.m3u8").status(), 404);
}

TEST(LocalHttpServer, DropsConnectionsWhereAsked) {
    LocalHttpServer server;
    const QByteArray content = pattern(1000);
    server.serveBytes(QStringLiteral("/after-headers"), content, {.dropAfterBodyBytes = 0});
    server.serveBytes(QStringLiteral("/after-100"), content, {.dropAfterBodyBytes = 100});
    // The three requests to this route further down must stay in order, because the server counts
    // them from 1 and cuts only the second.
    server.serveBytes(QStringLiteral("/second-only"), content, {.dropAfterBodyBytes = 100, .dropOnRequests = {2}});
    server.serveNoResponse(QStringLiteral("/silent"));

    RawReply reply = get(server.port(), "/after-headers");
    EXPECT_EQ(reply.status(), 200);
    // The full length is announced although no body follows; that is how a client can tell a cut
    // answer from an empty one.
    EXPECT_TRUE(reply.hasHeader("Content-Length: 1000"));
    EXPECT_TRUE(reply.body.isEmpty());

    reply = get(server.port(), "/after-100", "Range: bytes=500-\r\n");
    EXPECT_EQ(reply.status(), 206);
    // The limit counts body bytes sent, not positions in the content: a range from 500 cut after
    // 100 bytes delivers 500 to 599.
    EXPECT_EQ(reply.body, content.mid(500, 100));

    EXPECT_EQ(get(server.port(), "/second-only").body, content);
    EXPECT_EQ(get(server.port(), "/second-only").body, content.left(100));
    EXPECT_EQ(get(server.port(), "/second-only").body, content);

    reply = get(server.port(), "/silent");
    EXPECT_TRUE(reply.head.isEmpty());
    // A request is logged even when the server gives no answer to it.
    EXPECT_EQ(server.requestCount(QStringLiteral("/silent")), 1);
}

TEST(LocalHttpServer, HandlersSeeTheRequestAndTheLogKeepsIt) {
    LocalHttpServer server;
    server.serveHandler(QStringLiteral("/api/status"), [](const HttpRequest& request) {
        return LocalHttpServer::bytesResponse("{\"method\":\"" + request.method + "\",\"body\":\"" + request.body +
                                                  "\",\"query\":\"" + request.query + "\"}",
                                              "application/json");
    });
    // Content-Length tells the server to read the five bytes of "hello" after the blank line. The
    // header name is in lower case on purpose: the lookup below asks for "User-Agent".
    const RawReply reply = exchange(server.port(),
                                    "POST /api/status?since=3 HTTP/1.1\r\nHost: x\r\nuser-agent: Probe/1.0\r\n"
                                    "Content-Length: 5\r\n\r\nhello");
    EXPECT_EQ(reply.status(), 200);
    EXPECT_TRUE(reply.hasHeader("Content-Type: application/json"));
    EXPECT_EQ(reply.body, "{\"method\":\"POST\",\"body\":\"hello\",\"query\":\"since=3\"}");

    get(server.port(), "/a%20file.mp4", "Range: bytes=5-\r\n");
    // The log is in order of arrival and also holds requests that no route answers, such as
    // "/a%20file.mp4" here. `target` stays as it was sent, while `path` is decoded and has no
    // query.
    const QList<HttpRequest> log = server.requests();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0].path, QStringLiteral("/api/status"));
    EXPECT_EQ(log[0].header("User-Agent"), "Probe/1.0");
    EXPECT_EQ(log[1].target, "/a%20file.mp4");
    EXPECT_EQ(log[1].path, QStringLiteral("/a file.mp4"));
    EXPECT_EQ(log[1].header("range"), "bytes=5-");
    EXPECT_EQ(server.requests(QStringLiteral("/a file.mp4")).size(), 1);
    // The space is escaped, but the question mark still starts the query.
    EXPECT_EQ(server.urlString(QStringLiteral("/a file.mp4?x=1")),
              server.baseUrl().toString() + QStringLiteral("/a%20file.mp4?x=1"));
    server.clearRequests();
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(LocalHttpServer, ServesConnectionsAtOnceAndThrottles) {
    LocalHttpServer server;
    // Each request waits until all of them have arrived: a server answering one
    // connection at a time would time out here.
    constexpr int kClients = 4;
    // Captured by value as shared pointers, so the state lives as long as the handler. The server
    // was declared first and is destroyed last, so plain references to these locals could outlive
    // them.
    auto mutex = std::make_shared<std::mutex>();
    auto arrived = std::make_shared<std::condition_variable>();
    auto count = std::make_shared<int>(0);
    const QByteArray content = pattern(24 * 1024);
    server.serveHandler(QStringLiteral("/gate"), [=](const HttpRequest&) {
        std::unique_lock lock(*mutex);
        ++*count;
        arrived->notify_all();
        // Waiting releases the lock, so the other requests can come in and count themselves. The
        // fourth makes the condition true for all. After 30 seconds the 503 makes the status check
        // below fail instead of hanging the test.
        if (!arrived->wait_for(lock, std::chrono::seconds(30), [&] { return *count == kClients; }))
            return LocalHttpServer::statusResponse(503);
        HttpResponse response = LocalHttpServer::bytesResponse(content, "application/octet-stream");
        response.throttle = {96 * 1024, 8 * 1024};
        return response;
    });

    // Sized before the threads start and not resized afterwards, so each thread can write its own
    // element without a lock. The elements are read only after the joins.
    std::vector<RawReply> replies(kClients);
    std::vector<std::thread> clients;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kClients; ++i)
        clients.emplace_back([&, i] { replies[size_t(i)] = get(server.port(), "/gate"); });
    for (auto& c : clients) c.join();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    for (const RawReply& reply : replies) {
        EXPECT_EQ(reply.status(), 200);
        EXPECT_EQ(reply.body, content);
    }
    // 24 KiB at 96 KiB/s: the last of three chunks can't leave before 0.16 s.
    EXPECT_GE(elapsed, std::chrono::milliseconds(160));
}

TEST(LocalHttpServer, ShutsDownDuringASlowTransfer) {
    auto server = std::make_unique<LocalHttpServer>();
    // 1 MiB at 8 KiB/s would take 128 seconds, so the transfer is certain to be under way when the
    // server goes down.
    server->serveBytes(QStringLiteral("/slow"), pattern(1 << 20), {.throttle = {8 * 1024, 1024}});
    // Copied now because the client thread must not touch the server object while it is being
    // destroyed.
    const quint16 port = server->port();
    RawReply reply;
    std::thread client([&] { reply = get(port, "/slow"); });
    // The logged request proves that a connection is being handled. Without this wait the server
    // could be gone before the client connects, and the test would show nothing.
    ASSERT_TRUE(waitUntil([&] { return server->requestCount(QStringLiteral("/slow")) == 1; }));
    server.reset();  // must neither hang on the throttled sender nor leave threads behind
    client.join();
    // The cut may come before the headers went out; whatever arrived is a partial answer.
    if (!reply.head.isEmpty()) {
        EXPECT_EQ(reply.status(), 200);
    }
    // A full body would mean that the shutdown had waited for the transfer instead of cutting it.
    EXPECT_LT(reply.body.size(), 1 << 20);
}

// The application's own HTTP requests against the local server: every status
// is an answer, every network error a failure carrying Qt's sentence, also when
// it comes after the status (a body cut off or one that cannot be unpacked).

#include "HttpFetch.h"
#include "LocalHttpServer.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <array>

using namespace quorvel;
using test::HttpResponse;
using test::LocalHttpServer;

namespace {

quint32 crc32(const QByteArray& data) {
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> entries{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

QByteArray littleEndian(quint32 value) {
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// A gzip member: qCompress gives a size prefix, a zlib header, the deflate
// stream and an Adler-32; gzip wants its own header and trailer around the stream.
QByteArray gzipped(const QByteArray& data) {
    const QByteArray zlib = qCompress(data, 9);
    QByteArray member("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff", 10);
    member += zlib.mid(6, zlib.size() - 10);
    member += littleEndian(crc32(data));
    member += littleEndian(quint32(data.size()));
    return member;
}

HttpResponse gzipAnswer(QByteArray body, int status = 200) {
    HttpResponse response;
    response.status = status;
    response.headers = {{"Content-Type", "application/json"}, {"Content-Encoding", "gzip"}};
    response.body = std::move(body);
    return response;
}

}  // namespace

TEST(HttpFetch, StatusesAreAnswersAndNetworkErrorsFailuresWithQtsSentence) {
    LocalHttpServer server;
    ASSERT_TRUE(server.isListening());
    const QByteArray json = R"({"level":"healthy"})";
    // 16 MiB of zeros packed into about 16 KiB.
    const QByteArray bomb = gzipped(QByteArray(16 * 1024 * 1024, '\0'));
    const QByteArray packed = gzipped(json);

    server.serveBytes(QStringLiteral("/plain"), json, {.contentType = "application/json"});
    server.serveHandler(QStringLiteral("/packed"), [=](const test::HttpRequest&) { return gzipAnswer(packed); });
    server.serveStatus(QStringLiteral("/missing"), 404, {}, json);
    server.serveStatus(QStringLiteral("/busy"), 503, {}, json);
    server.serveHandler(QStringLiteral("/bomb"), [=](const test::HttpRequest&) { return gzipAnswer(bomb); });
    server.serveHandler(QStringLiteral("/missing-bomb"),
                        [=](const test::HttpRequest&) { return gzipAnswer(bomb, 404); });
    server.serveHandler(QStringLiteral("/not-gzip"), [=](const test::HttpRequest&) {
        return gzipAnswer(QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff", 10) + QByteArray(200, 'x'));
    });
    server.serveBytes(QStringLiteral("/cut"), QByteArray(4096, 'x'), {.dropAfterBodyBytes = 1000});

    const struct Case {
        const char* path;
        std::optional<int> status;  // none: a failure
        QByteArray body;
    } cases[] = {
        {"/plain", 200, json},           {"/packed", 200, json},
        {"/missing", 404, json},         {"/busy", 503, json},
        {"/bomb", std::nullopt, {}},     {"/missing-bomb", std::nullopt, {}},
        {"/not-gzip", std::nullopt, {}}, {"/cut", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        HttpFetch::Request request;
        request.url = server.url(QString::fromLatin1(c.path));
        const Result<HttpFetch::Response, QString> answer = HttpFetch::send(request);
        if (c.status) {
            ASSERT_TRUE(answer.isOk()) << answer.error().toStdString();
            EXPECT_EQ(answer.value().status, *c.status);
            EXPECT_EQ(answer.value().body, c.body);
        } else {
            ASSERT_TRUE(answer.isFailure());
            // Qt's own sentence, not one of ours about a missing answer or the size.
            EXPECT_FALSE(answer.error().isEmpty());
            EXPECT_NE(answer.error(), QStringLiteral("No HTTP answer."));
            EXPECT_FALSE(answer.error().startsWith(QStringLiteral("The answer is larger")));
        }
    }
}

#include "LocalHttpServer.h"
#include "LocalHttpsProxy.h"
#include "TestCertificates.h"
#include "ThumbnailFetcher.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <vector>

using namespace quorvel;
using namespace std::chrono_literals;
using test::HttpRequest;
using test::HttpResponse;

namespace {

const test::TestCertificates& certificates() {
    static const test::TestCertificates made({QStringLiteral("i.vimeocdn.com")});
    return made;
}

QUrl vimeo(const QString& path) {
    return QUrl(QStringLiteral("https://i.vimeocdn.com") + path);
}

}  // namespace

// Over TLS the answer, and the end of the connection after it, reach the
// client faster than the network layer hands the bytes on, so the connection
// has closed while much of the answer is still unread.
TEST(ThumbnailFetcherTest, AnswersThatOutrunTheReaderArriveWholeOrAreRefusedAtOnce) {
    ASSERT_TRUE(certificates().isValid());
    test::LocalHttpServer server;
    test::LocalHttpsProxy proxy(server.port(), certificates());
    ThumbnailFetchSettings settings;
    settings.tls = certificates().clientConfiguration();
    settings.proxy = proxy.proxy();
    // Far beyond the wait below: a transfer that stalls shows as no answer.
    settings.idleTimeout = 120s;
    settings.totalTimeout = 120s;
    ThumbnailFetcher fetcher(settings);

    const qint64 cap = settings.maxBodyBytes;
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
            const QByteArray body(size, char('a' + round));
            server.serveBytes(path, body, {.contentType = "image/jpeg", .acceptRanges = false});
            auto answer = std::make_shared<std::promise<std::optional<QByteArray>>>();
            fetches.push_back({path, body, accepted, answer->get_future()});
            fetcher.fetch(vimeo(path), [answer](std::optional<QByteArray> received) { answer->set_value(received); });
        }

    const auto deadline = std::chrono::steady_clock::now() + 60s;
    for (Fetch& f : fetches) {
        if (f.answer.wait_until(deadline) != std::future_status::ready) {
            ADD_FAILURE() << qPrintable(f.path) << ": the transfer stalled";
            continue;
        }
        const std::optional<QByteArray> received = f.answer.get();
        EXPECT_EQ(received.has_value(), f.accepted) << qPrintable(f.path);
        if (received && f.accepted) {
            EXPECT_EQ(received->size(), f.body.size()) << qPrintable(f.path);
            EXPECT_TRUE(*received == f.body) << qPrintable(f.path);
        }
    }
}

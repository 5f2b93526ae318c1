/*
 * Sends HTTPS requests through LocalHttpsProxy to a plain LocalHttpServer and checks which
 * handshakes succeed. fetch() waits for a reply and returns its error, status and body together.
 * The server's request count then shows whether a request got past the handshake.
 */
#include "LocalHttpServer.h"
#include "LocalHttpsProxy.h"
#include "TestCertificates.h"
#include "TestSupport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <gtest/gtest.h>

#include <memory>

using namespace quorvel::test;

namespace {

struct Fetched {
    QNetworkReply::NetworkError error = QNetworkReply::UnknownNetworkError;
    int status = 0;
    QByteArray body;
};

// Without `tls` the request keeps Qt's default configuration and so the system's trust. The status
// is 0 when no HTTP answer came, because the attribute is then invalid.
Fetched fetch(QNetworkAccessManager& manager, const QUrl& url, const std::optional<QSslConfiguration>& tls) {
    QNetworkRequest request(url);
    if (tls) request.setSslConfiguration(*tls);
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    return {reply->error(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
}

}  // namespace

TEST(LocalHttpsProxy, ServesHttpsForTheCertifiedNamesToClientsThatTrustTheTestAuthority) {
    const TestCertificates certificates({QStringLiteral("img.example.com"), QStringLiteral("cdn.example.net")});
    ASSERT_TRUE(certificates.isValid());
    LocalHttpServer server;
    server.serveBytes(QStringLiteral("/a.jpg"), "picture");
    LocalHttpsProxy proxy(server.port(), certificates);
    ASSERT_TRUE(proxy.isListening());
    QNetworkAccessManager manager;
    // With a proxy set, the manager hands it the host name in a CONNECT request, so these names
    // need no DNS entry.
    manager.setProxy(proxy.proxy());

    for (const char* host : {"img.example.com", "cdn.example.net"}) {
        const Fetched fetched = fetch(manager, QUrl(QStringLiteral("https://%1/a.jpg").arg(QLatin1String(host))),
                                      certificates.clientConfiguration());
        EXPECT_EQ(fetched.error, QNetworkReply::NoError) << host;
        EXPECT_EQ(fetched.status, 200) << host;
        EXPECT_EQ(fetched.body, "picture") << host;
    }
    // Both names lead to the same route, and the Host header arrives unchanged.
    EXPECT_EQ(server.requestCount(QStringLiteral("/a.jpg")), 2);
    EXPECT_EQ(server.requests().first().header("Host"), "img.example.com");
    EXPECT_EQ(proxy.tunnels(),
              (QStringList{QStringLiteral("img.example.com:443"), QStringLiteral("cdn.example.net:443")}));

    // A name the certificate does not carry, and a client with the system's trust only, are refused.
    EXPECT_EQ(
        fetch(manager, QUrl(QStringLiteral("https://other.example.org/a.jpg")), certificates.clientConfiguration())
            .error,
        QNetworkReply::SslHandshakeFailedError);
    QNetworkAccessManager fresh;  // a manager keeps the TLS settings of its first connection to a host
    fresh.setProxy(proxy.proxy());
    EXPECT_EQ(fetch(fresh, QUrl(QStringLiteral("https://img.example.com/a.jpg")), std::nullopt).error,
              QNetworkReply::SslHandshakeFailedError);
    // Still 2: the refused clients gave up during the handshake, before any HTTP request was sent.
    EXPECT_EQ(server.requestCount(QStringLiteral("/a.jpg")), 2);
}

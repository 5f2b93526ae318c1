/*
 * Checks how a status feed is located, fetched and turned into an engine health level with its
 * sentence. The first test needs no network: it fills a HealthTracker and passes it with an
 * optional feed and note to StatusFeedService::health. The fetch tests share a fixture with a
 * local HTTPS server; each registers answers with serve, fetches, then inspects the result and
 * sometimes the request count. A fetch here ends in no result, a value, a failure or a
 * cancellation.
 */
#include "LocalHttpsServer.h"
#include "StatusFeedService.h"
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace quorvel;
using test::LocalHttpsServer;

namespace {

// Builds a payload without sites. The three sentences and the ETA share one type, so swapped
// arguments still compile and only show up as a wrong text.
StatusFeedPayload feed(const char* level, std::optional<QString> healthy = std::nullopt,
                       std::optional<QString> degraded = std::nullopt, std::optional<QString> down = std::nullopt,
                       std::optional<QString> eta = std::nullopt) {
    return StatusFeedPayload{QString::fromUtf8(level), healthy, degraded, down, eta, {}};
}

}  // namespace

TEST(StatusFeedHealth, DownThenDegradedThenHealthy) {
    // Taken from EngineHealth, so rewording the standard down sentence does not break the rows
    // that expect it.
    const QString failedToStart = EngineHealth::down().copy;
    struct Case {
        const char* name;
        bool engineFailedToStart;
        int failures;  // of the last `outcomes` jobs
        int outcomes;
        std::optional<StatusFeedPayload> feed;
        // Matters only without a feed and while the engine counts as healthy: the rows that
        // combine it with a feed, and the last row, expect it to be dropped.
        std::optional<QString> note;
        EngineHealthLevel level;
        QString copy;
    };
    // The sentence follows the resulting level, not the feed's own word. With 7 of 20 jobs failed
    // and a healthy feed saying "All good", the level becomes degraded; the feed has no degraded
    // sentence, so the standard one is used, yet its ETA of 1h is still appended. 6 of 20 is not
    // enough to tip the level, and neither are 2 failures out of 2.
    const Case cases[] = {
        {"nothing known", false, 0, 0, std::nullopt, std::nullopt, EngineHealthLevel::healthy, "Video engine ready"},
        {"feed unreachable", false, 0, 0, std::nullopt, "Status feed unreachable.", EngineHealthLevel::healthy,
         "Status feed unreachable."},
        {"empty note", false, 0, 0, std::nullopt, "", EngineHealthLevel::healthy, "Video engine ready"},
        {"degraded word loosely", false, 0, 0, feed(" Degraded\n", {}, {}, {}, "2h"), std::nullopt,
         EngineHealthLevel::degraded, "Extraction degraded — ETA 2h"},
        {"feed's degraded sentence", false, 0, 0, feed("degraded", "fine", "Slow today", {}, "2h"), std::nullopt,
         EngineHealthLevel::degraded, "Slow today — ETA 2h"},
        {"feed down without sentence", false, 0, 0, feed("down"), std::nullopt, EngineHealthLevel::down, failedToStart},
        {"feed down with sentence", false, 0, 0, feed("DOWN", {}, {}, "Site changed"), std::nullopt,
         EngineHealthLevel::down, "Site changed"},
        {"unknown word is healthy", false, 0, 0, feed("maintenance", "All good"), "ignored", EngineHealthLevel::healthy,
         "All good"},
        {"healthy feed without sentence", false, 0, 0, feed("maintenance"), "ignored", EngineHealthLevel::healthy,
         "Video engine ready"},
        {"7 of 20 failed, feed healthy", false, 7, 20, feed("healthy", "All good", {}, {}, "1h"), std::nullopt,
         EngineHealthLevel::degraded, "Extraction degraded — ETA 1h"},
        {"6 of 20 failed", false, 6, 20, std::nullopt, std::nullopt, EngineHealthLevel::healthy, "Video engine ready"},
        {"too few outcomes to judge", false, 2, 2, std::nullopt, std::nullopt, EngineHealthLevel::healthy,
         "Video engine ready"},
        {"failed to start beats a degraded feed", true, 0, 0, feed("degraded", {}, "slow", "Feed's own"), std::nullopt,
         EngineHealthLevel::down, "Feed's own"},
        {"failed to start, no feed", true, 7, 20, std::nullopt, "note", EngineHealthLevel::down, failedToStart},
    };
    for (const Case& c : cases) {
        HealthTracker tracker = HealthTracker::makeDefault();
        // Failures go in first: with 7 failures in 20 outcomes, i from 0 to 6 records false and 7
        // to 19 records true.
        for (int i = 0; i < c.outcomes; ++i) tracker.record(i >= c.failures);
        tracker.recordBinaryLaunchFailure(c.engineFailedToStart);
        const EngineHealth health = StatusFeedService::health(tracker, c.feed, c.note);
        EXPECT_EQ(health.level, c.level) << c.name;
        EXPECT_EQ(health.copy, c.copy) << c.name;
    }
}

TEST(StatusFeedAddress, OnlyHttpsLinksWithAHost) {
    EXPECT_EQ(StatusFeedService::feedURL(QJsonValue(QStringLiteral(" https://status.example.com/feed.json "))),
              QUrl(QStringLiteral("https://status.example.com/feed.json")));
    // QUrl lower-cases scheme and host by itself, so the capitals do not survive parsing.
    EXPECT_EQ(StatusFeedService::feedURL(QJsonValue(QStringLiteral("HTTPS://Status.example.com/f"))),
              QUrl(QStringLiteral("https://status.example.com/f")));
    // The scheme has to be https and a host has to be present. JSON values that are not strings,
    // such as 42 or null, give no address rather than an error.
    for (const QJsonValue& value :
         {QJsonValue(QStringLiteral("http://status.example.com/feed.json")), QJsonValue(QStringLiteral("")),
          QJsonValue(QStringLiteral("https:///feed.json")), QJsonValue(QStringLiteral("file:///etc/feed.json")),
          QJsonValue(QStringLiteral("not a link")), QJsonValue(42), QJsonValue(QJsonArray{}), QJsonValue()})
        EXPECT_FALSE(StatusFeedService::feedURL(value).has_value()) << value.toVariant().toString().toStdString();
    // The build writes an empty address unless one is configured.
    EXPECT_FALSE(StatusFeedService::feedURL().has_value());
}

class StatusFeedFetch : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so nothing is fetched from a
    // server that is not listening.
    void SetUp() override { ASSERT_TRUE(server.isListening()); }

    // Uses a TLS configuration that accepts the local server's certificate. Tests that need it
    // refused call StatusFeedService::fetch directly with a default session.
    std::optional<StatusFeedService::FetchResult> fetch(
        const QString& path, std::chrono::milliseconds timeout = StatusFeedService::requestTimeout) {
        StatusFeedService::Session session;
        session.timeout = timeout;
        session.sslConfiguration = LocalHttpsServer::trustingConfiguration();
        return StatusFeedService::fetch(server.url(path), session);
    }

    LocalHttpsServer server;
};

TEST_F(StatusFeedFetch, ReadsAFeedOverHttpsSiteBySite) {
    // Of the four entries under sites, the one with a numeric name and the one that is plain text
    // are skipped, and the other two keep their order. The unknown key does not spoil the feed
    // either.
    server.serve(QStringLiteral("/status.json"),
                 {.status = 500,  // the status is not looked at
                  .body = R"({"level":"degraded","messageDegraded":"Slow","eta":"2h","unknown":[1],
                              "sites":[{"name":"Tube","hosts":["tube.example"],"level":"down"},
                                       {"name":7},"not a site",
                                       {"name":"Vid","hosts":["vid.example"],"level":"healthy","note":"ok"}]})"});
    const auto result = fetch(QStringLiteral("/status.json"));
    ASSERT_TRUE(result && result->isOk()) << (result && result->isFailure() ? result->error().toStdString() : "");
    const StatusFeedPayload& payload = result->value();
    EXPECT_EQ(payload.level, QStringLiteral("degraded"));
    EXPECT_EQ(payload.messageDegraded, QStringLiteral("Slow"));
    EXPECT_EQ(payload.eta, QStringLiteral("2h"));
    ASSERT_EQ(payload.sites.size(), 2);
    EXPECT_EQ(payload.sites[0].name, QStringLiteral("Tube"));
    EXPECT_EQ(payload.sites[1].note, QStringLiteral("ok"));
}

TEST_F(StatusFeedFetch, EverythingElseIsUnreachableAndLogged) {
    // The filler alone is 300 * 1024 = 307,200 bytes, past the limit of 262,144. The JSON is well
    // formed, so only its size is at fault.
    server.serve(QStringLiteral("/large.json"),
                 {.body = R"({"level":"healthy","eta":")" + QByteArray(300 * 1024, 'x') + R"("})"});
    server.serve(QStringLiteral("/silent.json"), {.never = true});
    // Unlike a bad site entry, a wrong type in a top-level field fails the whole feed, and the
    // error names that field.
    server.serve(QStringLiteral("/level.json"), {.body = R"({"level":3})"});
    server.serve(QStringLiteral("/message.json"), {.body = R"({"level":"healthy","messageHealthy":5})"});
    server.serve(QStringLiteral("/list.json"), {.body = R"([{"level":"healthy"}])"});
    server.serve(QStringLiteral("/html"), {.body = "<html>maintenance</html>", .contentType = "text/html"});
    // The second text must occur in the error. The 800 ms mirrors the timeout passed for that path
    // below, so the two change together. Nothing is registered for /missing.
    const std::pair<QString, QString> cases[] = {{"/large.json", "larger than 262144 bytes"},
                                                 {"/silent.json", "No answer within 800 ms"},
                                                 {"/level.json", "level"},
                                                 {"/message.json", "messageHealthy"},
                                                 {"/list.json", "object"},
                                                 {"/html", ""},
                                                 {"/missing", ""}};
    for (const auto& [path, reason] : cases) {
        // Created anew for each fetch, so the single message expected below belongs to this fetch
        // alone.
        test::LogCapture log("app.quorvel.updater");
        // Only the silent answer needs the short limit; a busy machine may take longer for the rest.
        const auto result = fetch(path, path == QStringLiteral("/silent.json") ? std::chrono::milliseconds(800)
                                                                               : std::chrono::milliseconds(60000));
        ASSERT_TRUE(result.has_value()) << path.toStdString();
        ASSERT_TRUE(result->isFailure()) << path.toStdString();
        EXPECT_TRUE(result->error().contains(reason)) << result->error().toStdString();
        ASSERT_EQ(log.messages().size(), 1u) << path.toStdString();
        EXPECT_EQ(log.messages()[0].first, QtCriticalMsg);
        EXPECT_TRUE(log.messages()[0].second.startsWith("Status feed unreachable: "));
    }
    // A timeout is final: the request is not sent a second time.
    EXPECT_EQ(server.requestCount(QStringLiteral("/silent.json")), 1);
}

TEST_F(StatusFeedFetch, TrustsNoOtherCertificateAndNoPlainHttp) {
    server.serve(QStringLiteral("/status.json"), {.body = R"({"level":"healthy"})"});
    const auto trusted = fetch(QStringLiteral("/status.json"));
    ASSERT_TRUE(trusted && trusted->isOk());

    // The system's trust store does not know the test certificate.
    const auto untrusted = StatusFeedService::fetch(server.url(QStringLiteral("/status.json")), {});
    ASSERT_TRUE(untrusted.has_value());
    EXPECT_TRUE(untrusted->isFailure());

    // Changing only the scheme keeps host and port, so the plain request goes to the TLS port.
    QUrl plain = server.url(QStringLiteral("/status.json"));
    plain.setScheme(QStringLiteral("http"));
    const auto refused = StatusFeedService::fetch(plain, {});
    ASSERT_TRUE(refused.has_value());
    EXPECT_TRUE(refused->isFailure());
    // Neither the refused handshake nor the plain request got as far as asking.
    EXPECT_EQ(server.requestCount(QStringLiteral("/status.json")), 1);

    // A missing address gives no result at all, which differs from a failure.
    EXPECT_FALSE(StatusFeedService::fetch(std::nullopt, {}).has_value());
    // The stop is requested before the call. The same address and default session failed on the
    // certificate above, so a cancelled result shows that the stop takes precedence.
    std::stop_source stopped;
    stopped.request_stop();
    const auto cancelled =
        StatusFeedService::fetch(server.url(QStringLiteral("/status.json")), {}, stopped.get_token());
    ASSERT_TRUE(cancelled.has_value());
    EXPECT_TRUE(cancelled->isCancelled());
}

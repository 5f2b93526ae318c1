#pragma once

#include "HealthTracker.h"
#include "Result.h"
#include "StatusFeed.h"

#include <QJsonValue>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>
#include <stop_token>

namespace quorvel {

// The remote status feed (how well extraction works, overall and per site): its
// address, its fetch, and the rule that turns it and the engine's own record
// into the one health line the screens show. Feed texts are outside text:
// whatever shows them renders them as plain text.
namespace StatusFeedService {

// The information file's key of the feed's address.
inline constexpr char feedURLKey[] = "StatusFeedURL";
inline constexpr std::chrono::milliseconds requestTimeout{8000};
// Far above any real feed; a larger answer is no feed.
inline constexpr qint64 maximumBodyBytes = 256 * 1024;

// How the feed is fetched.
struct Session {
    std::chrono::milliseconds timeout = requestTimeout;
    qint64 maximumBytes = maximumBodyBytes;
    // Absent: the system's trust store.
    std::optional<QSslConfiguration> sslConfiguration;
};

// The feed's address from the installation's Info.json, read once: an https
// link with a host, else none (and then the feed is never fetched).
std::optional<QUrl> feedURL();
// The same rule over one configured value.
std::optional<QUrl> feedURL(const QJsonValue& configured);

using FetchResult = Result<StatusFeedPayload, QString>;

// Absent without an address; otherwise the decoded feed, or a failure (logged
// as "Status feed unreachable: …") for anything but an https answer that
// decodes within the session's limits. The HTTP status is not looked at.
// Blocks its thread: call it on a worker thread.
std::optional<FetchResult> fetch(const std::optional<QUrl>& url, const Session& session, std::stop_token stop = {});

// The feed's overall level: "down" and "degraded" (trimmed, any case) mean
// themselves, any other word and no feed mean healthy.
EngineHealthLevel feedLevel(const std::optional<StatusFeedPayload>& feed);

// Down before degraded before healthy. Down when the feed says so or the engine
// failed to start; degraded when enough recent jobs failed or the feed says so;
// the sentence is the feed's own for that level where it has one. The note
// (why there is no feed) is shown only when all is well and there is no feed.
EngineHealth health(const HealthTracker& local, const std::optional<StatusFeedPayload>& feed,
                    const std::optional<QString>& note);

}  // namespace StatusFeedService
}  // namespace quorvel

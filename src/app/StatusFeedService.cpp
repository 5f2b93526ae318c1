/*
 * Checks a configured address, fetches the feed from it in one blocking call, and merges the
 * decoded payload with the engine's local record into one health value. A fetch gives nothing
 * without an address; otherwise it ends as cancelled, as a logged failure or as a payload. The
 * merge takes the payload as an optional, so a missing feed counts as healthy and leaves the level
 * to the tracker. The only state held between calls is the address read on first use.
 */
#include "StatusFeedService.h"

#include "AppLog.h"
#include "HttpFetch.h"
#include "InstallLayout.h"
#include "Json.h"

namespace quorvel::StatusFeedService {

namespace {

// The failure paths of fetch return through here, so each leaves a log line with its reason;
// cancellation goes around it.
StatusFeedService::FetchResult unreachable(const QString& reason) {
    qCCritical(AppLog::updater()).noquote() << "Status feed unreachable:" << reason;
    return FetchResult::failure(reason);
}

}  // namespace

std::optional<QUrl> feedURL() {
    // A function-local static is initialised once, even with several threads calling, so an edited
    // address takes effect only after a restart. The inner call picks the overload for a JSON
    // value, not this function.
    static const std::optional<QUrl> url = feedURL(InstallLayout::bundleInfo().value(QLatin1String(feedURLKey)));
    return url;
}

std::optional<QUrl> feedURL(const QJsonValue& configured) {
    if (!configured.isString()) return std::nullopt;
    const QUrl url(configured.toString().trimmed(), QUrl::StrictMode);
    // The feed steers what every screen says about the engine: only over https.
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 ||
        url.host().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<FetchResult> fetch(const std::optional<QUrl>& url, const Session& session, std::stop_token stop) {
    if (!url) return std::nullopt;
    // The caller may pass an address that never went through feedURL, so the scheme is tested
    // again before anything is sent.
    if (url->scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        return unreachable(QStringLiteral("the address is not https."));

    HttpFetch::Request request;
    request.url = *url;
    request.headers = {{QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")}};
    request.timeout = session.timeout;
    request.maximumBytes = session.maximumBytes;
    request.sslConfiguration = session.sslConfiguration;
    const Result<HttpFetch::Response, QString> answer = HttpFetch::send(request, stop);
    // Tested before failure, so that a stopped request is neither logged nor reported as
    // unreachable.
    if (answer.isCancelled()) return FetchResult::cancelled();
    if (answer.isFailure()) return unreachable(answer.error());

    const JsonResult<QJsonValue> document = Json::parse(answer.value().body);
    if (!document) return unreachable(document.error().description());
    JsonResult<StatusFeedPayload> payload = StatusFeedPayload::fromJson(document.value());
    if (!payload) return unreachable(payload.error().description());
    return FetchResult(std::move(payload).value());
}

EngineHealthLevel feedLevel(const std::optional<StatusFeedPayload>& feed) {
    if (!feed) return EngineHealthLevel::healthy;
    const QString word = feed->level.trimmed().toLower();
    if (word == QLatin1String("down")) return EngineHealthLevel::down;
    if (word == QLatin1String("degraded")) return EngineHealthLevel::degraded;
    return EngineHealthLevel::healthy;
}

EngineHealth health(const HealthTracker& local, const std::optional<StatusFeedPayload>& feed,
                    const std::optional<QString>& note) {
    const EngineHealthLevel remote = feedLevel(feed);
    // One reading of the tracker: its level is down exactly when the engine failed to start.
    const EngineHealthLevel own = local.computedLevel();

    // The worse of the two levels wins: a feed saying "degraded" with an engine that failed to
    // start gives down. The feed's down sentence is used even when only the engine is down.
    if (remote == EngineHealthLevel::down || own == EngineHealthLevel::down) {
        EngineHealth down = EngineHealth::down();
        if (feed && feed->messageDown) down.copy = *feed->messageDown;
        return down;
    }
    if (remote == EngineHealthLevel::degraded || own == EngineHealthLevel::degraded) {
        EngineHealth degraded = EngineHealth::degraded();
        if (feed && feed->messageDegraded) degraded.copy = *feed->messageDegraded;
        // Added to whichever sentence stands, the feed's or the default: "Slow" with an eta of
        // "2h" reads "Slow — ETA 2h".
        if (feed && feed->eta) degraded.copy += QStringLiteral(" — ETA ") + *feed->eta;
        return degraded;
    }
    EngineHealth ready = EngineHealth::ready();
    if (feed) {
        if (feed->messageHealthy) ready.copy = *feed->messageHealthy;
    } else if (note && !note->isEmpty()) {
        ready.copy = *note;
    }
    return ready;
}

}  // namespace quorvel::StatusFeedService

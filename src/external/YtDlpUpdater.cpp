/*
 * Finds the newest published engine tag over HTTP, asks the installed engine for its version, and
 * compares the two as ordered numbers instead of as text. A look-up tries the JSON API first and
 * the redirect of the release page second, both through one bounded request helper. Tags and
 * version texts stay raw strings until isUpdateAvailable parses them. Look-up failures turn into
 * absent values, while a failed version query returns its error and is logged. The functions share
 * no state here, so they need no particular call order.
 */
#include "YtDlpUpdater.h"

#include "AppLog.h"
#include "BinaryLocator.h"
#include "HttpFetch.h"
#include "InstallLayout.h"
#include "YtDlpService.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <utility>

namespace quorvel {

namespace {

// An optional sign and ASCII digits, within 64 bits.
std::optional<qint64> strictInteger(QStringView part) {
    const QStringView digits = (!part.isEmpty() && (part.front() == u'+' || part.front() == u'-')) ? part.mid(1) : part;
    if (digits.isEmpty()) return std::nullopt;
    // Checked by hand because toLongLong also accepts surrounding white space, which must not pass
    // as a version number.
    for (QChar c : digits)
        if (c.unicode() < u'0' || c.unicode() > u'9') return std::nullopt;
    bool ok = false;
    // Converts the text with its sign; a value beyond 64 bits clears ok and is refused like a
    // non-number.
    const qint64 value = part.toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return value;
}

// Plain order of Unicode scalar values after canonical composition.
bool textLess(const QString& a, const QString& b) {
    // Normalizing makes composed and decomposed spellings equal, and UCS-4 avoids UTF-16 order,
    // where surrogate pairs sort before U+E000. Digits inside the text are not read as numbers:
    // "rc10" comes before "rc2".
    const QList<uint> x = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> y = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
}

// An unset or blank key falls back silently; a value that is set but unusable is logged first, so
// a mistyped address leaves a trace.
QUrl configuredUrl(const char* key, const char* fallback) {
    const QString value = InstallLayout::bundleValue(QString::fromLatin1(key)).trimmed();
    if (!value.isEmpty()) {
        const QUrl url(value, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")) &&
            !url.host().isEmpty())
            return url;
        qCWarning(AppLog::updater()).noquote() << "Ignoring the invalid address in" << key;
    }
    return QUrl(QString::fromLatin1(fallback));
}

// One request of the release look-up; absent on a transport failure, a
// time-out, a stop or an oversized answer.
std::optional<HttpFetch::Response> send(const QByteArray& method, const QUrl& url, std::chrono::milliseconds timeout,
                                        std::stop_token stop) {
    HttpFetch::Request request;
    request.url = url;
    request.method = method;
    request.timeout = timeout;
    request.maximumBytes = YtDlpUpdater::maximumResponseBytes;
    // The HTTP status is not examined here, so callers must judge an answer by its content.
    Result<HttpFetch::Response, QString> answer = HttpFetch::send(request, stop);
    if (!answer.isOk()) return std::nullopt;
    return std::move(answer).value();
}

}  // namespace

std::optional<YtDlpVersion> YtDlpVersion::parse(const QString& text) {
    QString rest = text.trimmed();
    if (rest.startsWith(u'v') || rest.startsWith(u'V')) rest.remove(0, 1);
    if (rest.isEmpty()) return std::nullopt;
    const QStringList parts = rest.split(u'.', Qt::KeepEmptyParts);

    YtDlpVersion version;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts.at(i);
        // Purely numeric parts are collected until the first one that is not; that part ends the
        // loop. For "1.2.3rc1", 1 and 2 are added here and "3rc1" goes on below.
        if (const std::optional<qint64> number = strictInteger(part)) {
            version.components.append(*number);
            continue;
        }
        qsizetype run = 0;
        while (run < part.size() && part.at(run).isNumber()) ++run;
        if (run > 0) {
            // "3rc1" gives the number 3 and the tail "rc1", as does "3-rc1" once its separator is
            // dropped. A digit run that strictInteger refuses, such as one too long for 64 bits,
            // counts as 0.
            version.components.append(strictInteger(QStringView(part).left(run)).value_or(0));
            QString tail = part.mid(run);
            if (tail.startsWith(u'-') || tail.startsWith(u'+')) tail.remove(0, 1);
            version.prerelease = tail;
        } else {
            // With no leading digit, the rest of the text is the prerelease, dots included:
            // "1.2.rc1.4" becomes 1, 2 and "rc1.4".
            version.prerelease = parts.mid(i).join(u'.');
        }
        break;
    }
    // Keeps the rule that components is never empty: "beta" yields only a prerelease and is
    // refused.
    if (version.components.isEmpty()) return std::nullopt;
    return version;
}

QString YtDlpVersion::description() const {
    QStringList numbers;
    for (qint64 n : components) numbers.append(QString::number(n));
    QString text = numbers.join(u'.');
    if (prerelease) text += u'-' + *prerelease;
    return text;
}

bool operator<(const YtDlpVersion& a, const YtDlpVersion& b) {
    const qsizetype length = std::max(a.components.size(), b.components.size());
    for (qsizetype i = 0; i < length; ++i) {
        // The shorter list is padded with zeros, so 1.2 against 1.2.0 finds no difference, and
        // 2024.8.6 is less than 2024.10.1 because 8 < 10.
        const qint64 x = a.components.value(i, 0);
        const qint64 y = b.components.value(i, 0);
        if (x != y) return x < y;
    }
    // The numbers tie from here on. A plain version is never less than its equal or its
    // prerelease, so this test must precede the one on b.
    if (!a.prerelease) return false;
    if (!b.prerelease) return true;
    return textLess(*a.prerelease, *b.prerelease);
}

namespace YtDlpUpdater {

ReleaseEndpoints ReleaseEndpoints::fromBundle() {
    // Positional initialization: the order must match the fields api, page and timeout.
    return {configuredUrl(releaseApiUrlKey, defaultReleaseApiUrl),
            configuredUrl(releasePageUrlKey, defaultReleasePageUrl), requestTimeout};
}

std::optional<ReleaseInfo> latestRelease(const ReleaseEndpoints& endpoints, std::stop_token stop) {
    // An API tag that is present but empty still ends the look-up. Each request has its own time
    // limit, so with the default of 10 seconds both together can take about 20.
    if (std::optional<ReleaseInfo> release = latestReleaseViaAPI(endpoints, stop)) return release;
    return latestReleaseViaRedirect(endpoints, stop);
}

std::optional<ReleaseInfo> latestReleaseViaAPI(const ReleaseEndpoints& endpoints, std::stop_token stop) {
    const std::optional<HttpFetch::Response> answer = send("GET", endpoints.api, endpoints.timeout, stop);
    if (!answer) return std::nullopt;
    // Whatever the status: an error page simply has no tag.
    const QJsonDocument document = QJsonDocument::fromJson(answer->body);
    // Text that is not JSON parses to a null document, which fails this test too.
    if (!document.isObject()) return std::nullopt;
    const QJsonValue tag = document.object().value(QLatin1String("tag_name"));
    if (!tag.isString()) return std::nullopt;
    return ReleaseInfo{tag.toString()};
}

std::optional<ReleaseInfo> latestReleaseViaRedirect(const ReleaseEndpoints& endpoints, std::stop_token stop) {
    // HEAD is enough, since only the address reached after the redirects is used, not the body.
    const std::optional<HttpFetch::Response> answer = send("HEAD", endpoints.page, endpoints.timeout, stop);
    if (!answer || answer->finalUrl.isEmpty()) return std::nullopt;
    const std::optional<QString> tag = tagFromRedirectURL(answer->finalUrl);
    if (!tag || tag->isEmpty()) return std::nullopt;
    return ReleaseInfo{*tag};
}

std::optional<QString> tagFromRedirectURL(const QUrl& url) {
    const QStringList components = url.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts);
    // A path such as "/releases/tag/2025.01.15" gives "2025.01.15", while one still ending in
    // "/releases/latest" has no "tag" component and gives nothing. Past this test the list has at
    // least one element, as last() requires.
    if (!components.contains(QLatin1String("tag"))) return std::nullopt;
    const QString& last = components.last();
    if (last.isEmpty() || last == QLatin1String("tag")) return std::nullopt;
    return last;
}

Result<QString, YtDlpService::YtDlpError> installedVersion(const std::optional<QString>& ytDlpPath,
                                                           ProcessRunning& runner, std::stop_token stop,
                                                           const VersionQueryContext& context) {
    // One verifier serves both the caller's path and the resolver below, so both are judged by the
    // same instance.
    const std::shared_ptr<SidecarIntegrity> verifier = context.makeVerifier();
    std::optional<QString> engine;
    if (ytDlpPath && !ytDlpPath->isEmpty() && BinaryLocator::isExecutableFile(*ytDlpPath)) {
        // A caller's engine runs only under the same checksum rule as the bundled one.
        if (verifier->isTrusted(*ytDlpPath))
            engine = ytDlpPath;
        else
            qCWarning(AppLog::updater()).noquote()
                << "Ignoring an untrusted engine for the version query:" << *ytDlpPath;
    }
    // When engine is still absent, because the path was missing, not executable or refused,
    // YtDlpService::version gets its engine from this resolver.
    LiveBinaryResolver resolver(verifier, SidecarIntegrity::Policy::requireVerification, context.locations);
    Result<QString, YtDlpService::YtDlpError> version =
        YtDlpService::version(engine, runner, versionQueryTimeout, resolver, stop);
    if (version.isFailure()) qCCritical(AppLog::updater()).noquote() << version.error().errorDescription();
    return version;
}

bool isUpdateAvailable(const std::optional<QString>& installed, const QString& latestTag) {
    if (!installed) return true;
    const std::optional<YtDlpVersion> have = YtDlpVersion::parse(*installed);
    const std::optional<YtDlpVersion> latest = YtDlpVersion::parse(latestTag);
    // An empty or unreadable tag ends here as no update, provided an engine is installed.
    if (!have || !latest) return false;
    // Leading zeros do not matter: "2024.08.06" against "2024.8.6" is no update, while
    // "2025.11.12" against "2025.12.08" is one.
    return *have < *latest;
}

}  // namespace YtDlpUpdater
}  // namespace quorvel

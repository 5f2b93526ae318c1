#pragma once

#include "LiveBinaryResolver.h"
#include "ProcessRunning.h"
#include "Result.h"
#include "SidecarIntegrity.h"
#include "YtDlpError.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace quorvel {

// An engine version text in ordered form: "2024.08.06" is 2024, 8, 6; "1.2.3rc1"
// is 1, 2, 3 with the prerelease "rc1". Numbers compare as numbers, a missing
// position counts as 0, and a prerelease orders before the plain version. So
// 1.2 and 1.2.0 are neither less nor greater than each other, yet not equal.
struct YtDlpVersion {
    QList<qint64> components;  // never empty
    std::optional<QString> prerelease;

    // Absent when the text does not start with a number (after one optional "v").
    static std::optional<YtDlpVersion> parse(const QString& text);

    // "2024.8.6", "1.2.3-rc1": leading zeros are not kept.
    QString description() const;

    friend bool operator==(const YtDlpVersion&, const YtDlpVersion&) = default;
    friend bool operator<(const YtDlpVersion& a, const YtDlpVersion& b);
    friend bool operator>(const YtDlpVersion& a, const YtDlpVersion& b) { return b < a; }
    friend bool operator<=(const YtDlpVersion& a, const YtDlpVersion& b) { return !(b < a); }
    friend bool operator>=(const YtDlpVersion& a, const YtDlpVersion& b) { return !(a < b); }
};

// Whether a newer release of the extraction engine exists than the installed
// one. Detection only: nothing is downloaded, stored or replaced; a newer engine
// arrives with the next application update.
//
// The operations keep no state and may overlap. The version query and the
// release look-up block their thread (a child process, HTTP requests on a local
// event loop), so call them on a worker thread, never on the GUI thread; a stop
// requested on `stop` ends them early.
namespace YtDlpUpdater {

struct ReleaseInfo {
    QString tag;  // exactly as published
    friend bool operator==(const ReleaseInfo&, const ReleaseInfo&) = default;
};

// The engine project's latest-release API and its latest-release web page (which
// answers with a redirect to the newest release's ".../tag/<tag>" page).
inline constexpr char defaultReleaseApiUrl[] = "https://api.github.com/repos/yt-dlp/yt-dlp/releases/latest";
inline constexpr char defaultReleasePageUrl[] = "https://github.com/yt-dlp/yt-dlp/releases/latest";
// Bundle information keys that may replace them (an http or https address).
inline constexpr char releaseApiUrlKey[] = "EngineReleaseAPIURL";
inline constexpr char releasePageUrlKey[] = "EngineReleasePageURL";

inline constexpr std::chrono::milliseconds requestTimeout{10000};
// Far above any real release document.
inline constexpr qint64 maximumResponseBytes = 8 * 1024 * 1024;
inline constexpr double versionQueryTimeout = 120;

struct ReleaseEndpoints {
    QUrl api;
    QUrl page;
    std::chrono::milliseconds timeout = requestTimeout;  // each request's limit

    // The bundle's addresses where they are set and valid, else the defaults.
    static ReleaseEndpoints fromBundle();
};

// The newest release: the API's "tag_name" when it has one (even an empty one),
// else the tag from the redirect of the latest-release page. Absent when neither
// gives one; failures are silent.
std::optional<ReleaseInfo> latestRelease(const ReleaseEndpoints& endpoints = ReleaseEndpoints::fromBundle(),
                                         std::stop_token stop = {});
std::optional<ReleaseInfo> latestReleaseViaAPI(const ReleaseEndpoints& endpoints, std::stop_token stop = {});
std::optional<ReleaseInfo> latestReleaseViaRedirect(const ReleaseEndpoints& endpoints, std::stop_token stop = {});
// The last path component of a ".../tag/<tag>" link; absent when the path has no
// "tag" component or ends in it.
std::optional<QString> tagFromRedirectURL(const QUrl& url);

// Where the version query's engine comes from. The defaults are the live ones: a
// fresh verifier per query over the installation's manifest and tool folders.
struct VersionQueryContext {
    std::function<std::shared_ptr<SidecarIntegrity>()> makeVerifier = [] {
        return std::make_shared<SidecarIntegrity>();
    };
    SidecarLocations locations;
};

// The installed engine's version text. `ytDlpPath` is used only when it is an
// executable file the checksum manifest vouches for; otherwise the verified
// engine of the installation is asked. A failure is also logged (updater).
Result<QString, YtDlpService::YtDlpError> installedVersion(const std::optional<QString>& ytDlpPath,
                                                           ProcessRunning& runner, std::stop_token stop = {},
                                                           const VersionQueryContext& context = {});

// Yes when nothing is installed; no when either text is not a version; else
// whether the installed version is older than the tag.
bool isUpdateAvailable(const std::optional<QString>& installed, const QString& latestTag);

}  // namespace YtDlpUpdater
}  // namespace quorvel

#pragma once

#include "DownloadOptions.h"
#include "DownloadPreferences.h"
#include "DownloadQuality.h"
#include "Result.h"
#include "YtDlpError.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stop_token>

namespace quorvel {

// Every command line the engine is run with: a download job's attempts (with
// the trim range as an engine download section), the details read, a channel's
// or playlist's listing and the version query.
namespace YtDlpCommandLines {

using YtDlpService::YtDlpError;

// Time-out and kept output (per stream) of each download attempt.
inline constexpr double downloadTimeout = 10800;
inline constexpr qint64 downloadOutputLimit = 262144;

// What one download attempt is asked to do.
struct AttemptOptions {
    QString url;                         // passed to the engine exactly as given, after "--"
    DownloadOptions options;             // all but the file name, which the delivery gives
    QString outputTemplate;              // the job workspace's template
    std::optional<QString> printFile;    // where the engine writes the final path
    std::optional<QString> ffmpegPath;   // verified ffmpeg, when there is one
    std::optional<QString> ffprobePath;  // verified ffprobe beside it (see ffprobePath())
    QStringList extraArgs;               // primary attempt only, after every option
    DownloadPreferences preferences;     // the settings' preferences of every download
    std::optional<double> sourceLength;  // seconds, when the video's details tell it
    // javaScriptRuntimeArguments() for the engine that will run the line.
    QStringList jsRuntimeArguments;
};

// The first attempt's command line, and the second attempt's (other player
// clients, the fallback format selector, no extra arguments). The link always
// comes last, right after "--"; a link that is not http(s) with a host is
// refused with `unsupportedLink`.
Result<QStringList, YtDlpError> primaryArgs(const AttemptOptions& attempt);
Result<QStringList, YtDlpError> fallbackArgs(const AttemptOptions& attempt);

// The engine's "--download-sections" text of a trim range ("*30-90",
// "*12.50-inf"); absent when the range is unusable (nothing given, not finite,
// beyond 14,400 s, or an end not after the start).
std::optional<QString> formatDownloadSection(std::optional<double> start, std::optional<double> end);
// The section the engine downloads for a trim: formatDownloadSection's, with
// an open end closed a second past the source's length (the engine refuses
// "inf"). Absent for an open end of a source whose length is not known: the job
// then cuts the whole download itself.
std::optional<QString> engineSection(std::optional<double> trimIn, std::optional<double> trimOut,
                                     std::optional<double> sourceLength);
// The length of the section the engine downloads; its end is trimOut, else the
// media's duration.
std::optional<double> sectionDuration(std::optional<double> trimIn, std::optional<double> trimOut,
                                      std::optional<double> mediaDuration);
// Subtitles are only requested when the download is not a section.
bool subtitlesSurviveTrim(std::optional<double> trimIn, std::optional<double> trimOut);
// "--sub-langs" value: the code and its usual regional variants, as patterns.
// A blank or unusable code asks for English.
QString subtitleLanguageSelector(const QString& language);
// Whether a subtitle language code as typed (blanks around it aside) may reach
// the engine: letters, digits and , . _ * - only. A blank code is usable and
// means the default language.
bool isUsableSubtitleLanguage(const QString& language);

// The details read of one video: the first attempt with the host's player
// clients and the caller's browser sign-in, and the retry on other clients
// without sign-in. `runtimes`: the JavaScript runtime arguments of the engine.
QStringList metadataArgs(const QString& url, const QStringList& runtimes,
                         std::optional<BrowserCookieSource> browserCookies);
QStringList metadataRetryArgs(const QString& url, const QStringList& runtimes);
// At most `maxEntries` entries of a channel or a playlist.
QStringList flatPlaylistArgs(const QString& url, qint64 maxEntries, const QStringList& runtimes,
                             std::optional<BrowserCookieSource> browserCookies);
QStringList versionArgs();
// The player clients the engine should try for the link's host (none for other hosts).
QStringList youtubeClientArgs(const QString& link);
// The engine's option that borrows a browser's sign-in; none for no browser.
QStringList cookieArgs(std::optional<BrowserCookieSource> browserCookies);

}  // namespace YtDlpCommandLines
}  // namespace quorvel

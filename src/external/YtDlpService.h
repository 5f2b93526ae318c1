#pragma once

#include "BinaryResolving.h"
#include "DownloadQuality.h"
#include "ProcessRunning.h"
#include "Result.h"
#include "VideoMetadata.h"
#include "YtDlpCommandLines.h"
#include "YtDlpError.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stop_token>

namespace quorvel {

// Runs of the extraction engine (yt-dlp) that read without downloading: one
// video's details, a channel's or playlist's listing, the engine's version.
//
// Every operation blocks its (worker) thread until the engine has finished and
// must not be called on the GUI thread. A stop requested on `stop` ends the run
// and the operation answers `cancelled`, which is a requested stop, not a
// failure. Every link goes to the engine only after "--", and only when it is an
// http(s) link with a host; anything else is refused before anything runs.
namespace YtDlpService {

// Time-out of each metadata attempt and of a listing, in seconds.
inline constexpr double metadataTimeout = 60;
// Time-out of the version query made to learn what an engine file supports.
inline constexpr double engineVersionTimeout = 60;
// The oldest engine version that knows "--js-runtimes".
inline constexpr char jsRuntimesMinimumVersion[] = "2025.11.12";

inline constexpr qint64 metadataOutputLimit = 8388608;
inline constexpr qint64 listingOutputLimit = 1048576;
inline constexpr qint64 versionOutputLimit = 4096;

// Whether the engine may be given `url` exactly as it is: a web link (WebLink)
// without control characters or line breaks even around it.
bool isSupportedLink(const QString& url);

// The engine to run: `override` when it names an executable file, else the
// resolver's verified engine. Callers pass as `override` only a path the resolver
// has already verified (the job runner resolves once per job); it is never taken
// from settings or the environment.
Result<QString, YtDlpError> resolve(const std::optional<QString>& override, BinaryResolving& binaryResolver);

// The details of one video: a first attempt with the host's player clients and
// the caller's browser sign-in, and, when that found nothing and a retry can
// help, a second one on other clients without sign-in. Both carry the runtime
// arguments known for the engine (knownJavaScriptRuntimeArguments). The engine
// tells no length for a direct link to a media file: the verified ffprobe beside
// ffmpeg reads it from the file's header, when it can within its time.
Result<VideoMetadata, YtDlpError> fetchMetadata(const QString& url, const std::optional<QString>& ytDlpPath,
                                                std::optional<BrowserCookieSource> browserCookies,
                                                ProcessRunning& runner, BinaryResolving& binaryResolver,
                                                std::stop_token stop = {});

// At most `maxEntries` entries of a channel or playlist, in the engine's order;
// an empty listing is a success. Runtime arguments as for fetchMetadata.
Result<QList<FlatPlaylistEntry>, YtDlpError> fetchFlatPlaylist(const QString& url,
                                                               const std::optional<QString>& ytDlpPath,
                                                               qint64 maxEntries,
                                                               std::optional<BrowserCookieSource> browserCookies,
                                                               ProcessRunning& runner, BinaryResolving& binaryResolver,
                                                               std::stop_token stop = {});

// The engine's own version text ("2023.03.04"), trimmed. The engine is always
// asked; its answer is kept for engineVersion, so the jobs that start after a
// launch's check find it there.
Result<QString, YtDlpError> version(const std::optional<QString>& ytDlpPath, ProcessRunning& runner,
                                    double timeoutSeconds, BinaryResolving& binaryResolver, std::stop_token stop = {});

// The version of the engine file at `executable`, asked once per file: the answer
// is kept while the file stays the same (device, inode, size, modification
// time), and callers that ask while the query runs share its answer. A failed
// query is not kept.
Result<QString, YtDlpError> engineVersion(const QString& executable, ProcessRunning& runner, std::stop_token stop = {});

// Whether an engine of this version knows "--js-runtimes" (2025.11.12 or newer;
// an unreadable version counts as older).
bool supportsJavaScriptRuntimes(const QString& version);

// The "--js-runtimes" arguments for the engine at `executable`: the runtimes
// found in the tool folders and on the machine when the engine knows the option,
// else none (an older engine rejects the whole command line). Never fails; only
// `cancelled` when stopped during the version query.
Result<QStringList, YtDlpError> javaScriptRuntimeArguments(const QString& executable, ProcessRunning& runner,
                                                           std::stop_token stop = {});
// The same from what is already known, never running the engine: none while
// its version has not been asked (see engineVersion and version). The details
// reads and listings use it, so that none waits for a version query.
QStringList knownJavaScriptRuntimeArguments(const QString& executable);

// The last `maxChars` characters of the engine's output (the error output, or
// standard output when that is empty) for a message: link queries cut to "?…",
// JSON lines and blank lines dropped, lines joined by single spaces.
QString redactedTail(const QString& stderrText, const QString& stdoutText, qsizetype maxChars);

// The last text line of the error output, at most 300 characters.
QString shortHumanError(const QString& stderrText);

// Building block of the redaction: the output's lines with link queries cut,
// trimmed of spaces and tabs, without empty and JSON lines.
QStringList redactedLines(const QString& text);

// The delivered file's path that the engine printed, trimmed; absent when the
// file is missing, unreadable, not UTF-8 or blank.
std::optional<QString> readPrintedPath(const QString& fromFile);

}  // namespace YtDlpService
}  // namespace quorvel

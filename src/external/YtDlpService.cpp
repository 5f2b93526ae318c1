/*
 * Runs the engine to read a video's details, a listing or its version, and turns what it prints
 * into values or a YtDlpError. A read checks the link, resolves the executable, builds the
 * arguments and runs it, while collectors decode its JSON lines as they arrive. Details get a
 * second attempt when the first failure may be overcome; listings do not. Versions sit in one
 * cache shared by the process: version() and engineVersion() may run the engine to fill it, while
 * reads only look in it, so JavaScript runtimes join a read once the version is known.
 * Cancellation is passed on as its own outcome, apart from failure.
 */
#include "YtDlpService.h"

#include "AppLog.h"
#include "BinaryLocator.h"
#include "DownloadErrorPresenter.h"
#include "EngineVersionCache.h"
#include "FFmpegService.h"
#include "Graphemes.h"
#include "JSRuntimeLocator.h"
#include "Numeric.h"
#include "SidecarIntegrity.h"
#include "SourceSite.h"
#include "TextRules.h"
#include "WebLink.h"
#include "YtDlpCommandLines.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <array>
#include <mutex>

namespace quorvel::YtDlpService {

namespace {

// The first group keeps the address up to the question mark; the rest, up to the next blank, is
// what redactedLines() replaces. The Unicode option lets "\s" recognise blanks beyond ASCII, so
// that text after such a blank is not swallowed with the query.
const QRegularExpression& urlQueryRegex() {
    static const QRegularExpression regex(QStringLiteral(R"((https?://[^\s?]+)\?[^\s]*)"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    return regex;
}

// LF, CR and the other Unicode line terminators.
const QRegularExpression& lineBreakRegex() {
    // The CR LF pair comes first so that it counts as one break and leaves no empty line between
    // its halves.
    static const QRegularExpression regex(QStringLiteral("\\r\\n|[\\n\\r\\x{0B}\\x{0C}\\x{85}\\x{2028}\\x{2029}]"));
    return regex;
}

QStringList splitLines(const QString& text) {
    return text.split(lineBreakRegex());
}

// The test for a leading brace spares the parser ordinary log lines. A truncated object, or valid
// JSON that is not an object, gives nothing.
std::optional<QJsonObject> jsonObjectLine(const QString& line) {
    const QStringView trimmed = TextRules::trimmedHorizontal(line);
    if (!trimmed.startsWith(u'{')) return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(trimmed.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    return document.object();
}

// Lines that are not entries give nothing, so log text mixed in with the listing is skipped
// without failing the read.
std::optional<FlatPlaylistEntry> decodeEntry(const QString& line) {
    const std::optional<QJsonObject> object = jsonObjectLine(line);
    if (!object) return std::nullopt;
    return FlatPlaylistEntry::fromJson(*object).toOptional();
}

// Keeps the first acceptable record of one metadata run; fed from both reader
// threads.
class MetadataCollector {
public:
    void append(const QString& line) {
        std::lock_guard guard(lock_);
        // The first accepted record wins, and later lines return before any JSON is parsed.
        if (metadata_) return;
        const std::optional<QJsonObject> object = jsonObjectLine(line);
        if (!object) return;
        JsonResult<VideoMetadata> decoded = VideoMetadata::fromJson(*object);
        // A record with neither an id nor a title is passed over, leaving the place free for a
        // better one later in the output.
        if (!decoded || !(decoded.value().id || decoded.value().title)) return;
        // The direct link below is stored under the same lock and from the same object, so both
        // values describe one record.
        metadata_ = std::move(decoded).value();
        // The engine's generic reader marks a link to a media file as "direct".
        const QJsonValue media = object->value(QLatin1StringView("url"));
        if (object->value(QLatin1StringView("direct")).toBool() && media.isString()) directLink_ = media.toString();
    }
    std::optional<VideoMetadata> metadata() {
        std::lock_guard guard(lock_);
        return metadata_;
    }
    std::optional<QString> directLink() {
        std::lock_guard guard(lock_);
        return directLink_;
    }

private:
    std::mutex lock_;
    std::optional<VideoMetadata> metadata_;
    std::optional<QString> directLink_;
};

// Gathers listing entries in the order they arrive, from either reader thread. The limit is
// enforced here as well as in the engine's arguments, so an engine that prints more cannot make
// the list grow past it; a limit of zero keeps nothing.
class PlaylistCollector {
public:
    explicit PlaylistCollector(qint64 maxEntries) : maxEntries_(maxEntries) {}
    void append(FlatPlaylistEntry entry) {
        std::lock_guard guard(lock_);
        if (entries_.size() < maxEntries_) entries_.append(std::move(entry));
    }
    QList<FlatPlaylistEntry> entries() {
        std::lock_guard guard(lock_);
        return entries_;
    }

private:
    const qint64 maxEntries_;
    std::mutex lock_;
    QList<FlatPlaylistEntry> entries_;
};

// The record and the run's outcome are independent: an engine can print usable details and then
// exit with an error or time out. Callers look at cancellation first, then at the record, and only
// then at the exit code.
struct MetadataAttempt {
    std::optional<VideoMetadata> metadata;
    ProcessRunner::Result result;
    std::optional<QString> directLink;  // the media file's own link, for a direct link
};

MetadataAttempt probeMetadata(const QString& executable, const QStringList& arguments, ProcessRunning& runner,
                              std::stop_token stop) {
    // The line callback holds a reference to this local, so the runner must have delivered its
    // last line by the time run() returns. Only then are the collected values read.
    MetadataCollector collector;
    ProcessRunner::Result result = runner.run(
        executable, arguments, metadataTimeout, ProcessRunner::OutputLimit::capped(metadataOutputLimit),
        [&collector](const QString& line, ProcessRunner::Stream) { collector.append(line); }, stop);
    return {collector.metadata(), std::move(result), collector.directLink()};
}

// The details of a direct media file, with the length its header declares
// when they tell none; answers false when the read was stopped.
bool addDirectLength(VideoMetadata& details, const std::optional<QString>& directLink, ProcessRunning& runner,
                     BinaryResolving& binaryResolver, std::stop_token stop) {
    // Nothing is probed when the length is already known or the link is not a direct one. The
    // media link is checked here in its own right because it comes from the engine's output and
    // can differ from the link the caller gave.
    if (details.duration || !directLink || !isSupportedLink(*directLink)) return true;
    const SidecarResolution ffmpeg = binaryResolver.ffmpegPath();
    if (ffmpeg.isCancelled()) return false;
    // The length is an extra: with no ffmpeg, no ffprobe or a failed probe, the details are still
    // returned, just without a duration. Only a stop request discards them.
    if (!ffmpeg.isOk()) return true;
    const std::optional<QString> ffprobe = FFmpegService::ffprobePath(ffmpeg.value().path, binaryResolver);
    if (!ffprobe) return true;
    const ProcessRunner::Result run =
        runner.run(*ffprobe, FFmpegService::directLengthArguments(*directLink), FFmpegService::directLengthTimeout,
                   ProcessRunner::OutputLimit::capped(versionOutputLimit), {}, stop);
    if (run.cancelled) return false;
    if (run.exitCode != 0 || run.timedOut) return true;
    const std::optional<double> seconds = TextRules::parseNumber(run.standardOutput.trimmed());
    // Zero, negative and NaN values all fail this comparison and leave the duration unset.
    if (seconds && *seconds > 0) details.duration = Numeric::mediaDuration(*seconds);
    return true;
}

Result<QString, YtDlpError> queryVersion(const QString& executable, ProcessRunning& runner, double timeoutSeconds,
                                         std::stop_token stop) {
    const ProcessRunner::Result result = runner.run(executable, YtDlpCommandLines::versionArgs(), timeoutSeconds,
                                                    ProcessRunner::OutputLimit::capped(versionOutputLimit), {}, stop);
    // Cancellation and time-out are tested before the exit code, because a process ended early may
    // also report a non-zero code and would then look like a failed launch.
    if (result.cancelled) return Result<QString, YtDlpError>::cancelled();
    if (result.timedOut) return Result<QString, YtDlpError>::failure(YtDlpError::timedOut());
    if (result.exitCode != 0)
        return Result<QString, YtDlpError>::failure(
            YtDlpError::launchFailed(result.standardError.isEmpty() ? result.standardOutput : result.standardError));
    const QString text = result.standardOutput.trimmed();
    // A clean exit that printed only blanks is treated as a failure, so that no empty string is
    // handed on as a version.
    if (text.isEmpty())
        return Result<QString, YtDlpError>::failure(YtDlpError::invalidMetadata("Empty version output"));
    return text;
}

// One for the whole application: every job asks through it, and the checks that
// ask the engine themselves leave their answer in it.
EngineVersionCache& keptVersions() {
    static EngineVersionCache versions(&SidecarIntegrity::FileIdentity::of);
    return versions;
}

// Used as the query given to the cache, so a line is logged when the engine was really asked and
// not when a kept answer is returned.
Result<QString, YtDlpError> loggedVersionQuery(const QString& executable, ProcessRunning& runner, double timeoutSeconds,
                                               std::stop_token stop) {
    Result<QString, YtDlpError> answer = queryVersion(executable, runner, timeoutSeconds, stop);
    if (answer.isOk())
        qCInfo(AppLog::engine()) << "Engine version" << answer.value()
                                 << (supportsJavaScriptRuntimes(answer.value()) ? "takes JavaScript runtimes"
                                                                                : "predates --js-runtimes");
    return answer;
}

}  // namespace

bool isSupportedLink(const QString& url) {
    // The engine gets the link untrimmed.
    return !WebLink::containsForbiddenCharacter(url) && WebLink::isValid(url);
}

// A given path is used when it names an executable file; an empty or unusable one falls through
// silently to the resolver. Of the resolver's failures, a rejected integrity check keeps its own
// description as notTrusted, and every other one becomes binaryMissing.
Result<QString, YtDlpError> resolve(const std::optional<QString>& override, BinaryResolving& binaryResolver) {
    if (override && !override->isEmpty() && BinaryLocator::isExecutableFile(*override)) return *override;
    const SidecarResolution resolution = binaryResolver.ytDlpPath();
    if (resolution.isOk()) return resolution.value().path;
    if (resolution.isCancelled()) return Result<QString, YtDlpError>::cancelled();
    const SidecarResolutionFailure& failure = resolution.error();
    if (failure.kind == SidecarResolutionFailure::Kind::integrityRejected)
        return Result<QString, YtDlpError>::failure(YtDlpError::notTrusted(failure.description()));
    return Result<QString, YtDlpError>::failure(YtDlpError::binaryMissing());
}

namespace {

// The runtime arguments were chosen for this executable's version, so the two must be used
// together.
struct PreparedRun {
    QString executable;
    QStringList runtimes;
};

// The engine to run and its runtime arguments, for a link the engine may be given.
// A read never waits for the engine's version: a link given at launch would
// otherwise wait for a second engine run before its own.
Result<PreparedRun, YtDlpError> prepareRun(const QString& url, const char* refusal,
                                           const std::optional<QString>& ytDlpPath, BinaryResolving& binaryResolver) {
    using R = Result<PreparedRun, YtDlpError>;
    // The link is judged before the executable is resolved, so a refused one costs no lookup and
    // starts no process.
    if (!isSupportedLink(url)) {
        qCWarning(AppLog::engine()) << refusal << AppLog::redactedLink(url);
        return R::failure(YtDlpError::unsupportedLink());
    }
    const Result<QString, YtDlpError> executable = resolve(ytDlpPath, binaryResolver);
    if (executable.isCancelled()) return R::cancelled();
    if (executable.isFailure()) return R::failure(executable.error());
    return PreparedRun{executable.value(), knownJavaScriptRuntimeArguments(executable.value())};
}

}  // namespace

// Tries once with the host's player clients and the caller's browser sign-in, and perhaps a second
// time on other clients without it. The first record found ends the search, after its missing
// length has been filled in for a direct media link. When both attempts fail, the error is drawn
// from the first.
Result<VideoMetadata, YtDlpError> fetchMetadata(const QString& url, const std::optional<QString>& ytDlpPath,
                                                std::optional<BrowserCookieSource> browserCookies,
                                                ProcessRunning& runner, BinaryResolving& binaryResolver,
                                                std::stop_token stop) {
    using R = Result<VideoMetadata, YtDlpError>;
    const Result<PreparedRun, YtDlpError> prepared =
        prepareRun(url, "Refusing to read details of an unsupported link", ytDlpPath, binaryResolver);
    if (prepared.isCancelled()) return R::cancelled();
    if (prepared.isFailure()) return R::failure(prepared.error());
    const QString& executable = prepared.value().executable;
    const QStringList& runtimes = prepared.value().runtimes;

    const QStringList first = YtDlpCommandLines::metadataArgs(url, runtimes, browserCookies);
    // Must only be called with an attempt that has metadata, since it dereferences it unchecked. A
    // stop during the length probe cancels the whole read, even though details were already in
    // hand.
    const auto withLength = [&](const MetadataAttempt& attempt) {
        VideoMetadata details = *attempt.metadata;
        return addDirectLength(details, attempt.directLink, runner, binaryResolver, stop) ? R(std::move(details))
                                                                                          : R::cancelled();
    };
    const MetadataAttempt attempt1 = probeMetadata(executable, first, runner, stop);
    if (attempt1.result.cancelled) return R::cancelled();
    // The record is accepted before the exit code is looked at, so a run that printed its details
    // and then failed or timed out still succeeds.
    if (attempt1.metadata) return withLength(attempt1);

    const ProcessRunner::Result& result = attempt1.result;
    const QString tail = redactedTail(result.standardError, result.standardOutput, 500);
    // A clean exit without a record is always tried again. Otherwise a rate limit rules a retry
    // out, as another request would meet the same limit; failing that, a time-out or a failure not
    // known to be terminal gets one. For example, a time-out is retried even if the tail looks
    // terminal, but not if it shows a rate limit.
    const bool retry =
        result.exitCode == 0 || ((result.timedOut || !DownloadErrorPresenter::isTerminal(tail, std::nullopt)) &&
                                 !DownloadErrorPresenter::isRateLimited(tail));
    if (retry) {
        const QStringList second = YtDlpCommandLines::metadataRetryArgs(url, runtimes);
        const MetadataAttempt attempt2 = probeMetadata(executable, second, runner, stop);
        if (attempt2.result.cancelled) return R::cancelled();
        if (attempt2.metadata) return withLength(attempt2);
    }

    // `result` still refers to the first attempt. What the second one printed is not reported,
    // even if it failed in another way.
    if (result.timedOut) return R::failure(YtDlpError::timedOut());
    // A clean exit with no readable error text means that the engine ran but gave no usable
    // record. A clean exit that did leave error text is reported as an extraction failure below,
    // with that text.
    if (result.exitCode == 0 && redactedTail(result.standardError, QString(), 500).isEmpty())
        return R::failure(YtDlpError::invalidMetadata(shortHumanError(result.standardError)));
    return R::failure(
        YtDlpError::extractionFailed(result.standardError.isEmpty() ? result.standardOutput : result.standardError));
}

// Makes a single attempt. Entries are decoded and collected while the engine prints, which keeps
// the result independent of how much output the run retains.
Result<QList<FlatPlaylistEntry>, YtDlpError> fetchFlatPlaylist(const QString& url,
                                                               const std::optional<QString>& ytDlpPath,
                                                               qint64 maxEntries,
                                                               std::optional<BrowserCookieSource> browserCookies,
                                                               ProcessRunning& runner, BinaryResolving& binaryResolver,
                                                               std::stop_token stop) {
    using R = Result<QList<FlatPlaylistEntry>, YtDlpError>;
    const Result<PreparedRun, YtDlpError> prepared =
        prepareRun(url, "Refusing to list an unsupported link", ytDlpPath, binaryResolver);
    if (prepared.isCancelled()) return R::cancelled();
    if (prepared.isFailure()) return R::failure(prepared.error());
    const QString& executable = prepared.value().executable;
    const QStringList& runtimes = prepared.value().runtimes;
    const QStringList arguments = YtDlpCommandLines::flatPlaylistArgs(url, maxEntries, runtimes, browserCookies);

    PlaylistCollector collector(maxEntries);
    const ProcessRunner::Result result = runner.run(
        executable, arguments, metadataTimeout, ProcessRunner::OutputLimit::capped(listingOutputLimit),
        [&collector](const QString& line, ProcessRunner::Stream) {
            if (std::optional<FlatPlaylistEntry> entry = decodeEntry(line)) collector.append(std::move(*entry));
        },
        stop);
    if (result.cancelled) return R::cancelled();
    // Unlike a details read, a non-zero exit fails the whole listing, and the entries gathered so
    // far are dropped.
    if (result.exitCode != 0)
        return R::failure(result.timedOut ? YtDlpError::timedOut()
                                          : YtDlpError::extractionFailed(result.standardError));

    QList<FlatPlaylistEntry> entries = collector.entries();
    if (!entries.isEmpty()) return entries;
    // The lines never reached the collector: read what the run kept.
    for (const QString& line : splitLines(result.standardOutput)) {
        // This path bypasses the collector, so the limit has to be applied again.
        if (entries.size() >= maxEntries) break;
        if (std::optional<FlatPlaylistEntry> entry = decodeEntry(line)) entries.append(std::move(*entry));
    }
    // An empty list is a success here: the engine finished cleanly and listed nothing that could
    // be decoded.
    return entries;
}

// Goes through askAfresh(), where engineVersion() uses versionOf(). The answer it leaves in the
// shared cache is what later reads find through knownJavaScriptRuntimeArguments(). The query
// borrows this call's arguments by reference, so it must not be run after the call has returned.
Result<QString, YtDlpError> version(const std::optional<QString>& ytDlpPath, ProcessRunning& runner,
                                    double timeoutSeconds, BinaryResolving& binaryResolver, std::stop_token stop) {
    const Result<QString, YtDlpError> executable = resolve(ytDlpPath, binaryResolver);
    if (!executable) return executable;
    return keptVersions().askAfresh(
        executable.value(), [&] { return loggedVersionQuery(executable.value(), runner, timeoutSeconds, stop); }, stop);
}

// Takes an executable that is already resolved and uses the fixed engineVersionTimeout, so callers
// with a time limit of their own need version() instead.
Result<QString, YtDlpError> engineVersion(const QString& executable, ProcessRunning& runner, std::stop_token stop) {
    return keptVersions().versionOf(
        executable, [&] { return loggedVersionQuery(executable, runner, engineVersionTimeout, stop); }, stop);
}

bool supportsJavaScriptRuntimes(const QString& version) {
    // "YYYY.MM.DD", possibly followed by more parts (nightly builds add a time).
    static const QRegularExpression datePattern(QStringLiteral(R"(^(\d{4})\.(\d{1,2})\.(\d{1,2})(?:[.\-+].*)?$)"));
    // Only the three date parts are compared; whatever follows them is ignored, so a nightly build
    // ranks equal to the release of its day. Text that is not such a date gives nothing.
    const auto parts = [](const QString& text) -> std::optional<std::array<int, 3>> {
        const QRegularExpressionMatch match = datePattern.match(text.trimmed());
        if (!match.hasMatch()) return std::nullopt;
        return std::array<int, 3>{match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt()};
    };
    const std::optional<std::array<int, 3>> have = parts(version);
    const std::optional<std::array<int, 3>> need = parts(QString::fromLatin1(jsRuntimesMinimumVersion));
    // The arrays compare number by number from the year down, so 2025.9.30 comes before 2025.10.1,
    // which a comparison of the texts would get wrong. An unreadable version counts as
    // unsupported, which leaves the option out.
    return have && need && *have >= *need;
}

// May run the engine to learn its version, and so may block, unlike
// knownJavaScriptRuntimeArguments(). A version that cannot be read is logged and answered with an
// empty list, so the caller's own run can still go ahead; cancellation alone stops it.
Result<QStringList, YtDlpError> javaScriptRuntimeArguments(const QString& executable, ProcessRunning& runner,
                                                           std::stop_token stop) {
    const Result<QString, YtDlpError> version = engineVersion(executable, runner, stop);
    if (version.isCancelled()) return Result<QStringList, YtDlpError>::cancelled();
    if (version.isFailure()) {
        qCWarning(AppLog::engine()) << "Could not read the engine's version; running it without JavaScript runtimes:"
                                    << version.error().errorDescription();
        return QStringList();
    }
    // An older engine rejects the whole command line over an unknown option.
    if (!supportsJavaScriptRuntimes(version.value())) return QStringList();
    return JSRuntimeLocator::resolveArguments(JSRuntimeLocator::FileAccess::live(), BinaryLocator::bundledSearchPaths(),
                                              ProcessRunner::defaultEnvironment());
}

// Looks only at what the cache already holds and never starts a process. Until a version has been
// learned, the answer is an empty list.
QStringList knownJavaScriptRuntimeArguments(const QString& executable) {
    const std::optional<QString> version = keptVersions().known(executable);
    if (!version) {
        qCInfo(AppLog::engine()) << "The engine's version is not known yet; reading without JavaScript runtimes";
        return {};
    }
    if (!supportsJavaScriptRuntimes(*version)) return {};
    return JSRuntimeLocator::resolveArguments(JSRuntimeLocator::FileAccess::live(), BinaryLocator::bundledSearchPaths(),
                                              ProcessRunner::defaultEnvironment());
}

// Order is kept, and each line loses its outer spaces and tabs before it is judged, so an indented
// JSON line is dropped too. An input of "  ERROR: x ", a JSON line and a blank line gives the
// single line "ERROR: x".
QStringList redactedLines(const QString& text) {
    QString redacted = text;
    redacted.replace(urlQueryRegex(), QStringLiteral("\\1?\u2026"));
    QStringList lines;
    for (const QString& line : splitLines(redacted)) {
        const QStringView trimmed = TextRules::trimmedHorizontal(line);
        if (trimmed.isEmpty() || trimmed.startsWith(u'{')) continue;
        lines.append(trimmed.toString());
    }
    return lines;
}

QString redactedTail(const QString& stderrText, const QString& stdoutText, qsizetype maxChars) {
    // The choice is made on the raw text: standard output is used only when the error text is
    // completely empty, not when redaction leaves nothing of it.
    const QString& source = stderrText.isEmpty() ? stdoutText : stderrText;
    // Trimming comes last because the cut can land on a blank between two words.
    return Graphemes::trailing(redactedLines(source).join(u' '), maxChars).trimmed();
}

// Each readable line overwrites the one before, so the last one that is neither blank nor JSON
// remains, cut to its first 300 graphemes. With no such line the result is empty, and
// errorDescription() then uses its general sentence.
QString shortHumanError(const QString& stderrText) {
    QString last;
    for (const QString& line : splitLines(stderrText)) {
        const QStringView trimmed = TextRules::trimmedHorizontal(line);
        if (!trimmed.isEmpty() && !trimmed.startsWith(u'{')) last = trimmed.toString();
    }
    return Graphemes::leading(last, 300);
}

// Answers with a path only when the whole file could be read and decoded. A missing file, a read
// error, invalid UTF-8 and blank content all give nothing, so callers need a single check.
std::optional<QString> readPrintedPath(const QString& fromFile) {
    QFile file(fromFile);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    // readAll() has no way to report a failure and may return only part of the data, so the error
    // state is checked before the bytes are used.
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    // Stateless decoding treats a character cut off at the end as an error instead of holding it
    // back for a next call that never comes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    // Checked only after the conversion to QString above, which is when the bytes are decoded.
    // Going on despite an error would give a path with replacement characters, which names some
    // other file.
    if (decoder.hasError()) return std::nullopt;
    // The engine ends the printed path with a line break, which is not part of the file's name.
    const QString path = text.trimmed();
    if (path.isEmpty()) return std::nullopt;
    return path;
}

}  // namespace quorvel::YtDlpService

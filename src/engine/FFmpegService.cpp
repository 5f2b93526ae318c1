/*
 * Finds an ffmpeg that passes verification and runs ffmpeg and ffprobe for stream-copy trims,
 * conversions and probes. trimStreamCopy locates the tool and hands over to trimWithVerified,
 * while convertForEditing takes tool paths from its caller and probes its own output before
 * reporting success. Every run has a timeout and an output cap. Trims and conversions test for
 * cancellation before they look at the exit code, because a stopped process would otherwise pass
 * for a failed one.
 */
#include "FFmpegService.h"

#include "AppLog.h"
#include "BinaryLocator.h"
#include "Graphemes.h"
#include "TextRules.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace quorvel::FFmpegService {

namespace {

// ffmpeg reads a relative name that starts with "-" as an option and one with a
// colon as a protocol; an absolute path is always a file.
QString mediaPath(const QString& path) {
    return QFileInfo(path).isRelative() ? QFileInfo(path).absoluteFilePath() : path;
}

// The result is ignored because ffmpeg may have failed before it created the file.
void removeQuietly(const QString& path) {
    QFile::remove(path);
}

}  // namespace

QString FFmpegError::description() const {
    switch (kind) {
        case Kind::notTrusted:
            return payload;
        case Kind::trimFailed:
            // ffmpeg prints its banner first and the reason for a failure last, so the end of the
            // text is what gets kept.
            return QStringLiteral("Trim failed (stream copy). ffmpeg said: ") +
                   Graphemes::trailing(payload.trimmed(), 800);
    }
    return payload;
}

// A preferred path that is missing, empty, not executable or untrusted is no error: the search
// falls through to the resolver, and only the resolver's outcome can fail or cancel the call.
Result<QString, FFmpegError> locateFFmpeg(const std::optional<QString>& preferred, const TrimContext& context) {
    const std::shared_ptr<SidecarIntegrity> verifier = context.makeVerifier();
    if (preferred && !preferred->isEmpty() && BinaryLocator::isExecutableFile(*preferred)) {
        // A caller's path is run only under the same checksum rule as the bundled copy.
        if (verifier->isTrusted(*preferred)) return *preferred;
        qCWarning(AppLog::engine()).noquote() << "Ignoring an untrusted ffmpeg for the trim:" << *preferred;
    }
    LiveBinaryResolver resolver(verifier, SidecarIntegrity::Policy::requireVerification, context.locations);
    const SidecarResolution resolved = resolver.resolve(QStringLiteral("ffmpeg"));
    if (resolved.isOk()) return resolved.value().path;
    if (resolved.isFailure())
        return Result<QString, FFmpegError>::failure(FFmpegError::notTrusted(resolved.error().description()));
    return Result<QString, FFmpegError>::cancelled();
}

// The times stand before -i, which makes them input options: -to is then a position in the source,
// not a length. Start 5 and end 12.5 give "-ss 5.000 -to 12.500", a cut of about 7.5 seconds; with
// stream copy the start can only fall on a keyframe. One of -y and -n is passed in either case, so
// ffmpeg has no need to ask about an existing file.
QStringList trimArguments(const QString& source, const QString& destination, std::optional<double> start,
                          std::optional<double> end, bool overwrite) {
    QStringList args{overwrite ? QStringLiteral("-y") : QStringLiteral("-n")};
    if (start) args << QStringLiteral("-ss") << QString::number(*start, 'f', 3);
    if (end) args << QStringLiteral("-to") << QString::number(*end, 'f', 3);
    args << QStringLiteral("-i") << source << QStringLiteral("-c") << QStringLiteral("copy")
         << QStringLiteral("-movflags") << QStringLiteral("+faststart") << destination;
    return args;
}

Result<QString, FFmpegError> trimStreamCopy(const QString& source, const QString& destination,
                                            std::optional<double> start, std::optional<double> end,
                                            const std::optional<QString>& ffmpegPath, bool overwrite,
                                            std::stop_token stop, const TrimContext& context) {
    using TrimResult = Result<QString, FFmpegError>;
    if (stop.stop_requested()) return TrimResult::cancelled();
    const TrimResult ffmpeg = locateFFmpeg(ffmpegPath, context);
    // A refusal and a cancellation both pass through unchanged, as the two steps share one result
    // type.
    if (!ffmpeg.isOk()) return ffmpeg;

    const std::shared_ptr<ProcessRunning> runner = context.runner ? context.runner : ProcessRunner::defaultRunner();
    return trimWithVerified(ffmpeg.value(), *runner, source, destination, start, end, overwrite, trimTimeoutSeconds,
                            std::move(stop));
}

// Runs the given path without checking it, so the caller must have verified it first.
Result<QString, FFmpegError> trimWithVerified(const QString& ffmpegPath, ProcessRunning& runner, const QString& source,
                                              const QString& destination, std::optional<double> start,
                                              std::optional<double> end, bool overwrite, double timeoutSeconds,
                                              std::stop_token stop) {
    using TrimResult = Result<QString, FFmpegError>;
    const ProcessRunner::Result run =
        runner.run(ffmpegPath, trimArguments(mediaPath(source), mediaPath(destination), start, end, overwrite),
                   timeoutSeconds, ProcessRunner::OutputLimit::capped(trimOutputLimit), {}, stop);
    if (run.cancelled) return TrimResult::cancelled();

    const QFileInfo written(destination);
    // Exit code 0 alone is not enough: the destination must also be a regular file with content.
    // The path is returned as the caller wrote it, not in the absolute form given to ffmpeg.
    if (run.exitCode == 0 && !run.timedOut && written.isFile() && written.size() > 0) return destination;
    // Standard output stands in when standard error is blank.
    const QString said = run.standardError.trimmed().isEmpty() ? run.standardOutput : run.standardError;
    return TrimResult::failure(FFmpegError::trimFailed(said));
}

// Scales with the media length but never drops below the floor, so short clips still get time to
// start up. A missing, zero, negative or non-finite duration gets the fixed limit for unknown
// lengths.
double conversionTimeout(std::optional<double> duration) {
    if (duration && std::isfinite(*duration) && *duration > 0)
        return std::max(conversionTimeoutPerSecond * *duration, conversionTimeoutFloorSeconds);
    return conversionTimeoutUnknownSeconds;
}

// Turns one progress line into a fraction of the duration: "out_time_us=30000000" with a duration
// of 120 seconds is 30 / 120 = 0.25. Other lines, and durations that cannot be divided by, give
// nothing.
std::optional<double> conversionProgress(QStringView line, std::optional<double> duration) {
    static constexpr QStringView prefix = u"out_time_us=";
    if (!duration || !std::isfinite(*duration) || *duration <= 0 || !line.startsWith(prefix)) return std::nullopt;
    const std::optional<double> microseconds = TextRules::parseNumber(line.mid(prefix.size()));
    // Written as a negated comparison so that NaN is rejected along with negative values.
    if (!microseconds || !(*microseconds >= 0)) return std::nullopt;
    // The output time can run past the stated duration, so the fraction is capped.
    return std::min(*microseconds / 1000000.0 / *duration, progressCeiling);
}

ConversionResult convertForEditing(const QString& source, const QString& destination,
                                   const EditorCompatibility::Conversion& conversion, std::optional<double> duration,
                                   const QString& ffmpegPath, const QString& ffprobePath, ProcessRunning& runner,
                                   const ProgressCallback& onProgress, std::stop_token stop,
                                   std::optional<double> timeoutSeconds) {
    const QStringList arguments =
        EditorCompatibility::ffmpegArguments(mediaPath(source), mediaPath(destination), conversion);
    // DefaultProcessRunner calls this on its reader threads, so onProgress must not assume the
    // calling thread. Capturing it by reference works because that runner joins its readers before
    // run returns.
    const ProcessRunner::LineCallback onLine = [&onProgress, duration](const QString& line, ProcessRunner::Stream) {
        if (!onProgress) return;
        if (const std::optional<double> fraction = conversionProgress(line, duration)) onProgress(*fraction);
    };
    const ProcessRunner::Result run =
        runner.run(ffmpegPath, arguments, timeoutSeconds.value_or(conversionTimeout(duration)),
                   ProcessRunner::OutputLimit::capped(conversionOutputLimit), onLine, stop);
    if (run.cancelled) return ConversionResult::cancelled();

    if (run.exitCode != 0 || run.timedOut) {
        removeQuietly(destination);
        // Tested before the error text, since a run that was cut short may have printed unrelated
        // output.
        if (run.timedOut)
            return ConversionResult::failed(QStringLiteral("The conversion took too long and was stopped."));
        const QString said = Graphemes::trailing(run.standardError.trimmed(), 600);
        if (!said.isEmpty()) return ConversionResult::failed(said);
        return ConversionResult::failed(QStringLiteral("ffmpeg exited with status %1.").arg(run.exitCode));
    }

    // ffmpeg can exit with 0 and still leave a file without video, so the result is read back.
    const std::optional<EditorCompatibility::Probe> result = probeForEditing(destination, ffprobePath, runner, stop);
    // A stop during the probe also yields an empty result; without this test it would be reported
    // as a missing video stream and the file removed.
    if (stop.stop_requested()) return ConversionResult::cancelled();
    if (!result || !result->videoCodec) {
        removeQuietly(destination);
        return ConversionResult::failed(QStringLiteral("The converted file has no video stream."));
    }
    return ConversionResult::converted();
}

// Drops the reason for an empty probe; callers that must tell an unreadable file from a failed
// attempt use readMedia.
std::optional<EditorCompatibility::Probe> probeForEditing(const QString& path, const QString& ffprobePath,
                                                          ProcessRunning& runner, std::stop_token stop) {
    return readMedia(path, ffprobePath, runner, std::move(stop)).probe;
}

MediaReading readMedia(const QString& path, const QString& ffprobePath, ProcessRunning& runner, std::stop_token stop) {
    const ProcessRunner::Result run =
        runner.run(ffprobePath, EditorCompatibility::probeArguments(mediaPath(path)), probeTimeoutSeconds,
                   ProcessRunner::OutputLimit::capped(probeOutputLimit), {}, stop);
    // These outcomes say nothing about the file, so they give the default reading. The launch
    // failure has to be caught here, before the next test takes its non-zero code for a verdict on
    // the media.
    if (run.timedOut || run.cancelled || run.exitCode == ProcessRunner::launchFailedExitCode) return {};
    // Here ffprobe ran to its end and rejected the file.
    if (run.exitCode != 0) return {MediaReading::Kind::unreadable, std::nullopt};
    std::optional<EditorCompatibility::Probe> probe = EditorCompatibility::parseProbe(run.standardOutput);
    // Output that cannot be parsed is treated like a probe that never finished, not as an
    // unreadable file.
    if (!probe) return {};
    return {MediaReading::Kind::read, std::move(probe)};
}

}  // namespace quorvel::FFmpegService

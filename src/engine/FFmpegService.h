#pragma once

#include "EditorCompatibility.h"
#include "LiveBinaryResolver.h"
#include "ProcessRunning.h"
#include "Result.h"
#include "SidecarIntegrity.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace quorvel {

// ffmpeg and ffprobe runs on delivered files: the stream-copy trim, the
// conversion for video editors and the probe behind the conversion decision.
// Stateless; every operation blocks until its child has ended, so call them on a
// worker thread. They may run concurrently for different jobs.
namespace FFmpegService {

// Why a trim failed; description() is shown to the user.
struct FFmpegError {
    enum class Kind { notTrusted, trimFailed };

    // `description`: the tool-resolution failure's own sentence.
    static FFmpegError notTrusted(QString description) { return {Kind::notTrusted, std::move(description)}; }
    // `output`: what ffmpeg wrote (its error output, else its standard output).
    static FFmpegError trimFailed(QString output) { return {Kind::trimFailed, std::move(output)}; }

    QString description() const;

    Kind kind = Kind::trimFailed;
    QString payload;
    friend bool operator==(const FFmpegError&, const FFmpegError&) = default;
};

// The outcome of a conversion. A failed one has deleted its destination.
struct ConversionResult {
    enum class Kind { converted, failed, cancelled };

    static ConversionResult converted() { return {Kind::converted, {}}; }
    static ConversionResult failed(QString message) { return {Kind::failed, std::move(message)}; }
    static ConversionResult cancelled() { return {Kind::cancelled, {}}; }

    Kind kind = Kind::failed;
    QString message;  // failed only
    friend bool operator==(const ConversionResult&, const ConversionResult&) = default;
};

// Run limits.
constexpr double trimTimeoutSeconds = 600;
constexpr qint64 trimOutputLimit = 262144;
constexpr double probeTimeoutSeconds = 30;
constexpr qint64 probeOutputLimit = 262144;
constexpr qint64 conversionOutputLimit = 65536;
constexpr double conversionTimeoutFloorSeconds = 900;
constexpr double conversionTimeoutPerSecond = 16;
constexpr double conversionTimeoutUnknownSeconds = 43200;
constexpr double progressCeiling = 0.99;

// Where a trim's ffmpeg comes from and what runs it. The defaults are the live
// ones: a fresh verifier per trim over the installation's manifest, the
// installation's tool folders and the shared default runner.
struct TrimContext {
    std::function<std::shared_ptr<SidecarIntegrity>()> makeVerifier = [] {
        return std::make_shared<SidecarIntegrity>();
    };
    SidecarLocations locations;
    std::shared_ptr<ProcessRunning> runner;  // null: ProcessRunner::defaultRunner()
};

// The ffmpeg to trim with: `preferred` when it is an executable file the
// verifier trusts, else the verified copy of the installation.
Result<QString, FFmpegError> locateFFmpeg(const std::optional<QString>& preferred, const TrimContext& context = {});

// "-n"/"-y", then "-ss"/"-to" (each only when given, "%.3f", before "-i" so
// that both are positions in the source), "-i", source, "-c", "copy",
// "-movflags", "+faststart", destination.
QStringList trimArguments(const QString& source, const QString& destination, std::optional<double> start,
                          std::optional<double> end, bool overwrite);

// Cuts [start, end] out of `source` into `destination` by stream copy (so the
// cut snaps to key frames). Answers the destination, which then exists and is
// not empty; fails with notTrusted when no trusted ffmpeg is found and with
// trimFailed for every failed or empty run; cancelled when `stop` was
// requested. Whatever ffmpeg left at the destination after a failure stays.
Result<QString, FFmpegError> trimStreamCopy(const QString& source, const QString& destination,
                                            std::optional<double> start, std::optional<double> end,
                                            const std::optional<QString>& ffmpegPath, bool overwrite,
                                            std::stop_token stop = {}, const TrimContext& context = {});

// The same cut with an ffmpeg the caller has already resolved and verified, on
// the caller's runner and within its time limit.
Result<QString, FFmpegError> trimWithVerified(const QString& ffmpegPath, ProcessRunning& runner, const QString& source,
                                              const QString& destination, std::optional<double> start,
                                              std::optional<double> end, bool overwrite,
                                              double timeoutSeconds = trimTimeoutSeconds, std::stop_token stop = {});

// 16 x duration, at least 900 s; 43,200 s when the duration is unknown.
double conversionTimeout(std::optional<double> duration);
// The fraction an "out_time_us=" line reports, capped at 0.99; absent for any
// other line, a value that is no number or negative, or an unknown duration.
std::optional<double> conversionProgress(QStringView line, std::optional<double> duration);

using ProgressCallback = std::function<void(double fraction)>;

// Converts `source` into `destination` with EditorCompatibility's ffmpeg
// arguments and checks that the result has a video stream. `onProgress` runs on
// the runner's output thread, until this returns. Never fails with an error: a
// failure is a `failed` result with the user's sentence, and a cancelled run
// leaves what ffmpeg wrote to the caller. The run's limit is `timeoutSeconds`,
// by default conversionTimeout(duration).
ConversionResult convertForEditing(const QString& source, const QString& destination,
                                   const EditorCompatibility::Conversion& conversion, std::optional<double> duration,
                                   const QString& ffmpegPath, const QString& ffprobePath, ProcessRunning& runner,
                                   const ProgressCallback& onProgress, std::stop_token stop = {},
                                   std::optional<double> timeoutSeconds = std::nullopt);

// Codecs, pixel format, height and duration of `path`; absent when ffprobe
// cannot read it (or was stopped).
std::optional<EditorCompatibility::Probe> probeForEditing(const QString& path, const QString& ffprobePath,
                                                          ProcessRunning& runner, std::stop_token stop = {});

// The same reading, telling a file ffprobe read to the end and found no media
// in (or none it could read) from a run that says nothing about the file: one
// stopped, timed out or never started.
struct MediaReading {
    enum class Kind { read, unreadable, unknown };
    Kind kind = Kind::unknown;
    std::optional<EditorCompatibility::Probe> probe;  // read only
};
MediaReading readMedia(const QString& path, const QString& ffprobePath, ProcessRunning& runner,
                       std::stop_token stop = {});

}  // namespace FFmpegService
}  // namespace quorvel

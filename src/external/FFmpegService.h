#pragma once

#include "BinaryResolving.h"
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

// What ffprobe found of one audio or video stream (cover art aside) where it
// read the file: its first seconds, and from its last key frame to its end.
// Times are seconds on the file's own clock.
struct StreamReading {
    enum class Kind { picture, sound };
    Kind kind = Kind::picture;
    std::optional<QString> codec;       // absent: ffprobe cannot name it
    std::optional<double> firstPacket;  // the earliest packet read
    std::optional<double> packetsEnd;   // where the last packet read ends
    std::optional<double> firstFrame;   // the earliest frame decoded
    std::optional<double> framesEnd;    // where the last frame decoded ends
    // A picture's two earliest key frames read: a cut by stream copy begins at
    // the first, and could have begun at the second.
    std::optional<double> firstKeyFrame;
    std::optional<double> secondKeyFrame;

    bool decodes() const { return firstFrame && framesEnd; }
    // From the first frame decoded to the end of the last; absent when none decodes.
    std::optional<double> decodedLength() const;
    friend bool operator==(const StreamReading&, const StreamReading&) = default;
};

// The reading of a delivered file, telling a file ffprobe found no media in
// (or none it could decode) from a run that says nothing about the file: one
// stopped, timed out or never started.
struct MediaReading {
    enum class Kind { read, unreadable, unknown };
    Kind kind = Kind::unknown;
    // read only. Its duration is the container's, unless what decodes lasts
    // otherwise: then that.
    std::optional<EditorCompatibility::Probe> probe;
    // read only: every audio and video stream as its two ends showed it; absent
    // when only the container's header could be read.
    std::optional<QList<StreamReading>> streams;
    std::optional<double> startTime;  // the container's; ffmpeg's seek positions count from it
};

// How much of each end of a file readMedia decodes: the first seconds, and
// everything from the last key frame on.
constexpr double endsFirstSeconds = 4;
// Output kept of that run: far more than the two ends of any sane file print.
constexpr qint64 endsOutputLimit = 4 * 1024 * 1024;

// ffprobe's arguments for that look (compact output, one line per stream,
// packet and frame); `withEnd` false reads the first seconds alone.
QStringList endsArguments(const QString& path, bool withEnd);
// That look's output as a reading; `endRead` false takes the file's end from the
// container, which is all that tells it then.
MediaReading readingOfEnds(const QString& output, bool endRead);

// What a delivered file holds, judged by what decodes at its two ends: one
// ffprobe run reads its first seconds and, from its last key frame, its end.
// A run that fails there (a seek past the end some files refuse) is followed by
// one of the first seconds alone; one that overruns its time or output by the
// header alone, as probeForEditing reads it.
MediaReading readMedia(const QString& path, const QString& ffprobePath, ProcessRunning& runner,
                       std::stop_token stop = {});

// Time-out and kept output of each of the stream probes below.
inline constexpr double streamProbeTimeout = 20;
inline constexpr qint64 streamProbeOutputLimit = 65536;

// The verified ffprobe when it lies in the same folder as `ffmpegPath` (the
// engine runs the ffprobe beside the ffmpeg it is given); absent otherwise.
// The resolver may hash the file, so call it off the GUI thread.
std::optional<QString> ffprobePath(const std::optional<QString>& ffmpegPath, BinaryResolving& binaryResolver);

// The picture height of the file's first real video stream (not cover art).
// Blocks; absent on any failure of ffprobe.
std::optional<qint64> probeHeight(const QString& executable, const QString& path, ProcessRunning& runner,
                                  std::stop_token stop = {});
// Whether the file holds a subtitle stream. Blocks; absent on any failure.
std::optional<bool> probeHasSubtitleStream(const QString& executable, const QString& path, ProcessRunning& runner,
                                           std::stop_token stop = {});

// Time-out of the header read that gives a direct file its length, in seconds.
inline constexpr double directLengthTimeout = 10;
// ffprobe's arguments for the length a direct media file's header declares:
// over http(s) alone, the link after "--".
QStringList directLengthArguments(const QString& link);

}  // namespace FFmpegService
}  // namespace quorvel

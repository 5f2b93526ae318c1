/*
 * Gets one picture out of a media file by running ffmpeg up to twice, first at a time derived from
 * the duration, then without a seek. Each run writes to a temporary file, and only a successful
 * one is renamed to the destination, so a failed or stopped attempt leaves an existing picture
 * there as it was.
 */
#include "ThumbnailFrames.h"

#include "ThumbnailImage.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace quorvel::ThumbnailFrames {

// For example, 100 s gives 10, while anything from 600 s up gives 60.
double frameTime(std::optional<double> duration) {
    if (!duration) return 1;
    if (*duration > 4) return std::min(0.1 * *duration, 60.0);
    return 0;  // also a negative or not-a-number duration
}

QStringList ffmpegArguments(const QString& mediaPath, std::optional<double> seekSeconds, const QString& output) {
    QStringList arguments{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                          QStringLiteral("-nostdin")};
    // Placed before "-i", the seek applies to the input, so ffmpeg jumps close to the time instead
    // of decoding everything up to it.
    if (seekSeconds) arguments << QStringLiteral("-ss") << QString::asprintf("%.2f", *seekSeconds);
    arguments << QStringLiteral("-i") << mediaPath << QStringLiteral("-map") << QStringLiteral("0:v:0")
              << QStringLiteral("-frames:v") << QStringLiteral("1") << QStringLiteral("-vf")
              << QStringLiteral("scale=%1:-2").arg(frameWidth) << QStringLiteral("-q:v") << QStringLiteral("4")
              << QStringLiteral("-y") << output;
    return arguments;
}

bool extractFrame(const QString& mediaPath, std::optional<double> duration, const std::optional<QString>& ffmpeg,
                  const QString& destination, ProcessRunning& runner, std::stop_token stop) {
    if (!ffmpeg || ffmpeg->isEmpty()) return false;
    // Absolute, so a name can never read as an option or a protocol to ffmpeg.
    const QString input = QFileInfo(mediaPath).absoluteFilePath();
    const QString temporary = ThumbnailImage::temporaryPath(destination);
    const std::optional<double> seeks[] = {frameTime(duration), std::nullopt};
    for (const std::optional<double>& seek : seeks) {
        if (stop.stop_requested()) break;
        const ProcessRunner::Result result =
            runner.run(*ffmpeg, ffmpegArguments(input, seek, temporary), ffmpegTimeoutSeconds,
                       ProcessRunner::OutputLimit::capped(ffmpegOutputLimit), {}, stop);
        // An exit code of 0 is not enough: if ffmpeg wrote no file, the rename fails and the next
        // attempt follows.
        if (result.exitCode == 0 && !result.timedOut && !result.cancelled &&
            ThumbnailImage::replace(temporary, destination))
            return true;
        QFile::remove(temporary);
    }
    // Also reached when a stop comes before the first run, where it clears a temporary file left
    // from earlier.
    QFile::remove(temporary);
    return false;
}

}  // namespace quorvel::ThumbnailFrames

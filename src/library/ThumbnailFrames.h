#pragma once

#include "ProcessRunning.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <stop_token>

namespace quorvel {

// One video frame of a local media file as a cached JPEG, taken with ffmpeg.
// Stateless; blocks while ffmpeg runs, so call it on a worker thread.
namespace ThumbnailFrames {

constexpr double ffmpegTimeoutSeconds = 20;
constexpr qint64 ffmpegOutputLimit = 16384;
constexpr int frameWidth = 480;

// Where the frame is taken: 1 s when the duration is unknown; 10 % of a
// duration above 4 s, at most 60 s; else the start.
double frameTime(std::optional<double> duration);

// ffmpeg's arguments: the seek pair ("-ss", "%.2f") only when `seekSeconds`
// is given; one frame of the first video stream, 480 wide with an even
// height, "-q:v" "4", written to `output`.
QStringList ffmpegArguments(const QString& mediaPath, std::optional<double> seekSeconds, const QString& output);

// Writes the frame to `destination` (through its temporary name, which never
// stays behind): a run with the seek, and only when that fails one without.
// False without an ffmpeg, after two failed runs, or when stopped.
bool extractFrame(const QString& mediaPath, std::optional<double> duration, const std::optional<QString>& ffmpeg,
                  const QString& destination, ProcessRunning& runner, std::stop_token stop = {});

}  // namespace ThumbnailFrames
}  // namespace quorvel

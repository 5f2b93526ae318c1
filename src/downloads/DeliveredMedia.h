#pragma once

#include "DownloadOptions.h"
#include "FFmpegService.h"
#include "VideoMetadata.h"
#include "YtDlpOutputParsing.h"

#include <QString>

#include <optional>

namespace quorvel {

// Whether a file a job made holds what was asked of it: the streams the choice
// asks for and, for a cut, the asked stretch. Pure; safe on any thread.
namespace DeliveredMedia {

// What the video offers, as far as anything tells: absent when nothing does.
struct SourceStreams {
    std::optional<bool> picture;
    std::optional<bool> sound;
    friend bool operator==(const SourceStreams&, const SourceStreams&) = default;
};

// From the formats of the video's details: a format with a picture (or sound)
// tells it has one; formats that all say "none" tell it has none.
SourceStreams ofDetails(const std::optional<VideoMetadata>& details);
// `source`, with what ffmpeg set out to write counted as offered.
SourceStreams withAnnounced(SourceStreams source, const std::optional<YtDlpService::AnnouncedStreams>& announced);

struct Expectation {
    bool sound = false;            // must hold sound
    bool picture = false;          // must hold a picture (not cover art)
    std::optional<double> length;  // seconds it must last: a cut
};

// An audio choice asks for sound; a video choice for the picture and the sound
// the video has. Either way the file holds one of the two.
Expectation expected(const DownloadOptions& options, const SourceStreams& source,
                     std::optional<double> length = std::nullopt);

// The stretch a cut from `trimIn` to `trimOut` lasts: the end is the source's
// when none is given, and never past it. Absent when it cannot be told.
std::optional<double> askedLength(std::optional<double> trimIn, std::optional<double> trimOut,
                                  std::optional<double> sourceLength);

// A cut made without re-encoding starts at the key frame before its start, so
// it may run longer by a key frame's distance; shorter it is by a frame at
// most. So a file lasts the asked stretch when it is at most a second (or 1%)
// short of it and not longer by more than the stretch itself, or 30 seconds.
bool lastsAsAsked(double actual, double asked);

// What came out wrong, as a sentence about `subject` ("The downloaded file",
// "The cut"); absent when the reading shows what was asked, or tells nothing.
std::optional<QString> problem(const FFmpegService::MediaReading& reading, const Expectation& expected,
                               const QString& subject);

}  // namespace DeliveredMedia
}  // namespace quorvel

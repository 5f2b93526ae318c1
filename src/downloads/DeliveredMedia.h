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
    // How much earlier than asked a cut may begin. A cut by stream copy begins
    // at the key frame before its start, so by at most the start itself, and by
    // less than the distance to the next key frame; 0 for a cut that must be
    // exact, as one of sound alone is.
    double lead = 0;
};

// How much earlier than `start` a cut for `options` may begin (see
// Expectation::lead): by stream copy it begins at the key frame before its
// start; sound alone is cut where asked.
double cutLead(const DownloadOptions& options, std::optional<double> start);

// An audio choice asks for sound; a video choice for the picture and the sound
// the video has. Either way the file holds one of the two.
Expectation expected(const DownloadOptions& options, const SourceStreams& source,
                     std::optional<double> length = std::nullopt);

// The stretch a cut from `trimIn` to `trimOut` lasts: the end is the source's
// when none is given, and never past it. Absent when it cannot be told.
std::optional<double> askedLength(std::optional<double> trimIn, std::optional<double> trimOut,
                                  std::optional<double> sourceLength);

// What a file holds, judged against what was asked of it.
struct Verdict {
    // fit: what was asked, or nothing tells otherwise; longer: every stream asked
    // for lasts at least the asked stretch, but the file holds more than a cut
    // of it would; wrong: anything else.
    enum class Kind { fit, longer, wrong };
    Kind kind = Kind::fit;
    QString problem;               // longer and wrong: what came out wrong, as a sentence
    std::optional<double> lasts;   // what decodes of the streams asked for, when it was measured
    std::optional<double> endsAt;  // where that ends, on the file's own clock
};

// What decodes at the file's two ends decides: every stream of a kind counts,
// a stream whose packets do not decode counts as absent, and the file lasts
// what the streams asked for decode (the shortest kind's longest stream): the
// asked stretch, when it is at most a second (or 1%) short of it and longer by
// no more than that and the lead. A reading of the header alone is taken at
// its word. `subject` begins each
// sentence ("The downloaded file", "The cut").
Verdict judge(const FFmpegService::MediaReading& reading, const Expectation& expected, const QString& subject);

// Whether a picture of the file decodes (cover art aside); a reading of the
// header alone is taken at its word.
bool decodesPicture(const FFmpegService::MediaReading& reading);

// judge()'s sentence; absent when the reading shows what was asked, or tells nothing.
std::optional<QString> problem(const FFmpegService::MediaReading& reading, const Expectation& expected,
                               const QString& subject);

// Where, in a file judged longer than the stretch from `askedStart` to
// `askedEnd`, that stretch lies, as positions for ffmpeg's seek (counted from
// the file's start time). A file that ends where the stretch ends (a section
// begun early) holds it at its end; one that runs past that is the whole video,
// which holds it where the video does.
struct Stretch {
    double start = 0;
    double end = 0;
    friend bool operator==(const Stretch&, const Stretch&) = default;
};
std::optional<Stretch> stretchWithin(const FFmpegService::MediaReading& reading, const Verdict& verdict,
                                     double askedStart, double askedEnd);

}  // namespace DeliveredMedia
}  // namespace quorvel

#pragma once

#include "ProgressDetail.h"
#include "YtDlpOutputParsing.h"

#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace quorvel {

// Turns every output line of one download attempt into one overall progress
// reading that moves from 0 towards 0.99, never goes backwards, and is reported
// at most every 0.005 of progress or every quarter second.
//
// The engine downloads the streams of a video (video, audio) one after the
// other; each gets a share of the bar. The construction hint is corrected by
// what the output shows: a format announcement fixes the stream count, the first
// media destination fixes the order or reveals a single file, and a first stream
// that finishes without a sign of a second one collapses the model to one.
// Percentages of a non-media file (subtitles) say nothing about the streams and
// are ignored until the next media destination.
//
// processLine may be called from the reader threads of both pipes at once.
class ProgressGate final {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // `expectedStreams` below 2 counts as 1. A finite positive `sectionDuration`
    // (seconds) reads ffmpeg's time lines of a section download, one stream.
    // Without a clock the gate uses the steady clock.
    explicit ProgressGate(qint64 expectedStreams, std::optional<double> sectionDuration = std::nullopt,
                          Clock clock = {});

    ProgressGate(const ProgressGate&) = delete;
    ProgressGate& operator=(const ProgressGate&) = delete;

    // The reading to report for this line, or nothing when it brings nothing new.
    std::optional<ProgressDetail> processLine(const QString& line);

    // How long before an unchanged reading is reported again.
    static constexpr std::chrono::milliseconds repeatInterval{250};
    // Readings never pass it; a download of one file reaches it once the file
    // is whole (two streams end below it, and their merge follows).
    static constexpr double ceiling = 0.99;

private:
    struct Range {
        double start;
        double end;
    };

    // Both with the lock held.
    std::optional<ProgressDetail> emitIfNew(const ProgressDetail& reading);
    void recomputeRanges();
    std::optional<Range> rangeFor(qint64 index) const;

    const std::optional<double> sectionDuration_;
    const Clock clock_;

    std::mutex lock_;
    qint64 expectedStreams_ = 1;
    bool hasObservedFormatAnnouncement_ = false;
    qint64 currentStreamIndex_ = -1;
    std::map<qint64, qint64> streamTotals_;
    double highWaterMark_ = 0;
    double lastEmittedProgress_ = -1;
    std::optional<std::chrono::steady_clock::time_point> lastEmittedTime_;  // none: the distant past
    bool isAudioFirst_ = false;
    std::optional<double> lastSpeedBps_;
    std::optional<qint64> lastEtaSeconds_;
    bool isInNonMediaDestination_ = false;
    YtDlpService::FirstFragment firstFragment_ = YtDlpService::FirstFragment::initialisation;
};

}  // namespace quorvel

/*
 * Turns a stream of output lines into a rate-limited overall progress value. processLine tries
 * each line in a fixed order: downloader notice, section time, format announcement, destination,
 * percentage. Notices, announcements and destinations only adjust the model of streams, while
 * times and percentages go to emitIfNew, which maps a stream's own fraction into its share of the
 * bar. Parsing happens before the lock is taken; the stream model and the last reported values are
 * then read and changed under it.
 */
#include "ProgressGate.h"

#include "Numeric.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvel {

namespace {

// A first stream this small is a fragment list or a header, not the video.
constexpr qint64 kTinyStreamBytes = 65536;
constexpr double kLastStreamEnd = 0.98;
constexpr double kCeiling = ProgressGate::ceiling;

std::optional<double> validSectionDuration(std::optional<double> d) {
    if (d && std::isfinite(*d) && *d > 0) return d;
    return std::nullopt;
}

// Only positive totals are stored, so an overflow can only be upwards and the maximum is the right
// limit.
qint64 saturatingAdd(qint64 a, qint64 b) {
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) return std::numeric_limits<qint64>::max();
    return sum;
}

}  // namespace

ProgressGate::ProgressGate(qint64 expectedStreams, std::optional<double> sectionDuration, Clock clock)
    : sectionDuration_(validSectionDuration(sectionDuration)),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })) {
    expectedStreams_ = expectedStreams >= 2 ? expectedStreams : 1;
    // ffmpeg downloads a section as one stream.
    if (sectionDuration_) expectedStreams_ = 1;
    recomputeRanges();
}

// With four streams a slice is 0.245, so index 1 covers 0.245 to 0.49. An index outside the model
// has no range, and emitIfNew supplies its own.
std::optional<ProgressGate::Range> ProgressGate::rangeFor(qint64 index) const {
    if (index < 0 || index >= expectedStreams_) return std::nullopt;
    if (expectedStreams_ == 1) return Range{0, kCeiling};
    if (expectedStreams_ == 2) {
        // The video gets the larger share in either order: audio first splits 0.15 and 0.83, video
        // first 0.85 and 0.13.
        const double split = isAudioFirst_ ? 0.15 : 0.85;
        return index == 0 ? Range{0, split} : Range{split, kLastStreamEnd};
    }
    // Computed on demand: an announcement of many ids costs no memory.
    const double slice = kLastStreamEnd / static_cast<double>(expectedStreams_);
    return Range{static_cast<double>(index) * slice, static_cast<double>(index + 1) * slice};
}

// Matters only once the model is down to one stream: a later index folds back to 0 and the other
// streams' totals are dropped. An index of -1 stays, so the next media destination still counts as
// the first.
void ProgressGate::recomputeRanges() {
    if (expectedStreams_ != 1) return;
    if (currentStreamIndex_ > 0) currentStreamIndex_ = 0;
    std::erase_if(streamTotals_, [](const auto& entry) { return entry.first != 0; });
}

std::optional<ProgressDetail> ProgressGate::processLine(const QString& line) {
    if (const std::optional<YtDlpService::FirstFragment> numbering = YtDlpService::parseFragmentDownloader(line)) {
        const std::lock_guard guard(lock_);
        // Kept for later percentage lines: under initialisation, readings of fragment 0 are
        // dropped.
        firstFragment_ = *numbering;
        return std::nullopt;
    }
    // Whether fragment 0 counts depends on the downloader, known only under the lock.
    const bool isFirstFragment = YtDlpService::isFragmentInitLine(line);

    if (sectionDuration_ && !isFirstFragment) {
        if (const std::optional<double> t = YtDlpService::parseSectionTime(line)) {
            const double d = *sectionDuration_;
            std::optional<qint64> eta;
            if (const std::optional<double> s = YtDlpService::parseSectionSpeed(line); s && *s > 0) {
                // A time past the end counts as nothing left. For a 60 s section at 15 s and speed
                // 1.5, 45 / 1.5 gives 30 seconds.
                const double seconds = std::ceil(std::max(d - *t, 0.0) / *s);
                eta = Numeric::int64(seconds, 0, std::numeric_limits<qint64>::max());
            }
            const std::lock_guard guard(lock_);
            // A section is one stream, so 15 s of 60 s is 0.25 here and 0.2475 after mapping to
            // the 0 to 0.99 range.
            return emitIfNew(ProgressDetail(std::min(1.0, *t / d), std::nullopt, std::nullopt, eta));
        }
    }

    if (const std::optional<QStringList> ids = YtDlpService::parseFormatAnnouncement(line)) {
        const bool audioFirst = ids->size() >= 2 && YtDlpService::isKnownAudioFormatId(ids->first());
        const std::lock_guard guard(lock_);
        hasObservedFormatAnnouncement_ = true;
        // A section stays one stream however many formats are announced, and an empty list counts
        // as one.
        expectedStreams_ = sectionDuration_ ? 1 : std::max<qint64>(ids->size(), 1);
        if (audioFirst) isAudioFirst_ = true;
        recomputeRanges();
        return std::nullopt;
    }

    const std::optional<QString> destination = YtDlpService::parseDestinationPath(line);
    if (!destination) {
        const std::optional<ProgressDetail> reading =
            YtDlpService::parseProgressDetail(line, YtDlpService::FirstFragment::media);
        if (!reading) return std::nullopt;
        const std::lock_guard guard(lock_);
        if (isInNonMediaDestination_) return std::nullopt;
        if (isFirstFragment && firstFragment_ == YtDlpService::FirstFragment::initialisation) return std::nullopt;
        return emitIfNew(*reading);
    }

    // Subtitles, thumbnails, metadata and fragment lists are not streams.
    if (YtDlpService::isNonMediaDestination(*destination)) {
        const std::lock_guard guard(lock_);
        isInNonMediaDestination_ = true;
        return std::nullopt;
    }
    const bool audio = YtDlpService::isAudioDestination(*destination);
    const bool intermediate = YtDlpService::isIntermediateStreamDestination(*destination);

    const std::lock_guard guard(lock_);
    isInNonMediaDestination_ = false;
    // The index starts at -1, so the first media destination makes it 0. It stops at the last
    // stream; further destinations share that stream's range.
    if (currentStreamIndex_ < expectedStreams_ - 1) ++currentStreamIndex_;
    if (currentStreamIndex_ == 0) {
        if (audio) {
            isAudioFirst_ = true;
            recomputeRanges();
        } else if (!hasObservedFormatAnnouncement_ && !intermediate) {
            // The engine writes the final file directly: nothing will be merged.
            expectedStreams_ = 1;
            recomputeRanges();
        }
    }
    return std::nullopt;
}

// The steps depend on their order: the model may collapse to one stream first, then the total is
// stored, and only then are range and sum taken from both. A suppressed reading still leaves those
// model changes behind, but not a new high-water mark.
std::optional<ProgressDetail> ProgressGate::emitIfNew(const ProgressDetail& reading) {
    // NaN is replaced first because clamp cannot bring it into range.
    const double e = std::isnan(reading.progress) ? 0.0 : std::clamp(reading.progress, 0.0, 1.0);
    // Readings that come before any destination count for stream 0.
    const qint64 k = std::max<qint64>(currentStreamIndex_, 0);

    bool tiny = false;
    if (reading.totalBytes) {
        tiny = *reading.totalBytes > 0 && *reading.totalBytes < kTinyStreamBytes;
    } else if (const auto it = streamTotals_.find(k); it != streamTotals_.end()) {
        tiny = it->second >= 1 && it->second < kTinyStreamBytes;
    }

    // The first stream finished without any sign of a second one: it was the whole download.
    if (currentStreamIndex_ <= 0 && !hasObservedFormatAnnouncement_ && expectedStreams_ >= 2 && e >= 0.999 && !tiny) {
        expectedStreams_ = 1;
        recomputeRanges();
    }

    // A tiny total for the first of several streams would distort the sum, so it is left out
    // unless audio comes first.
    if (reading.totalBytes && *reading.totalBytes > 0 &&
        (expectedStreams_ < 2 || currentStreamIndex_ > 0 || *reading.totalBytes >= kTinyStreamBytes || isAudioFirst_))
        streamTotals_[k] = *reading.totalBytes;

    // A later announcement with fewer ids can leave the index beyond the model; progress then runs
    // from the last mark to 0.98.
    const Range range = rangeFor(k).value_or(Range{highWaterMark_, kLastStreamEnd});

    std::optional<qint64> total = reading.totalBytes;
    if (expectedStreams_ == 1) {
        if (const auto it = streamTotals_.find(0); it != streamTotals_.end()) total = it->second;
    } else if (!streamTotals_.empty()) {
        // The sum covers the streams known so far, so it grows: 80 MB during the video, 85 MB once
        // a 5 MB audio stream reports.
        qint64 sum = 0;
        for (const auto& [index, bytes] : streamTotals_)
            if (index < expectedStreams_) sum = saturatingAdd(sum, bytes);
        total = sum;
    }

    // With video first, half of the video gives 0.425 and half of the audio 0.85 + 0.13 * 0.5 =
    // 0.915.
    double mapped = range.start + (range.end - range.start) * e;
    // A changed order or stream count can move the range down; the mark keeps the bar from going
    // back.
    mapped = std::max(mapped, highWaterMark_);
    mapped = std::min(mapped, kCeiling);

    const auto now = clock_();
    const double delta = mapped - lastEmittedProgress_;
    const bool due = !lastEmittedTime_ || now - *lastEmittedTime_ >= repeatInterval;
    // The first reading passes because the last progress starts at -1. Near a stream's end a step
    // of 0.001 is enough, so the finish is not held back.
    if (!(delta >= 0.005 || (e >= 0.999 && delta >= 0.001) || due || lastEmittedProgress_ < 0)) return std::nullopt;

    if (reading.speedBps && std::isfinite(*reading.speedBps) && *reading.speedBps >= 0)
        lastSpeedBps_ = reading.speedBps;
    if (reading.etaSeconds && *reading.etaSeconds >= 0) lastEtaSeconds_ = reading.etaSeconds;
    highWaterMark_ = mapped;
    lastEmittedProgress_ = mapped;
    lastEmittedTime_ = now;
    // A reading without speed or remaining time repeats the last usable one.
    return ProgressDetail(mapped, total, reading.speedBps ? reading.speedBps : lastSpeedBps_,
                          reading.etaSeconds ? reading.etaSeconds : lastEtaSeconds_);
}

}  // namespace quorvel

#pragma once

#include <QString>

#include <optional>

namespace quorvel {

struct ProgressDetail;

// Text forms of sizes, speeds, remaining times, time codes, trim ranges and the
// one-line progress summary. Units and summary parts go through the translation
// table (context "DownloadFormat"); sizes and speeds use the default QLocale's
// separators. Safe on any thread.
namespace DownloadFormat {

// Byte count in steps of 1,024 ("1.5 KB"); negative counts count as 0.
QString bytes(qint64 count);

// Bytes per second in steps of 1,024 ("2.5 MB/s"); "–" unless finite and positive.
QString speed(double bytesPerSecond);

// Remaining seconds: "45s", "2m 5s", and only minutes ("100m") from 6,000 s.
QString eta(qint64 seconds);

// Whole seconds clamped to 0...14,400: "1:01" below an hour, "1:02:05" from one.
QString timecode(double seconds);
// The same for a length measured in a file, shown as it is past four hours too
// ("5:00:00"); negative and not-a-number lengths show as zero.
QString lengthTimecode(double seconds);

// "0:30–1:45"; absent unless both offsets are present and from < to.
std::optional<QString> trimRange(std::optional<double> from, std::optional<double> to);

// "50% · 5 MB of 10 MB · 1 MB/s · ETA 5s": the parts present in the reading.
QString summary(double progress, std::optional<qint64> totalBytes, std::optional<double> speedBps,
                std::optional<qint64> etaSeconds);
QString summary(const ProgressDetail& detail);

}  // namespace DownloadFormat
}  // namespace quorvel

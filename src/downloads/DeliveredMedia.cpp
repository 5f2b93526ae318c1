#include "DeliveredMedia.h"

#include "DownloadFormat.h"

#include <algorithm>
#include <cmath>

namespace quorvel::DeliveredMedia {

namespace {

// Whether any format has the stream; absent when no format says.
std::optional<bool> offers(const QList<VideoFormat>& formats, std::optional<QString> VideoFormat::*codec) {
    bool told = false;
    for (const VideoFormat& format : formats) {
        const std::optional<QString>& value = format.*codec;
        if (!value || value->isEmpty()) continue;
        if (*value != QLatin1String("none")) return true;
        told = true;
    }
    if (told && std::all_of(formats.cbegin(), formats.cend(), [codec](const VideoFormat& format) {
            return (format.*codec).value_or(QString()) == QLatin1String("none");
        }))
        return false;
    return std::nullopt;
}

}  // namespace

SourceStreams ofDetails(const std::optional<VideoMetadata>& details) {
    if (!details || !details->formats || details->formats->isEmpty()) return {};
    return {offers(*details->formats, &VideoFormat::vcodec), offers(*details->formats, &VideoFormat::acodec)};
}

SourceStreams withAnnounced(SourceStreams source, const std::optional<YtDlpService::AnnouncedStreams>& announced) {
    if (!announced) return source;
    if (announced->picture) source.picture = true;
    if (announced->sound) source.sound = true;
    return source;
}

Expectation expected(const DownloadOptions& options, const SourceStreams& source, std::optional<double> length) {
    Expectation e;
    e.length = length;
    if (options.isAudioOnly()) {
        e.sound = true;
    } else {
        e.picture = source.picture.value_or(false);
        e.sound = source.sound.value_or(false);
    }
    return e;
}

std::optional<double> askedLength(std::optional<double> trimIn, std::optional<double> trimOut,
                                  std::optional<double> sourceLength) {
    const double start = trimIn && std::isfinite(*trimIn) && *trimIn > 0 ? *trimIn : 0;
    std::optional<double> end = trimOut && std::isfinite(*trimOut) && *trimOut > 0 ? trimOut : std::nullopt;
    if (sourceLength && std::isfinite(*sourceLength) && *sourceLength > 0)
        end = end ? std::min(*end, *sourceLength) : *sourceLength;
    if (!end || *end <= start) return std::nullopt;
    return *end - start;
}

bool lastsAsAsked(double actual, double asked) {
    return actual >= asked - std::max(1.0, asked / 100) && actual <= asked + std::max(30.0, asked);
}

std::optional<QString> problem(const FFmpegService::MediaReading& reading, const Expectation& expected,
                               const QString& subject) {
    using Kind = FFmpegService::MediaReading::Kind;
    if (reading.kind == Kind::unreadable) return subject + QStringLiteral(" could not be read as audio or video.");
    if (reading.kind != Kind::read || !reading.probe) return std::nullopt;
    const EditorCompatibility::Probe& probe = *reading.probe;
    if (!probe.videoCodec && !probe.audioCodec) return subject + QStringLiteral(" holds neither picture nor sound.");
    if (expected.picture && !probe.videoCodec) return subject + QStringLiteral(" has no picture.");
    if (expected.sound && !probe.audioCodec) return subject + QStringLiteral(" has no sound.");
    if (expected.length && probe.duration && !lastsAsAsked(*probe.duration, *expected.length))
        return subject +
               QStringLiteral(" lasts %1, not the %2 asked for.")
                   .arg(DownloadFormat::timecode(*probe.duration), DownloadFormat::timecode(*expected.length));
    return std::nullopt;
}

}  // namespace quorvel::DeliveredMedia

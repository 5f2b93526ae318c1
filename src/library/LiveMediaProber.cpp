/*
 * Turns a local file into its kind, duration and picture height. probe() gets ffprobe's path from
 * the resolver, lets FFmpegService read the file through the runner, and hands the reading to
 * result(), which works on that reading alone. A failed step ends it with an absent result.
 */
#include "LiveMediaProber.h"

#include "FFmpegService.h"
#include "LiveBinaryResolver.h"
#include "Numeric.h"

namespace quorvel {

LiveMediaProber::LiveMediaProber(std::shared_ptr<BinaryResolving> resolver, std::shared_ptr<ProcessRunning> runner)
    : resolver_(resolver ? std::move(resolver)
                         : std::make_shared<LiveBinaryResolver>(std::make_shared<SidecarIntegrity>())),
      runner_(runner ? std::move(runner) : ProcessRunner::defaultRunner()) {}

std::optional<MediaProbeResult> LiveMediaProber::probe(const QUrl& fileUrl, std::stop_token stop) {
    if (stop.stop_requested() || !fileUrl.isLocalFile()) return std::nullopt;
    const SidecarResolution ffprobe = resolver_->ffprobePath();
    if (!ffprobe) return std::nullopt;
    const auto probe = FFmpegService::probeForEditing(fileUrl.toLocalFile(), ffprobe.value().path, *runner_, stop);
    if (!probe) return std::nullopt;
    return result(*probe);
}

std::optional<MediaProbeResult> LiveMediaProber::result(const EditorCompatibility::Probe& probe) {
    MediaProbeResult r;
    // Video is tested first, so a file with both codecs counts as video. A height of 0 is left
    // unset rather than passed on, and audio carries none.
    if (probe.videoCodec) {
        r.kind = LibraryMediaKind::video;
        if (probe.height && *probe.height >= 1) r.height = probe.height;
    } else if (probe.audioCodec) {
        r.kind = LibraryMediaKind::audio;
    } else {
        return std::nullopt;
    }
    if (probe.duration) r.duration = Numeric::mediaDuration(*probe.duration);
    return r;
}

}  // namespace quorvel

#pragma once

#include "Result.h"
#include "SidecarIntegrity.h"

#include <QString>

namespace quorvel {

// A tool found and trusted.
struct ResolvedSidecar {
    enum class Origin { bundled, systemFallback };
    QString path;      // absolute path of the executable to run
    QString filename;  // the name asked for: "yt-dlp", "ffmpeg" or "ffprobe"
    Origin origin = Origin::bundled;
    friend bool operator==(const ResolvedSidecar&, const ResolvedSidecar&) = default;
};

// Why a tool was not found or not trusted; description() is shown to the user.
struct SidecarResolutionFailure {
    enum class Kind { notFound, integrityRejected };

    static SidecarResolutionFailure notFound(QString name) { return {Kind::notFound, std::move(name), {}}; }
    static SidecarResolutionFailure integrityRejected(QString name, SidecarIntegrity::Verdict verdict) {
        return {Kind::integrityRejected, std::move(name), std::move(verdict)};
    }

    QString description() const;

    Kind kind = Kind::notFound;
    QString name;
    SidecarIntegrity::Verdict verdict;  // integrityRejected only
    friend bool operator==(const SidecarResolutionFailure&, const SidecarResolutionFailure&) = default;
};

using SidecarResolution = Result<ResolvedSidecar, SidecarResolutionFailure>;

// Finds and verifies the application's tools. Each call may hash a file, so call
// it off the GUI thread. Never answers `cancelled`.
class BinaryResolving {
public:
    virtual ~BinaryResolving() = default;
    virtual SidecarResolution ytDlpPath() = 0;
    virtual SidecarResolution ffmpegPath() = 0;
    // ffprobe is run like the others, so it is verified like them.
    virtual SidecarResolution ffprobePath() = 0;
};

}  // namespace quorvel

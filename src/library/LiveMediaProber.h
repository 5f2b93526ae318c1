#pragma once

#include "BinaryResolving.h"
#include "EditorCompatibility.h"
#include "MediaProbing.h"
#include "ProcessRunning.h"

#include <memory>

namespace quorvel {

// Probes with the installation's verified ffprobe, through the process runner.
class LiveMediaProber final : public MediaProbing {
public:
    // Null arguments: a resolver over the installation's tools, the shared runner.
    explicit LiveMediaProber(std::shared_ptr<BinaryResolving> resolver = {},
                             std::shared_ptr<ProcessRunning> runner = {});

    std::optional<MediaProbeResult> probe(const QUrl& fileUrl, std::stop_token stop) override;

    // Cover art does not make a file a video: the probe reading already leaves
    // attached pictures out of its video codec.
    static std::optional<MediaProbeResult> result(const EditorCompatibility::Probe& probe);

private:
    std::shared_ptr<BinaryResolving> resolver_;
    std::shared_ptr<ProcessRunning> runner_;
};

}  // namespace quorvel

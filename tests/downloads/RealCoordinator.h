#pragma once

// The real job runner for the tests that run whole downloads through the
// engine: the live process runner and the verified tools of the build tree.

#include "ArtifactStoring.h"
#include "DownloadQueueCoordinator.h"
#include "LiveBinaryResolver.h"
#include "LiveProcessRunner.h"
#include "MainThreadExecutor.h"
#include "SidecarIntegrity.h"

#include <memory>

namespace quorvel::test {

inline std::shared_ptr<JobRunning> makeRealCoordinator(qint64 maxConcurrent, std::shared_ptr<ArtifactStoring> artifacts,
                                                       std::shared_ptr<MainThreadExecutor> executor) {
    return std::make_shared<DownloadQueueCoordinator>(
        maxConcurrent, std::make_shared<LiveProcessRunner>(), std::move(artifacts),
        std::make_shared<LiveBinaryResolver>(std::make_shared<SidecarIntegrity>()), std::move(executor));
}

}  // namespace quorvel::test

#pragma once

// The real job runner for the tests that run whole downloads through the
// engine: the live process runner and the verified tools of the build tree.
//
// The job runner plugs in here. Until it does this gives nothing, and the tests
// that need it skip (the helper program exits with 77).

#include "ArtifactStoring.h"
#include "JobRunning.h"
#include "MainThreadExecutor.h"

#include <memory>

namespace quorvel::test {

inline std::shared_ptr<JobRunning> makeRealCoordinator(qint64 maxConcurrent, std::shared_ptr<ArtifactStoring> artifacts,
                                                       std::shared_ptr<MainThreadExecutor> executor) {
    Q_UNUSED(maxConcurrent);
    Q_UNUSED(artifacts);
    Q_UNUSED(executor);
    return nullptr;
}

}  // namespace quorvel::test

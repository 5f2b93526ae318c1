/*
 * Compares the free bytes of a volume with the expected size plus the headroom, for one path or
 * for both places a job writes to. The job check runs the single check twice and picks which
 * result to report.
 */
#include "DiskSpacePolicy.h"

#include <limits>

namespace quorvel::DiskSpacePolicy {

Assessment hasSufficientSpace(const QString& destinationPath, std::optional<qint64> expectedBytes,
                              const DiskSpaceChecking& checker) {
    const std::optional<qint64> available = checker.availableFreeBytes(destinationPath);
    if (!available) return {true, std::nullopt, minimumHeadroomBytes};
    const qint64 expected = expectedBytes.value_or(0);
    // Tests before adding, because the sum could overflow; it is capped at the largest qint64
    // instead. An expected 1,000,000,000 bytes requires 1,524,288,000.
    const qint64 required = expected > std::numeric_limits<qint64>::max() - minimumHeadroomBytes
                                ? std::numeric_limits<qint64>::max()
                                : expected + minimumHeadroomBytes;
    return {*available >= required, available, required};
}

Assessment hasSufficientSpaceForJob(const QString& destinationPath, const QString& workspaceBaseDirectory,
                                    std::optional<qint64> expectedBytes, const DiskSpaceChecking& checker) {
    const Assessment destination = hasSufficientSpace(destinationPath, expectedBytes, checker);
    Assessment workspace = hasSufficientSpace(workspaceBaseDirectory, expectedBytes, checker);
    workspace.volume = Volume::workspace;
    // If just one volume is too small, that one decides. Otherwise a known figure is preferred to
    // an unknown one, then the smaller; a tie names the destination.
    if (destination.sufficient != workspace.sufficient) return destination.sufficient ? workspace : destination;
    if (!workspace.available) return destination;
    if (!destination.available) return workspace;
    return *workspace.available < *destination.available ? workspace : destination;
}

}  // namespace quorvel::DiskSpacePolicy

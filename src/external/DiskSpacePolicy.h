#pragma once

#include "DiskSpaceChecking.h"

#include <optional>

namespace quorvel {

// Whether a download fits: its expected size plus a fixed headroom must be free.
// Unknown free space never blocks a download.
namespace DiskSpacePolicy {

inline constexpr qint64 minimumHeadroomBytes = 524288000;  // 500 MiB

// The volume an assessment measured.
enum class Volume { destination, workspace };

struct Assessment {
    bool sufficient = true;
    std::optional<qint64> available;
    qint64 required = minimumHeadroomBytes;
    Volume volume = Volume::destination;
    friend bool operator==(const Assessment&, const Assessment&) = default;
};

Assessment hasSufficientSpace(const QString& destinationPath, std::optional<qint64> expectedBytes,
                              const DiskSpaceChecking& checker);

// A job writes into its workspace first and moves the file to its destination
// afterwards, and the two may lie on different volumes: both must fit it. The
// answer is the assessment of the tighter of the two, naming its volume.
Assessment hasSufficientSpaceForJob(const QString& destinationPath, const QString& workspaceBaseDirectory,
                                    std::optional<qint64> expectedBytes, const DiskSpaceChecking& checker);

}  // namespace DiskSpacePolicy
}  // namespace quorvel

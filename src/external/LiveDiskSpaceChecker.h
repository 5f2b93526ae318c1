#pragma once

#include "DiskSpaceChecking.h"

namespace quorvel {

// Measures the nearest existing ancestor of the path ("/" at worst), so a
// download folder that does not exist yet is measured on the volume that will
// hold it.
class LiveDiskSpaceChecker final : public DiskSpaceChecking {
public:
    std::optional<qint64> availableFreeBytes(const QString& path) const override;
};

}  // namespace quorvel

#pragma once

#include <QString>

#include <optional>

namespace quorvel {

// Free space of the volume that holds (or will hold) a path.
class DiskSpaceChecking {
public:
    virtual ~DiskSpaceChecking() = default;
    // Bytes available to this user; absent when unknown.
    virtual std::optional<qint64> availableFreeBytes(const QString& path) const = 0;
};

}  // namespace quorvel

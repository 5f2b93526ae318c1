#pragma once

#include <QtGlobal>

#include <optional>

namespace quorvel {

// One progress reading parsed from the engine's output.
struct ProgressDetail {
    double progress = 0.0;                  // fraction done, 0 to 1
    std::optional<qint64> totalBytes = {};  // expected size of the whole download
    std::optional<double> speedBps = {};    // current speed in bytes per second
    std::optional<qint64> etaSeconds = {};  // remaining time as the engine reports it

    ProgressDetail() = default;
    explicit ProgressDetail(double progress, std::optional<qint64> totalBytes = std::nullopt,
                            std::optional<double> speedBps = std::nullopt,
                            std::optional<qint64> etaSeconds = std::nullopt)
        : progress(progress), totalBytes(totalBytes), speedBps(speedBps), etaSeconds(etaSeconds) {}

    bool operator==(const ProgressDetail&) const = default;
};

}  // namespace quorvel

#pragma once

#include "ProcessRunning.h"

#include <QByteArray>
#include <QByteArrayView>

#include <mutex>

namespace quorvel {

// Keeps the output a run returns: everything when uncapped, otherwise the last
// `cap` bytes. Trimming happens once per trimSlack bytes of excess, so a capped
// buffer holds at most cap + trimSlack + one chunk. Thread-safe.
class BoundedDataBuffer {
public:
    static constexpr qint64 trimSlack = 32768;

    explicit BoundedDataBuffer(ProcessRunner::OutputLimit limit);

    void append(QByteArrayView chunk);
    // A copy of the retained bytes, never more than the cap.
    QByteArray snapshot() const;

private:
    mutable std::mutex mutex_;
    QByteArray data_;
    const ProcessRunner::OutputLimit limit_;
};

}  // namespace quorvel

#include "BoundedDataBuffer.h"

namespace quorvel {

BoundedDataBuffer::BoundedDataBuffer(ProcessRunner::OutputLimit limit) : limit_(limit) {}

void BoundedDataBuffer::append(QByteArrayView chunk) {
    if (chunk.isEmpty()) return;
    std::lock_guard lock(mutex_);
    data_.append(chunk);
    // Compared without adding to the cap, which may be as large as qint64 allows.
    if (limit_.isCapped() && data_.size() - trimSlack > *limit_.bytes) data_.remove(0, data_.size() - *limit_.bytes);
}

QByteArray BoundedDataBuffer::snapshot() const {
    std::lock_guard lock(mutex_);
    if (limit_.isCapped() && data_.size() > *limit_.bytes) return data_.right(*limit_.bytes);
    return data_;
}

}  // namespace quorvel

#pragma once

#include "Lifetime.h"
#include "MainThreadExecutor.h"
#include "SerialExecutor.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace quorvel {

// Reads opened link files on a worker thread, so a large or slow file never
// holds up the window. Batches are read one at a time in the order asked for,
// and each batch's links come back on the main thread, in file order, after the
// ones of earlier batches. Nothing comes back once the reader is gone.
class LinkFileReader {
public:
    explicit LinkFileReader(std::shared_ptr<MainThreadExecutor> mainThread);
    // Finishes the batches already asked for; their links are dropped.
    ~LinkFileReader() = default;

    void read(QStringList paths, std::function<void(const QStringList& links)> deliver);

private:
    const std::shared_ptr<MainThreadExecutor> mainThread_;
    // Destroyed after the worker has finished, so late deliveries find it gone.
    LifetimeToken lifetime_;
    SerialExecutor worker_;
};

}  // namespace quorvel

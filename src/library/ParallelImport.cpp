#include "ParallelImport.h"

#include "Timestamp.h"
#include "WorkerPool.h"

#include <QThread>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace quorvel::ParallelImport {

namespace {

// What the probes found, shared by the probing threads and the main thread's
// hand-overs; every field is guarded by `mutex`.
struct Shared {
    struct File {
        bool probed = false;
        std::optional<IndexedEntry> entry;  // absent: unreadable
    };

    std::mutex mutex;
    std::vector<File> files;
    size_t inOrder = 0;               // the files before it are probed and queued below
    std::vector<IndexedEntry> ready;  // probed entries in order, not yet handed over
    qint64 looked = 0;                // since the last hand-over
    qint64 unreadable = 0;            // since the last hand-over
    bool handOverPosted = false;      // a hand-over waits for the main thread
    std::function<void(Delivery)> deliver;

    // The counts, and the entries once there are `batch` of them (all of them
    // when `last`, also those probed past a gap a stop left).
    Delivery take(size_t batch, bool last) {
        std::lock_guard lock(mutex);
        Delivery delivery;
        delivery.looked = std::exchange(looked, 0);
        delivery.unreadable = std::exchange(unreadable, 0);
        if (last) {
            for (size_t i = inOrder; i < files.size(); ++i)
                if (files[i].probed && files[i].entry) ready.push_back(std::move(*files[i].entry));
            inOrder = files.size();
        }
        if (last || ready.size() >= batch) delivery.entries = std::exchange(ready, {});
        delivery.last = last;
        handOverPosted = false;
        return delivery;
    }
};

}  // namespace

int threadCount() {
    return std::clamp(QThread::idealThreadCount(), 1, 8);
}

void probe(const QStringList& paths, MediaProbing& prober, LibraryFileSystem& fileSystem, int threads, int batch,
           std::stop_token stop, const Hop& hop, std::function<void(Delivery)> deliver) {
    auto shared = std::make_shared<Shared>();
    shared->files.resize(size_t(paths.size()));
    shared->deliver = std::move(deliver);
    const auto handOver = [shared, hop, batch = size_t(std::max(1, batch))](bool last) {
        hop([shared, batch, last] {
            Delivery delivery = shared->take(batch, last);
            if (last || delivery.looked > 0 || !delivery.entries.empty()) shared->deliver(std::move(delivery));
        });
    };

    std::atomic<qsizetype> next{0};
    {
        WorkerPool pool(threads);
        for (int t = 0; t < std::min<qsizetype>(std::max(1, threads), paths.size()); ++t)
            pool.post([&] {
                lowerThisThreadsPriority();
                for (qsizetype i = next++; i < paths.size() && !stop.stop_requested(); i = next++) {
                    const QUrl fileUrl = QUrl::fromLocalFile(paths[i]);
                    const std::optional<MediaProbeResult> result = prober.probe(fileUrl, stop);
                    // A probe cut short says nothing about the file.
                    if (stop.stop_requested()) return;
                    std::optional<IndexedEntry> entry;
                    if (result)
                        entry.emplace(LibraryEntry::fromImportedFile(fileUrl, *result, fileSystem.fileSize(paths[i]),
                                                                     Timestamp::now()));
                    bool post = false;
                    {
                        std::lock_guard lock(shared->mutex);
                        Shared::File& slot = shared->files[size_t(i)];
                        slot.probed = true;
                        slot.entry = std::move(entry);
                        ++shared->looked;
                        if (!slot.entry) ++shared->unreadable;
                        while (shared->inOrder < shared->files.size() && shared->files[shared->inOrder].probed) {
                            Shared::File& done = shared->files[shared->inOrder++];
                            if (done.entry) shared->ready.push_back(std::move(*done.entry));
                            done.entry.reset();
                        }
                        post = !std::exchange(shared->handOverPosted, true);
                    }
                    if (post) handOver(false);
                }
            });
    }  // joined: every probe has ended
    handOver(true);
}

}  // namespace quorvel::ParallelImport

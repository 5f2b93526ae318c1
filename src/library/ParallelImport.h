#pragma once

#include "LibraryEntryKeys.h"
#include "LibraryFileSystem.h"
#include "MediaProbing.h"

#include <QStringList>

#include <functional>
#include <stop_token>
#include <vector>

namespace quorvel {

// The probing of one import's new files, several at once: what it found,
// handed to the main thread in the order the files were found.
namespace ParallelImport {

// One hand-over to the main thread.
struct Delivery {
    std::vector<IndexedEntry> entries;  // the next files found readable, in order
    qint64 looked = 0;                  // files probed since the last hand-over
    qint64 unreadable = 0;              // of those, the ones with no audio or video
    bool last = false;                  // nothing comes after it
};

// Runs `task` on the main thread (or drops it once its owner is gone); callable
// from any thread.
using Hop = std::function<void(std::function<void()>)>;

// As many probes at once as the machine has cores, a few at most: each is a
// process of its own.
int threadCount();

// Probes `paths` (standardized paths of media files new to the library) on up
// to `threads` threads, and blocks the calling worker until every one is done
// or `stop` is requested (probes running then are stopped). `deliver` runs on
// the main thread through `hop`: counts as files are probed (coalesced while
// the main thread is busy), entries once at least `batch` of them are ready in
// order, and everything left in the last delivery, also after a stop (the
// files probed before it). Entries are made with `fileSystem`'s size and the
// time of their probe.
void probe(const QStringList& paths, MediaProbing& prober, LibraryFileSystem& fileSystem, int threads, int batch,
           std::stop_token stop, const Hop& hop, std::function<void(Delivery)> deliver);

}  // namespace ParallelImport
}  // namespace quorvel

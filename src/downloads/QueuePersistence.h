#pragma once

#include "AppSettings.h"
#include "Debouncer.h"
#include "DownloadItem.h"
#include "Lifetime.h"
#include "MainThreadExecutor.h"

#include <QList>
#include <QSet>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace quorvel {

class QueueStoring;

// Keeps the queue file in step with the download engine's list. Reads the stored
// queue and settings once; holds every save and flush asked for until the engine
// has merged them; paces saves (a burst waits for a pause, progress asks at most
// once per interval, endings and urgent changes write at once); and hands back the
// finished items the store pruned from its copy of the list.
//
// A part of the engine, on the GUI thread: it never waits for the store, whose
// answers come back through the main-thread executor.
class QueuePersistence {
public:
    struct Timing {
        std::chrono::milliseconds saveDebounce{300};
        // However many changes follow, the first one waits no longer than this.
        std::chrono::milliseconds saveMaxWait{Debouncer::defaultMaxWait};
        // Progress reports ask for a save at most this often.
        std::chrono::milliseconds progressSaveInterval{2000};
    };
    using Read = std::function<void(const QList<DownloadItem>& stored, const AppSettings& settings)>;
    // Takes the finished items the store dropped out of the list (by id).
    using Pruned = std::function<void(const QSet<QUuid>& ids)>;

    // `items` is the engine's list, read when a save is written.
    QueuePersistence(std::shared_ptr<QueueStoring> store, std::shared_ptr<MainThreadExecutor> executor,
                     const QList<DownloadItem>& items, Timing timing, Pruned pruned);
    QueuePersistence(const QueuePersistence&) = delete;
    QueuePersistence& operator=(const QueuePersistence&) = delete;

    // Reads the stored queue and settings and hands both to `read` on the GUI
    // thread. False, reading nothing, when a read has already started.
    bool read(Read read);
    // The stored queue is merged into the list: saves begin. Writes the list now,
    // unless it is empty and nothing waits for a save; the flushes asked for
    // meanwhile, then `done`, run once that write is over.
    void startSaving(std::function<void()> done);
    bool isLoaded() const { return loaded_; }

    // A change of the list: saved after a pause in changes, or now.
    void requestSave(bool immediate);
    // An item's status was written: an ending or an urgent change is saved now,
    // progress at most once per interval, any other change after a pause.
    void statusWritten(const DownloadStatus& status, bool urgent);
    // Drops the waiting save and writes the list now; `done` hears whether it was
    // written (after the merge while the read is under way; at once, with false,
    // when no read has started).
    void flush(std::function<void(bool written)> done = {});
    // Runs `done` once a save of the list as it is now, or later, is on disk: a
    // save that fails leaves it waiting for the next one that succeeds. Asks for
    // a save after a pause in changes, or at once when `now`; before the merge,
    // for the merge's save.
    void whenSaved(std::function<void()> done, bool now = false);

private:
    void write(QList<DownloadItem> snapshot, std::function<void(bool written)> attempted = {});

    const std::shared_ptr<QueueStoring> store_;
    const std::shared_ptr<MainThreadExecutor> executor_;
    const QList<DownloadItem>& items_;
    const Timing timing_;
    const Pruned pruned_;

    Debouncer scheduled_;
    MainThreadExecutor::Clock::time_point lastSavedAt_ = MainThreadExecutor::Clock::time_point::min();
    bool readStarted_ = false;
    bool loaded_ = false;
    bool saveRequestedBeforeLoad_ = false;
    std::vector<std::function<void(bool)>> flushesAfterLoad_;
    // Waiting for the next write that succeeds, whichever kind it is.
    std::vector<std::function<void()>> waitingForDisk_;

    // Answers that outlive a call hold this weakly.
    LifetimeToken lifetime_;
};

}  // namespace quorvel

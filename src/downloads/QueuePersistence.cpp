#include "QueuePersistence.h"

#include "QueueStoring.h"

#include <optional>
#include <utility>

namespace quorvel {

QueuePersistence::QueuePersistence(std::shared_ptr<QueueStoring> store, std::shared_ptr<MainThreadExecutor> executor,
                                   const QList<DownloadItem>& items, Timing timing, Pruned pruned)
    : store_(std::move(store)),
      executor_(std::move(executor)),
      items_(items),
      timing_(timing),
      pruned_(std::move(pruned)),
      scheduled_(executor_, timing_.saveDebounce, timing_.saveMaxWait) {}

bool QueuePersistence::read(Read read) {
    if (readStarted_) return false;
    readStarted_ = true;

    struct Answers {
        std::optional<QList<DownloadItem>> items;
        std::optional<AppSettings> settings;
    };
    auto answers = std::make_shared<Answers>();
    LifetimeWatch alive = lifetime_.watch();
    std::shared_ptr<MainThreadExecutor> executor = executor_;
    // Runs on the GUI thread once each answer is in.
    auto finish = [alive, answers, read = std::move(read)] {
        if (alive.expired() || !answers->items || !answers->settings) return;
        read(*answers->items, *answers->settings);
    };
    store_->loadItems([executor, answers, finish](const QList<DownloadItem>& items) {
        executor->post([answers, finish, items] {
            answers->items = items;
            finish();
        });
    });
    store_->loadSettings([executor, answers, finish](const AppSettings& settings) {
        executor->post([answers, finish, settings] {
            answers->settings = settings;
            finish();
        });
    });
    return true;
}

void QueuePersistence::startSaving(std::function<void()> done) {
    loaded_ = true;
    const bool save = !items_.isEmpty() || saveRequestedBeforeLoad_ || !waitingForDisk_.empty();
    saveRequestedBeforeLoad_ = false;
    auto attempted = [flushes = std::exchange(flushesAfterLoad_, {}), done = std::move(done)](bool written) {
        for (const auto& flushed : flushes) flushed(written);
        if (done) done();
    };
    // Nothing to write: the file holds the list as it is.
    if (save) {
        write(items_, std::move(attempted));
    } else {
        attempted(true);
    }
}

void QueuePersistence::requestSave(bool immediate) {
    // Never over the stored queue before it has been read; the merge saves.
    if (!loaded_) {
        saveRequestedBeforeLoad_ = true;
        return;
    }
    if (immediate) {
        scheduled_.cancel();
        write(items_);
        return;
    }
    // The list is taken when the wait is over: a waiting save holds no copy of
    // it, and each change made meanwhile costs no copy either.
    scheduled_.schedule([this] { write(items_); });
}

void QueuePersistence::statusWritten(const DownloadStatus& status, bool urgent) {
    const auto now = executor_->now();
    if (status.isTerminal() || urgent) {
        lastSavedAt_ = now;
        requestSave(true);
    } else if (status.kind == DownloadStatus::Kind::downloading) {
        // Progress asks for a save at most once per interval; the report itself is shown at once.
        if (lastSavedAt_ == MainThreadExecutor::Clock::time_point::min() ||
            now - lastSavedAt_ >= timing_.progressSaveInterval) {
            lastSavedAt_ = now;
            requestSave(false);
        }
    } else {
        lastSavedAt_ = now;
        requestSave(false);
    }
}

void QueuePersistence::flush(std::function<void(bool written)> done) {
    if (!loaded_) {
        if (readStarted_) {
            flushesAfterLoad_.push_back(done ? std::move(done) : [](bool) {});
        } else if (done) {
            done(false);
        }
        return;
    }
    scheduled_.cancel();
    write(items_, std::move(done));
}

void QueuePersistence::whenSaved(std::function<void()> done, bool now) {
    waitingForDisk_.push_back(std::move(done));
    requestSave(now);
}

void QueuePersistence::write(QList<DownloadItem> snapshot, std::function<void(bool written)> attempted) {
    // Every write holds the list as it is now: those waiting for the disk are
    // served by this one, if it succeeds.
    std::vector<std::function<void()>> waiting = std::exchange(waitingForDisk_, {});
    LifetimeWatch alive = lifetime_.watch();
    std::shared_ptr<MainThreadExecutor> executor = executor_;
    QList<DownloadItem> sent = snapshot;
    // Runs where the store answers: what was pruned is worked out there, so the
    // list shared with the store is let go as soon as the save is done.
    auto answered = [this, alive, executor, snapshot = std::move(snapshot), attempted = std::move(attempted),
                     waiting = std::move(waiting)](const QList<DownloadItem>& kept, bool written) {
        if (kept.size() == snapshot.size() && !attempted && waiting.empty()) return;
        QSet<QUuid> pruned;
        // The file still holds what a failed save would have pruned; the next save prunes again.
        if (written && kept.size() != snapshot.size()) {
            QSet<QUuid> keptIDs;
            for (const DownloadItem& item : kept) keptIDs.insert(item.id);
            for (const DownloadItem& item : snapshot) {
                if (!keptIDs.contains(item.id)) pruned.insert(item.id);
            }
        }
        executor->post([this, alive, pruned = std::move(pruned), attempted, waiting, written] {
            if (!alive.expired() && !pruned.isEmpty()) pruned_(pruned);
            if (written) {
                for (const auto& done : waiting) done();
            } else if (!alive.expired()) {
                // Nothing they rely on is on disk yet: first in line for the next good save.
                waitingForDisk_.insert(waitingForDisk_.begin(), waiting.begin(), waiting.end());
            }
            if (attempted) attempted(written);
        });
    };
    store_->saveItems(std::move(sent), std::move(answered));
}

}  // namespace quorvel

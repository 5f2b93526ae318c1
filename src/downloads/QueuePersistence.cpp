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
    const bool save = !items_.isEmpty() || saveRequestedBeforeLoad_;
    saveRequestedBeforeLoad_ = false;
    std::vector<std::function<void()>> flushes = std::move(flushesAfterLoad_);
    flushesAfterLoad_.clear();
    auto written = [flushes = std::move(flushes), done = std::move(done)] {
        for (const auto& flushed : flushes) flushed();
        if (done) done();
    };
    if (save) {
        write(items_, std::move(written));
    } else {
        written();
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

void QueuePersistence::flush(std::function<void()> done) {
    if (!loaded_) {
        if (readStarted_) {
            flushesAfterLoad_.push_back(done ? std::move(done) : [] {});
        } else if (done) {
            done();
        }
        return;
    }
    scheduled_.cancel();
    write(items_, std::move(done));
}

void QueuePersistence::whenSaved(std::function<void()> done) {
    if (!loaded_) return flush(std::move(done));
    waitingForWrite_.push_back(std::move(done));
    requestSave(false);
}

void QueuePersistence::write(QList<DownloadItem> snapshot, std::function<void()> written) {
    // Every write holds the list as it is now: those waiting for a write are served by this one.
    if (!waitingForWrite_.empty()) {
        written = [first = std::move(written), waiting = std::exchange(waitingForWrite_, {})] {
            if (first) first();
            for (const auto& done : waiting)
                if (done) done();
        };
    }
    LifetimeWatch alive = lifetime_.watch();
    std::shared_ptr<MainThreadExecutor> executor = executor_;
    QList<DownloadItem> sent = snapshot;
    // Runs where the store answers: what was pruned is worked out there, so the
    // list shared with the store is let go as soon as the save is done.
    store_->saveItems(std::move(sent), [this, alive, executor, snapshot = std::move(snapshot),
                                        written = std::move(written)](const QList<DownloadItem>& kept) {
        if (kept.size() == snapshot.size() && !written) return;
        QSet<QUuid> pruned;
        if (kept.size() != snapshot.size()) {
            QSet<QUuid> keptIDs;
            for (const DownloadItem& item : kept) keptIDs.insert(item.id);
            for (const DownloadItem& item : snapshot) {
                if (!keptIDs.contains(item.id)) pruned.insert(item.id);
            }
        }
        executor->post([this, alive, pruned = std::move(pruned), written] {
            if (!alive.expired() && !pruned.isEmpty()) pruned_(pruned);
            if (written) written();
        });
    });
}

}  // namespace quorvel

/*
 * Keeps posted tasks in one list and runs them on the calling thread against a clock that moves
 * only when told to. Posting stamps an entry with its due time and a running number; popDue picks
 * the earliest due entry, and runPending repeats that until nothing is due. The mutex guards list
 * and clock but is released before a task runs, so a task may itself post.
 */
#include "ManualMainThreadExecutor.h"

#include <algorithm>

namespace quorvel {

void ManualMainThreadExecutor::post(std::function<void()> task) {
    postAfter(Duration::zero(), std::move(task));
}

DelayedTask ManualMainThreadExecutor::postAfter(Duration delay, std::function<void()> task) {
    std::shared_ptr<DelayedTask::State> state;
    DelayedTask handle = DelayedTask::make(state);
    std::lock_guard lock(mutex_);
    // A negative delay counts as zero, so no entry is due before the current time.
    entries_.push_back({now_ + std::max(delay, Duration::zero()), sequence_++, state, std::move(task)});
    return handle;
}

MainThreadExecutor::Clock::time_point ManualMainThreadExecutor::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

bool ManualMainThreadExecutor::popDue(Entry& out) {
    std::lock_guard lock(mutex_);
    auto best = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->due > now_) continue;
        // Equal due times fall back to posting order, since the list is not sorted.
        if (best == entries_.end() || it->due < best->due || (it->due == best->due && it->sequence < best->sequence))
            best = it;
    }
    if (best == entries_.end()) return false;
    out = std::move(*best);
    entries_.erase(best);
    return true;
}

int ManualMainThreadExecutor::runPending() {
    int ran = 0;
    Entry entry;
    while (popDue(entry)) {
        // A cancelled entry leaves the list here without running or counting.
        if (!DelayedTask::shouldRun(entry.state)) continue;
        entry.task();
        ++ran;
    }
    return ran;
}

int ManualMainThreadExecutor::advance(Duration by) {
    Clock::time_point target;
    {
        std::lock_guard lock(mutex_);
        target = now_ + std::max(by, Duration::zero());
    }
    int ran = runPending();
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            auto next = target;
            // With the clock at 0, tasks due at 10 and 30 and an advance of 25, the clock stops at
            // 10, then 25; the second task stays.
            for (const auto& e : entries_)
                if (e.due > now_ && e.due < next) next = e.due;
            now_ = next;
            if (next == target) break;
        }
        ran += runPending();
    }
    return ran + runPending();
}

int ManualMainThreadExecutor::pendingCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(),
                                          [](const Entry& e) { return DelayedTask::shouldRun(e.state); }));
}

int ManualMainThreadExecutor::laterCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [this](const Entry& e) {
        return e.due > now_ && DelayedTask::shouldRun(e.state);
    }));
}

}  // namespace quorvel

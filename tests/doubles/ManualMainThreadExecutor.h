#pragma once

#include "MainThreadExecutor.h"

#include <mutex>
#include <vector>

namespace quorvel {

// MainThreadExecutor for tests: nothing runs until the test says so, and time is
// a fake clock that only `advance` moves. Tasks run on the thread that calls
// `runPending`/`advance`.
class ManualMainThreadExecutor final : public MainThreadExecutor {
public:
    void post(std::function<void()> task) override;
    DelayedTask postAfter(Duration delay, std::function<void()> task) override;
    Clock::time_point now() const override;

    // Runs every task that is due now, including tasks they post for now.
    // Returns how many ran.
    int runPending();
    // Moves the clock forward step by step through each due time, running what
    // falls due on the way, then runs what is due at the end.
    int advance(Duration by);
    // Tasks waiting, whether due or not (cancelled ones excluded).
    int pendingCount() const;
    // Tasks waiting for a later time (cancelled ones excluded): the timers, and
    // none of what other threads post to run at once.
    int laterCount() const;

private:
    struct Entry {
        Clock::time_point due;
        unsigned long long sequence;
        std::shared_ptr<DelayedTask::State> state;
        std::function<void()> task;
    };
    bool popDue(Entry& out);

    mutable std::mutex mutex_;
    Clock::time_point now_{};
    unsigned long long sequence_ = 0;
    std::vector<Entry> entries_;
};

}  // namespace quorvel

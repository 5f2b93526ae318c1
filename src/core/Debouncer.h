#pragma once

#include "MainThreadExecutor.h"

#include <chrono>
#include <functional>
#include <memory>

namespace quorvel {

// A save that waits for a pause in a burst of changes, but never longer than
// `maxWait` after the first change it holds: a steady stream of changes (links
// handed over one after another) is still written every `maxWait`.
//
// Holds only the newest task: scheduling again replaces it, so what the older
// one captured (a snapshot of a whole list) is released at once. One timer at a
// time is posted to the executor. Used on the executor's (main) thread only.
class Debouncer {
public:
    static constexpr std::chrono::milliseconds defaultMaxWait{1000};

    Debouncer(std::shared_ptr<MainThreadExecutor> executor, MainThreadExecutor::Duration quiet,
              MainThreadExecutor::Duration maxWait = defaultMaxWait);
    // Drops the held task.
    ~Debouncer();
    Debouncer(const Debouncer&) = delete;
    Debouncer& operator=(const Debouncer&) = delete;

    // Runs `task` once `quiet` has passed without another call, or `maxWait`
    // after the first call since the last run, whichever comes first.
    void schedule(std::function<void()> task);
    // Drops the held task; the next call starts a new wait.
    void cancel();
    bool isPending() const;

private:
    struct State;
    void arm(MainThreadExecutor::Clock::time_point at);

    const std::shared_ptr<MainThreadExecutor> executor_;
    const MainThreadExecutor::Duration quiet_;
    const MainThreadExecutor::Duration maxWait_;
    std::shared_ptr<State> state_;
};

}  // namespace quorvel

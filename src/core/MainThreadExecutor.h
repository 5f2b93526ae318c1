#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace quorvel {

// Cancellable handle of a delayed task. Copies share one task; cancelling any of
// them stops the task from running if it has not started yet. A default-made
// handle refers to nothing. Dropping a handle does not cancel.
class DelayedTask {
public:
    DelayedTask() = default;

    void cancel();
    bool isCancelled() const;
    bool isValid() const { return state_ != nullptr; }

    // For executors: the shared cancelled flag behind the handle.
    struct State;
    static DelayedTask make(std::shared_ptr<State>& state);
    static bool shouldRun(const std::shared_ptr<State>& state);

private:
    std::shared_ptr<State> state_;
};

// Runs work on the main (GUI) thread. Observable models post their own follow-up
// work here and use the delayed form for debounces and intervals, so tests can
// swap in ManualMainThreadExecutor and drive time without sleeping.
//
// All three operations may be called from any thread. Tasks run on the main thread
// in the order they were posted (delayed tasks in order of their due time, ties in
// posting order).
class MainThreadExecutor {
public:
    using Clock = std::chrono::steady_clock;
    using Duration = std::chrono::nanoseconds;

    virtual ~MainThreadExecutor() = default;

    virtual void post(std::function<void()> task) = 0;
    virtual DelayedTask postAfter(Duration delay, std::function<void()> task) = 0;
    // Monotonic time of this executor's clock.
    virtual Clock::time_point now() const = 0;
};

}  // namespace quorvel

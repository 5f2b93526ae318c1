/*
 * Keeps the cancelled flag that a handle's copies share with the executor; it is atomic because
 * cancel() may come from another thread than the task's.
 */
#include "MainThreadExecutor.h"

#include <atomic>

namespace quorvel {

struct DelayedTask::State {
    std::atomic<bool> cancelled{false};
};

void DelayedTask::cancel() {
    if (state_) state_->cancelled.store(true);
}

bool DelayedTask::isCancelled() const {
    return state_ && state_->cancelled.load();
}

DelayedTask DelayedTask::make(std::shared_ptr<State>& state) {
    state = std::make_shared<State>();
    DelayedTask handle;
    handle.state_ = state;
    return handle;
}

bool DelayedTask::shouldRun(const std::shared_ptr<State>& state) {
    // Without a state nothing can cancel, so the task runs.
    return !state || !state->cancelled.load();
}

}  // namespace quorvel

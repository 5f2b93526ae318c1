#include "Debouncer.h"

#include <algorithm>
#include <optional>

namespace quorvel {

struct Debouncer::State {
    std::function<void()> task;  // empty: nothing held
    MainThreadExecutor::Clock::time_point firstChange;
    MainThreadExecutor::Clock::time_point due;
    // The timer posted last and when it falls due; it may come before `due`,
    // which only moves later, and then arms the next one.
    DelayedTask timer;
    std::optional<MainThreadExecutor::Clock::time_point> timerDue;
};

Debouncer::Debouncer(std::shared_ptr<MainThreadExecutor> executor, MainThreadExecutor::Duration quiet,
                     MainThreadExecutor::Duration maxWait)
    : executor_(std::move(executor)),
      quiet_(quiet),
      maxWait_(std::max(maxWait, quiet)),
      state_(std::make_shared<State>()) {}

Debouncer::~Debouncer() {
    cancel();
}

void Debouncer::schedule(std::function<void()> task) {
    const auto now = executor_->now();
    if (!state_->task) state_->firstChange = now;
    state_->task = std::move(task);
    state_->due = std::min(now + quiet_, state_->firstChange + maxWait_);
    if (!state_->timerDue) arm(state_->due);
}

void Debouncer::cancel() {
    state_->timer.cancel();
    state_->timer = DelayedTask();
    state_->timerDue.reset();
    state_->task = nullptr;
}

bool Debouncer::isPending() const {
    return static_cast<bool>(state_->task);
}

void Debouncer::arm(MainThreadExecutor::Clock::time_point at) {
    // The timer holds no share of the executor: the executor holds the timer, and
    // the pair would keep each other alive. A live state means a live debouncer.
    const std::weak_ptr<State> weak = state_;
    state_->timerDue = at;
    const MainThreadExecutor::Duration wait = std::max<MainThreadExecutor::Duration>(at - executor_->now(), {});
    state_->timer = executor_->postAfter(wait, [this, weak] {
        const std::shared_ptr<State> state = weak.lock();
        if (!state) return;
        state->timerDue.reset();
        if (!state->task) return;
        if (executor_->now() < state->due) {
            arm(state->due);
            return;
        }
        std::function<void()> task = std::move(state->task);
        state->task = nullptr;
        task();
    });
}

}  // namespace quorvel

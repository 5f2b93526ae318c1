#pragma once

#include "Lifetime.h"
#include "MainThreadExecutor.h"

#include <functional>
#include <memory>
#include <utility>

namespace quorvel {

// Blocking work of the main-thread models (listings, version queries, small
// HTTP requests): each task gets a thread of its own, so a slow one never waits
// behind another, and the hand-over is a plain thread start.
namespace BackgroundWork {

// Runs `task` on a new thread. Tasks still running when the application object
// goes away are waited for there (they are expected to stop promptly once their
// owners have asked them to).
void start(std::function<void()> task);
// Blocks until every task started so far has ended and released what it held.
void waitForAll();

}  // namespace BackgroundWork

// Runs `work` (which may block) in the background and hands its result to
// `deliver` on the main thread through `executor`, unless `alive` has expired by
// then: the weak hop back of a main-thread model whose task may outlive it.
// `alive` is read on the main thread only, where its owner lives and dies.
template <class Work, class Deliver>
void runInBackground(std::shared_ptr<MainThreadExecutor> executor, LifetimeWatch alive, Work work, Deliver deliver) {
    BackgroundWork::start([executor = std::move(executor), alive = std::move(alive), work = std::move(work),
                           deliver = std::move(deliver)]() mutable {
        auto result = work();
        executor->post([alive, deliver = std::move(deliver), result = std::move(result)]() mutable {
            if (alive.expired()) return;
            deliver(std::move(result));
        });
    });
}

}  // namespace quorvel

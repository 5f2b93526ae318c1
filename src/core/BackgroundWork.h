#pragma once

#include "MainThreadExecutor.h"

#include <QThreadPool>

#include <memory>
#include <utility>

namespace quorvel {

// Runs `work` (which may block) on a thread of the application's pool and hands
// its result to `deliver` on the main thread through `executor`, unless `alive`
// has expired by then: the weak hop back of a main-thread model whose task may
// outlive it. `alive` is read on the main thread only, where its owner lives and
// dies. The pool is waited for when the application object goes away.
template <class Work, class Deliver>
void runInBackground(std::shared_ptr<MainThreadExecutor> executor, std::weak_ptr<const void> alive, Work work,
                     Deliver deliver) {
    QThreadPool::globalInstance()->start([executor = std::move(executor), alive = std::move(alive),
                                          work = std::move(work), deliver = std::move(deliver)]() mutable {
        auto result = work();
        executor->post([alive, deliver = std::move(deliver), result = std::move(result)]() mutable {
            if (alive.expired()) return;
            deliver(std::move(result));
        });
    });
}

}  // namespace quorvel

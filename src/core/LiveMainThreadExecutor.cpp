/*
 * Queues tasks on the event loop of the context's thread, directly or by way of a single-shot
 * timer that checks the cancelled flag when it fires.
 */
#include "LiveMainThreadExecutor.h"

#include <QCoreApplication>
#include <QTimer>

namespace quorvel {

// Without a context the application object must already exist, or each task is dropped.
LiveMainThreadExecutor::LiveMainThreadExecutor(QObject* context)
    : context_(context ? context : QCoreApplication::instance()) {}

void LiveMainThreadExecutor::post(std::function<void()> task) {
    QObject* context = context_.data();
    if (!context) return;
    QMetaObject::invokeMethod(context, std::move(task), Qt::QueuedConnection);
}

DelayedTask LiveMainThreadExecutor::postAfter(Duration delay, std::function<void()> task) {
    std::shared_ptr<DelayedTask::State> state;
    DelayedTask handle = DelayedTask::make(state);
    QObject* context = context_.data();
    // The caller still gets a valid handle, though its task won't run.
    if (!context) return handle;
    // Rounding up keeps a task from running early: 1.2 ms becomes 2 ms. A negative delay counts as
    // zero.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(delay, Duration::zero()));
    // The timer must be started on the context's thread; hop there first.
    QMetaObject::invokeMethod(
        context,
        [context, ms, state, task = std::move(task)]() mutable {
            QTimer::singleShot(ms, Qt::PreciseTimer, context, [state, task = std::move(task)] {
                if (DelayedTask::shouldRun(state)) task();
            });
        },
        Qt::QueuedConnection);
    return handle;
}

MainThreadExecutor::Clock::time_point LiveMainThreadExecutor::now() const {
    return Clock::now();
}

}  // namespace quorvel

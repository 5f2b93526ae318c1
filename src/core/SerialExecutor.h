#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

namespace quorvel {

// One worker thread running tasks one at a time in the order they were posted,
// for an object whose state many threads reach: state touched only from its
// tasks needs no lock, and blocking work queues up instead of piling up threads.
//
// Destruction runs every task already posted, then joins the worker; a task
// must therefore never wait on its own executor's destruction. Posting from a
// task of the same executor is allowed (it runs after the current one). When
// the last owner goes with a task of its own (a task that held it), the worker
// finishes what was posted and ends by itself.
class SerialExecutor {
public:
    SerialExecutor();
    ~SerialExecutor();
    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    void post(std::function<void()> task);

    // Posts `fn` and returns a future of its result. Waiting on the future from
    // a task of this same executor would deadlock.
    template <class Fn>
    auto submit(Fn fn) -> std::future<std::invoke_result_t<Fn>> {
        using R = std::invoke_result_t<Fn>;
        auto promise = std::make_shared<std::promise<R>>();
        auto future = promise->get_future();
        post([promise, fn = std::move(fn)]() mutable {
            try {
                if constexpr (std::is_void_v<R>) {
                    fn();
                    promise->set_value();
                } else {
                    promise->set_value(fn());
                }
            } catch (...) {
                promise->set_exception(std::current_exception());
            }
        });
        return future;
    }

    // Blocks until every task posted before this call has run.
    void drain();

    // True when called from this executor's worker thread.
    bool isCurrent() const;

private:
    // Shared with the worker, which may outlive the executor by the tasks left.
    struct Queue {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> tasks;
        bool stopping = false;
    };
    static void loop(const std::shared_ptr<Queue>& queue);

    std::shared_ptr<Queue> queue_;
    std::thread worker_;
    std::thread::id workerId_;
};

}  // namespace quorvel

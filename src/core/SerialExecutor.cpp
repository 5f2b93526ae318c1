/*
 * Runs posted tasks one by one on a single worker: post appends to the queue under its mutex, and
 * loop takes from the front until the queue is both stopping and empty. The worker holds its own
 * share of the queue, so it can go on after the executor object is gone.
 */
#include "SerialExecutor.h"

namespace quorvel {

SerialExecutor::SerialExecutor()
    : queue_(std::make_shared<Queue>()), worker_([queue = queue_] { loop(queue); }), workerId_(worker_.get_id()) {}

SerialExecutor::~SerialExecutor() {
    {
        std::lock_guard lock(queue_->mutex);
        queue_->stopping = true;
    }
    queue_->wake.notify_one();
    // A thread cannot join itself.
    if (isCurrent())
        worker_.detach();
    else if (worker_.joinable())
        worker_.join();
}

void SerialExecutor::post(std::function<void()> task) {
    {
        std::lock_guard lock(queue_->mutex);
        queue_->tasks.push_back(std::move(task));
    }
    queue_->wake.notify_one();
}

// An empty task posted now finishes after all earlier ones. On the worker itself that wait would
// never end, so the call returns without draining.
void SerialExecutor::drain() {
    if (isCurrent()) return;
    submit([] {}).wait();
}

bool SerialExecutor::isCurrent() const {
    return std::this_thread::get_id() == workerId_;
}

void SerialExecutor::loop(const std::shared_ptr<Queue>& queue) {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(queue->mutex);
            queue->wake.wait(lock, [&] { return queue->stopping || !queue->tasks.empty(); });
            if (queue->tasks.empty()) return;  // stopping and nothing left
            task = std::move(queue->tasks.front());
            queue->tasks.pop_front();
        }
        // Runs with the mutex released, so a task can post to this queue.
        task();
    }
}

}  // namespace quorvel

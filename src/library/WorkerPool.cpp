#include "WorkerPool.h"

#include <sys/resource.h>

#include <algorithm>

namespace quorvel {

WorkerPool::WorkerPool(int maxThreads) : maxThreads_(std::max(1, maxThreads)) {}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void WorkerPool::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        // Every waiting thread will take a task; start one more only when the
        // queue outgrows them.
        if (tasks_.size() > size_t(waiting_) && int(threads_.size()) < maxThreads_)
            threads_.emplace_back([this] { loop(); });
    }
    wake_.notify_one();
}

void WorkerPool::waitForIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return tasks_.empty() && running_ == 0; });
}

void WorkerPool::loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++waiting_;
        wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        --waiting_;
        if (tasks_.empty()) return;  // stopping and nothing left
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        ++running_;
        lock.unlock();
        task();
        task = nullptr;  // release what the task held before reporting idle
        lock.lock();
        --running_;
        if (tasks_.empty() && running_ == 0) idle_.notify_all();
    }
}

void lowerThisThreadsPriority() {
    // On Linux the nice value belongs to the calling thread.
    ::setpriority(PRIO_PROCESS, 0, 10);
}

}  // namespace quorvel

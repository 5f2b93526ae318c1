#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvel {

// A fixed number of worker threads taking tasks in the order they were
// posted, for blocking work (a child process, decoding, file listing) that
// may run side by side. Threads start as work arrives. Plain standard threads
// and locks, so a thread checker sees every hand-over.
//
// Destruction runs every task already posted, then joins the workers.
class WorkerPool {
public:
    explicit WorkerPool(int maxThreads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Any thread, also from a task.
    void post(std::function<void()> task);
    // Blocks until no task is queued or running. Never call it from a task.
    void waitForIdle();

private:
    void loop();

    const int maxThreads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> tasks_;
    std::vector<std::thread> threads_;
    int waiting_ = 0;  // threads waiting for a task
    int running_ = 0;  // tasks running
    bool stopping_ = false;
};

// The calling thread's work (probes, listings, file checks) yields to what the
// user is doing.
void lowerThisThreadsPriority();

}  // namespace quorvel

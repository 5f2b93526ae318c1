#pragma once

#include <deque>
#include <functional>

namespace quorvel {

// Asynchronous operations of one main-thread object that must not overlap: each
// starts once its predecessor has called its `finished`, so it sees the state
// that its predecessor left. Main thread only; the owner must not call
// `finished` after the queue is gone.
class OperationQueue {
public:
    using Operation = std::function<void(std::function<void()> finished)>;

    void enqueue(Operation operation) {
        pending_.push_back(std::move(operation));
        if (!running_) runNext();
    }

private:
    void runNext() {
        if (pending_.empty()) {
            running_ = false;
            return;
        }
        running_ = true;
        Operation next = std::move(pending_.front());
        pending_.pop_front();
        next([this] { runNext(); });
    }

    std::deque<Operation> pending_;
    bool running_ = false;
};

}  // namespace quorvel

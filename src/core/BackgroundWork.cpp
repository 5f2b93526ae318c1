#include "BackgroundWork.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace quorvel::BackgroundWork {

namespace {

std::mutex& mutex() {
    static std::mutex m;
    return m;
}
std::condition_variable& ended() {
    static std::condition_variable c;
    return c;
}
int running = 0;  // guarded by mutex()

void finished() {
    std::lock_guard guard(mutex());
    if (--running == 0) ended().notify_all();
}

}  // namespace

void start(std::function<void()> task) {
    static std::once_flag registered;
    std::call_once(registered, [] { qAddPostRoutine(&waitForAll); });
    {
        std::lock_guard guard(mutex());
        ++running;
    }
    auto run = [task = std::move(task)]() mutable {
        task();
        // What the task holds goes before anyone waiting is told it has ended.
        task = nullptr;
        finished();
    };
    try {
        std::thread(run).detach();
    } catch (const std::system_error&) {
        // Out of threads: the shared pool still runs it, later.
        QThreadPool::globalInstance()->start(run);
    }
}

void waitForAll() {
    std::unique_lock lock(mutex());
    ended().wait(lock, [] { return running == 0; });
}

}  // namespace quorvel::BackgroundWork

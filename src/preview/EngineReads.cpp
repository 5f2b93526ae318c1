/*
 * Keeps the shared resolver and runner for later reads and fills in the default ways onto a worker
 * and back to the GUI thread.
 */
#include "EngineReads.h"

#include "LiveMainThreadExecutor.h"

#include <thread>

namespace quorvel {

EngineReads::EngineReads(std::shared_ptr<BinaryResolving> resolver, std::shared_ptr<ProcessRunning> runner,
                         std::shared_ptr<MainThreadExecutor> mainThread, BackgroundRunner runInBackground,
                         std::function<std::optional<BrowserCookieSource>()> cookieSource)
    : resolver_(std::move(resolver)),
      runner_(std::move(runner)),
      mainThread_(std::move(mainThread)),
      runInBackground_(std::move(runInBackground)),
      cookieSource_(std::move(cookieSource)) {
    if (!mainThread_) mainThread_ = std::make_shared<LiveMainThreadExecutor>();
    // Detached since nothing joins it, and destroying a joinable std::thread would end the
    // program.
    if (!runInBackground_) runInBackground_ = [](std::function<void()> work) { std::thread(std::move(work)).detach(); };
}

}  // namespace quorvel

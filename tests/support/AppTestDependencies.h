#pragma once

// For the app and view tests only: the app-wide view model over the real file
// store, settings store, library, channel service and preview model, with the
// engine's runs scripted and no network.

#include "AppViewModel.h"
#include "EngineDoubles.h"
#include "FileStore.h"
#include "LiveQueueStore.h"
#include "YtDlpTestDoubles.h"

#include <chrono>
#include <memory>

namespace quorvel::test {

// `tools` answers every run of yt-dlp (found at /bin/true); `jobs` stands in for
// the job runner.
inline AppViewModel::Dependencies scriptedAppDependencies(std::shared_ptr<FileStore> files,
                                                          std::shared_ptr<ProcessRunning> tools,
                                                          std::shared_ptr<JobRunning> jobs,
                                                          std::shared_ptr<MainThreadExecutor> executor) {
    using namespace std::chrono_literals;
    AppViewModel::Dependencies deps;
    deps.store = files;
    deps.runner = tools;
    deps.binaryResolver =
        std::make_shared<FixedResolver>(FixedResolver::at(QStringLiteral("/bin/true"), QStringLiteral("yt-dlp")));
    deps.executor = executor;
    DownloadEngine::Setup setup;
    setup.store = std::make_shared<LiveQueueStore>(files);
    setup.executor = executor;
    setup.coordinator = std::move(jobs);
    setup.diskChecker = std::make_shared<FolderSpace>();
    setup.background = [](std::function<void()> work, DownloadEngine::BackgroundPriority) { work(); };
    deps.engine = std::make_unique<DownloadEngine>(std::move(setup));
    UpdateCoordinator::Options options;
    options.runner = tools;
    // Nothing listens there: the release check fails at once, offline.
    options.releaseEndpoints = {QUrl(QStringLiteral("http://127.0.0.1:9/api")),
                                QUrl(QStringLiteral("http://127.0.0.1:9/page")), 500ms};
    deps.updates = std::make_unique<UpdateCoordinator>(std::move(options), executor);
    return deps;
}

}  // namespace quorvel::test

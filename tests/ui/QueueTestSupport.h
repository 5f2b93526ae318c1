#pragma once

// For the Queue screen's tests that run whole downloads: the app-wide view
// model on the real file store in a temporary folder, its engine driving the
// real job runner with the staged tools, downloading into that folder.

#include "AppTestDependencies.h"
#include "LiveMainThreadExecutor.h"
#include "RealCoordinator.h"
#include "TestSupport.h"

#include <QTemporaryDir>

#include <memory>

namespace quorvel::test {

struct RealQueueApp {
    QTemporaryDir temp;
    const QString dataDir = temp.path() + QStringLiteral("/data");
    const QString workspaces = temp.path() + QStringLiteral("/jobs");
    const QString downloads = temp.path() + QStringLiteral("/downloads");
    std::shared_ptr<MainThreadExecutor> executor = std::make_shared<LiveMainThreadExecutor>();
    std::shared_ptr<LiveArtifactStore> artifacts = std::make_shared<LiveArtifactStore>(workspaces);
    std::shared_ptr<FileStore> files = std::make_shared<FileStore>(dataDir, artifacts);
    // Only the version query and the health checks reach these; the jobs run the real tools.
    std::shared_ptr<ScriptedRunner> tools = std::make_shared<ScriptedRunner>(&ScriptedRunner::versionOnly);
    std::unique_ptr<AppViewModel> vm;

    // The view model over `queue` stored beforehand (newest first), with
    // everything read and the engine started.
    AppViewModel* start(const QList<DownloadItem>& queue = {}, qint64 concurrent = 2) {
        AppSettings settings = AppSettings::defaults();
        settings.downloadDirectory = downloads;
        settings.maxConcurrentDownloads = concurrent;
        files->saveSettings(settings).get();
        if (!queue.isEmpty()) files->saveItems(queue).get();
        vm = std::make_unique<AppViewModel>(
            scriptedAppDependencies(files, tools, makeRealCoordinator(concurrent, artifacts, executor), executor));
        if (!waitUntil([&] { return vm->hasLoaded(); })) return nullptr;
        vm->engine()->resumePendingWork();
        return vm.get();
    }
};

}  // namespace quorvel::test

// Runs the download engine with the real job runner over a data folder until it
// is killed: the links on the command line are queued once the stored queue has
// loaded, then "ready" is printed.
//
//   downloads_engine_helper <data folder> <download folder> <workspace folder> <link>...

#include "DownloadEngine.h"
#include "LiveMainThreadExecutor.h"
#include "LiveQueueStore.h"
#include "RealCoordinator.h"

#include <QCoreApplication>

#include <cstdio>

using namespace quorvel;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) return 2;
    const QString dataFolder = args[1];
    const QString downloadFolder = args[2];
    const QString workspaceFolder = args[3];
    const QStringList links = args.mid(4);

    auto executor = std::make_shared<LiveMainThreadExecutor>();
    auto artifacts = std::make_shared<LiveArtifactStore>(workspaceFolder);
    auto files = std::make_shared<FileStore>(dataFolder, artifacts);

    AppSettings settings = AppSettings::defaults();
    settings.downloadDirectory = downloadFolder;
    settings.maxConcurrentDownloads = links.size();
    DownloadEngine::Setup setup;
    setup.store = std::make_shared<LiveQueueStore>(files);
    setup.executor = executor;
    setup.artifactStore = artifacts;
    setup.makeCoordinator = [executor](qint64 limit, std::shared_ptr<ArtifactStoring> store) {
        return test::makeRealCoordinator(limit, std::move(store), executor);
    };
    DownloadEngine engine(std::move(setup));
    engine.loadPersistedState([&] {
        engine.updateCachedSettings(settings);
        for (const QString& link : links) engine.enqueue({.url = link});
        engine.resumePendingWork();
        std::puts("ready");
        std::fflush(stdout);
    });
    return app.exec();
}

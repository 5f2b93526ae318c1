// Stands in for the application in the delivery crash test: the app-wide view
// model over the given folders with the real job runner and tools downloads one
// link, and the process ends itself with SIGKILL when the delivery reaches the
// named moment (after printing "reached <moment>").
//
//   delivery_crash_probe <data folder> <workspace folder> <moment> <link>
//
// The download folder is the one the stored settings name. Exits 3 when the
// download was delivered and saved without reaching the moment, 4 when it failed.

#include "AppViewModel.h"
#include "CrashPoints.h"
#include "FileStore.h"
#include "LiveBinaryResolver.h"
#include "LiveMainThreadExecutor.h"
#include "LiveProcessRunner.h"
#include "SidecarIntegrity.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

#include <unistd.h>

using namespace quorvel;

namespace {

QByteArray chosenMoment;

void endAtChosenMoment(const char* moment) {
    if (chosenMoment != moment) return;
    std::printf("reached %s\n", moment);
    std::fflush(stdout);
    ::kill(::getpid(), SIGKILL);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) return 2;
    chosenMoment = args[3].toUtf8();
    const QString link = args[4];
    CrashPoints::setHandler(&endAtChosenMoment);

    auto executor = std::make_shared<LiveMainThreadExecutor>();
    AppViewModel::Dependencies deps;
    deps.store = std::make_shared<FileStore>(args[1], std::make_shared<LiveArtifactStore>(args[2]));
    deps.runner = std::make_shared<LiveProcessRunner>();
    deps.binaryResolver = std::make_shared<LiveBinaryResolver>(std::make_shared<SidecarIntegrity>());
    deps.executor = executor;
    UpdateCoordinator::Options offline;
    offline.runner = deps.runner;
    // Nothing listens there: the release check fails at once.
    offline.releaseEndpoints = {QUrl(QStringLiteral("http://127.0.0.1:9/api")),
                                QUrl(QStringLiteral("http://127.0.0.1:9/page")), std::chrono::milliseconds(500)};
    deps.updates = std::make_unique<UpdateCoordinator>(std::move(offline), executor);
    AppViewModel vm(std::move(deps));

    DownloadEngine& engine = *vm.engine();
    QObject::connect(&vm, &AppViewModel::loaded, [&] {
        vm.onLaunch();
        engine.enqueue({.url = link});
    });
    QObject::connect(&engine, &DownloadEngine::itemChanged, [&](int row) {
        if (engine.items().at(row).status.kind != DownloadStatus::Kind::failed) return;
        std::fprintf(stderr, "%s\n", qPrintable(engine.items().at(row).status.message));
        QCoreApplication::exit(4);
    });
    // The library hears of a delivery after the queue's save was asked for; a
    // save asked for now is written after it.
    QObject::connect(vm.library(), &LibraryService::entriesChanged, [&] {
        if (!vm.library()->entries().isEmpty()) engine.flushPersist([](bool) { QCoreApplication::exit(3); });
    });
    return app.exec();
}

/*
 * Reads files on the worker and posts the collected links to the main thread. Liveness is tested
 * there, just before delivery, so the callback is not called for a reader destroyed in the
 * meantime.
 */
#include "LinkFileReader.h"

#include "LinkFiles.h"

namespace quorvel {

LinkFileReader::LinkFileReader(std::shared_ptr<MainThreadExecutor> mainThread) : mainThread_(std::move(mainThread)) {}

void LinkFileReader::read(QStringList paths, std::function<void(const QStringList& links)> deliver) {
    LifetimeWatch alive = lifetime_.watch();
    worker_.post([paths = std::move(paths), deliver = std::move(deliver), alive, mainThread = mainThread_]() mutable {
        QStringList links;
        for (const QString& path : paths) links += LinkFiles::linksInFile(path);
        mainThread->post([links = std::move(links), deliver = std::move(deliver), alive] {
            if (!alive.expired()) deliver(links);
        });
    });
}

}  // namespace quorvel

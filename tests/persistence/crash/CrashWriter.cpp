// Saves the four state files in an endless loop until it is killed.
#include "CrashDocuments.h"
#include "FileStore.h"

#include <QCoreApplication>

#include <cstdio>

using namespace quorvel;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    const QString dir = QString::fromLocal8Bit(argv[1]);
    FileStore store(dir, std::make_shared<LiveArtifactStore>(dir + QStringLiteral("/jobs")));
    for (qint64 generation = 1;; ++generation) {
        // get() waits for each save before the next begins, so the saves do not overlap.
        store.saveItems(crashtest::items(generation)).get();
        store.saveChannels(crashtest::channels(generation)).get();
        store.saveLibrary(crashtest::library(generation)).get();
        store.saveSettings(crashtest::settings(generation)).get();
        // Printed once, after the first round of all four saves. The flush matters because piped
        // output is buffered and the loop never ends.
        if (generation == 1) {
            std::puts("ready");
            std::fflush(stdout);
        }
    }
}

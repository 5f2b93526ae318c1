// Stands in for the application in the process runner's watchdog test: prints
// its own number, then runs a child with a grandchild through the default runner
// and prints their numbers, and waits until it is killed.
//
//   external_watchdog_helper

#include "LiveProcessRunner.h"

#include <QCoreApplication>

#include <cstdio>

#include <unistd.h>

using namespace quorvel;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::printf("helper=%d\n", int(::getpid()));
    std::fflush(stdout);
    LiveProcessRunner().run(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("sleep 300 & echo \"grandchild=$!\"; echo \"child=$$\"; wait")}, 120,
        ProcessRunner::OutputLimit::uncapped(),
        [](const QString& line, ProcessRunner::Stream) {
            std::printf("%s\n", line.toUtf8().constData());
            std::fflush(stdout);
        },
        {});
    return 0;
}

/*
 * Both sources lead straight to requestQuit(), where later calls do nothing, so SIGTERM during a
 * session end adds no second sequence.
 */
#include "QuitRequests.h"

#include "QuitController.h"
#include "TerminationSignals.h"

#include <QGuiApplication>
#include <QSessionManager>

namespace quorvel {

void connectQuitRequests(QuitController& quit, const TerminationSignals& watcher, QGuiApplication& application) {
    QObject::connect(&watcher, &TerminationSignals::received, &quit, &QuitController::requestQuit);
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &quit, &QuitController::requestQuit);
}

}  // namespace quorvel

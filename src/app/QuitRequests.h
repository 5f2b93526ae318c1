#pragma once

class QGuiApplication;

namespace quorvel {

class QuitController;
class TerminationSignals;

// Sends the requests to end that come from outside the windows into the quit
// sequence: SIGTERM, SIGINT and SIGHUP, and the session manager's request to save
// everything before the session ends.
void connectQuitRequests(QuitController& quit, const TerminationSignals& watcher, QGuiApplication& application);

}  // namespace quorvel

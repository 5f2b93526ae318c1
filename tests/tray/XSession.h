#pragma once

#include <QString>

#include <sys/types.h>

namespace quorvel::test {

// A child program this test process started and stops.
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { stop(); }

    // Starts `argv` (a null-terminated list; the program is looked up on PATH);
    // `keepFd` stays open in the child. False when it could not be started.
    bool start(char* const argv[], int keepFd = -1);
    void stop();
    bool running() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

// An X server of this process's own (Xvfb), and a tray host on it (trayer).
namespace XSession {

// Whether `program` is found on PATH.
bool installed(const char* program);

// Starts Xvfb on a free display and points DISPLAY at it. Empty on success,
// else why it did not start.
QString startServer();
bool serverRunning();

// Starts trayer on that display; stops it.
bool startTrayHost();
void stopTrayHost();

}  // namespace XSession
}  // namespace quorvel::test

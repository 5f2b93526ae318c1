#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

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
    // Starts a program that says on a pipe, in one line, that it is ready (a
    // display number, a bus address): `arguments` is given the pipe's
    // descriptor as text and gives the program and its arguments. Returns the
    // line, trimmed; empty when the program did not start or wrote no line
    // within 10 s (it is stopped then).
    QByteArray startAndReadLine(const std::function<QList<QByteArray>(const QByteArray& fd)>& arguments);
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

// Points this process's Qt at an X server of its own, before the application
// object is made: Xvfb with xcb and Qt Quick's software renderer. When `problem`
// is already set, or the server does not start, Qt runs offscreen and
// QUORVEL_NO_X_REASON says why, for the tests to skip with. Nothing of the
// session this runs in is reached: its desktop bus, its accessibility bus.
void startForQt(QString problem = {});

// Starts trayer on that display; stops it.
bool startTrayHost();
void stopTrayHost();

}  // namespace XSession
}  // namespace quorvel::test

/*
 * Runs helper programs as children of the test process and sets up the environment that Qt reads
 * when its application object is made. A child is forked with its output silenced; one that
 * reports readiness does so on a pipe whose descriptor it gets as an argument. The X server and
 * the tray host are each held in a function's static object, which stops its child at exit. The
 * server must be up before the application object exists, and the tray host needs the DISPLAY set
 * by the server's start.
 */
#include "XSession.h"

#include <QByteArray>
#include <QStandardPaths>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <vector>

namespace quorvel::test {

// True means only that the fork worked. A program that cannot be executed ends its child with 127
// afterwards.
bool ChildProcess::start(char* const argv[], int keepFd) {
    stop();
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // Gone with the test process, however it ends.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent may have died before prctl took effect, and then the signal would never come;
        // a changed parent id reveals that.
        if (::getppid() != parent) ::_exit(127);
        // Quiet: their output says nothing the tests look at.
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        if (null > STDERR_FILENO && null != keepFd) ::close(null);
        ::execvp(argv[0], argv);
        ::_exit(127);
    }
    pid_ = pid;
    return true;
}

QByteArray ChildProcess::startAndReadLine(const std::function<QList<QByteArray>(const QByteArray& fd)>& arguments) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    // argv below points into these byte arrays, so they must live until the child is started.
    const QList<QByteArray> words = arguments(QByteArray::number(fds[1]));
    std::vector<char*> argv;
    for (const QByteArray& word : words) argv.push_back(const_cast<char*>(word.constData()));
    argv.push_back(nullptr);
    // The parent's copy of the write end is closed next; while it stayed open, a child that died
    // silently would never show as end of file.
    const bool started = start(argv.data(), fds[1]);
    ::close(fds[1]);
    QByteArray line;
    pollfd waiting{fds[0], POLLIN, 0};
    while (started && !line.endsWith('\n') && ::poll(&waiting, 1, 10000) > 0) {
        char buffer[256];
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got <= 0) break;
        line.append(buffer, got);
    }
    ::close(fds[0]);
    line = line.trimmed();
    if (line.isEmpty()) stop();
    return line;
}

void ChildProcess::stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    // Waits until the child is gone and reaped; a signal that interrupts the wait only repeats it.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

namespace XSession {

namespace {

ChildProcess& server() {
    static ChildProcess process;
    return process;
}

ChildProcess& trayHost() {
    static ChildProcess process;
    return process;
}

}  // namespace

bool installed(const char* program) {
    return !QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty();
}

QString startServer() {
    if (!installed("Xvfb")) return QStringLiteral("Xvfb is not installed");
    // Xvfb writes its display number once it accepts clients.
    const QByteArray number = server().startAndReadLine([](const QByteArray& fd) {
        return QList<QByteArray>{"Xvfb", "-displayfd", fd, "-screen", "0", "1280x800x24", "-nolisten", "tcp"};
    });
    // A reply of "1" becomes the display ":1".
    if (number.isEmpty()) return QStringLiteral("Xvfb did not start or gave no display");
    ::setenv("DISPLAY", (":" + number).constData(), 1);
    return {};
}

void startForQt(QString problem) {
    // A problem passed in keeps the server from being started at all.
    if (problem.isEmpty()) problem = startServer();
    if (problem.isEmpty()) {
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::setenv("QT_QUICK_BACKEND", "software", 1);
    } else {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("QUORVEL_NO_X_REASON", problem.toUtf8().constData(), 1);
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
}

bool serverRunning() {
    return server().running();
}

bool startTrayHost() {
    char* const argv[] = {const_cast<char*>("trayer"),  const_cast<char*>("--edge"),
                          const_cast<char*>("top"),     const_cast<char*>("--align"),
                          const_cast<char*>("right"),   const_cast<char*>("--widthtype"),
                          const_cast<char*>("request"), const_cast<char*>("--height"),
                          const_cast<char*>("24"),      nullptr};
    return trayHost().start(argv);
}

void stopTrayHost() {
    trayHost().stop();
}

}  // namespace XSession
}  // namespace quorvel::test

#pragma once

// Shared by the benchmarks that download from the local server: the server in a
// child process of its own (so this process's CPU time is the code under test's
// alone), this process's CPU time, and a child spawned with its output thrown
// away, the way a bare command line runs.

#include "LocalHttpServer.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quorvel::bench {

inline double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Serves `file` under each of `paths` from a forked child until destroyed.
class ServerProcess {
public:
    ServerProcess(const QStringList& paths, const QString& file) {
        int portPipe[2], controlPipe[2];
        if (pipe(portPipe) != 0 || pipe(controlPipe) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            ::close(portPipe[0]);
            ::close(controlPipe[1]);
            test::LocalHttpServer server;
            for (const QString& path : paths) server.serveFile(path, file);
            const quint16 port = server.port();
            if (::write(portPipe[1], &port, sizeof port) != sizeof port) _exit(1);
            char byte;
            while (::read(controlPipe[0], &byte, 1) > 0) {
            }
            _exit(0);  // the parent closed the control pipe
        }
        ::close(portPipe[1]);
        ::close(controlPipe[0]);
        control_ = controlPipe[1];
        if (pid_ <= 0 || ::read(portPipe[0], &port_, sizeof port_) != sizeof port_) port_ = 0;
        ::close(portPipe[0]);
    }
    ~ServerProcess() {
        if (control_ >= 0) ::close(control_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Empty when the server did not start.
    QString link(const QString& path) const {
        return port_ == 0 ? QString() : QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
    }

private:
    pid_t pid_ = -1;
    int control_ = -1;
    quint16 port_ = 0;
};

// Starts `executable` with /dev/null as all three standard streams; -1 on failure.
inline pid_t spawnQuietly(const QString& executable, const QStringList& arguments) {
    std::vector<QByteArray> storage{QFile::encodeName(executable)};
    for (const QString& argument : arguments) storage.push_back(argument.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& each : storage) argv.push_back(each.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

inline bool exitedCleanly(int status) {
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace quorvel::bench

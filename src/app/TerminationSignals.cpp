/*
 * Carries a signal from the handler to the event loop through a pipe: the handler writes one byte,
 * the notifier wakes the loop, and drain reads the byte and emits it. The handler and the object
 * share the file-level write descriptor, which also marks that an instance is active. Setup
 * publishes the pipe before installing the handlers, and teardown runs in the opposite order.
 */
#include "TerminationSignals.h"

#include "AppLog.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace quorvel {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr std::size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];

std::atomic<int> writeFd{-1};
struct sigaction previousActions[kSignalCount];

extern "C" void onTerminationSignal(int signalNumber) {
    // The handler can interrupt code that has yet to read errno after a failed call, and write may
    // change it.
    const int savedErrno = errno;
    const int fd = writeFd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signalNumber);
        // A full pipe already holds a request to quit; dropping this one loses nothing.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    int fds[2];
    // Non-blocking keeps the handler from hanging on a full pipe and lets drain stop once the pipe
    // is empty. Close-on-exec keeps both ends out of programs started later.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(AppLog::job()) << "Could not watch termination signals:" << strerror(errno);
        return;
    }
    int expected = -1;
    // Claims the single slot in one atomic step: only the instance that finds -1 goes on, so a
    // second one cannot replace the pipe in use.
    if (!writeFd.compare_exchange_strong(expected, fds[1])) {
        ::close(fds[0]);
        ::close(fds[1]);
        qCWarning(AppLog::job()) << "Termination signals are already watched";
        return;
    }
    readFd_ = fds[0];
    notifier_ = std::make_unique<QSocketNotifier>(readFd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &TerminationSignals::drain);

    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignalCount; ++i) ::sigaction(kSignals[i], &action, &previousActions[i]);
}

TerminationSignals::~TerminationSignals() {
    // An instance that never became active must leave the active one's handlers and pipe alone.
    if (!notifier_) return;
    // Handlers go back first, so that no new signal is directed at a descriptor about to be
    // closed.
    for (std::size_t i = 0; i < kSignalCount; ++i) ::sigaction(kSignals[i], &previousActions[i], nullptr);
    notifier_.reset();
    const int fd = writeFd.exchange(-1);
    ::close(fd);
    ::close(readFd_);
}

void TerminationSignals::drain() {
    unsigned char bytes[64];
    for (;;) {
        const ssize_t count = ::read(readFd_, bytes, sizeof bytes);
        if (count <= 0) break;
        for (ssize_t i = 0; i < count; ++i) emit received(bytes[i]);
    }
}

}  // namespace quorvel

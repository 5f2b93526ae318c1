#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace quorvel {

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the thread that owns this
// object. The handler only writes the signal's number into a pipe (the one thing
// a signal handler may safely do); the event loop reads it. One instance per
// process; destroying it restores the previous handlers.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // False when the pipe could not be made or another instance is active.
    bool isActive() const { return notifier_ != nullptr; }

signals:
    void received(int signalNumber);

private:
    void drain();

    int readFd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace quorvel

#include "SingleInstance.h"

#include "AppLog.h"
#include "LiveMainThreadExecutor.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSet>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <future>
#include <memory>

namespace quorvel {

namespace {

constexpr QLatin1StringView kBaseName("app.quorvel.Quorvel");
constexpr QByteArrayView kAcknowledgement("OK\n");

bool peerIsThisUser(const QLocalSocket* socket) {
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::geteuid();
}

int remainingMs(const QDeadlineTimer& deadline) {
    return int(std::max<qint64>(0, deadline.remainingTime()));
}

}  // namespace

namespace {

using Deliver = std::function<void(InstanceMessage)>;

// Serves the socket: turns away other users and surplus connections, reads one
// message per connection within the limits, hands a whole, well-formed message
// on and only then answers.
class Listener : public QObject {
public:
    Listener(QLocalServer& server, SingleInstance::Timing timing, std::shared_ptr<std::atomic<bool>> accepting,
             Deliver deliver)
        : server_(server), timing_(timing), accepting_(std::move(accepting)), deliver_(std::move(deliver)) {
        connect(&server_, &QLocalServer::newConnection, this, &Listener::acceptConnections);
    }

    // Stops listening (the socket file goes) and drops what is half received.
    void close() {
        server_.close();
        for (QLocalSocket* socket : QSet<QLocalSocket*>(open_)) end(socket, false);
    }

private:
    void acceptConnections() {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            if (open_.size() >= SingleInstance::maxOpenConnections || !peerIsThisUser(socket)) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            open_.insert(socket);
            socket->setReadBufferSize(InstanceMessage::headerSize + InstanceMessage::maxBodySize + 1);
            auto* timer = new QTimer(socket);
            timer->setSingleShot(true);
            connect(timer, &QTimer::timeout, this, [this, socket] { end(socket, false); });
            timer->start(timing_.receiveTimeout);
            connect(socket, &QLocalSocket::disconnected, this, [this, socket] { end(socket, false); });
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] { receive(socket, *buffer); });
            if (socket->bytesAvailable() > 0) receive(socket, *buffer);
        }
    }

    void receive(QLocalSocket* socket, QByteArray& buffer) {
        if (!open_.contains(socket)) return;  // answered or turned away: one message a connection
        buffer += socket->readAll();
        if (buffer.size() < InstanceMessage::headerSize) return;
        const auto bodySize = InstanceMessage::bodySize(buffer.first(InstanceMessage::headerSize));
        const qsizetype frameSize = bodySize ? InstanceMessage::headerSize + *bodySize : 0;
        if (!bodySize || buffer.size() > frameSize) return end(socket, false);
        if (buffer.size() < frameSize) return;
        std::optional<InstanceMessage> message =
            InstanceMessage::decodeBody(buffer.sliced(InstanceMessage::headerSize));
        buffer.clear();
        if (!message || !accepting_->load()) return end(socket, false);
        // On its way before the answer: a newcomer told "OK" may end at once.
        deliver_(std::move(*message));
        end(socket, true);
    }

    // A connection's slot is free again before its peer hears the answer.
    void end(QLocalSocket* socket, bool answer) {
        if (!open_.remove(socket)) return;
        if (answer) {
            socket->write(kAcknowledgement.data(), kAcknowledgement.size());
            socket->flush();
            socket->disconnectFromServer();
        } else {
            socket->abort();
        }
        socket->deleteLater();
    }

    QLocalServer& server_;
    const SingleInstance::Timing timing_;
    const std::shared_ptr<std::atomic<bool>> accepting_;
    const Deliver deliver_;
    QSet<QLocalSocket*> open_;
};

}  // namespace

// The socket's own thread. The server and the listener are made, used and
// destroyed on it alone; other threads only ask it to stop.
class SingleInstanceListenerThread : public QThread {
    Q_OBJECT

public:
    struct Started {
        bool listening = false;
        QString error;
    };

    SingleInstanceListenerThread(QString socketPath, SingleInstance::Timing timing,
                                 std::shared_ptr<std::atomic<bool>> accepting, Deliver deliver)
        : socketPath_(std::move(socketPath)),
          timing_(timing),
          accepting_(std::move(accepting)),
          deliver_(std::move(deliver)) {}

    // Starts the thread and returns once the socket listens, or could not.
    Started startListening() {
        std::future<Started> started = started_.get_future();
        start();
        Started result = started.get();
        if (!result.listening) wait();
        return result;
    }

    // Ends the thread, the socket with it. Returns once nothing on the thread
    // touches this object any more.
    void stop() {
        quit();
        ended_.get_future().wait();
        wait();
    }

signals:
    // Handled on the thread: stop listening, drop what is half received.
    void stopRequested();

protected:
    void run() override {
        {
            QLocalServer server;
            server.setSocketOptions(QLocalServer::UserAccessOption);
            server.setMaxPendingConnections(SingleInstance::maxOpenConnections);
            // Holding the lock means any socket file here was left by an instance that died.
            QLocalServer::removeServer(socketPath_);
            if (!server.listen(socketPath_)) {
                started_.set_value({false, server.errorString()});
                return;
            }
            Listener listener(server, timing_, accepting_, deliver_);
            connect(this, &SingleInstanceListenerThread::stopRequested, &listener, &Listener::close);
            accepting_->store(true);
            started_.set_value({true, {}});
            exec();
        }
        // Qt's own end of a thread is no synchronisation that every checker sees.
        ended_.set_value();
    }

private:
    const QString socketPath_;
    const SingleInstance::Timing timing_;
    const std::shared_ptr<std::atomic<bool>> accepting_;
    const Deliver deliver_;
    std::promise<Started> started_;
    std::promise<void> ended_;
};

QString SingleInstance::defaultDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

SingleInstance::SingleInstance(QString directory, Timing timing, std::shared_ptr<MainThreadExecutor> executor,
                               QObject* parent)
    : QObject(parent),
      directory_(std::move(directory)),
      timing_(timing),
      executor_(executor ? std::move(executor) : std::make_shared<LiveMainThreadExecutor>(this)) {}

SingleInstance::~SingleInstance() {
    // The socket goes first (it ends with its thread): whoever takes the lock
    // next finds no live server.
    if (listenerThread_) listenerThread_->stop();
    if (lockFd_ >= 0) ::close(lockFd_);
}

QString SingleInstance::lockPath() const {
    return directory_.isEmpty() ? QString() : directory_ + u'/' + kBaseName + QLatin1StringView(".lock");
}

QString SingleInstance::socketPath() const {
    return directory_.isEmpty() ? QString() : directory_ + u'/' + kBaseName + QLatin1StringView(".socket");
}

bool SingleInstance::isAccepting() const {
    return accepting_->load();
}

SingleInstance::LockResult SingleInstance::tryLock() {
    if (directory_.isEmpty() || !QDir::isAbsolutePath(directory_)) return LockResult::unavailable;
    if (!QDir(directory_).exists()) {
        if (!QDir().mkpath(directory_)) return LockResult::unavailable;
        QFile::setPermissions(directory_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray path = QFile::encodeName(lockPath());
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return LockResult::unavailable;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        lockFd_ = fd;
        return LockResult::acquired;
    }
    const int error = errno;
    ::close(fd);
    return error == EWOULDBLOCK ? LockResult::heldElsewhere : LockResult::unavailable;
}

SingleInstance::Claim SingleInstance::claim(const InstanceMessage& message) {
    if (primary_) return Claim::primary;
    const QByteArray frame = message.encode();
    const QDeadlineTimer deadline(timing_.retryBudget);
    for (;;) {
        switch (tryLock()) {
            case LockResult::acquired:
                primary_ = true;
                // Messages reach this thread through its event loop, which needs
                // the application object.
                if (QCoreApplication::instance()) listen();
                return Claim::primary;
            case LockResult::unavailable:
                qCWarning(AppLog::job()).noquote()
                    << "Single-instance lock unavailable in" << directory_ << "; running without it";
                primary_ = true;
                return Claim::primary;
            case LockResult::heldElsewhere:
                break;
        }
        if (forward(frame, deadline)) return Claim::forwarded;
        if (deadline.hasExpired()) return Claim::failed;
        QThread::msleep(
            static_cast<unsigned long>(std::min<qint64>(timing_.retryInterval.count(), deadline.remainingTime())));
    }
}

void SingleInstance::startListening() {
    if (primary_ && lockFd_ >= 0 && !listenerThread_) listen();
}

void SingleInstance::listen() {
    auto thread = std::make_unique<SingleInstanceListenerThread>(
        socketPath(), timing_, accepting_,
        [this, executor = executor_, alive = std::weak_ptr<int>(alive_)](InstanceMessage message) {
            executor->post([this, alive, message = std::move(message)] {
                if (!alive.expired()) emit messageReceived(message);
            });
        });
    thread->setObjectName(QStringLiteral("Single instance"));
    const SingleInstanceListenerThread::Started started = thread->startListening();
    if (!started.listening) {
        qCWarning(AppLog::job()).noquote() << "Single-instance socket unavailable:" << started.error;
        return;
    }
    listenerThread_ = std::move(thread);
}

void SingleInstance::stopAccepting() {
    // What arrives before the listener has closed is turned away unanswered.
    accepting_->store(false);
    if (listenerThread_) emit listenerThread_->stopRequested();
}

bool SingleInstance::forward(const QByteArray& frame, const QDeadlineTimer& budget) const {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    const QDeadlineTimer deadline(timing_.replyTimeout);
    if (!socket.waitForConnected(remainingMs(deadline))) return false;
    socket.write(frame);
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(remainingMs(deadline))) return false;
    // The whole message waits on the socket now: a busy instance reads it later,
    // so wait for its answer rather than send it again.
    QByteArray reply;
    while (reply.size() < kAcknowledgement.size() && socket.waitForReadyRead(remainingMs(budget)))
        reply += socket.readAll();
    // A reply can come with the close; whatever is left is read once more.
    reply += socket.readAll();
    return reply == kAcknowledgement;
}

}  // namespace quorvel

#include "SingleInstance.moc"

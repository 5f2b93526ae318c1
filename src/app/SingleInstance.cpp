#include "SingleInstance.h"

#include "AppLog.h"

#include <QAbstractEventDispatcher>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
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

QString SingleInstance::defaultDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

SingleInstance::SingleInstance(QString directory, Timing timing, QObject* parent)
    : QObject(parent), directory_(std::move(directory)), timing_(timing) {}

SingleInstance::~SingleInstance() {
    // The socket goes first: whoever takes the lock next finds no live server.
    server_.reset();
    if (lockFd_ >= 0) ::close(lockFd_);
}

QString SingleInstance::lockPath() const {
    return directory_.isEmpty() ? QString() : directory_ + u'/' + kBaseName + QLatin1StringView(".lock");
}

QString SingleInstance::socketPath() const {
    return directory_.isEmpty() ? QString() : directory_ + u'/' + kBaseName + QLatin1StringView(".socket");
}

bool SingleInstance::isAccepting() const {
    return server_ && server_->isListening();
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
                // The server's socket notifier needs this thread's event dispatcher.
                if (QAbstractEventDispatcher::instance()) listen();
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
    if (primary_ && lockFd_ >= 0 && !server_) listen();
}

void SingleInstance::listen() {
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    server->setMaxPendingConnections(maxOpenConnections);
    // Holding the lock means any socket file here was left by an instance that died.
    QLocalServer::removeServer(socketPath());
    if (!server->listen(socketPath())) {
        qCWarning(AppLog::job()).noquote() << "Single-instance socket unavailable:" << server->errorString();
        return;
    }
    connect(server.get(), &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    server_ = std::move(server);
}

void SingleInstance::stopAccepting() {
    if (!server_) return;
    server_->close();
    for (QLocalSocket* socket : server_->findChildren<QLocalSocket*>()) {
        socket->abort();
        socket->deleteLater();
    }
}

void SingleInstance::acceptConnections() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (openConnections_ >= maxOpenConnections || !peerIsThisUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++openConnections_;
        connect(socket, &QObject::destroyed, this, [this] { --openConnections_; });
        socket->setReadBufferSize(InstanceMessage::headerSize + InstanceMessage::maxBodySize + 1);
        auto* timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        timer->start(timing_.receiveTimeout);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] { receive(socket, *buffer); });
        if (socket->bytesAvailable() > 0) receive(socket, *buffer);
    }
}

void SingleInstance::receive(QLocalSocket* socket, QByteArray& buffer) {
    buffer += socket->readAll();
    if (buffer.size() < InstanceMessage::headerSize) return;
    const auto bodySize = InstanceMessage::bodySize(buffer.first(InstanceMessage::headerSize));
    const qsizetype frameSize = bodySize ? InstanceMessage::headerSize + *bodySize : 0;
    if (!bodySize || buffer.size() > frameSize) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    if (buffer.size() < frameSize) return;
    const auto message = InstanceMessage::decodeBody(buffer.sliced(InstanceMessage::headerSize));
    buffer.clear();
    if (!message || !isAccepting()) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    socket->write(kAcknowledgement.data(), kAcknowledgement.size());
    socket->flush();
    socket->disconnectFromServer();
    emit messageReceived(*message);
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

#include "SingleInstance.h"

#include "AppLog.h"
#include "FileStore.h"
#include "LiveMainThreadExecutor.h"
#include "SmallFile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <future>
#include <memory>

namespace quorvel {

namespace {

constexpr QLatin1StringView kBaseName("app.quorvel.Quorvel");
constexpr QByteArrayView kAcknowledgement("OK\n");
// The message could not be kept on disk: its sender keeps it itself.
constexpr QByteArrayView kRefusal("NO\n");
// Connections waiting for a listener that may take them.
constexpr int kBacklog = 50;
// While no descriptor is left for a connection, it waits in the backlog and the
// listener tries again after these waits, each twice the last.
constexpr std::chrono::milliseconds kFirstAcceptRetry{50};
constexpr std::chrono::milliseconds kLongestAcceptRetry{1000};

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

using Deliver = std::function<void(InstanceMessage, bool journaled)>;

// Bytes that have reached the connection but were not read yet.
int waitingBytes(const QLocalSocket* socket) {
    int count = 0;
    return ::ioctl(int(socket->socketDescriptor()), FIONREAD, &count) == 0 ? count : 0;
}

// A listening socket at `path`, private to the user, taking connections without
// blocking; -1, with `error` set, when there is none.
int listenAt(const QString& path, QString& error) {
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.isEmpty() || size_t(name.size()) >= sizeof address.sun_path) {
        error = QStringLiteral("the socket's path is too long: %1").arg(path);
        return -1;
    }
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = qt_error_string(errno);
        return -1;
    }
    // Holding the lock means any socket file here was left by an instance that died.
    ::unlink(name.constData());
    // Nobody can connect before listen(): the mode is the user's alone by then.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(name.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(fd, kBacklog) != 0) {
        error = qt_error_string(errno);
        ::close(fd);
        ::unlink(name.constData());
        return -1;
    }
    return fd;
}

// Serves the socket: turns away other users and surplus connections, reads one
// message per connection within the limits, keeps a whole, well-formed message in
// the journal, hands it on and only then answers. A connection that can't be
// taken for want of descriptors waits in the backlog until it can: the socket
// keeps listening.
class Listener : public QObject {
public:
    Listener(int listening, QString path, SingleInstance::Timing timing, std::shared_ptr<std::atomic<bool>> accepting,
             std::shared_ptr<HandOverJournal> journal, Deliver deliver)
        : listening_(listening),
          path_(std::move(path)),
          notifier_(listening, QSocketNotifier::Read),
          timing_(timing),
          accepting_(std::move(accepting)),
          journal_(std::move(journal)),
          deliver_(std::move(deliver)) {
        connect(&notifier_, &QSocketNotifier::activated, this, &Listener::acceptConnections);
        retry_.setSingleShot(true);
        connect(&retry_, &QTimer::timeout, this, [this] {
            notifier_.setEnabled(true);
            acceptConnections();
        });
    }
    ~Listener() override { close(); }

    // Stops listening (the socket file goes) and drops what is half received.
    void close() {
        if (listening_ >= 0) {
            notifier_.setEnabled(false);
            retry_.stop();
            ::close(std::exchange(listening_, -1));
            ::unlink(QFile::encodeName(path_).constData());
        }
        for (QLocalSocket* socket : open_.keys()) end(socket, false);
    }

private:
    struct Connection {
        QByteArray buffer;
        QTimer* timer = nullptr;
        QDeadlineTimer deadline;  // for the whole message
        quint64 arrival = 0;
        bool heard = false;
    };

    void acceptConnections() {
        while (listening_ >= 0) {
            const int fd = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                const int error = errno;
                if (error == EINTR || error == ECONNABORTED || error == EPROTO) continue;
                if (error != EAGAIN && error != EWOULDBLOCK) waitForDescriptors(error);
                return;
            }
            nextRetry_ = kFirstAcceptRetry;
            auto* socket = new QLocalSocket(this);
            if (!socket->setSocketDescriptor(fd)) {
                delete socket;
                ::close(fd);
                continue;
            }
            admit(socket);
        }
    }

    // No descriptor (or memory) for the next connection: it stays in the backlog,
    // and the socket is asked again later.
    void waitForDescriptors(int error) {
        if (nextRetry_ == kFirstAcceptRetry)
            qCWarning(AppLog::job(), "Could not take a connection of a later start, taking it later: %s",
                      qUtf8Printable(qt_error_string(error)));
        notifier_.setEnabled(false);
        retry_.start(nextRetry_);
        nextRetry_ = std::min(nextRetry_ * 2, kLongestAcceptRetry);
    }

    void admit(QLocalSocket* socket) {
        if (!peerIsThisUser(socket) || (open_.size() >= SingleInstance::maxOpenConnections && !dropLongestSilent())) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        Connection& connection = open_[socket];
        connection.arrival = arrivals_++;
        connection.deadline = QDeadlineTimer(timing_.receiveTimeout);
        socket->setReadBufferSize(InstanceMessage::headerSize + InstanceMessage::maxBodySize + 1);
        connection.timer = new QTimer(socket);
        connection.timer->setSingleShot(true);
        connect(connection.timer, &QTimer::timeout, this, [this, socket] { expire(socket); });
        // A peer that sends nothing holds its place only briefly.
        connection.timer->start(std::min(timing_.silenceTimeout, timing_.receiveTimeout));
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { end(socket, false); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { receive(socket); });
        if (socket->bytesAvailable() > 0) receive(socket);
    }

    void expire(QLocalSocket* socket) {
        const auto found = open_.find(socket);
        if (found == open_.end()) return;
        // Its first bytes are there, not yet read: it is no silent peer.
        if (!found->heard && waitingBytes(socket) > 0) {
            found->heard = true;
            found->timer->start(remainingMs(found->deadline));
            return;
        }
        end(socket, false);
    }

    // Every place is taken: the connection that has sent nothing for longest makes
    // room for a newcomer, so peers that only hold places never keep a real start out.
    bool dropLongestSilent() {
        QLocalSocket* longest = nullptr;
        quint64 arrival = 0;
        for (auto it = open_.cbegin(); it != open_.cend(); ++it) {
            if (it->heard || waitingBytes(it.key()) > 0) continue;
            if (!longest || it->arrival < arrival) {
                longest = it.key();
                arrival = it->arrival;
            }
        }
        if (longest) end(longest, false);
        return longest != nullptr;
    }

    void receive(QLocalSocket* socket) {
        const auto found = open_.find(socket);
        if (found == open_.end()) return;  // answered or turned away: one message a connection
        Connection& connection = *found;
        const QByteArray arrived = socket->readAll();
        if (arrived.isEmpty()) return;
        if (!connection.heard) {
            connection.heard = true;
            connection.timer->start(remainingMs(connection.deadline));
        }
        QByteArray& buffer = connection.buffer;
        buffer += arrived;
        if (buffer.size() < InstanceMessage::headerSize) return;
        const auto bodySize = InstanceMessage::bodySize(buffer.first(InstanceMessage::headerSize));
        const qsizetype frameSize = bodySize ? InstanceMessage::headerSize + *bodySize : 0;
        if (!bodySize || buffer.size() > frameSize) return end(socket, false);
        if (buffer.size() < frameSize) return;
        std::optional<InstanceMessage> message =
            InstanceMessage::decodeBody(buffer.sliced(InstanceMessage::headerSize));
        buffer.clear();
        if (!message || !accepting_->load()) return end(socket, false);
        if (message->handOver.isNull()) message->handOver = QUuid::createUuid();
        // On disk before the answer: a newcomer told "OK" may end at once, and
        // this process may be killed right after. A start that names nothing to
        // open only wants the window.
        const bool journaled = journal_ && !message->arguments.isEmpty();
        if (journaled && !journal_->write(*message)) {
            qCWarning(AppLog::job(), "Refused a hand-over that could not be kept; its start keeps it");
            return end(socket, true, kRefusal);
        }
        deliver_(std::move(*message), journaled);
        end(socket, true);
    }

    // A connection's slot is free again before its peer hears the answer.
    void end(QLocalSocket* socket, bool answer, QByteArrayView reply = kAcknowledgement) {
        if (!open_.remove(socket)) return;
        if (answer) {
            socket->write(reply.data(), reply.size());
            socket->flush();
            socket->disconnectFromServer();
        } else {
            socket->abort();
        }
        socket->deleteLater();
    }

    int listening_;
    const QString path_;
    QSocketNotifier notifier_;
    QTimer retry_;
    std::chrono::milliseconds nextRetry_ = kFirstAcceptRetry;
    const SingleInstance::Timing timing_;
    const std::shared_ptr<std::atomic<bool>> accepting_;
    const std::shared_ptr<HandOverJournal> journal_;
    const Deliver deliver_;
    QHash<QLocalSocket*, Connection> open_;
    quint64 arrivals_ = 0;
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
                                 std::shared_ptr<std::atomic<bool>> accepting, std::shared_ptr<HandOverJournal> journal,
                                 Deliver deliver)
        : socketPath_(std::move(socketPath)),
          timing_(timing),
          accepting_(std::move(accepting)),
          journal_(std::move(journal)),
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
            QString error;
            const int listening = listenAt(socketPath_, error);
            if (listening < 0) {
                started_.set_value({false, error});
                return;
            }
            Listener listener(listening, socketPath_, timing_, accepting_, journal_, deliver_);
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
    const std::shared_ptr<HandOverJournal> journal_;
    const Deliver deliver_;
    std::promise<Started> started_;
    std::promise<void> ended_;
};

QString SingleInstance::defaultDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString SingleInstance::defaultJournalDirectory() {
    return FileStore::defaultDirectory() + QStringLiteral("/handover");
}

SingleInstance::SingleInstance(QString directory, QString journalDirectory, Timing timing,
                               std::shared_ptr<MainThreadExecutor> executor, QObject* parent)
    : QObject(parent),
      directory_(std::move(directory)),
      timing_(timing),
      journal_(journalDirectory.isEmpty() ? nullptr : std::make_shared<HandOverJournal>(std::move(journalDirectory))),
      executor_(executor ? std::move(executor) : std::make_shared<LiveMainThreadExecutor>(this)) {}

SingleInstance::SingleInstance(QString directory, Timing timing, std::shared_ptr<MainThreadExecutor> executor,
                               QObject* parent)
    : SingleInstance(directory,
                     directory.isEmpty() ? QString() : directory + u'/' + kBaseName + QLatin1StringView(".handover"),
                     timing, std::move(executor), parent) {}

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
        nameJournal();
        return LockResult::acquired;
    }
    const int error = errno;
    ::close(fd);
    return error == EWOULDBLOCK ? LockResult::heldElsewhere : LockResult::unavailable;
}

SingleInstance::Claim SingleInstance::claim(const InstanceMessage& message) {
    if (primary_) return Claim::primary;
    // One identity whichever way the message reaches the instance, so it is opened once.
    InstanceMessage handOver = message;
    if (handOver.handOver.isNull()) handOver.handOver = QUuid::createUuid();
    const QByteArray frame = handOver.encode();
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
        switch (forward(frame, deadline)) {
            case Reply::accepted:
                return Claim::forwarded;
            case Reply::refused:
                return leaveForInstance(handOver, Claim::leftAfterRefusal, Claim::refused);
            case Reply::none:
                break;
        }
        if (deadline.hasExpired()) return leaveForInstance(handOver, Claim::leftForInstance, Claim::failed);
        QThread::msleep(
            static_cast<unsigned long>(std::min<qint64>(timing_.retryInterval.count(), deadline.remainingTime())));
    }
}

void SingleInstance::nameJournal() const {
    // Later starts that get no answer, or a refusal, leave their messages where
    // this instance reads them: their own state folder may be another.
    QByteArray named;
    if (journal_ && QDir::isAbsolutePath(journal_->directory()))
        named = QFile::encodeName(journal_->directory()) + '\n';
    if (::ftruncate(lockFd_, 0) != 0 || ::pwrite(lockFd_, named.constData(), size_t(named.size()), 0) != named.size())
        qCWarning(AppLog::job(), "Could not name the hand-over journal to later starts: %s",
                  qUtf8Printable(qt_error_string(errno)));
}

std::optional<QString> SingleInstance::instanceJournalDirectory() const {
    // One absolute path and a line break, as nameJournal() writes it.
    SmallFile::Read file = SmallFile::read(AT_FDCWD, QFile::encodeName(lockPath()).constData(), PATH_MAX + 1);
    if (file.state != SmallFile::Read::State::read) return std::nullopt;
    QByteArray named = std::move(file.bytes);
    if (named.size() < 2 || !named.endsWith('\n') || named.count('\n') != 1 || named.contains('\0') ||
        !named.startsWith('/'))
        return std::nullopt;
    named.chop(1);
    return QFile::decodeName(named);
}

SingleInstance::Claim SingleInstance::leaveForInstance(const InstanceMessage& message, Claim left,
                                                       Claim otherwise) const {
    if (message.arguments.isEmpty()) return otherwise;
    // Only where the instance reads: a start whose state folder is another would
    // leave it where nobody looks.
    const std::optional<QString> folder = instanceJournalDirectory();
    if (!folder) {
        qCWarning(AppLog::job(), "The running instance names no hand-over journal: nothing was left for it");
        return otherwise;
    }
    return HandOverJournal(*folder).write(message) ? left : otherwise;
}

void SingleInstance::startListening() {
    if (primary_ && lockFd_ >= 0 && !listenerThread_) listen();
}

void SingleInstance::listen() {
    auto thread = std::make_unique<SingleInstanceListenerThread>(
        socketPath(), timing_, accepting_, journal_,
        [this, executor = executor_, alive = lifetime_.watch()](InstanceMessage message, bool journaled) {
            executor->post([this, alive, message = std::move(message), journaled] {
                if (!alive.expired()) emit messageReceived(message, journaled);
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

SingleInstance::Reply SingleInstance::forward(const QByteArray& frame, const QDeadlineTimer& budget) const {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    const QDeadlineTimer deadline(timing_.replyTimeout);
    if (!socket.waitForConnected(remainingMs(deadline))) return Reply::none;
    socket.write(frame);
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(remainingMs(deadline))) return Reply::none;
    // The whole message waits on the socket now: a busy instance reads it later,
    // so wait for its answer rather than send it again.
    QByteArray reply;
    while (reply.size() < kAcknowledgement.size() && socket.waitForReadyRead(remainingMs(budget)))
        reply += socket.readAll();
    // A reply can come with the close; whatever is left is read once more.
    reply += socket.readAll();
    if (reply == kAcknowledgement) return Reply::accepted;
    return reply == kRefusal ? Reply::refused : Reply::none;
}

}  // namespace quorvel

#include "SingleInstance.moc"

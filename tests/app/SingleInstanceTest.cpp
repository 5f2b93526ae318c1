#include "InstanceMessage.h"
#include "SingleInstance.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

// Short waits between retries, and limits a busy machine does not reach; the tests
// of a limit set it themselves.
SingleInstance::Timing quickTiming(std::chrono::milliseconds budget = 30s) {
    SingleInstance::Timing timing;
    timing.retryBudget = budget;
    timing.retryInterval = 20ms;
    timing.replyTimeout = 10s;
    timing.receiveTimeout = 10s;
    timing.silenceTimeout = 10s;
    return timing;
}

InstanceMessage handOver(const QStringList& arguments, const QString& token = {}) {
    return {QStringLiteral("/"), token, arguments, QUuid::createUuid()};
}

// Claims from another thread (a claim blocks while the instance answers on this one).
class BackgroundClaim {
public:
    // Its journal in `directory` too, unless another folder is named.
    BackgroundClaim(const QString& directory, InstanceMessage message, SingleInstance::Timing timing,
                    const QString& journal = {})
        : thread_(QThread::create([this, directory, message = std::move(message), timing, journal] {
              SingleInstance instance =
                  journal.isEmpty() ? SingleInstance(directory, timing) : SingleInstance(directory, journal, timing);
              result_ = instance.claim(message);
              done_ = true;
              // A claim that became the instance keeps it until the test has looked.
              while (!release_) std::this_thread::sleep_for(5ms);
          })) {
        thread_->start();
    }
    ~BackgroundClaim() {
        release_ = true;
        thread_->wait();
    }

    bool finished() const { return done_; }
    SingleInstance::Claim result() const { return result_; }

private:
    std::atomic<bool> done_{false};
    std::atomic<bool> release_{false};
    std::atomic<SingleInstance::Claim> result_{SingleInstance::Claim::failed};
    std::unique_ptr<QThread> thread_;
};

// Lifts a refusal to keep hand-overs (the file at `path`, where the journal's
// folder belongs) the moment the instance says it refused one, before it answers.
// Keeps the job log meanwhile.
class RefusalLifter {
public:
    explicit RefusalLifter(QString path) {
        const std::lock_guard lock(mutex());
        target() = std::move(path);
        logged().clear();
        previous_ = qInstallMessageHandler(&RefusalLifter::handle);
    }
    ~RefusalLifter() { qInstallMessageHandler(previous_); }
    std::vector<QString> lines() const {
        const std::lock_guard lock(mutex());
        return logged();
    }

private:
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message) {
        if (!context.category || qstrcmp(context.category, "app.quorvel.job") != 0) return;
        const std::lock_guard lock(mutex());
        logged().push_back(message);
        if (message.startsWith(QLatin1StringView("Refused a hand-over"))) QFile::remove(target());
    }
    static std::mutex& mutex() {
        static std::mutex shared;
        return shared;
    }
    static QString& target() {
        static QString path;
        return path;
    }
    static std::vector<QString>& logged() {
        static std::vector<QString> lines;
        return lines;
    }
    QtMessageHandler previous_ = nullptr;
};

// A socket file with nobody listening: what a killed instance leaves behind.
void leaveStaleSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = path.toLocal8Bit();
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(path));
}

}  // namespace

TEST(SingleInstance, ASecondClaimHandsItsMessageToTheInstance) {
    QTemporaryDir dir;
    SingleInstance primary(dir.path(), quickTiming());
    ASSERT_EQ(primary.claim({}), SingleInstance::Claim::primary);
    ASSERT_TRUE(primary.isAccepting());
    struct stat socketInfo {};
    ASSERT_EQ(::lstat(QFile::encodeName(primary.socketPath()).constData(), &socketInfo), 0);
    EXPECT_TRUE(S_ISSOCK(socketInfo.st_mode));
    EXPECT_EQ(socketInfo.st_mode & 077, 0u) << "neither the group nor others may connect";
    std::vector<InstanceMessage> received;
    QObject::connect(&primary, &SingleInstance::messageReceived,
                     [&](const InstanceMessage& message) { received.push_back(message); });

    std::vector<bool> journaled;
    QObject::connect(&primary, &SingleInstance::messageReceived,
                     [&](const InstanceMessage&, bool kept) { journaled.push_back(kept); });

    const InstanceMessage message{QStringLiteral("/home/u"),
                                  QStringLiteral("tok"),
                                  {QStringLiteral("https://example.com/a"), QStringLiteral("b.txt")},
                                  QUuid::createUuid()};
    BackgroundClaim second(dir.path(), message, quickTiming());
    ASSERT_TRUE(test::waitUntil([&] { return second.finished(); }));
    EXPECT_EQ(second.result(), SingleInstance::Claim::forwarded);
    // Told "OK", the newcomer may end and the instance die: the message is on disk already.
    HandOverJournal elsewhere(primary.journal()->directory());
    EXPECT_EQ(elsewhere.readNew().messages, QList<InstanceMessage>{message});
    ASSERT_TRUE(test::waitUntil([&] { return !received.empty(); }));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], message);
    EXPECT_EQ(journaled, std::vector<bool>{true});
}

// The instance may be busy for a while (loading its window, say) before it reads
// what waits on its socket: a message handed over whole is opened once, however
// long the answer takes within the newcomer's budget.
TEST(SingleInstance, ABusyInstanceReceivesAHandedOverMessageOnce) {
    QTemporaryDir dir;
    SingleInstance primary(dir.path(), quickTiming());
    ASSERT_EQ(primary.claim({}), SingleInstance::Claim::primary);
    int received = 0;
    QObject::connect(&primary, &SingleInstance::messageReceived, [&] { ++received; });

    SingleInstance::Timing impatient = quickTiming();
    impatient.replyTimeout = 100ms;
    BackgroundClaim second(dir.path(), {QStringLiteral("/"), {}, {QStringLiteral("https://example.com/a")}}, impatient);
    // Busy: no events for several reply time-outs.
    QThread::msleep(600);
    ASSERT_TRUE(test::waitUntil([&] { return second.finished(); }));
    test::waitUntil([] { return false; }, 200ms);
    EXPECT_EQ(second.result(), SingleInstance::Claim::forwarded);
    EXPECT_EQ(received, 1);
}

// The instance answers a newcomer as soon as its message has arrived whole and
// checked, however long this thread takes over what came before: here the
// handling of the first message waits for the second newcomer's answer.
TEST(SingleInstance, AnswersWhileTheReceiverIsStillBusy) {
    QTemporaryDir dir;
    SingleInstance primary(dir.path(), quickTiming());
    ASSERT_EQ(primary.claim({}), SingleInstance::Claim::primary);
    const InstanceMessage firstMessage = handOver({QStringLiteral("https://example.com/1")});
    const InstanceMessage secondMessage = handOver({QStringLiteral("https://example.com/2")});
    std::vector<InstanceMessage> received;
    std::optional<SingleInstance::Claim> answeredMeanwhile;
    QObject::connect(&primary, &SingleInstance::messageReceived, [&](const InstanceMessage& message) {
        received.push_back(message);
        if (received.size() > 1) return;
        std::thread newcomer([&] {
            SingleInstance second(dir.path(), quickTiming());
            answeredMeanwhile = second.claim(secondMessage);
        });
        newcomer.join();
    });

    BackgroundClaim first(dir.path(), firstMessage, quickTiming());
    ASSERT_TRUE(test::waitUntil([&] { return received.size() == 2 && first.finished(); }));
    EXPECT_EQ(first.result(), SingleInstance::Claim::forwarded);
    EXPECT_EQ(answeredMeanwhile, SingleInstance::Claim::forwarded);
    EXPECT_EQ(received, (std::vector<InstanceMessage>{firstMessage, secondMessage}));
}

TEST(SingleInstance, AStaleSocketDoesNotStopTheNextStart) {
    QTemporaryDir dir;
    SingleInstance instance(dir.path(), quickTiming());
    leaveStaleSocket(instance.socketPath());
    ASSERT_EQ(instance.claim({}), SingleInstance::Claim::primary);
    EXPECT_TRUE(instance.isAccepting());

    bool received = false;
    QObject::connect(&instance, &SingleInstance::messageReceived, [&] { received = true; });
    BackgroundClaim second(dir.path(), {}, quickTiming());
    ASSERT_TRUE(test::waitUntil([&] { return second.finished() && received; }));
    EXPECT_EQ(second.result(), SingleInstance::Claim::forwarded);
}

TEST(SingleInstance, ANewcomerWaitsForAQuittingInstanceOrLeavesItsLinksForIt) {
    QTemporaryDir dir;
    auto quitting = std::make_unique<SingleInstance>(dir.path(), quickTiming());
    ASSERT_EQ(quitting->claim({}), SingleInstance::Claim::primary);
    quitting->stopAccepting();
    EXPECT_FALSE(quitting->isAccepting());

    // Nobody answers and the lock stays taken: the newcomer leaves what it was
    // asked to open where an instance finds it, or gives up when that is nothing.
    const InstanceMessage links = handOver({QStringLiteral("https://example.com/a"), QStringLiteral("/tmp/b.txt")});
    BackgroundClaim impatient(dir.path(), links, quickTiming(200ms));
    BackgroundClaim bare(dir.path(), handOver({}), quickTiming(200ms));
    ASSERT_TRUE(test::waitUntil([&] { return impatient.finished() && bare.finished(); }));
    EXPECT_EQ(impatient.result(), SingleInstance::Claim::leftForInstance);
    EXPECT_EQ(bare.result(), SingleInstance::Claim::failed);
    HandOverJournal elsewhere(quitting->journal()->directory());
    EXPECT_EQ(elsewhere.readNew().messages, QList<InstanceMessage>{links});

    // The quitting instance ends while the newcomer retries: it runs by itself.
    BackgroundClaim patient(dir.path(), {}, quickTiming());
    test::waitUntil([] { return false; }, 150ms);
    EXPECT_FALSE(patient.finished());
    quitting.reset();
    ASSERT_TRUE(test::waitUntil([&] { return patient.finished(); }));
    EXPECT_EQ(patient.result(), SingleInstance::Claim::primary);
}

// "OK" means on disk: an instance that cannot keep a hand-over refuses it and
// says why, and the newcomer leaves it where the instance reads, whatever its own
// state folder, or is told it could not.
TEST(SingleInstance, AHandOverTheInstanceCannotKeepIsRefused) {
    QTemporaryDir dir;
    const QString refusing = dir.filePath(QStringLiteral("refusing"));
    ASSERT_TRUE(test::writeFile(refusing, "a file where the journal's folder belongs"));
    SingleInstance primary(dir.path(), refusing, quickTiming());
    ASSERT_EQ(primary.claim({}), SingleInstance::Claim::primary);
    std::vector<InstanceMessage> received;
    QObject::connect(&primary, &SingleInstance::messageReceived,
                     [&](const InstanceMessage& message) { received.push_back(message); });
    const QString own = dir.filePath(QStringLiteral("own"));

    // Neither can keep it where the instance reads; its own folder is no place.
    BackgroundClaim cannot(dir.path(), handOver({QStringLiteral("https://example.com/lost")}), quickTiming(), own);
    // A start that names nothing only wants the window.
    BackgroundClaim bare(dir.path(), handOver({}), quickTiming(), own);
    ASSERT_TRUE(test::waitUntil([&] { return cannot.finished() && bare.finished(); }));
    EXPECT_EQ(cannot.result(), SingleInstance::Claim::refused);
    EXPECT_EQ(bare.result(), SingleInstance::Claim::forwarded);
    EXPECT_FALSE(QFileInfo::exists(own));

    // The instance's trouble passes right after it refused: the newcomer leaves
    // the hand-over where the instance reads.
    RefusalLifter lifter(refusing);
    const InstanceMessage left = handOver({QStringLiteral("https://example.com/left")});
    BackgroundClaim keeps(dir.path(), left, quickTiming(), own);
    ASSERT_TRUE(test::waitUntil([&] { return keeps.finished(); }));
    EXPECT_EQ(keeps.result(), SingleInstance::Claim::leftAfterRefusal);
    EXPECT_EQ(HandOverJournal(refusing).readNew().messages, QList<InstanceMessage>{left});
    EXPECT_FALSE(QFileInfo::exists(own));

    ASSERT_TRUE(test::waitUntil([&] { return !received.empty(); }));
    test::waitUntil([] { return false; }, 100ms);
    ASSERT_EQ(received.size(), 1u) << "nothing refused is opened";
    EXPECT_TRUE(received[0].arguments.isEmpty());
    const std::vector<QString> lines = lifter.lines();
    const auto logged = [&](const char* start) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const QString& line) { return line.startsWith(QLatin1StringView(start)); });
    };
    EXPECT_TRUE(logged("Could not keep hand-overs:"));
    EXPECT_TRUE(logged("Refused a hand-over")) << "the instance says what it did";
}

// A newcomer nobody answers leaves its links in the journal the running instance
// names, not in one of its own state folder (a shell may set another), and in none
// when the instance names none.
TEST(SingleInstance, ANewcomerLeavesItsLinksOnlyWhereTheInstanceReads) {
    QTemporaryDir dir;
    const QString instanceJournal = dir.filePath(QStringLiteral("instance/handover"));
    const QString own = dir.filePath(QStringLiteral("own/handover"));
    const InstanceMessage links = handOver({QStringLiteral("https://example.com/a")});
    {
        SingleInstance quitting(dir.filePath(QStringLiteral("run")), instanceJournal, quickTiming());
        ASSERT_EQ(quitting.claim({}), SingleInstance::Claim::primary);
        quitting.stopAccepting();
        BackgroundClaim newcomer(dir.filePath(QStringLiteral("run")), links, quickTiming(200ms), own);
        ASSERT_TRUE(test::waitUntil([&] { return newcomer.finished(); }));
        EXPECT_EQ(newcomer.result(), SingleInstance::Claim::leftForInstance);
        EXPECT_EQ(HandOverJournal(instanceJournal).readNew().messages, QList<InstanceMessage>{links});
        EXPECT_FALSE(QFileInfo::exists(own));
    }
    {
        SingleInstance withoutJournal(dir.filePath(QStringLiteral("run")), QString(), quickTiming());
        ASSERT_EQ(withoutJournal.claim({}), SingleInstance::Claim::primary);
        withoutJournal.stopAccepting();
        BackgroundClaim newcomer(dir.filePath(QStringLiteral("run")), links, quickTiming(200ms), own);
        ASSERT_TRUE(test::waitUntil([&] { return newcomer.finished(); }));
        EXPECT_EQ(newcomer.result(), SingleInstance::Claim::failed);
        EXPECT_FALSE(QFileInfo::exists(own));
    }
}

TEST(SingleInstance, DropsMalformedSlowAndSurplusConnections) {
    QTemporaryDir dir;
    SingleInstance::Timing timing = quickTiming();
    timing.receiveTimeout = 3s;
    SingleInstance instance(dir.path(), timing);
    ASSERT_EQ(instance.claim({}), SingleInstance::Claim::primary);
    int received = 0;
    QObject::connect(&instance, &SingleInstance::messageReceived, [&] { ++received; });

    auto send = [&](const QByteArray& bytes) {
        QLocalSocket client;
        client.connectToServer(instance.socketPath());
        EXPECT_TRUE(test::waitUntil([&] { return client.state() == QLocalSocket::ConnectedState; }));
        client.write(bytes);
        // The instance hangs up; nothing but an acknowledgement may come back.
        EXPECT_TRUE(test::waitUntil([&] { return client.state() == QLocalSocket::UnconnectedState; }));
        return client.readAll();
    };
    const QByteArray good = handOver({QStringLiteral("x")}).encode();
    QByteArray badBody = good;
    badBody[badBody.size() - 1] = '\xff';
    QByteArray oversized = good.left(5) + QByteArray::fromHex("7fffffff");
    EXPECT_EQ(send("GET / HTTP/1.1\r\n\r\n"), QByteArray());
    EXPECT_EQ(send(oversized), QByteArray());
    EXPECT_EQ(send(badBody), QByteArray());
    EXPECT_EQ(send(good + "trailing"), QByteArray());
    EXPECT_EQ(send(good.left(good.size() - 1)), QByteArray());  // never finishes: timed out
    EXPECT_EQ(received, 0);
    EXPECT_EQ(send(good), QByteArray("OK\n"));
    EXPECT_TRUE(test::waitUntil([&] { return received == 1; }));
}

TEST(SingleInstance, ANewcomerTakesThePlaceOfTheConnectionSilentForLongest) {
    QTemporaryDir dir;
    SingleInstance instance(dir.path(), quickTiming());
    ASSERT_EQ(instance.claim({}), SingleInstance::Claim::primary);

    // Every place taken by a connection that sends nothing: a newcomer takes the
    // place of the one silent for longest; one that has begun its message keeps its own.
    QLocalSocket talking;
    talking.connectToServer(instance.socketPath());
    ASSERT_TRUE(test::waitUntil([&] { return talking.state() == QLocalSocket::ConnectedState; }));
    talking.write(handOver({QStringLiteral("x")}).encode().left(3));
    ASSERT_TRUE(talking.waitForBytesWritten(10000));
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int i = 0; i < SingleInstance::maxOpenConnections; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        idle.back()->connectToServer(instance.socketPath());
        ASSERT_TRUE(test::waitUntil([&] { return idle.back()->state() == QLocalSocket::ConnectedState; }));
    }
    ASSERT_TRUE(test::waitUntil([&] { return idle.front()->state() == QLocalSocket::UnconnectedState; }));
    EXPECT_EQ(talking.state(), QLocalSocket::ConnectedState);
    for (std::size_t i = 1; i < idle.size(); ++i) EXPECT_EQ(idle[i]->state(), QLocalSocket::ConnectedState) << i;
}

namespace {

// A process of the same user that keeps connections to the instance open and
// sends nothing, opening a new one as soon as one is dropped.
class Crowd {
public:
    Crowd(const QString& socketPath, int connections) {
        std::memset(&address_, 0, sizeof address_);
        address_.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(socketPath);
        std::memcpy(address_.sun_path, path.constData(), size_t(path.size()));
        thread_ = std::thread([this, connections] { run(connections); });
    }
    ~Crowd() {
        stop_ = true;
        thread_.join();
    }
    int opened() const { return opened_; }

private:
    void run(int connections) {
        std::vector<pollfd> fds(std::size_t(connections), pollfd{-1, POLLIN, 0});
        while (!stop_) {
            for (pollfd& entry : fds) {
                if (entry.fd >= 0) continue;
                entry.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
                if (::connect(entry.fd, reinterpret_cast<const sockaddr*>(&address_), sizeof address_) == 0) {
                    ++opened_;
                } else {
                    ::close(entry.fd);  // the backlog is full: again on the next round
                    entry.fd = -1;
                }
            }
            if (::poll(fds.data(), fds.size(), 5) <= 0) continue;
            for (pollfd& entry : fds) {
                if (entry.fd < 0 || entry.revents == 0) continue;
                ::close(entry.fd);
                entry.fd = -1;
            }
        }
        for (const pollfd& entry : fds)
            if (entry.fd >= 0) ::close(entry.fd);
    }

    sockaddr_un address_{};
    std::atomic<bool> stop_{false};
    std::atomic<int> opened_{0};
    std::thread thread_;
};

}  // namespace

// Sixteen silent connections reopened as soon as they are dropped, and a whole
// message's time no start waits for: later starts still get their answers.
TEST(SingleInstance, PeersThatSendNothingDoNotKeepLaterStartsOut) {
    QTemporaryDir dir;
    SingleInstance::Timing timing = quickTiming();
    timing.receiveTimeout = 120s;
    timing.silenceTimeout = 200ms;
    SingleInstance instance(dir.path(), timing);
    ASSERT_EQ(instance.claim({}), SingleInstance::Claim::primary);
    int received = 0;
    QObject::connect(&instance, &SingleInstance::messageReceived, [&] { ++received; });

    Crowd crowd(instance.socketPath(), 16);
    ASSERT_TRUE(test::waitUntil([&] { return crowd.opened() >= 16; }));
    std::vector<std::unique_ptr<BackgroundClaim>> starts;
    for (int i = 0; i < 6; ++i)
        starts.push_back(std::make_unique<BackgroundClaim>(
            dir.path(), handOver({QStringLiteral("https://example.com/%1").arg(i)}), quickTiming(20s)));
    for (const auto& start : starts) {
        ASSERT_TRUE(test::waitUntil([&] { return start->finished(); }));
        EXPECT_EQ(start->result(), SingleInstance::Claim::forwarded);
    }
    EXPECT_TRUE(test::waitUntil([&] { return received == 6; }));
}

TEST(SingleInstance, ARuntimeFolderItCreatesIsPrivate) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("run/quorvel"));
    const mode_t previous = ::umask(022);  // the usual mask, which leaves new folders readable by all
    SingleInstance instance(folder, quickTiming());
    const SingleInstance::Claim claim = instance.claim({});
    ::umask(previous);
    ASSERT_EQ(claim, SingleInstance::Claim::primary);
    ASSERT_TRUE(instance.isAccepting());
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                                 QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
}

// Eight second starts over the instance's life and a ninth: each connection's
// slot is given back when it ends.
TEST(SingleInstance, AnEndedConnectionGivesItsSlotBack) {
    QTemporaryDir dir;
    SingleInstance instance(dir.path(), quickTiming());
    ASSERT_EQ(instance.claim({}), SingleInstance::Claim::primary);
    int received = 0;
    QObject::connect(&instance, &SingleInstance::messageReceived, [&] { ++received; });

    const QByteArray message = handOver({QStringLiteral("x")}).encode();
    for (int start = 0; start < SingleInstance::maxOpenConnections + 1; ++start) {
        QLocalSocket client;
        client.connectToServer(instance.socketPath());
        ASSERT_TRUE(test::waitUntil([&] { return client.state() == QLocalSocket::ConnectedState; })) << start;
        client.write(message);
        ASSERT_TRUE(test::waitUntil([&] { return client.state() == QLocalSocket::UnconnectedState; })) << start;
        EXPECT_EQ(client.readAll(), QByteArray("OK\n")) << start;
        // The instance lets go of its end of the connection.
        test::waitUntil([] { return false; }, 20ms);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(received, SingleInstance::maxOpenConnections + 1);
}

namespace {

// Hands `frame` over from a child process, as user `uid` when given; returns
// whether the instance acknowledged it. Only async-signal-safe calls after the fork.
bool handOverFromChild(const QString& socketPath, const QByteArray& frame, std::optional<uid_t> uid) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketPath);
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const pid_t child = ::fork();
    if (child == 0) {
        if (uid && (::setgroups(0, nullptr) != 0 || ::setgid(*uid) != 0 || ::setuid(*uid) != 0)) ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const timeval patience{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) ::_exit(4);
        // An instance that turned the peer away may have hung up already: no SIGPIPE, a refusal.
        if (::send(fd, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL) != frame.size()) ::_exit(1);
        char reply[3] = {};
        const ssize_t got = ::read(fd, reply, sizeof reply);
        ::_exit(got == 3 && reply[0] == 'O' && reply[1] == 'K' ? 0 : 1);
    }
    EXPECT_GT(child, 0);
    int status = 0;
    EXPECT_TRUE(test::waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_LE(WEXITSTATUS(status), 1) << "the child could not hand its message over";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

// The socket is private to the user; should its file ever be reachable by others,
// the peer's credentials still turn another user away.
TEST(SingleInstance, RefusesAConnectionFromAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can connect as another user";
    // The other user must reach the socket file, so that only the instance's own
    // check can turn it away: a folder in /tmp, not in a temporary folder that may
    // be private.
    struct stat tmp {};
    ASSERT_EQ(::stat("/tmp", &tmp), 0);
    ASSERT_TRUE(tmp.st_mode & S_IXOTH) << "other users cannot pass /tmp";
    QTemporaryDir dir(QStringLiteral("/tmp/quorvel-peer-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    SingleInstance instance(dir.path(), quickTiming());
    ASSERT_EQ(instance.claim({}), SingleInstance::Claim::primary);
    int received = 0;
    QObject::connect(&instance, &SingleInstance::messageReceived, [&] { ++received; });
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0711), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(instance.socketPath()).constData(), 0777), 0);

    const QByteArray frame = handOver({QStringLiteral("https://example.com/")}).encode();
    EXPECT_FALSE(handOverFromChild(instance.socketPath(), frame, uid_t(65534)));
    EXPECT_EQ(received, 0);
    EXPECT_TRUE(handOverFromChild(instance.socketPath(), frame, std::nullopt));
    // The answer comes first; the message follows through this thread's loop.
    EXPECT_TRUE(test::waitUntil([&] { return received == 1; }));
}

namespace {

// One run of the probe program (a stand-in for the application), read line by line.
class Probe {
public:
    Probe(const QString& directory, const QStringList& options, const QStringList& operands,
          const QString& workingDirectory = {}, const QByteArray& activationToken = {}) {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
        if (!activationToken.isEmpty())
            environment.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), QString::fromUtf8(activationToken));
        process.setProcessEnvironment(environment);
        if (!workingDirectory.isEmpty()) process.setWorkingDirectory(workingDirectory);
        process.setProgram(test::buildDir() + QStringLiteral("/tests/single_instance_probe"));
        process.setArguments(QStringList{QStringLiteral("--dir"), directory} + options +
                             QStringList{QStringLiteral("--")} + operands);
        process.start();
    }
    ~Probe() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(2000);
        }
    }

    // Waits for a line that starts with `prefix` and returns it (empty on time-out).
    QString waitForLine(const QString& prefix, std::chrono::milliseconds timeout = 60s) {
        QString found;
        test::waitUntil(
            [&] {
                while (process.canReadLine()) lines << QString::fromUtf8(process.readLine()).trimmed();
                for (const QString& line : lines)
                    if (line.startsWith(prefix)) found = line;
                return !found.isEmpty();
            },
            timeout);
        return found;
    }
    void signal(int number) { ::kill(pid_t(process.processId()), number); }
    // Whether the probe ran and ended. Waiting for its lines runs the event loop,
    // which may already have seen it end: then there is nothing left to wait for.
    bool ended() {
        if (process.state() != QProcess::NotRunning) return process.waitForFinished(60000);
        return process.error() != QProcess::FailedToStart;
    }

    QProcess process;
    QStringList lines;
};

}  // namespace

TEST(SingleInstanceProcess, SecondStartForwardsItsArgumentsAndExitsAtOnce) {
    QTemporaryDir dir, work;
    Probe first(dir.path(), {}, {QStringLiteral("https://example.com/first")});
    ASSERT_EQ(first.waitForLine(QStringLiteral("primary")), QStringLiteral("primary https://example.com/first |"));

    Probe second(dir.path(), {}, {QStringLiteral("https://example.com/v"), QStringLiteral("list.txt")}, work.path(),
                 "token-1");
    // A start that could not hand over would stay as an instance of its own.
    ASSERT_TRUE(second.ended());
    EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process.exitCode(), 0);
    EXPECT_EQ(second.process.readAllStandardOutput().trimmed(), QByteArray("forwarded"));
    EXPECT_EQ(
        first.waitForLine(QStringLiteral("received")),
        QStringLiteral("received token-1 | https://example.com/v | ") + work.path() + QStringLiteral("/list.txt"));

    first.signal(SIGTERM);
    EXPECT_EQ(first.waitForLine(QStringLiteral("ended")), QStringLiteral("ended 1"));
    ASSERT_TRUE(first.ended());
    EXPECT_EQ(first.process.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("app.quorvel.Quorvel.socket"))));
}

TEST(SingleInstanceProcess, AKilledInstanceDoesNotBlockTheNextStart) {
    QTemporaryDir dir;
    {
        Probe killed(dir.path(), {}, {});
        ASSERT_FALSE(killed.waitForLine(QStringLiteral("primary")).isEmpty());
        killed.signal(SIGKILL);
        ASSERT_TRUE(killed.ended());
    }
    ASSERT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("app.quorvel.Quorvel.socket"))));

    Probe next(dir.path(), {}, {QStringLiteral("https://example.com/after")});
    EXPECT_EQ(next.waitForLine(QStringLiteral("primary")), QStringLiteral("primary https://example.com/after |"));
    Probe third(dir.path(), {}, {});
    ASSERT_TRUE(third.ended());
    EXPECT_EQ(third.process.exitCode(), 0);
}

TEST(SingleInstanceProcess, ASignalEndsAHangingQuitByTheWatchdogWhileANewcomerWaits) {
    QTemporaryDir dir;
    Probe quitting(dir.path(), {QStringLiteral("--hang"), QStringLiteral("--grace-ms"), QStringLiteral("600")}, {});
    ASSERT_FALSE(quitting.waitForLine(QStringLiteral("primary")).isEmpty());
    quitting.signal(SIGINT);
    quitting.signal(SIGHUP);  // the sequence runs once
    ASSERT_TRUE(test::waitUntil(
        [&] { return !QFileInfo::exists(dir.filePath(QStringLiteral("app.quorvel.Quorvel.socket"))); }, 60s));

    // Started during the quit: neither forwarded to the quitting instance nor a
    // second instance beside it.
    Probe newcomer(dir.path(), {}, {QStringLiteral("https://example.com/late")});
    EXPECT_EQ(quitting.waitForLine(QStringLiteral("ended")), QStringLiteral("ended 2"));
    // Without the watchdog the hanging quit would never end.
    ASSERT_TRUE(quitting.ended());
    EXPECT_EQ(quitting.lines.filter(QStringLiteral("ended")).size(), 1);
    EXPECT_EQ(newcomer.waitForLine(QStringLiteral("primary")), QStringLiteral("primary https://example.com/late |"));
}

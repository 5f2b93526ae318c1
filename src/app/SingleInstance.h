#pragma once

#include "HandOverJournal.h"
#include "InstanceMessage.h"
#include "Lifetime.h"
#include "MainThreadExecutor.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

class QDeadlineTimer;

namespace quorvel {

class SingleInstanceListenerThread;

// Keeps the application to one instance per user session. The first start holds
// an exclusive lock on a file in the user's runtime folder for its whole life and
// listens on a local socket beside it; a later start hands its command line to
// that instance over the socket and ends. What is handed over is kept in a
// hand-over journal beside the state files it ends up in, on disk.
//
// The lock, not the socket file, decides who runs: a socket left behind by a
// killed instance is removed by the next start, and an instance that is quitting
// stops taking messages but keeps the lock until it ends, so a start during the
// quit waits for it (about 6 s at most) and then runs by itself.
//
// Only the same user may connect (the peer's credentials are checked), a message
// is bounded in size and time, and at most a few connections are open at once; a
// connection that has sent nothing gives its place up soon, and at once to a
// newcomer when every place is taken. Connections are served on a thread of their
// own: a newcomer gets its answer as soon as its message has arrived whole, been
// checked and been written to the hand-over journal, however busy this object's
// thread is; the message follows through the executor (this object's thread by
// default). A message that could not be written is refused, and its newcomer, like
// one that gets no answer in time, leaves it in that journal itself, where the
// instance finds it: the instance names its journal's folder in the lock file,
// since the newcomer's own state folder may be another. A connection that can't
// be taken for want of descriptors waits until it can.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Claim {
        primary,    // this process is the instance
        forwarded,  // the running instance took the message: end this process
        // The running instance took nothing in time: the message waits in the
        // hand-over journal it reads. End this process.
        leftForInstance,
        // The running instance could not keep the message on disk: it waits in
        // the hand-over journal the instance reads, left there by this process.
        // End this process.
        leftAfterRefusal,
        // Another instance holds the lock and took nothing in time, and nothing
        // was left for it (nothing to leave, no journal it names, or it could not
        // be written there).
        failed,
        // The running instance could not keep the message on disk, and this
        // process could not leave it where the instance reads: nothing of it will
        // be opened.
        refused,
    };

    struct Timing {
        std::chrono::milliseconds retryBudget{6000};
        std::chrono::milliseconds retryInterval{100};
        // For connecting and handing the message over; its answer may take the rest of the budget.
        std::chrono::milliseconds replyTimeout{2000};
        // How long a connection may take to deliver its whole message.
        std::chrono::milliseconds receiveTimeout{3000};
        // How long a connection may stay silent before its first byte.
        std::chrono::milliseconds silenceTimeout{500};
    };

    static constexpr int maxOpenConnections = 8;

    // The user's runtime folder ($XDG_RUNTIME_DIR); empty when there is none.
    static QString defaultDirectory();
    // "handover" in the folder of the state files, which keep what it holds.
    static QString defaultJournalDirectory();

    // Lock and socket in `directory`, the journal in `journalDirectory` (none when empty).
    SingleInstance(QString directory, QString journalDirectory, Timing timing,
                   std::shared_ptr<MainThreadExecutor> executor = nullptr, QObject* parent = nullptr);
    // Lock, socket and journal in one folder.
    SingleInstance(QString directory, Timing timing, std::shared_ptr<MainThreadExecutor> executor,
                   QObject* parent = nullptr);
    explicit SingleInstance(QString directory, Timing timing, QObject* parent = nullptr)
        : SingleInstance(std::move(directory), timing, nullptr, parent) {}
    explicit SingleInstance(QString directory, QObject* parent = nullptr)
        : SingleInstance(std::move(directory), Timing{}, nullptr, parent) {}
    ~SingleInstance() override;

    // Becomes the instance or hands `message` to the one that runs; when that one
    // does not answer within the retry budget, or refuses it, leaves the message
    // (when it names anything to open) in the hand-over journal the instance names. Blocks for up to the retry
    // budget: call it at start-up, before any window exists. When the lock can't
    // be taken at all (no usable folder), this process runs alone.
    // Needs no application object: without one (so that a start that only hands
    // over its links needs no display), the instance takes messages only once
    // startListening() is called; later starts wait for that within their budget.
    Claim claim(const InstanceMessage& message);
    // Starts taking messages, when claim() made this the instance and could not
    // yet (there was no application object). Does nothing otherwise.
    void startListening();

    bool isPrimary() const { return primary_; }
    bool isAccepting() const;
    // The quit sequence has started: take no more messages, drop those half
    // received; the lock stays until this object is destroyed.
    void stopAccepting();

    QString lockPath() const;
    QString socketPath() const;
    // Where hand-overs wait until the instance is done with them; absent without a folder.
    const std::shared_ptr<HandOverJournal>& journal() const { return journal_; }

signals:
    // A whole message from another start of this user, with its identity, through
    // the executor. `journaled`: it waits in the journal until the instance is done
    // with it.
    void messageReceived(const quorvel::InstanceMessage& message, bool journaled);

private:
    enum class LockResult { acquired, heldElsewhere, unavailable };
    enum class Reply { accepted, refused, none };
    LockResult tryLock();
    void listen();
    Reply forward(const QByteArray& frame, const QDeadlineTimer& budget) const;
    // Tells later starts, in the lock file, where this instance reads hand-overs.
    void nameJournal() const;
    // The folder the running instance reads hand-overs from, as it names it.
    std::optional<QString> instanceJournalDirectory() const;
    Claim leaveForInstance(const InstanceMessage& message, Claim left, Claim otherwise) const;

    const QString directory_;
    const Timing timing_;
    const std::shared_ptr<HandOverJournal> journal_;
    const std::shared_ptr<MainThreadExecutor> executor_;
    int lockFd_ = -1;
    bool primary_ = false;
    // Set while listening, cleared by stopAccepting(); the listener reads it
    // before it answers.
    const std::shared_ptr<std::atomic<bool>> accepting_ = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<SingleInstanceListenerThread> listenerThread_;
    // Messages posted to the executor find it gone once this object is.
    LifetimeToken lifetime_;
};

}  // namespace quorvel

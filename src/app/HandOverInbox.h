#pragma once

#include "HandOverJournal.h"
#include "InstanceMessage.h"
#include "Lifetime.h"
#include "MainThreadExecutor.h"
#include "SerialExecutor.h"

#include <QObject>
#include <QSet>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>

class QFileSystemWatcher;

namespace quorvel {

// Opens what later starts hand over, each hand-over once, keeps the way its
// links went with its entry, and lets the journal forget it once nothing would be
// lost without it. Once started (at launch, when the window and the stored queue
// are there) it opens the whole journal, what an earlier run left in it included,
// then what appears in it later (a start that got no answer leaves its message
// there) and what arrives over the socket. What could not be read (no descriptors
// left, say) is read again on a timer, each wait longer than the last up to a
// limit, until a read finds everything readable.
//
// Main thread; the journal is read and trimmed on a worker of its own.
class HandOverInbox : public QObject {
    Q_OBJECT

public:
    // Opens one hand-over, with the routes its entry keeps (empty the first time).
    using Open = std::function<void(const InstanceMessage& message, const HandOverJournal::Routes& routes,
                                    HandOverKeeping keeping)>;

    // The waits before a read again, after one that could not read everything.
    struct Retry {
        std::chrono::milliseconds first{500};
        std::chrono::milliseconds longest{8000};
    };

    HandOverInbox(std::shared_ptr<HandOverJournal> journal, std::shared_ptr<MainThreadExecutor> executor, Retry retry,
                  QObject* parent = nullptr);
    HandOverInbox(std::shared_ptr<HandOverJournal> journal, std::shared_ptr<MainThreadExecutor> executor,
                  QObject* parent = nullptr)
        : HandOverInbox(std::move(journal), std::move(executor), Retry{}, parent) {}
    ~HandOverInbox() override;

    void start(Open open);
    // The quit sequence has started: nothing more is opened.
    void stop();
    bool isOpening() const { return open_ && !stopped_; }

    // A hand-over that came over the socket and waits in the journal: opened now
    // unless it already was. Before start() it is left to the journal, which
    // start() reads whole.
    void receive(const InstanceMessage& message);

private:
    void scan();
    void scanned(HandOverJournal::Batch batch);
    void openOnce(const InstanceMessage& message, const HandOverJournal::Routes& routes);
    void retryLater();

    const std::shared_ptr<HandOverJournal> journal_;
    const std::shared_ptr<MainThreadExecutor> executor_;
    const Retry retry_;
    std::chrono::milliseconds nextRetry_;
    DelayedTask retryTask_;
    Open open_;
    bool stopped_ = false;
    bool scanning_ = false;
    bool scanAgain_ = false;
    QFileSystemWatcher* watcher_ = nullptr;
    QSet<QUuid> opened_;
    // Answers from the worker find it gone once this object is.
    LifetimeToken lifetime_;
    // Last: it finishes what it was given before the rest goes.
    SerialExecutor worker_;
};

}  // namespace quorvel

/*
 * Opens each hand-over once, whether it arrives as a direct message or is read from the journal's
 * folder. Journal work is posted to a worker, and the batches it reads come back through the
 * executor to scanned(). A folder watcher and a retry timer both lead to scan(), which allows one
 * read at a time. Each opened message carries callbacks that update or remove its journal entry as
 * its links are dealt with.
 */
#include "HandOverInbox.h"

#include <QFileSystemWatcher>

namespace quorvel {

HandOverInbox::HandOverInbox(std::shared_ptr<HandOverJournal> journal, std::shared_ptr<MainThreadExecutor> executor,
                             Retry retry, QObject* parent)
    : QObject(parent),
      journal_(std::move(journal)),
      executor_(std::move(executor)),
      retry_(retry),
      nextRetry_(retry.first) {}

HandOverInbox::~HandOverInbox() = default;

void HandOverInbox::start(Open open) {
    if (open_ || stopped_ || !journal_) return;
    open_ = std::move(open);
    // Whatever this process received before now was left to the journal.
    worker_.post([journal = journal_] {
        journal->ensureFolder();
        journal->forgetInHand();
    });
    scan();
}

// Final, as start() refuses to run afterwards. Callbacks already given out still reach the
// journal, because they check only that the inbox exists.
void HandOverInbox::stop() {
    stopped_ = true;
    retryTask_.cancel();
    delete watcher_;
    watcher_ = nullptr;
}

void HandOverInbox::receive(const InstanceMessage& message) {
    if (isOpening()) openOnce(message, {});
}

void HandOverInbox::scan() {
    if (!isOpening()) return;
    // Requests made during a read fold into one further read, however many there are.
    if (scanning_) {
        scanAgain_ = true;
        return;
    }
    scanning_ = true;
    LifetimeWatch alive = lifetime_.watch();
    // The worker part uses only its own copies of the journal and executor; `this` is touched
    // after the lifetime check in the posted answer.
    worker_.post([this, alive, journal = journal_, executor = executor_] {
        HandOverJournal::Batch batch = journal->readNew();
        executor->post([this, alive, batch = std::move(batch)]() mutable {
            if (!alive.expired()) scanned(std::move(batch));
        });
    });
}

void HandOverInbox::scanned(HandOverJournal::Batch batch) {
    scanning_ = false;
    if (!isOpening()) return;
    if (!watcher_) {
        // Watched from now on; what came in before the watch began is read once more.
        watcher_ = new QFileSystemWatcher(this);
        connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &HandOverInbox::scan);
        watcher_->addPath(journal_->directory());
        scanAgain_ = true;
    }
    for (const InstanceMessage& message : std::as_const(batch.messages))
        openOnce(message, batch.routes.value(message.handOver));
    if (batch.unreadable) {
        retryLater();
    } else {
        nextRetry_ = retry_.first;
    }
    if (batch.more || std::exchange(scanAgain_, false)) scan();
}

void HandOverInbox::retryLater() {
    // Nothing else may ever change in the folder: the timer is the next read.
    if (retryTask_.isValid() && !retryTask_.isCancelled()) return;
    const std::chrono::milliseconds wait = nextRetry_;
    // Doubles up to the longest wait: from 1 s with a limit of 5 s, the waits are 1, 2, 4, 5, 5. A
    // read with nothing unreadable returns it to the first.
    nextRetry_ = std::min(nextRetry_ * 2, retry_.longest);
    retryTask_ = executor_->postAfter(wait, [this, alive = lifetime_.watch()] {
        if (alive.expired()) return;
        retryTask_ = {};
        scan();
    });
}

void HandOverInbox::openOnce(const InstanceMessage& message, const HandOverJournal::Routes& routes) {
    if (opened_.contains(message.handOver)) return;
    // Recorded before open_ runs, so the same id coming from the other path is ignored, along with
    // any routes it brings.
    opened_.insert(message.handOver);
    const LifetimeWatch alive = lifetime_.watch();
    HandOverKeeping keeping;
    // Once the inbox is gone the entry stays as it was; the next launch finds its
    // links where they went.
    keeping.route = [this, alive, message](const HandOverJournal::Routes& kept) {
        if (alive.expired()) return;
        worker_.post([journal = journal_, message, kept] { journal->keepRoutes(message, kept); });
    };
    keeping.doneWith = [this, alive, id = message.handOver] {
        if (alive.expired()) return;
        worker_.post([journal = journal_, id] { journal->remove(id); });
    };
    open_(message, routes, std::move(keeping));
}

}  // namespace quorvel

#include "HandOverInbox.h"

#include <QFileSystemWatcher>

namespace quorvel {

HandOverInbox::HandOverInbox(std::shared_ptr<HandOverJournal> journal, std::shared_ptr<MainThreadExecutor> executor,
                             QObject* parent)
    : QObject(parent), journal_(std::move(journal)), executor_(std::move(executor)) {}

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

void HandOverInbox::stop() {
    stopped_ = true;
    delete watcher_;
    watcher_ = nullptr;
}

void HandOverInbox::receive(const InstanceMessage& message) {
    if (isOpening()) openOnce(message);
}

void HandOverInbox::scan() {
    if (!isOpening()) return;
    if (scanning_) {
        scanAgain_ = true;
        return;
    }
    scanning_ = true;
    LifetimeWatch alive = lifetime_.watch();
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
    for (const InstanceMessage& message : std::as_const(batch.messages)) openOnce(message);
    if (batch.more || std::exchange(scanAgain_, false)) scan();
}

void HandOverInbox::openOnce(const InstanceMessage& message) {
    if (opened_.contains(message.handOver)) return;
    opened_.insert(message.handOver);
    LifetimeWatch alive = lifetime_.watch();
    open_(message, [this, alive, id = message.handOver] {
        // Once the inbox is gone the entry stays; the next launch finds its links in the queue.
        if (alive.expired()) return;
        worker_.post([journal = journal_, id] { journal->remove(id); });
    });
}

}  // namespace quorvel

/*
 * Remembers the version each executable reported for as long as its file keeps the same identity,
 * and lets concurrent callers share one running query. versionOf and askAfresh either wait for a
 * running query in await or start their own in run, which releases the mutex while the query
 * works. The maps and the progress of each Query are guarded by mutex_, and answered_ wakes the
 * waiters when a query ends.
 */
#include "EngineVersionCache.h"

namespace quorvel {

EngineVersionCache::EngineVersionCache(IdentityOf identityOf) : identityOf_(std::move(identityOf)) {}

EngineVersionCache::Answer EngineVersionCache::versionOf(const QString& executable,
                                                         const std::function<Answer()>& query, std::stop_token stop) {
    // Taken before the query starts, so that keep can notice a file replaced while the query ran.
    const Identity identity = identityOf_(executable);
    std::unique_lock lock(mutex_);
    // Each round looks at both maps again, because after a cancelled query another waiter may
    // already have started a new one or stored an answer.
    for (;;) {
        const auto known = known_.constFind(executable);
        if (known != known_.constEnd() && known->identity == identity) return known->version;
        const std::shared_ptr<Query> running = running_.value(executable);
        if (!running) break;
        if (!await(running, lock, stop)) return Answer::cancelled();
        if (!running->answer.isCancelled()) return running->answer;
        // Its caller was stopped before the engine answered: ask again.
    }
    return run(executable, identity, query, lock, false);
}

// Passes over the remembered answer, and does not join a running query that is itself a check.
EngineVersionCache::Answer EngineVersionCache::askAfresh(const QString& executable,
                                                         const std::function<Answer()>& query, std::stop_token stop) {
    const Identity identity = identityOf_(executable);
    std::unique_lock lock(mutex_);
    // A job's query still running answers for the engine as it is now: a second
    // engine started beside it would only tell the same.
    for (std::shared_ptr<Query> running = running_.value(executable); running && !running->check;
         running = running_.value(executable)) {
        if (!await(running, lock, stop)) return Answer::cancelled();
        if (!running->answer.isCancelled()) return running->answer;
    }
    return run(executable, identity, query, lock, true);
}

// Starts no query and waits for none; a changed file counts as unknown.
std::optional<QString> EngineVersionCache::known(const QString& executable) {
    const Identity identity = identityOf_(executable);
    std::lock_guard lock(mutex_);
    const auto known = known_.constFind(executable);
    if (known == known_.constEnd() || known->identity != identity) return std::nullopt;
    return known->version;
}

int EngineVersionCache::waitingFor(const QString& executable) {
    std::lock_guard lock(mutex_);
    const std::shared_ptr<Query> running = running_.value(executable);
    return running ? running->waiting : 0;
}

// The caller must hold the lock; the wait releases it and takes it back before returning. False
// means that the stop came before the answer. The shared pointer keeps the Query alive after run
// has removed it from the map.
bool EngineVersionCache::await(const std::shared_ptr<Query>& running, std::unique_lock<std::mutex>& lock,
                               std::stop_token stop) {
    ++running->waiting;
    const bool done = answered_.wait(lock, stop, [&running] { return running->done; });
    --running->waiting;
    return done;
}

// Entered and left with the lock held, but not held during the query or keep, so other callers can
// go on meanwhile.
EngineVersionCache::Answer EngineVersionCache::run(const QString& executable, const Identity& identity,
                                                   const std::function<Answer()>& query,
                                                   std::unique_lock<std::mutex>& lock, bool check) {
    const auto mine = std::make_shared<Query>();
    mine->check = check;
    // Jobs that come later wait for the newest query.
    running_.insert(executable, mine);
    lock.unlock();
    const Answer answer = query();
    const bool kept = keep(executable, identity, answer);
    lock.lock();
    if (kept) known_.insert(executable, {identity, answer.value()});
    // A later check may have replaced this entry, and removing that one would hide a query still
    // running.
    if (running_.value(executable) == mine) running_.remove(executable);
    mine->answer = answer;
    // Set under the lock and after the answer, since waiters read the answer as soon as they see
    // done.
    mine->done = true;
    answered_.notify_all();
    return answer;
}

bool EngineVersionCache::keep(const QString& executable, const Identity& identity, const Answer& answer) {
    // Only a file that exists, and did not change meanwhile, keeps its answer.
    return answer.isOk() && identity.size >= 0 && identityOf_(executable) == identity;
}

}  // namespace quorvel

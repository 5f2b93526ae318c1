/*
 * Answers version requests from a table keyed by executable path, trusting an entry only while the
 * file's identity still matches. versionOf looks for a kept answer, then joins a running query,
 * and only then runs its own with the mutex released. askAfresh skips both lookups but stores
 * under the same test.
 */
#include "EngineVersionCache.h"

namespace quorvel {

EngineVersionCache::EngineVersionCache(IdentityOf identityOf) : identityOf_(std::move(identityOf)) {}

EngineVersionCache::Answer EngineVersionCache::versionOf(const QString& executable,
                                                         const std::function<Answer()>& query, std::stop_token stop) {
    // Taken before the query, so that keep can compare it with the file afterwards.
    const Identity identity = identityOf_(executable);
    std::unique_lock lock(mutex_);
    for (;;) {
        const auto known = known_.constFind(executable);
        if (known != known_.constEnd() && known->identity == identity) return known->version;
        // The shared pointer keeps the entry alive for this waiter after the runner removes it
        // from the table.
        const std::shared_ptr<Query> running = running_.value(executable);
        if (!running) break;
        // On a stop the wait returns the predicate's value, so an answer that is already there
        // still wins.
        if (!answered_.wait(lock, stop, [&running] { return running->done; })) return Answer::cancelled();
        if (!running->answer.isCancelled()) return running->answer;
        // Its caller was stopped before the engine answered: ask again.
    }

    const auto mine = std::make_shared<Query>();
    running_.insert(executable, mine);
    // keep looks at the file too, so both run without blocking callers for other executables.
    lock.unlock();
    const Answer answer = query();
    const bool kept = keep(executable, identity, answer);
    lock.lock();
    if (kept) known_.insert(executable, {identity, answer.value()});
    running_.remove(executable);
    mine->answer = answer;
    mine->done = true;
    answered_.notify_all();
    return answer;
}

EngineVersionCache::Answer EngineVersionCache::askAfresh(const QString& executable,
                                                         const std::function<Answer()>& query) {
    const Identity identity = identityOf_(executable);
    const Answer answer = query();
    if (keep(executable, identity, answer)) {
        std::lock_guard lock(mutex_);
        known_.insert(executable, {identity, answer.value()});
    }
    return answer;
}

bool EngineVersionCache::keep(const QString& executable, const Identity& identity, const Answer& answer) {
    // Only a file that exists, and did not change meanwhile, keeps its answer.
    return answer.isOk() && identity.size >= 0 && identityOf_(executable) == identity;
}

}  // namespace quorvel

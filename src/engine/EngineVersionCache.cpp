#include "EngineVersionCache.h"

namespace quorvel {

EngineVersionCache::EngineVersionCache(IdentityOf identityOf) : identityOf_(std::move(identityOf)) {}

EngineVersionCache::Answer EngineVersionCache::versionOf(const QString& executable,
                                                         const std::function<Answer()>& query, std::stop_token stop) {
    const Identity identity = identityOf_(executable);
    std::unique_lock lock(mutex_);
    for (;;) {
        const auto known = known_.constFind(executable);
        if (known != known_.constEnd() && known->identity == identity) return known->version;
        const std::shared_ptr<Query> running = running_.value(executable);
        if (!running) break;
        if (!answered_.wait(lock, stop, [&running] { return running->done; })) return Answer::cancelled();
        if (!running->answer.isCancelled()) return running->answer;
        // Its caller was stopped before the engine answered: ask again.
    }

    const auto mine = std::make_shared<Query>();
    running_.insert(executable, mine);
    lock.unlock();
    const Answer answer = query();
    // Only a file that exists, and did not change meanwhile, keeps its answer.
    const bool keep = answer.isOk() && identity.size >= 0 && identityOf_(executable) == identity;
    lock.lock();
    if (keep) known_.insert(executable, {identity, answer.value()});
    running_.remove(executable);
    mine->answer = answer;
    mine->done = true;
    answered_.notify_all();
    return answer;
}

}  // namespace quorvel

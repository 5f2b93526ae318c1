#pragma once

#include "Result.h"
#include "SidecarIntegrity.h"
#include "YtDlpError.h"

#include <QHash>
#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

namespace quorvel {

// What each engine file answered to "--version", kept while the file stays the
// same (device, inode, size, modification time). Jobs that start together ask
// at the same moment: one query runs per file, and the others wait for its
// answer instead of starting an engine of their own. Callable from any thread.
class EngineVersionCache {
public:
    using Answer = Result<QString, YtDlpService::YtDlpError>;
    using Identity = SidecarIntegrity::FileIdentity;
    using IdentityOf = std::function<Identity(const QString& path)>;

    // `identityOf`: SidecarIntegrity::FileIdentity::of, or a test's own.
    explicit EngineVersionCache(IdentityOf identityOf);

    // The kept answer for `executable`, else the answer of the query running for
    // it, else the answer of `query`, run on this thread. A failed answer is
    // shared with those waiting but not kept; when the query's own caller was
    // stopped, the next one waiting runs it again. A stop ends the wait with
    // `cancelled`.
    Answer versionOf(const QString& executable, const std::function<Answer()>& query, std::stop_token stop = {});
    // The answer of a query that has not ended yet: the one a job's versionOf
    // runs for `executable`, else `query` run on this thread whatever is kept
    // (checks that overlap each ask). Kept as versionOf keeps its own; jobs that
    // ask meanwhile share it. For a check that must ask the engine itself. A
    // stop ends the wait with `cancelled`.
    Answer askAfresh(const QString& executable, const std::function<Answer()>& query, std::stop_token stop = {});
    // The kept answer for `executable`, without asking or waiting.
    std::optional<QString> known(const QString& executable);
    // How many callers wait for the query running for `executable`. For tests.
    int waitingFor(const QString& executable);

private:
    struct Query;
    // Waits for `running` to end; false when stopped first.
    bool await(const std::shared_ptr<Query>& running, std::unique_lock<std::mutex>& lock, std::stop_token stop);
    // Runs `query` as the one registered for `executable`, keeps and shares its answer.
    Answer run(const QString& executable, const Identity& identity, const std::function<Answer()>& query,
               std::unique_lock<std::mutex>& lock, bool check);
    // Whether the answer was kept.
    bool keep(const QString& executable, const Identity& identity, const Answer& answer);

    struct Known {
        Identity identity;
        QString version;
    };
    struct Query {
        bool done = false;
        bool check = false;  // run by askAfresh
        int waiting = 0;
        Answer answer = Answer::cancelled();
    };

    const IdentityOf identityOf_;
    std::mutex mutex_;
    std::condition_variable_any answered_;
    QHash<QString, Known> known_;
    QHash<QString, std::shared_ptr<Query>> running_;
};

}  // namespace quorvel

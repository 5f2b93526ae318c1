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
    // The answer of `query`, run on this thread whatever is kept, and kept as
    // versionOf keeps its own: for a check that must ask the engine itself.
    Answer askAfresh(const QString& executable, const std::function<Answer()>& query);

private:
    // Whether the answer was kept.
    bool keep(const QString& executable, const Identity& identity, const Answer& answer);

    struct Known {
        Identity identity;
        QString version;
    };
    struct Query {
        bool done = false;
        Answer answer = Answer::cancelled();
    };

    const IdentityOf identityOf_;
    std::mutex mutex_;
    std::condition_variable_any answered_;
    QHash<QString, Known> known_;
    QHash<QString, std::shared_ptr<Query>> running_;
};

}  // namespace quorvel

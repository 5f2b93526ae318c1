/*
 * Computes the environment children are started with and hands out one process-wide runner, whose
 * run() calls back into defaultEnvironment() at each launch, so a changed variable reaches the
 * next child.
 */
#include "BinaryLocator.h"
#include "LiveProcessRunner.h"
#include "ProcessRunning.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QSet>

namespace quorvel::ProcessRunner {

QProcessEnvironment childEnvironment(const QProcessEnvironment& base, const QStringList& bundledFolders,
                                     const QString& homeDirectory) {
    QStringList candidates = bundledFolders;
    // An unset PATH splits into one empty entry, which the loop below drops.
    candidates += base.value(QStringLiteral("PATH")).split(QLatin1Char(':'));
    candidates += {QStringLiteral("/home/linuxbrew/.linuxbrew/bin"), QStringLiteral("/home/linuxbrew/.linuxbrew/sbin"),
                   QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/local/sbin")};
    for (const char* sub : {"/.local/bin", "/.bun/bin", "/.deno/bin", "/.cargo/bin"})
        candidates.append(homeDirectory + QLatin1String(sub));
    candidates +=
        {QStringLiteral("/usr/bin"), QStringLiteral("/bin"), QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")};

    QStringList path;
    QSet<QString> seen;
    // The first occurrence wins, so order is precedence: bundled "/app/bin" with PATH
    // "/usr/bin::bin:/app/bin" gives "/app/bin:/usr/bin", then the fixed folders without a second
    // "/usr/bin". Entries are compared as text, so "/usr/bin/" would count as different.
    for (const QString& entry : candidates) {
        // A relative entry (".", "bin") would find programs in whatever folder
        // the child happens to run in.
        if (!entry.startsWith(QLatin1Char('/')) || seen.contains(entry)) continue;
        seen.insert(entry);
        path.append(entry);
    }
    QProcessEnvironment environment = base;
    environment.insert(QStringLiteral("PATH"), path.join(QLatin1Char(':')));
    return environment;
}

QProcessEnvironment defaultEnvironment() {
    return childEnvironment(QProcessEnvironment::systemEnvironment(), BinaryLocator::bundledSearchPaths(),
                            QDir::homePath());
}

std::shared_ptr<ProcessRunning> defaultRunner() {
    // Concurrent first calls still construct a single runner, since initialization of a local
    // static is synchronized.
    static const std::shared_ptr<ProcessRunning> runner = std::make_shared<LiveProcessRunner>();
    return runner;
}

}  // namespace quorvel::ProcessRunner

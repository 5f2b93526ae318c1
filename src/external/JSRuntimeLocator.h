#pragma once

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quorvel {

// Finds JavaScript runtimes the extraction engine can use ("--js-runtimes"):
// those in the installation's tool folders first, then those on the machine.
// Searches afresh on every call; no state.
namespace JSRuntimeLocator {

enum class RuntimeType { quickjs, node, bun, deno };

QList<RuntimeType> allRuntimeTypes();
QString rawValue(RuntimeType type);
std::optional<RuntimeType> runtimeTypeFromRawValue(const QString& text);
// The executable names tried for a type, in order ("qjs", "quickjs" for quickjs).
QStringList executableNames(RuntimeType type);
// The fixed system locations of a type, in order.
QStringList fixedPaths(RuntimeType type, const QString& homeDirectory);

struct DiscoveredRuntime {
    RuntimeType type = RuntimeType::node;
    QString executablePath;
    bool isBundled = false;
    // "<type>:<path>", for instance "node:/usr/local/bin/node".
    QString ytDlpArgument() const;
    friend bool operator==(const DiscoveredRuntime&, const DiscoveredRuntime&) = default;
};

// What the search asks of the file system.
struct FileAccess {
    std::function<bool(const QString& path)> isExecutableFile;
    QString homeDirectory;
    static FileAccess live();
};

// At most one runtime per type: the bundle's (folders in order, types in the
// order quickjs, node, bun, deno), then the system's (types in the order node,
// quickjs, bun, deno; fixed paths first, then the absolute PATH folders).
QList<DiscoveredRuntime> discover(const FileAccess& files, const QStringList& bundledPaths,
                                  const QProcessEnvironment& environment);

// "--js-runtimes" and the argument of every runtime found, then "--js-runtimes"
// and the bare name of every type not found (order node, bun, quickjs, deno):
// always eight texts.
QStringList resolveArguments(const FileAccess& files, const QStringList& bundledPaths,
                             const QProcessEnvironment& environment);

}  // namespace JSRuntimeLocator
}  // namespace quorvel

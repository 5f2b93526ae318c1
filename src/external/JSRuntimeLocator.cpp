/*
 * Searches for JavaScript runtimes and turns the result into command-line arguments for the
 * engine. discover walks the bundled folders first, then fixed system paths and PATH for the types
 * still lacking, keeping a set of types so that none is found twice. resolveArguments puts the
 * found runtimes first, in discovery order, and fills up with bare names. File checks and the home
 * folder come in through FileAccess, so the search itself never asks the disk directly.
 */
#include "JSRuntimeLocator.h"

#include "BinaryLocator.h"

#include <QDir>
#include <QSet>

namespace quorvel::JSRuntimeLocator {

namespace {
// Both prefixes end in a slash because names are appended to them directly.
const QString kLinuxbrew = QStringLiteral("/home/linuxbrew/.linuxbrew/bin/");
const QString kUsrLocal = QStringLiteral("/usr/local/bin/");
}  // namespace

// This order is also the order in which discover tries types within a bundled folder, so changing
// it changes the arguments' order.
QList<RuntimeType> allRuntimeTypes() {
    return {RuntimeType::quickjs, RuntimeType::node, RuntimeType::bun, RuntimeType::deno};
}

// These texts serve as option values, as the prefix in ytDlpArgument and, except for quickjs, as
// the executable's name. Changing one affects all of these uses.
QString rawValue(RuntimeType type) {
    switch (type) {
        case RuntimeType::quickjs:
            return QStringLiteral("quickjs");
        case RuntimeType::node:
            return QStringLiteral("node");
        case RuntimeType::bun:
            return QStringLiteral("bun");
        case RuntimeType::deno:
            return QStringLiteral("deno");
    }
    return {};
}

// The match is exact and case-sensitive: "node" is recognised, "Node" and an empty text are not.
std::optional<RuntimeType> runtimeTypeFromRawValue(const QString& text) {
    for (RuntimeType type : allRuntimeTypes())
        if (rawValue(type) == text) return type;
    return std::nullopt;
}

QStringList executableNames(RuntimeType type) {
    if (type == RuntimeType::quickjs) return {QStringLiteral("qjs"), QStringLiteral("quickjs")};
    return {rawValue(type)};
}

// The first executable hit wins. home is expected without a trailing slash: "/home/u" gives
// "/home/u/.bun/bin/node".
QStringList fixedPaths(RuntimeType type, const QString& home) {
    switch (type) {
        case RuntimeType::node:
            return {kLinuxbrew + QStringLiteral("node"), kUsrLocal + QStringLiteral("node"),
                    home + QStringLiteral("/.bun/bin/node")};
        case RuntimeType::quickjs:
            return {kLinuxbrew + QStringLiteral("qjs"), kLinuxbrew + QStringLiteral("quickjs"),
                    kUsrLocal + QStringLiteral("qjs"), kUsrLocal + QStringLiteral("quickjs")};
        case RuntimeType::bun:
            return {home + QStringLiteral("/.bun/bin/bun"), kLinuxbrew + QStringLiteral("bun"),
                    kUsrLocal + QStringLiteral("bun")};
        case RuntimeType::deno:
            return {home + QStringLiteral("/.deno/bin/deno"), kLinuxbrew + QStringLiteral("deno"),
                    kUsrLocal + QStringLiteral("deno")};
    }
    return {};
}

QString DiscoveredRuntime::ytDlpArgument() const {
    return rawValue(type) + QLatin1Char(':') + executablePath;
}

FileAccess FileAccess::live() {
    return {&BinaryLocator::isExecutableFile, QDir::homePath()};
}

QList<DiscoveredRuntime> discover(const FileAccess& files, const QStringList& bundledPaths,
                                  const QProcessEnvironment& environment) {
    QList<DiscoveredRuntime> found;
    QSet<RuntimeType> foundTypes;
    // Accepts folders with or without a trailing slash: "/opt/t" and "/opt/t/" both give
    // "/opt/t/qjs".
    const auto inFolder = [](const QString& folder, const QString& name) {
        return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
    };
    const auto firstIn = [&](const QString& folder, RuntimeType type) -> QString {
        for (const QString& name : executableNames(type))
            if (const QString path = inFolder(folder, name); files.isExecutableFile(path)) return path;
        return {};
    };

    // Folder order outranks type order. If the first folder holds only deno and the second holds
    // node and deno, the result is the first folder's deno, then the second's node.
    for (const QString& folder : bundledPaths) {
        for (RuntimeType type : allRuntimeTypes()) {
            if (foundTypes.contains(type)) continue;
            if (const QString path = firstIn(folder, type); !path.isEmpty()) {
                found.append({type, path, true});
                foundTypes.insert(type);
            }
        }
    }

    // Only absolute PATH folders: a relative one would pick a runtime from
    // whatever folder the engine happens to run in.
    QStringList pathFolders;
    // An unset PATH splits into one empty entry, which is dropped. "/usr/bin::bin:/opt/x" leaves
    // "/usr/bin" and "/opt/x".
    for (const QString& entry : environment.value(QStringLiteral("PATH")).split(QLatin1Char(':')))
        if (entry.startsWith(QLatin1Char('/'))) pathFolders.append(entry);

    for (RuntimeType type : {RuntimeType::node, RuntimeType::quickjs, RuntimeType::bun, RuntimeType::deno}) {
        // A bundled runtime therefore keeps its place even when the system has one of the same
        // type.
        if (foundTypes.contains(type)) continue;
        QString path;
        for (const QString& candidate : fixedPaths(type, files.homeDirectory)) {
            if (files.isExecutableFile(candidate)) {
                path = candidate;
                break;
            }
        }
        // Runs only while path is empty, so a fixed location beats PATH. Each folder is tried with
        // all names before the next: "quickjs" in the first folder beats "qjs" in the second.
        for (qsizetype i = 0; path.isEmpty() && i < pathFolders.size(); ++i) path = firstIn(pathFolders[i], type);
        if (path.isEmpty()) continue;
        found.append({type, path, false});
        foundTypes.insert(type);
    }
    return found;
}

// With only quickjs found at "/opt/t/qjs", the values are "quickjs:/opt/t/qjs", "node", "bun" and
// "deno", each preceded by the option.
QStringList resolveArguments(const FileAccess& files, const QStringList& bundledPaths,
                             const QProcessEnvironment& environment) {
    const QString option = QStringLiteral("--js-runtimes");
    QStringList arguments;
    QSet<RuntimeType> found;
    for (const DiscoveredRuntime& runtime : discover(files, bundledPaths, environment)) {
        arguments << option << runtime.ytDlpArgument();
        found.insert(runtime.type);
    }
    for (RuntimeType type : {RuntimeType::node, RuntimeType::bun, RuntimeType::quickjs, RuntimeType::deno})
        if (!found.contains(type)) arguments << option << rawValue(type);
    return arguments;
}

}  // namespace quorvel::JSRuntimeLocator

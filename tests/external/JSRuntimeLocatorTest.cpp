/*
 * Checks which JavaScript runtimes are discovered, in what order, and how the finds turn into
 * --js-runtimes arguments. Each test fills a RuntimeWorld with small scripts in a temporary
 * folder, with pretend system paths, or with neither. It then passes the world's FileAccess, the
 * bundle folders and an environment to discover or resolveArguments, and compares the whole
 * ordered result.
 */
#include "BinaryLocator.h"
#include "JSRuntimeLocator.h"
#include "TestSupport.h"

#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::JSRuntimeLocator;

namespace {

// Real files in a temporary folder, plus a set of pretend system paths (the
// fixed install locations cannot be arranged on a test machine).
class RuntimeWorld {
public:
    QString folder(const QString& name) const { return dir_.filePath(name); }
    QString addExecutable(const QString& folderName, const QString& name, bool executable = true) {
        const QString path = folder(folderName) + QLatin1Char('/') + name;
        EXPECT_TRUE(test::writeFile(path, "#!/bin/sh\n", executable));
        return path;
    }
    void pretendInstalled(const QString& path) { system_.insert(path); }
    // The lambda holds a pointer to this world and reads system_ when it is called, so the world
    // must outlive the returned FileAccess.
    FileAccess files() const {
        return {[this](const QString& path) {
                    // A real file counts only under the temporary folder, so a node installed on
                    // the test machine cannot change a result.
                    return system_.contains(path) ||
                           (path.startsWith(dir_.path()) && BinaryLocator::isExecutableFile(path));
                },
                QStringLiteral("/home/tester")};
    }
    // Starts from an empty environment, so nothing of the tester's own variables leaks into the
    // search.
    static QProcessEnvironment withPath(const QString& path) {
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), path);
        return env;
    }

private:
    QTemporaryDir dir_;
    QSet<QString> system_;
};

}  // namespace

TEST(JSRuntimeLocator, BundledRuntimesComeFirstThenSystemOnes) {
    RuntimeWorld world;
    const QString qjs = world.addExecutable("bundle", "qjs");
    world.pretendInstalled(QStringLiteral("/usr/local/bin/node"));
    // With an empty PATH, node can only be found through its fixed install location.
    const QProcessEnvironment env = RuntimeWorld::withPath(QString());

    const QList<DiscoveredRuntime> found = discover(world.files(), {world.folder("bundle")}, env);
    EXPECT_EQ(found, (QList<DiscoveredRuntime>{{RuntimeType::quickjs, qjs, true},
                                               {RuntimeType::node, QStringLiteral("/usr/local/bin/node"), false}}));
    // Finds come first as name:path, then the types not found as bare names. The file is called
    // qjs, but its argument says quickjs.
    EXPECT_EQ(resolveArguments(world.files(), {world.folder("bundle")}, env),
              (QStringList{"--js-runtimes", "quickjs:" + qjs, "--js-runtimes", "node:/usr/local/bin/node",
                           "--js-runtimes", "bun", "--js-runtimes", "deno"}));
}

TEST(JSRuntimeLocator, NothingFoundStillNamesEveryRuntime) {
    RuntimeWorld world;
    EXPECT_EQ(resolveArguments(world.files(), {}, QProcessEnvironment()),
              (QStringList{"--js-runtimes", "node", "--js-runtimes", "bun", "--js-runtimes", "quickjs", "--js-runtimes",
                           "deno"}));
}

TEST(JSRuntimeLocator, SearchOrderRules) {
    RuntimeWorld world;
    // Two bundle folders with node: the first wins.
    const QString firstNode = world.addExecutable("b1", "node");
    world.addExecutable("b2", "node");
    // In PATH: a deno without execute permission is passed over for the next folder's.
    world.addExecutable("p1", "deno", /*executable=*/false);
    const QString deno = world.addExecutable("p2", "deno");
    // A relative PATH entry never counts, nor do empty ones.
    const QProcessEnvironment env =
        RuntimeWorld::withPath(":" + world.folder("p1") + "::.:" + world.folder("p2") + ":");
    // bun: the home location comes before the fixed install folders.
    world.pretendInstalled(QStringLiteral("/usr/local/bin/bun"));
    // Added after the /usr/local/bin one, yet expected to win: the order of these calls carries no
    // meaning, as system_ is an unordered set.
    world.pretendInstalled(QStringLiteral("/home/tester/.bun/bin/bun"));

    const QList<DiscoveredRuntime> found = discover(world.files(), {world.folder("b1"), world.folder("b2")}, env);
    // PATH splits into "", p1, "", ".", p2 and "", of which only p2 yields a deno. No quickjs
    // exists anywhere, so it is absent here.
    EXPECT_EQ(found, (QList<DiscoveredRuntime>{{RuntimeType::node, firstNode, true},
                                               {RuntimeType::bun, QStringLiteral("/home/tester/.bun/bin/bun"), false},
                                               {RuntimeType::deno, deno, false}}));
}

TEST(JSRuntimeLocator, NodeUnderBunIsTheLastFixedChoice) {
    RuntimeWorld world;
    world.pretendInstalled(QStringLiteral("/home/tester/.bun/bin/node"));
    // Searches afresh on each call, so it sees paths added in between. If nothing is found,
    // value(0) gives a default entry and the comparison fails without an out-of-range access.
    const auto nodeOf = [&] { return discover(world.files(), {}, QProcessEnvironment()).value(0).executablePath; };
    EXPECT_EQ(nodeOf(), QStringLiteral("/home/tester/.bun/bin/node"));
    world.pretendInstalled(QStringLiteral("/usr/local/bin/node"));
    EXPECT_EQ(nodeOf(), QStringLiteral("/usr/local/bin/node"));
}

TEST(JSRuntimeLocator, RuntimeTypesReadOnlyTheirExactNames) {
    for (RuntimeType type : allRuntimeTypes()) EXPECT_EQ(runtimeTypeFromRawValue(rawValue(type)), type);
    EXPECT_FALSE(runtimeTypeFromRawValue(QStringLiteral("Node")).has_value());
    // qjs is the executable's name, not the type's raw value.
    EXPECT_FALSE(runtimeTypeFromRawValue(QStringLiteral("qjs")).has_value());
}

// What the set-up scripts build and run, with cmake, ctest, the package query
// and the application stood in for by recording scripts.
#include "TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

class SetUpScripts : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        // Writes the tool's own name and its arguments as one line, such as "cmake --build
        // /tmp/x/build --parallel 3". $* joins the arguments with blanks, so the log does not show
        // where one ends and the next begins.
        const QByteArray record = "#!/bin/sh\necho \"$(basename \"$0\") $*\" >> '" + log().toUtf8() + "'\n";
        for (const char* tool : {"cmake", "ctest"}) ASSERT_TRUE(test::writeFile(stub(tool), record, true));
        // Answers "installed" for whatever is asked, so the result does not depend on the packages
        // of this machine.
        ASSERT_TRUE(test::writeFile(stub("dpkg-query"), "#!/bin/sh\necho 'install ok installed'\n", true));
        // Fixes the core count at 6, the number the tests expect when no job count is given.
        ASSERT_TRUE(test::writeFile(stub("nproc"), "#!/bin/sh\necho 6\n", true));
        // An empty cache file is enough to make the build folder count as configured: no configure
        // command is expected for it, while the "-asan" folder, which has none, gets one.
        ASSERT_TRUE(test::writeFile(build() + QStringLiteral("/CMakeCache.txt"), {}));
        ASSERT_TRUE(test::writeFile(build() + QStringLiteral("/bin/quorvel"), record, true));
    }

    QString stub(const char* name) const { return temp.filePath(QStringLiteral("stubs/") + QLatin1String(name)); }
    QString build() const { return temp.filePath(QStringLiteral("build")); }
    QString log() const { return temp.filePath(QStringLiteral("calls")); }

    // Runs tools/<script> and returns the commands it ran, one a line.
    QStringList run(const char* script, const QStringList& arguments, const QString& jobs = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"),
                           temp.filePath(QStringLiteral("stubs")) + u':' + environment.value(QStringLiteral("PATH")));
        environment.insert(QStringLiteral("QUORVEL_BUILD"), build());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Settings of the person running the tests would change the recorded command lines. The
        // job count is put back only when a test gives one.
        environment.remove(QStringLiteral("QUORVEL_WARNINGS_AS_ERRORS"));
        environment.remove(QStringLiteral("QUORVEL_JOBS"));
        if (!jobs.isEmpty()) environment.insert(QStringLiteral("QUORVEL_JOBS"), jobs);
        // A test may call run() twice; without this the second result would begin with the
        // commands of the first.
        QFile::remove(log());
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(test::sourceDir() + QStringLiteral("/tools/") + QLatin1String(script), arguments);
        // EXPECT and not ASSERT, because a function that returns a value cannot hold a fatal
        // assertion.
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAll().toStdString();
        // The log ends in a newline, which would otherwise add an empty last entry.
        return QString::fromUtf8(test::readFile(log())).split(u'\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir temp;
};

}  // namespace

// A first start builds the application and its tools, not every test.
TEST_F(SetUpScripts, RunBuildsOnlyTheApplicationAndItsTools) {
    // The given count of 3 wins over the 6 that nproc reports, and the link reaches the
    // application unchanged after the build.
    EXPECT_EQ(run("run", {QStringLiteral("https://example.com/v")}, QStringLiteral("3")),
              (QStringList{QStringLiteral("cmake --build %1 --parallel 3 --target quorvel stage_tools").arg(build()),
                           QStringLiteral("quorvel https://example.com/v")}));
    // Without a job count, one job per core.
    EXPECT_EQ(run("run", {}).value(0),
              QStringLiteral("cmake --build %1 --parallel 6 --target quorvel stage_tools").arg(build()));
}

// The sanitizer folder beside the build folder is configured once and built after it.
TEST_F(SetUpScripts, TestBuildsEverythingAndRunsTheSuite) {
    // The whole list is compared, so order counts: both folders are built before ctest starts. The
    // script's own arguments end up at the end of the ctest line.
    EXPECT_EQ(run("test", {QStringLiteral("-R"), QStringLiteral("Packaging")}, QStringLiteral("3")),
              (QStringList{QStringLiteral("cmake --build %1 --parallel 3").arg(build()),
                           QStringLiteral("cmake -S %1 -B %2-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "
                                          "-DQUORVEL_ADDRESS_SANITIZER=ON -DQUORVEL_INCLUDE_CHECK=ON "
                                          "-DQUORVEL_BUILD_BENCHMARKS=OFF")
                               .arg(test::sourceDir(), build()),
                           QStringLiteral("cmake --build %1-asan --parallel 3").arg(build()),
                           QStringLiteral("ctest --output-on-failure --parallel 3 --timeout 600 -R Packaging")}));
    EXPECT_EQ(run("test", {}).value(0), QStringLiteral("cmake --build %1 --parallel 6").arg(build()));
}

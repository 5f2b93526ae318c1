#include "PerformanceProbe.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <ctime>

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

qint64 threadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The lines of the probe's file that start with `kind`, split at the blanks.
QList<QList<QByteArray>> linesOf(const QString& file, const QByteArray& kind) {
    QList<QList<QByteArray>> found;
    for (const QByteArray& line : test::readFile(file).split('\n'))
        if (line.startsWith(kind + ' ')) found.append(line.split(' '));
    return found;
}

class ProbeVariable {
public:
    explicit ProbeVariable(const QString& file) { qputenv(PerformanceProbe::environmentVariable, file.toLocal8Bit()); }
    ~ProbeVariable() { qunsetenv(PerformanceProbe::environmentVariable); }
};

}  // namespace

TEST(PerformanceProbe, IsOffWithoutItsVariable) {
    qunsetenv(PerformanceProbe::environmentVariable);
    EXPECT_EQ(PerformanceProbe::fromEnvironment(), nullptr);
}

TEST(PerformanceProbe, WritesMarksAndTheEventLoopPassesThatTookAMillisecondOrMore) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("probe.txt"));
    const ProbeVariable variable(file);
    const auto probe = PerformanceProbe::fromEnvironment();
    ASSERT_NE(probe, nullptr);

    probe->mark("frame");
    // One pass that keeps the thread busy for 30 ms of its CPU, then short ones,
    // on a real event loop (one that waits between passes).
    // The short ones are started by the busy one: started before it, on a busy
    // machine they could all fall due within its pass and end the loop before
    // the pass after it, which writes its line, began.
    QEventLoop loop;
    bool busyRan = false;
    int shortPasses = 0;
    QTimer::singleShot(0, [&] {
        const qint64 until = threadCpuNs() + 30000000;
        while (threadCpuNs() < until) {
        }
        busyRan = true;
        for (int i = 0; i < 20; ++i)
            QTimer::singleShot(5 + i, [&] {
                if (++shortPasses == 20) loop.quit();
            });
    });
    QTimer::singleShot(30s, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_TRUE(busyRan);
    ASSERT_EQ(shortPasses, 20);

    const auto marks = linesOf(file, "frame");
    ASSERT_EQ(marks.size(), 1);
    ASSERT_EQ(marks[0].size(), 3);
    EXPECT_GT(marks[0][1].toLongLong(), 0);
    EXPECT_GT(marks[0][2].toLongLong(), 0);

    const auto slices = linesOf(file, "slice");
    ASSERT_FALSE(slices.isEmpty());
    qint64 longest = 0;
    for (const auto& slice : slices) {
        ASSERT_EQ(slice.size(), 3);
        EXPECT_GE(slice[2].toLongLong(), PerformanceProbe::shortestSliceNs);
        longest = std::max(longest, slice[2].toLongLong());
    }
    EXPECT_GE(longest, 30000000);
}

// The built application with the probe on marks its first frame, every frame
// it swaps, and the end of its load.
TEST(PerformanceProbe, TheApplicationMarksItsFramesAndItsLoad) {
    QTemporaryDir temp;
    for (const char* folder : {"home", "data", "cache", "config", "run"})
        ASSERT_TRUE(QDir().mkpath(temp.filePath(QLatin1StringView(folder))));
    QFile::setPermissions(temp.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString file = temp.filePath(QStringLiteral("probe.txt"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), temp.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), temp.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), temp.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), temp.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), temp.filePath(QStringLiteral("run")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QLatin1String(PerformanceProbe::environmentVariable), file);
    QProcess app;
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(test::buildDir() + QStringLiteral("/bin/quorvel"), {});
    ASSERT_TRUE(app.waitForStarted(5000));

    const bool marked =
        test::waitUntil([&] { return !linesOf(file, "frame").isEmpty() && !linesOf(file, "loaded").isEmpty(); }, 60s);
    app.terminate();
    EXPECT_TRUE(app.waitForFinished(10000));
    ASSERT_TRUE(marked) << test::readFile(file).constData();
    EXPECT_EQ(linesOf(file, "frame").size(), 1);
    EXPECT_EQ(linesOf(file, "loaded").size(), 1);
    // Every swap, the first one with the first frame.
    const auto swaps = linesOf(file, "swap");
    ASSERT_FALSE(swaps.isEmpty());
    EXPECT_GE(swaps.front().value(1).toLongLong(), linesOf(file, "frame").front().value(1).toLongLong());
}

#include "FileStore.h"
#include "TestSupport.h"
#include "crash/CrashDocuments.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

using namespace quorvel;

namespace {

template <class List, class Marker>
QSet<QString> markers(const List& list, Marker marker) {
    QSet<QString> out;
    for (const auto& element : list) out.insert(marker(element));
    return out;
}

}  // namespace

// A child process saves all four files in a loop and is killed at a random moment,
// many times over. Each file must then be one whole version that loads cleanly.
TEST(CrashSafetyTest, AKilledWriterLeavesOldOrNewFilesThatLoadCleanly) {
    QTemporaryDir temp;
    const QString dir = temp.path() + "/Quorvel";
    const QString writer = quorvel::test::buildDir() + "/tests/persistence_crash_writer";
    ASSERT_TRUE(QFileInfo(writer).isExecutable()) << writer.toStdString();
    QRandomGenerator random(20240611);

    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        QProcess child;
        child.start(writer, {dir});
        ASSERT_TRUE(child.waitForStarted(30000));
        // Mostly after the first full generation; sometimes during the very first writes.
        if (round % 4 != 0) {
            QDeadlineTimer deadline(60000);
            while (!child.readAllStandardOutput().contains("ready") && child.state() == QProcess::Running &&
                   !deadline.hasExpired())
                child.waitForReadyRead(1000);
        }
        QThread::usleep(random.bounded(60'000));
        ASSERT_EQ(child.state(), QProcess::Running) << child.readAllStandardError().toStdString();
        child.kill();
        ASSERT_TRUE(child.waitForFinished(30000));

        FileStore store(dir, std::make_shared<LiveArtifactStore>(dir + "/jobs"));
        const auto items = store.loadItems().get();
        const auto channels = store.loadChannels().get();
        const auto library = store.loadLibrary().get();
        const AppSettings settings = store.loadSettings().get();
        const LoadOutcomes outcomes = store.lastLoadOutcomes().get();
        EXPECT_TRUE(outcomes.isClean());
        // Every file is absent (killed before its first write) or one whole generation.
        if (!items.isEmpty()) {
            EXPECT_EQ(items.size(), 300);
            EXPECT_EQ(markers(items, [](const DownloadItem& i) { return *i.title; }).size(), 1);
        }
        if (!channels.isEmpty()) {
            EXPECT_EQ(channels.size(), 20);
            EXPECT_EQ(markers(channels, [](const MonitoredChannel& c) { return c.name; }).size(), 1);
        }
        if (library) {
            EXPECT_EQ(library->size(), 500);
            EXPECT_EQ(markers(*library, [](const LibraryEntry& e) { return e.title; }).size(), 1);
        }
        if (QFileInfo::exists(dir + "/settings.json")) {
            EXPECT_TRUE(settings.outputTemplate.startsWith("generation "));
        }
        EXPECT_TRUE(QDir(dir).entryList({"*.corrupt-*"}, QDir::Files).isEmpty());
    }

    // A kill inside a write leaves its hidden temporary file (on this disk about one
    // round in four); loads never see it and the next launch's clean-up clears it.
    FileStore store(dir, std::make_shared<LiveArtifactStore>(dir + "/jobs"));
    store.performLegacyCleanup().get();
    EXPECT_TRUE(QDir(dir).entryList({".*.tmp-*"}, QDir::Files | QDir::Hidden).isEmpty());
}

/*
 * Checks how a settings store debounces saves, flushes, reads its file and stops when destroyed,
 * with time moved by hand. An edit is published before its save falls due; the write comes from a
 * timer on the manual executor, so a test advances the clock first and then calls settle() to let
 * the file store finish and its replies run. The fixture collects the reported saves and counts
 * the published changes, while onDisk() reads settings.json itself, so memory, callbacks and disk
 * are compared separately.
 */
#include "ManualMainThreadExecutor.h"
#include "SettingsStore.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace quorvel;
using namespace std::chrono_literals;
using quorvel::test::readFile;
using quorvel::test::writeFile;

namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the store goes before the executor and file store
    // it uses, and the directory is deleted last.
    QTemporaryDir temp;
    std::shared_ptr<FileStore> files =
        std::make_shared<FileStore>(temp.path(), std::make_shared<LiveArtifactStore>(temp.path() + "/jobs"));
    std::shared_ptr<ManualMainThreadExecutor> executor = std::make_shared<ManualMainThreadExecutor>();
    std::unique_ptr<SettingsStore> store = std::make_unique<SettingsStore>(AppSettings::defaults(), files, executor);
    std::vector<AppSettings> saved;
    int published = 0;

    void SetUp() override {
        store->setOnSaved([this](const AppSettings& s) { saved.push_back(s); });
        // Only this store is counted. The extra stores that some tests build are not connected and
        // leave published and saved alone.
        QObject::connect(store.get(), &SettingsStore::settingsChanged, [this] { ++published; });
    }

    QString file() const { return temp.path() + "/settings.json"; }
    // Content that does not parse gives an empty object, and toInt() then yields 0, so a check for
    // a real value fails instead of crashing.
    QJsonObject onDisk() const { return QJsonDocument::fromJson(readFile(file())).object().value("data").toObject(); }

    // Lets the file store finish what it was given and runs what it posted back.
    void settle() {
        // One round may not be enough: a callback run by runPending() can hand the file store new
        // work, whose reply then needs another round. Waiting for lastWriteFailed() serves as the
        // barrier for the work queued before it.
        for (int i = 0; i < 3; ++i) {
            files->lastWriteFailed().get();
            executor->runPending();
        }
    }

    // Starts from the current settings so that an edit changes this one field and keeps whatever a
    // refresh has loaded.
    AppSettings withConcurrency(int n) const {
        AppSettings s = store->settings();
        s.maxConcurrentDownloads = n;
        return s;
    }
};

}  // namespace

TEST_F(SettingsStoreTest, ABurstOfChangesIsSavedOnceWithTheLastValue) {
    // The changes fall at 0, 200 and 400 ms. Each comes within 500 ms of the one before and
    // restarts the wait, so the save is due at 900 ms.
    store->setSettings(withConcurrency(2));
    executor->advance(200ms);
    store->setSettings(withConcurrency(3));
    executor->advance(200ms);
    store->setSettings(withConcurrency(4));
    EXPECT_EQ(published, 3);

    // The clock now stands at 899 ms, one short of the due time; the next step of 1 ms must
    // trigger the save.
    executor->advance(499ms);
    settle();
    EXPECT_FALSE(QFileInfo::exists(file()));
    EXPECT_TRUE(saved.empty());

    executor->advance(1ms);
    settle();
    EXPECT_EQ(onDisk().value("maxConcurrentDownloads").toInt(), 4);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].maxConcurrentDownloads, 4);
    EXPECT_EQ(executor->pendingCount(), 0);
}

TEST_F(SettingsStoreTest, ASteadyStreamOfChangesIsSavedEverySecond) {
    // A slider dragged for 2.4 s, a new value every 0.2 s.
    for (int i = 1; i <= 12; ++i) {
        // Change i comes at (i - 1) * 0.2 s, so the 500 ms of quiet never pass inside the loop and
        // only the one-second cap can save. Value 5, set at 0.8 s, is saved at 1.0 s; value 10,
        // set at 1.8 s, at 2.0 s.
        store->setSettings(withConcurrency(i));
        executor->advance(200ms);
        settle();
        if (i == 4) {
            EXPECT_TRUE(saved.empty()) << "0.8 s after the first change";
        }
        if (i == 5) {
            ASSERT_EQ(saved.size(), 1u) << "1 s after the first change";
            EXPECT_EQ(saved[0].maxConcurrentDownloads, 5);
        }
    }
    EXPECT_EQ(saved.size(), 2u);
    // Values 11 and 12 came after the second save. With the stream over, the ordinary 500 ms wait
    // writes the last one.
    executor->advance(500ms);
    settle();
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(onDisk().value("maxConcurrentDownloads").toInt(), 12);
}

TEST_F(SettingsStoreTest, FlushWritesAtOnceWithoutOnSaved) {
    store->setSettings(withConcurrency(7));
    store->flush().get();
    EXPECT_EQ(onDisk().value("maxConcurrentDownloads").toInt(), 7);
    // With the flushed file gone, a late debounced save would show up by creating it again.
    QFile::remove(file());
    executor->advance(2s);
    settle();
    EXPECT_FALSE(QFileInfo::exists(file()));  // the debounced save was cancelled
    EXPECT_TRUE(saved.empty());
    EXPECT_TRUE(store->isLocallyModified());
}

TEST_F(SettingsStoreTest, FlushNeverReplacesPreferencesTheStoreHasNotRead) {
    const QByteArray userFile =
        R"({"version":1,"updatedAt":0,"data":{"downloadDirectory":"/v","maxConcurrentDownloads":2}})";
    // How far the read has come when flush() is called: not asked for, read but not yet delivered
    // to the main thread, or delivered.
    enum class Refresh { none, inFlight, applied };
    struct Case {
        const char* name;
        std::optional<QByteArray> file;
        Refresh refresh;
        bool written;
    };
    const Case cases[] = {
        // A quit before the launch's refresh ran, or before its record came back.
        {"not read yet", userFile, Refresh::none, false},
        {"refresh in flight", userFile, Refresh::inFlight, false},
        {"read and equal", std::nullopt, Refresh::applied, true},  // first launch: written at quit
        {"read and taken", userFile, Refresh::applied, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(file());
        if (c.file) writeFile(file(), *c.file);
        // Each case needs a new store, because a store remembers whether it has read its file.
        auto fresh = std::make_unique<SettingsStore>(AppSettings::defaults(), files, executor);
        if (c.refresh != Refresh::none) {
            fresh->refreshFromDisk();
            files->lastWriteFailed().get();  // read; the record waits for the main thread
            if (c.refresh == Refresh::applied) executor->runPending();
        }
        fresh->flush().get();
        if (c.written) {
            EXPECT_EQ(onDisk().value("maxConcurrentDownloads").toInt(), fresh->settings().maxConcurrentDownloads);
        } else {
            // Compared byte for byte, so even a rewrite with equal values would be noticed. The
            // cases that expect no write both have a file, so c.file is set here.
            EXPECT_EQ(readFile(file()).toStdString(), c.file->toStdString());
        }
        settle();
        // A flush during the read must not discard the record: it still arrives in settle() and
        // brings the file's 2.
        if (c.file && c.refresh != Refresh::none) {
            EXPECT_EQ(fresh->settings().maxConcurrentDownloads, 2);
        }
    }
}

TEST_F(SettingsStoreTest, EqualAssignmentStillSaves) {
    // Assigning an equal value counts as an edit, so the setter must not return early on equality.
    store->setSettings(store->settings());
    executor->advance(500ms);
    settle();
    EXPECT_EQ(saved.size(), 1u);
    EXPECT_TRUE(QFileInfo::exists(file()));
}

TEST_F(SettingsStoreTest, FirstLaunchRefreshWritesNothing) {
    bool done = false;
    store->refreshFromDisk([&] { done = true; });
    settle();
    EXPECT_TRUE(done);
    // Two seconds outlast both the 500 ms wait and the one-second cap, so a save started by the
    // refresh would have happened by now.
    executor->advance(2s);
    settle();
    EXPECT_EQ(published, 0);
    EXPECT_FALSE(QFileInfo::exists(file()));
    EXPECT_FALSE(store->isLocallyModified());
}

TEST_F(SettingsStoreTest, RefreshTakesTheFileAndKeepsItsValuesWhenTheFolderIsEmpty) {
    // In JSON the sequence \/ is just an escaped slash, which is why the template reads back as
    // {channel}/{title}.
    writeFile(file(), R"({"version":1,"updatedAt":0,"data":{"downloadDirectory":"","maxConcurrentDownloads":2,)"
                      R"("outputTemplate":"{channel}\/{title}","isSmartModeEnabled":true}})");
    store->refreshFromDisk();
    settle();
    // Only the empty folder took its default; the user's other choices are kept.
    EXPECT_EQ(store->settings().downloadDirectory, AppSettings::defaults().downloadDirectory);
    EXPECT_EQ(store->settings().maxConcurrentDownloads, 2);
    EXPECT_EQ(store->settings().outputTemplate, "{channel}/{title}");
    EXPECT_TRUE(store->settings().isSmartModeEnabled);
    EXPECT_EQ(published, 1);

    // Nobody edited anything here; replacing the empty folder is itself a change that the refresh
    // schedules for saving.
    executor->advance(500ms);
    settle();
    EXPECT_EQ(onDisk().value("outputTemplate").toString(), "{channel}/{title}");
    EXPECT_EQ(onDisk().value("downloadDirectory").toString(), AppSettings::defaults().downloadDirectory);
    EXPECT_EQ(saved.size(), 1u);

    // Now locally modified: a second refresh reads nothing.
    writeFile(file(), R"({"version":1,"updatedAt":0,"data":{"downloadDirectory":"/elsewhere"}})");
    store->refreshFromDisk();
    settle();
    EXPECT_EQ(store->settings().maxConcurrentDownloads, 2);
}

TEST_F(SettingsStoreTest, TheUsersEditWinsOverTheFile) {
    writeFile(file(), R"({"version":1,"updatedAt":0,"data":{"downloadDirectory":"/from/file"}})");
    {
        SCOPED_TRACE("edit before the refresh");
        store->setSettings(withConcurrency(9));
        store->refreshFromDisk();
        settle();
        EXPECT_EQ(store->settings().downloadDirectory, AppSettings::defaults().downloadDirectory);
    }
    {
        SCOPED_TRACE("edit while the file is read");
        auto fresh = std::make_unique<SettingsStore>(AppSettings::defaults(), files, executor);
        files->lastWriteFailed().get();  // the first store's debounce is still pending, nothing on disk changed
        fresh->refreshFromDisk();
        AppSettings edited = fresh->settings();
        edited.maxConcurrentDownloads = 8;
        // The order matters: the record is already requested but is only applied when settle()
        // runs the executor, and by then this edit has to win.
        fresh->setSettings(edited);  // before the loaded record comes back to the main thread
        settle();
        EXPECT_EQ(fresh->settings().downloadDirectory, AppSettings::defaults().downloadDirectory);
        EXPECT_EQ(fresh->settings().maxConcurrentDownloads, 8);
    }
}

TEST_F(SettingsStoreTest, ADestroyedStoreSavesNothingMore) {
    store->setSettings(withConcurrency(6));
    // Destruction drops the pending save and does not write it, so an owner that wants the last
    // edit kept has to call flush() first.
    store.reset();
    executor->advance(1s);
    settle();
    EXPECT_FALSE(QFileInfo::exists(file()));
    EXPECT_TRUE(saved.empty());
}

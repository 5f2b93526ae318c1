#pragma once

// A download engine over a scripted job runner, the real file store in a
// temporary folder and a fake clock: tests decide when jobs report, when stops
// complete and when background work runs.

#include "DownloadEngine.h"
#include "EngineDoubles.h"
#include "FileStore.h"
#include "ManualMainThreadExecutor.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <deque>
#include <memory>

namespace quorvel::test {

class EngineHarness : public ::testing::Test {
protected:
    QTemporaryDir temp;
    QString dataDir() const { return dataDir_; }
    QString workspaces() const { return temp.path() + "/jobs"; }
    QString downloads() const { return temp.path() + "/downloads"; }

    QString dataDir_ = temp.path() + "/data";
    std::shared_ptr<ManualMainThreadExecutor> executor = std::make_shared<ManualMainThreadExecutor>();
    std::shared_ptr<FileStore> files =
        std::make_shared<FileStore>(dataDir(), std::make_shared<LiveArtifactStore>(workspaces()));
    std::shared_ptr<CountingQueueStore> store = std::make_shared<CountingQueueStore>(files);
    std::shared_ptr<ScriptedJobRunner> runner = std::make_shared<ScriptedJobRunner>(executor, workspaces());
    std::shared_ptr<FolderSpace> space = std::make_shared<FolderSpace>();

    // Starts over with an empty data folder, for one more case of a table.
    void freshDataFolder() {
        static int serial = 0;
        dataDir_ = temp.path() + QStringLiteral("/data-%1").arg(++serial);
        files = std::make_shared<FileStore>(dataDir(), std::make_shared<LiveArtifactStore>(workspaces()));
        store = std::make_shared<CountingQueueStore>(files);
    }

    // Background work runs when the test says (deferBackground) or at once.
    bool deferBackground = false;
    std::deque<std::function<void()>> background;
    void runBackground() {
        while (!background.empty()) {
            auto work = std::move(background.front());
            background.pop_front();
            work();
        }
    }

    // Runs deferred background work and what it posts back until nothing is left.
    void drain() {
        do {
            runBackground();
            settle();
        } while (!background.empty());
    }

    AppSettings settings() const {
        AppSettings s = AppSettings::defaults();
        s.downloadDirectory = downloads();
        return s;
    }

    std::unique_ptr<DownloadEngine> engine;

    DownloadEngine::Setup setup(QList<DownloadItem> initial = {}, std::optional<AppSettings> initialSettings = {}) {
        DownloadEngine::Setup s;
        s.store = store;
        s.executor = executor;
        s.coordinator = runner;
        s.diskChecker = space;
        s.background = [this](std::function<void()> work, DownloadEngine::BackgroundPriority) {
            if (deferBackground) {
                background.push_back(std::move(work));
            } else {
                work();
            }
        };
        s.initialItems = std::move(initial);
        s.initialSettings = std::move(initialSettings);
        return s;
    }

    // An engine that has loaded the (empty or prepared) data folder and settled.
    DownloadEngine& loadedEngine(QList<DownloadItem> initial = {}, std::optional<AppSettings> initialSettings = {}) {
        engine = std::make_unique<DownloadEngine>(setup(std::move(initial), std::move(initialSettings)));
        engine->loadPersistedState();
        settle();
        return *engine;
    }

    // Lets the file store finish what it was given and runs what came back, until quiet.
    void settle() {
        for (int round = 0; round < 20; ++round) {
            files->lastWriteFailed().get();
            if (executor->runPending() == 0) return;
        }
    }

    // Writes the stored queue as given: the writer prunes no history.
    void storeQueue(const QList<DownloadItem>& items) {
        FileStore writer(dataDir(), std::make_shared<LiveArtifactStore>(workspaces()), 1'000'000, 1'000'000, 1e12);
        writer.saveItems(items).get();
    }
    void storeSettings(const AppSettings& s) {
        FileStore writer(dataDir(), std::make_shared<LiveArtifactStore>(workspaces()));
        writer.saveSettings(s).get();
    }
    QList<DownloadItem> storedQueue() {
        FileStore reader(dataDir(), std::make_shared<LiveArtifactStore>(workspaces()));
        return reader.loadItems().get();
    }

    const DownloadItem& at(const QUuid& id) {
        const DownloadItem* found = engine->item(id);
        if (!found) {
            ADD_FAILURE() << "no item " << id.toString().toStdString();
            static const DownloadItem none;
            return none;
        }
        return *found;
    }
    DownloadStatus::Kind kindOf(const QUuid& id) { return at(id).status.kind; }

    static DownloadItem queuedItem(const QString& url, DownloadStatus status = DownloadStatus::queued()) {
        DownloadItem item;
        item.url = url;
        item.status = std::move(status);
        return item;
    }
    static QList<QUuid> idsOf(const QList<DownloadItem>& items) {
        QList<QUuid> ids;
        for (const DownloadItem& item : items) ids.append(item.id);
        return ids;
    }
};

}  // namespace quorvel::test

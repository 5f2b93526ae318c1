#pragma once

// A download engine over a scripted job runner, the real file store in a
// temporary folder and a fake clock: tests decide when jobs report, when stops
// complete and when background work runs.

#include "ArtifactStoring.h"
#include "DiskSpaceChecking.h"
#include "DownloadEngine.h"
#include "FileStore.h"
#include "JobRunning.h"
#include "LiveQueueStore.h"
#include "ManualMainThreadExecutor.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace quorvel::test {

// The runner's contract without jobs: starts are recorded, events are sent by
// the test, stops complete through the executor (or when released).
class ScriptedRunner final : public JobRunning {
public:
    struct Start {
        JobRequest request;
        QString downloadDirectory;
        OutputPathTemplate outputTemplate;
    };

    ScriptedRunner(std::shared_ptr<MainThreadExecutor> executor, QString workspaceBase)
        : executor_(std::move(executor)), artifacts_(std::move(workspaceBase)) {}

    void setMaxConcurrent(qint64 limit) override {
        limit_ = std::max<qint64>(1, limit);
        limitsSet.push_back(limit);
    }
    qint64 maxConcurrentLimit() const override { return limit_; }
    qint64 runningCount() const override { return running_.size(); }
    qint64 availableSlots() const override { return std::max<qint64>(0, limit_ - running_.size()); }
    bool isRunning(const QUuid& id) const override { return running_.contains(id); }

    void start(const JobRequest& request, const QString& downloadDirectory, const OutputPathTemplate& outputTemplate,
               EventHandler handler) override {
        if (cancellingAll_ || running_.size() >= limit_ || running_.contains(request.id)) {
            ++refusedStarts;
            return;
        }
        running_.insert(request.id);
        handlers_[request.id] = std::move(handler);
        starts.push_back({request, downloadDirectory, outputTemplate});
    }

    void pause(const QUuid& id, Done done) override {
        pauses.push_back(id);
        stop(id, std::move(done));
    }
    void cancel(const QUuid& id, Done done) override {
        cancels.push_back(id);
        artifacts_.makeWorkspace(id).cleanup();
        stop(id, std::move(done));
    }
    void cancelAll(Done done) override {
        ++cancelAllCalls;
        cancellingAll_ = true;
        complete([this, done = std::move(done)] {
            running_.clear();
            cancellingAll_ = false;
            done();
        });
    }
    const ArtifactStoring& artifactStore() const override { return artifacts_; }

    // ---- the test's side ----
    // Delivers one event as the runner does: on the GUI thread, to the job's handler.
    void send(const JobEvent& event) {
        const auto handler = handlers_.find(jobEventId(event));
        ASSERT_NE(handler, handlers_.end()) << "no job was started for this id";
        handler->second(event);
    }
    // Delivers an event through any job's handler: the engine's handlers differ
    // only in whose start they came with, so this reaches items that never started.
    void deliver(const JobEvent& event) {
        ASSERT_FALSE(handlers_.empty()) << "no job was started yet";
        handlers_.begin()->second(event);
    }
    // The job ends by itself: its slot is freed, then `finished` follows.
    void finish(const QUuid& id) {
        running_.remove(id);
        send(JobEvents::Finished{id});
    }
    // The job keeps its slot but is no longer known to the test's scripts.
    void forget(const QUuid& id) { running_.remove(id); }
    QList<QUuid> startedIds() const {
        QList<QUuid> ids;
        for (const Start& s : starts) ids.append(s.request.id);
        return ids;
    }

    // While true, stops wait until releaseStops().
    bool holdStops = false;
    void releaseStops() {
        auto held = std::move(held_);
        held_.clear();
        for (auto& completion : held) completion();
    }

    std::vector<Start> starts;
    std::vector<qint64> limitsSet;
    std::vector<QUuid> pauses;
    std::vector<QUuid> cancels;
    int cancelAllCalls = 0;
    int refusedStarts = 0;

private:
    void stop(const QUuid& id, Done done) {
        complete([this, id, done = std::move(done)] {
            running_.remove(id);
            done();
        });
    }
    void complete(std::function<void()> completion) {
        if (holdStops) {
            held_.push_back(std::move(completion));
        } else {
            executor_->post(std::move(completion));
        }
    }

    std::shared_ptr<MainThreadExecutor> executor_;
    DefaultArtifactStore artifacts_;
    qint64 limit_ = 5;
    QSet<QUuid> running_;
    bool cancellingAll_ = false;
    std::map<QUuid, EventHandler> handlers_;
    std::vector<std::function<void()>> held_;
};

// The live queue store, counting what the engine asks of it. While answers are
// held, the store does its work but its answers wait for releaseAnswers().
class CountingQueueStore final : public QueueStoring {
public:
    explicit CountingQueueStore(std::shared_ptr<FileStore> files) : live_(std::move(files)) {}

    void loadItems(std::function<void(const QList<DownloadItem>&)> done) override {
        live_.loadItems(gated(std::move(done)));
    }
    void saveItems(QList<DownloadItem> items, std::function<void(const QList<DownloadItem>&)> done) override {
        {
            std::lock_guard lock(mutex_);
            saved_.push_back(items);
        }
        live_.saveItems(std::move(items), gated(std::move(done)));
    }
    void loadSettings(std::function<void(const AppSettings&)> done) override {
        {
            std::lock_guard lock(mutex_);
            ++settingsLoads_;
        }
        live_.loadSettings(gated(std::move(done)));
    }
    void cleanupWorkspace(const QUuid& itemID, std::function<void()> done) override {
        {
            std::lock_guard lock(mutex_);
            cleanups_.push_back(itemID);
        }
        live_.cleanupWorkspace(itemID, std::move(done));
    }
    QString workspaceBaseDirectory() const override { return live_.workspaceBaseDirectory(); }

    void holdAnswers() {
        std::lock_guard lock(mutex_);
        holding_ = true;
    }
    // Delivers the held answers on the calling thread and stops holding.
    void releaseAnswers() {
        std::vector<std::function<void()>> held;
        {
            std::lock_guard lock(mutex_);
            holding_ = false;
            held.swap(held_);
        }
        for (auto& answer : held) answer();
    }

    std::vector<QList<DownloadItem>> saved() const {
        std::lock_guard lock(mutex_);
        return saved_;
    }
    int saveCount() const { return int(saved().size()); }
    int settingsLoads() const {
        std::lock_guard lock(mutex_);
        return settingsLoads_;
    }
    std::vector<QUuid> cleanups() const {
        std::lock_guard lock(mutex_);
        return cleanups_;
    }

private:
    template <class T>
    std::function<void(const T&)> gated(std::function<void(const T&)> done) {
        return [this, done = std::move(done)](const T& value) {
            std::unique_lock lock(mutex_);
            if (holding_) {
                held_.push_back([done, value] { done(value); });
                return;
            }
            lock.unlock();
            done(value);
        };
    }

    LiveQueueStore live_;
    mutable std::mutex mutex_;
    bool holding_ = false;
    std::vector<std::function<void()>> held_;
    std::vector<QList<DownloadItem>> saved_;
    int settingsLoads_ = 0;
    std::vector<QUuid> cleanups_;
};

// Free space by folder; folders without a value are unmeasurable.
class FolderSpace final : public DiskSpaceChecking {
public:
    std::optional<qint64> availableFreeBytes(const QString& path) const override {
        std::lock_guard lock(mutex_);
        return free_.value(path, std::nullopt);
    }
    void set(const QString& path, std::optional<qint64> bytes) {
        std::lock_guard lock(mutex_);
        free_.insert(path, bytes);
    }

private:
    mutable std::mutex mutex_;
    QHash<QString, std::optional<qint64>> free_;
};

class EngineHarness : public ::testing::Test {
protected:
    QTemporaryDir temp;
    QString dataDir() const { return dataDir_; }
    QString workspaces() const { return temp.path() + "/jobs"; }
    QString downloads() const { return temp.path() + "/downloads"; }

    QString dataDir_ = temp.path() + "/data";
    std::shared_ptr<ManualMainThreadExecutor> executor = std::make_shared<ManualMainThreadExecutor>();
    std::shared_ptr<FileStore> files =
        std::make_shared<FileStore>(dataDir(), std::make_shared<DefaultArtifactStore>(workspaces()));
    std::shared_ptr<CountingQueueStore> store = std::make_shared<CountingQueueStore>(files);
    std::shared_ptr<ScriptedRunner> runner = std::make_shared<ScriptedRunner>(executor, workspaces());
    std::shared_ptr<FolderSpace> space = std::make_shared<FolderSpace>();

    // Starts over with an empty data folder, for one more case of a table.
    void freshDataFolder() {
        static int serial = 0;
        dataDir_ = temp.path() + QStringLiteral("/data-%1").arg(++serial);
        files = std::make_shared<FileStore>(dataDir(), std::make_shared<DefaultArtifactStore>(workspaces()));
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
        FileStore writer(dataDir(), std::make_shared<DefaultArtifactStore>(workspaces()), 1'000'000, 1'000'000, 1e12);
        writer.saveItems(items).get();
    }
    void storeSettings(const AppSettings& s) {
        FileStore writer(dataDir(), std::make_shared<DefaultArtifactStore>(workspaces()));
        writer.saveSettings(s).get();
    }
    QList<DownloadItem> storedQueue() {
        FileStore reader(dataDir(), std::make_shared<DefaultArtifactStore>(workspaces()));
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

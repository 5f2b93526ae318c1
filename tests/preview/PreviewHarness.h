#pragma once

#include "AppSettings.h"
#include "BinaryResolving.h"
#include "DiskSpaceChecking.h"
#include "HeldRunner.h"
#include "ManualMainThreadExecutor.h"
#include "PreviewViewModel.h"
#include "ProcessRunning.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace quorvel::test {

// One metadata line as the engine prints it. Without `heights` the formats
// were not probed.
inline QString detailsLine(const QString& title, std::optional<QList<int>> heights = QList<int>{1080, 720},
                           bool withSound = true) {
    QJsonObject details{{"id", title}, {"title", title}};
    if (heights) {
        QJsonArray formats;
        for (int height : *heights)
            formats.append(QJsonObject{{"format_id", QString::number(height)},
                                       {"height", height},
                                       {"vcodec", "avc1"},
                                       {"acodec", withSound ? "mp4a" : "none"}});
        details.insert("formats", formats);
    }
    return QString::fromUtf8(QJsonDocument(details).toJson(QJsonDocument::Compact));
}

inline QString entryLine(const QJsonObject& entry) {
    return QString::fromUtf8(QJsonDocument(entry).toJson(QJsonDocument::Compact));
}

// Tools at fixed places: the engine at an executable that is never run (the
// runner answers for it), ffmpeg and ffprobe side by side unless told otherwise.
class FakeResolver final : public BinaryResolving {
public:
    explicit FakeResolver(bool engineFound = true, bool ffprobeBesideFFmpeg = true)
        : engineFound_(engineFound), ffprobeBeside_(ffprobeBesideFFmpeg) {}

    SidecarResolution ytDlpPath() override {
        ++engineLookups;
        if (!engineFound_) return SidecarResolution::failure(SidecarResolutionFailure::notFound("yt-dlp"));
        return ResolvedSidecar{QStringLiteral("/bin/true"), QStringLiteral("yt-dlp")};
    }
    SidecarResolution ffmpegPath() override {
        return ResolvedSidecar{QStringLiteral("/opt/tools/ffmpeg"), QStringLiteral("ffmpeg")};
    }
    SidecarResolution ffprobePath() override {
        return ResolvedSidecar{
            ffprobeBeside_ ? QStringLiteral("/opt/tools/ffprobe") : QStringLiteral("/usr/bin/ffprobe"),
            QStringLiteral("ffprobe")};
    }

    std::atomic<int> engineLookups{0};

private:
    const bool engineFound_;
    const bool ffprobeBeside_;
};

class FixedDiskSpace final : public DiskSpaceChecking {
public:
    std::optional<qint64> availableFreeBytes(const QString& path) const override {
        std::lock_guard guard(mutex_);
        asked.push_back(path);
        return freeAt.value(path, free);
    }

    // Set these only while no check runs.
    std::optional<qint64> free;  // any path not in freeAt
    QHash<QString, std::optional<qint64>> freeAt;
    mutable std::vector<QString> asked;

private:
    mutable std::mutex mutex_;
};

// The model's background work on threads the test can wait for.
class BackgroundThreads {
public:
    ~BackgroundThreads() { joinAll(); }

    PreviewViewModel::BackgroundRunner runner() {
        return [this](std::function<void()> work) {
            std::lock_guard guard(mutex_);
            threads_.emplace_back(std::move(work));
        };
    }
    void joinAll() {
        for (;;) {
            std::vector<std::thread> taken;
            {
                std::lock_guard guard(mutex_);
                taken.swap(threads_);
            }
            if (taken.empty()) return;
            for (std::thread& thread : taken) thread.join();
        }
    }

private:
    std::mutex mutex_;
    std::vector<std::thread> threads_;
};

// A model over the fakes above, on a manual main thread: nothing read in the
// background is applied until settle() runs what came back.
class PreviewHarness : public ::testing::Test {
protected:
    void SetUp() override { make(); }
    void TearDown() override {
        runner->releaseAll();
        threads.joinAll();
    }

    void make(bool withSettings = true) {
        PreviewViewModel::Services services;
        services.mainThread = mainThread;
        services.runInBackground = threads.runner();
        services.diskSpace = disk;
        services.queueItems = queueItems;
        services.queueKeys = queueKeys;
        std::function<AppSettings()> settingsFunction;
        if (withSettings) settingsFunction = [this] { return settings; };
        model = std::make_unique<PreviewViewModel>(
            resolver, runner, [this] { return defaultQuality; }, [this](bool ok) { health.push_back(ok); },
            settingsFunction, services);
        settle();
    }

    // Waits for the background work and applies what it sent back; call it
    // only while the runner holds nothing.
    void settle() {
        do {
            threads.joinAll();
        } while (mainThread->runPending() > 0);
    }

    // Waits until `count` answers from the background wait to be applied.
    bool waitForResults(int count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (mainThread->pendingCount() < count) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Reads the link to the end.
    void read(const QString& link) {
        model->fetchPreview(link);
        settle();
    }

    // What the engine answers for a link from now on.
    void reply(const QString& link, EngineReply answer) {
        std::lock_guard guard(repliesMutex_);
        replies_.insert(link, std::move(answer));
    }

    // A reply set for the link, else details titled with the link, or for a
    // listing two entries titled with the listing's number ("listing 1: a").
    EngineReply answer(const QStringList& arguments) {
        std::lock_guard guard(repliesMutex_);
        if (const auto found = replies_.constFind(arguments.last()); found != replies_.constEnd()) return *found;
        if (arguments.contains(QStringLiteral("--flat-playlist"))) {
            const QString listing = QStringLiteral("listing %1: ").arg(++listings_);
            return EngineReply::printing({entryLine({{"id", "a"}, {"title", listing + "a"}}),
                                          entryLine({{"id", "b"}, {"title", listing + "b"}})});
        }
        return EngineReply::printing({detailsLine(arguments.last())});
    }

    std::shared_ptr<ManualMainThreadExecutor> mainThread = std::make_shared<ManualMainThreadExecutor>();
    BackgroundThreads threads;
    std::shared_ptr<HeldRunner> runner = makeRunner();

    std::shared_ptr<HeldRunner> makeRunner(bool honourStops = true) {
        return std::make_shared<HeldRunner>([this](const QStringList& arguments, size_t) { return answer(arguments); },
                                            honourStops);
    }
    std::shared_ptr<FakeResolver> resolver = std::make_shared<FakeResolver>();
    std::shared_ptr<FixedDiskSpace> disk = std::make_shared<FixedDiskSpace>();
    std::function<QList<DownloadItem>()> queueItems;
    std::function<QList<QString>()> queueKeys;
    AppSettings settings = AppSettings::make({.downloadDirectory = QStringLiteral("/srv/downloads")});
    DownloadQuality defaultQuality = DownloadQuality::tenEighty();
    std::vector<bool> health;
    std::unique_ptr<PreviewViewModel> model;

private:
    std::mutex repliesMutex_;
    QHash<QString, EngineReply> replies_;
    int listings_ = 0;
};

}  // namespace quorvel::test

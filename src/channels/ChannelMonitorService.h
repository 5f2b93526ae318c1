#pragma once

#include "BinaryResolving.h"
#include "Debouncer.h"
#include "FileStore.h"
#include "Lifetime.h"
#include "MainThreadExecutor.h"
#include "MonitoredChannel.h"
#include "ProcessRunning.h"
#include "Result.h"
#include "VideoMetadata.h"
#include "YtDlpError.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stop_token>

namespace quorvel {

// The monitored channels and playlists: polls each one on a timer through the
// engine's flat listing, remembers which uploads it has seen, counts the new
// ones and hands them to the application (which may queue them). The list is
// kept in "channels.json". A check never downloads anything.
//
// Lives on the main thread. The listings run on worker threads, one engine
// process per check; their results come back through the executor. At most one
// check per channel runs at a time, and a scheduled pass checks its channels one
// after another.
class ChannelMonitorService : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 maxTrackedVideoIDs = 500;
    static constexpr qint64 maxListedEntries = 500;
    // The check error of a channel whose link is no web link: it is never listed.
    static inline const QString notAWebLink = QStringLiteral("Not a web link");
    static constexpr std::chrono::milliseconds defaultPollInterval{3600000};
    static constexpr std::chrono::milliseconds defaultSaveDelay{500};

    struct Dependencies {
        std::shared_ptr<FileStore> store;
        std::shared_ptr<ProcessRunning> runner;
        // The application's verified resolver, shared so the engine is not hashed per check.
        std::shared_ptr<BinaryResolving> binaryResolver;
        std::shared_ptr<MainThreadExecutor> executor;
        // An engine to run instead of the installation's (tests).
        std::optional<QString> ytDlpPathOverride;
    };

    using NewVideosHandler = std::function<void(const MonitoredChannel&, const QList<FlatPlaylistEntry>&)>;
    using CheckDone = std::function<void(const QList<FlatPlaylistEntry>& newEntries)>;

    explicit ChannelMonitorService(Dependencies dependencies, QList<MonitoredChannel> initialChannels = {},
                                   std::chrono::milliseconds saveDelay = defaultSaveDelay, QObject* parent = nullptr);
    ~ChannelMonitorService() override;

    // In insertion order; new channels are appended.
    const QList<MonitoredChannel>& channels() const { return channels_; }
    // Replaces the list (not saved by itself).
    void setChannels(QList<MonitoredChannel> channels);

    // Read when the poll timer is started.
    std::chrono::milliseconds pollInterval() const { return pollInterval_; }
    void setPollInterval(std::chrono::milliseconds interval) { pollInterval_ = interval; }

    // Told the new uploads of a channel, on the main thread, right after the check found them.
    void setOnNewVideos(NewVideosHandler handler) { onNewVideos_ = std::move(handler); }

    // Merges the saved list into the current one: channels not present yet are
    // appended in file order. Until it has finished nothing is saved, so an early
    // change or quit cannot replace the saved list. `done` runs on the main thread.
    void loadPersistedState(std::function<void()> done = {});

    // Checks the enabled channels once now, then every pollInterval.
    void startScheduler();
    // Stops the timer and the running pass (not the checks others started).
    void stopScheduler();

    // The uploads that are new for the channel; none on its first check (which
    // only records what it already holds), on a failure, for an unknown id, a
    // channel whose link is no http(s) link with a host (kept, never polled), and
    // when its check is already running. `done` runs on the main thread (not at
    // all once the service is gone).
    void check(const QUuid& channelID, CheckDone done = {});
    // Checks every enabled channel, one after another, until `stop` is requested.
    void checkAll(std::stop_token stop = {}, std::function<void()> done = {});

    // The channel already monitored under the same normalised link, or a new one
    // (appended, saved, and checked at once).
    MonitoredChannel addChannel(const QString& url, const QString& name);
    bool hasChannel(const QString& url) const;
    // The comparison form of a channel link: the duplicate key of a link, with a
    // "/@handle" path in lower case.
    static QString normalizeChannelURL(const QString& url);

    // Removes the channel and saves at once; a running check of it leaves no trace.
    void removeChannel(const QUuid& id);
    void setMonitoring(const QUuid& id, bool enabled);
    void markSeen(const QUuid& id);

    QList<MonitoredChannel> filtered(ChannelFilter filter) const;

    // Writes the list now (for the quit sequence); ready when written. Before the
    // saved list has loaded, it is written after the load has merged it, on the
    // main thread; when no load was ever started, nothing is written.
    std::future<void> flushSaves();

signals:
    // Row-level changes of channels(), for list models over it: each "about to"
    // signal comes right before the list changes, its partner right after.
    void channelsAboutToBeInserted(int first, int last);
    void channelsInserted(int first, int last);
    void channelsAboutToBeRemoved(int first, int last);
    void channelsRemoved(int first, int last);
    // The channel at `row` has new values (same id, same place).
    void channelChanged(int row);

private:
    struct Pass;

    using Listing = Result<QList<FlatPlaylistEntry>, YtDlpService::YtDlpError>;

    void runScheduledPass(std::shared_ptr<Pass> previous);
    void beginPass(const std::shared_ptr<Pass>& pass);
    // Checks ids[next], then the rest in turn, until `stop`; then `done`.
    void walk(std::shared_ptr<const QList<QUuid>> ids, qsizetype next, std::stop_token stop,
              std::function<void()> done);
    void armPollTimer();
    void checkWith(const QUuid& channelID, std::stop_token stop, CheckDone done);
    void finishCheck(const QUuid& id, const QString& url, bool firstCheck, const Listing& listing,
                     const CheckDone& done);
    qsizetype indexOf(const QUuid& id) const;
    void appendChannels(const QList<MonitoredChannel>& added);
    // Removes the matching channels, one run of neighbouring rows at a time.
    void removeChannelsWhere(const std::function<bool(const MonitoredChannel&)>& doomed);
    void scheduleSaveChannels();
    void saveChannelsNow();
    void finishLoad(const QList<MonitoredChannel>& loaded, const std::function<void()>& done);
    void deliver(const CheckDone& done, const QList<FlatPlaylistEntry>& entries = {});

    const Dependencies dependencies_;
    const std::chrono::milliseconds saveDelay_;
    QList<MonitoredChannel> channels_;
    std::chrono::milliseconds pollInterval_ = defaultPollInterval;
    NewVideosHandler onNewVideos_;

    QSet<QUuid> inFlightChecks_;
    DelayedTask pollTimer_;
    Debouncer scheduledSave_;
    std::shared_ptr<Pass> schedulerPass_;

    // Saving waits for the saved list: a save asked for before then happens after it.
    enum class LoadState { notStarted, loading, loaded };
    LoadState loadState_ = LoadState::notStarted;
    bool saveAfterLoad_ = false;
    std::vector<std::shared_ptr<std::promise<void>>> flushesAfterLoad_;

    std::stop_source lifetimeStop_;
    // Background results check this before touching the service.
    LifetimeToken lifetime_;
};

}  // namespace quorvel

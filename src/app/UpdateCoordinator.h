#pragma once

#include "HealthTracker.h"
#include "Lifetime.h"
#include "MainThreadExecutor.h"
#include "ProcessRunning.h"
#include "Result.h"
#include "StatusFeed.h"
#include "StatusFeedService.h"
#include "Timestamp.h"
#include "YtDlpError.h"
#include "YtDlpUpdater.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace quorvel {

// How well the video engine works and whether a newer one exists, for every
// screen: the health line (recent job outcomes, the remote status feed, a note
// about that feed), the feed itself, and the engine release check. The release
// check only detects: nothing is downloaded or run; a newer engine arrives with
// the next application update.
//
// Lives on the main thread. Fetches, version queries and release look-ups run
// on worker threads and their results come back through the executor; nothing
// is saved.
class UpdateCoordinator : public QObject {
    Q_OBJECT
    // Absent values read as empty texts and an invalid date.
    Q_PROPERTY(QString ytDlpVersion READ ytDlpVersionText NOTIFY changed)
    Q_PROPERTY(bool ytDlpUpdateAvailable READ ytDlpUpdateAvailable NOTIFY changed)
    Q_PROPERTY(QString ytDlpLatestTag READ ytDlpLatestTagText NOTIFY changed)
    Q_PROPERTY(QString ytDlpUpdateError READ ytDlpUpdateErrorText NOTIFY changed)
    Q_PROPERTY(QDateTime ytDlpLastCheckedAt READ ytDlpLastCheckedAtDate NOTIFY changed)
    Q_PROPERTY(QString ytDlpLastCheckNote READ ytDlpLastCheckNoteText NOTIFY changed)
    Q_PROPERTY(bool isCheckingYtDlp READ isCheckingYtDlp NOTIFY changed)
    Q_PROPERTY(bool hasStatusFeed READ hasStatusFeed NOTIFY changed)
    Q_PROPERTY(QString statusFeedNote READ statusFeedNoteText NOTIFY changed)
    Q_PROPERTY(bool isRefreshingStatusFeed READ isRefreshingStatusFeed NOTIFY changed)
    Q_PROPERTY(QString healthLevel READ healthLevelText NOTIFY changed)
    Q_PROPERTY(QString healthCopy READ healthCopy NOTIFY changed)

public:
    static constexpr std::chrono::milliseconds defaultFeedInterval{900000};

    struct Options {
        std::shared_ptr<ProcessRunning> runner;  // the engine's version query
        std::optional<QUrl> statusFeedURL;       // absent: the feed is never fetched
        StatusFeedService::Session session;
        YtDlpUpdater::ReleaseEndpoints releaseEndpoints;
        YtDlpUpdater::VersionQueryContext versionQuery;
        std::chrono::milliseconds feedInterval = defaultFeedInterval;

        // The application's: the shared runner, the installation's feed address
        // and release addresses, the verified engine of the installation.
        static Options live();
    };

    UpdateCoordinator(Options options, std::shared_ptr<MainThreadExecutor> executor, QObject* parent = nullptr);
    ~UpdateCoordinator() override;

    // The download engine's side. `engine` is held weakly: once it is gone,
    // nothing is read from `tracker` or told. `announceHealthChange` is the
    // engine's own announcement of a health change. Recomputes the health.
    void attach(QObject* engine, HealthTracker* tracker, std::function<void()> announceHealthChange);

    // Recomputes the health line from the engine's tracker, the feed and its note;
    // does nothing without an engine.
    void refreshHealth();

    // Once per coordinator: the health now, then the feed and after it the
    // release check, then the feed again every feedInterval. The release check
    // takes the feed refresh's answer of the engine: a launch runs it once.
    void startLaunchSequence();
    // Stops the launch work and the feed timer; the launch does not run again.
    void stopPolling();

    // Fetches the feed, asks the installed engine for its version and recomputes
    // the health. Refreshes may overlap: only the newest one's results are kept,
    // and the refreshing flag ends with the last of them. `done` runs on the main
    // thread when this refresh has ended (not at all when the coordinator is gone).
    void refreshStatusFeed(std::function<void()> done = {});
    // Asks the installed engine for its version and looks up the newest release.
    // One at a time: a call while one runs returns at once (and calls `done`).
    void checkYtDlpUpdate(std::function<void()> done = {});
    // A version query's outcome: success ends the engine's failed-to-start state
    // (the record of failed jobs stays); an engine that cannot run marks it.
    void applyVersionProbeResult(const Result<QString, YtDlpService::YtDlpError>& result);

    // The release check's verdict for an installed version (absent: unknown)
    // and the newest release's tag, with its one-line note.
    struct ReleaseVerdict {
        bool updateAvailable = false;
        QString note;
        friend bool operator==(const ReleaseVerdict&, const ReleaseVerdict&) = default;
    };
    static ReleaseVerdict releaseVerdict(const std::optional<QString>& installed, const QString& latestTag);

    const std::optional<QString>& ytDlpVersion() const { return ytDlpVersion_; }
    bool ytDlpUpdateAvailable() const { return ytDlpUpdateAvailable_; }
    const std::optional<QString>& ytDlpLatestTag() const { return ytDlpLatestTag_; }
    const std::optional<QString>& ytDlpUpdateError() const { return ytDlpUpdateError_; }
    const std::optional<Timestamp>& ytDlpLastCheckedAt() const { return ytDlpLastCheckedAt_; }
    const std::optional<QString>& ytDlpLastCheckNote() const { return ytDlpLastCheckNote_; }
    bool isCheckingYtDlp() const { return isCheckingYtDlp_; }
    const std::optional<StatusFeedPayload>& statusFeed() const { return statusFeed_; }
    const std::optional<QString>& statusFeedNote() const { return statusFeedNote_; }
    bool isRefreshingStatusFeed() const { return runningRefreshes_ > 0; }
    const EngineHealth& health() const { return health_; }

signals:
    // Any published value changed.
    void changed();

private:
    QString ytDlpVersionText() const { return ytDlpVersion_.value_or(QString()); }
    QString ytDlpLatestTagText() const { return ytDlpLatestTag_.value_or(QString()); }
    QString ytDlpUpdateErrorText() const { return ytDlpUpdateError_.value_or(QString()); }
    QDateTime ytDlpLastCheckedAtDate() const;
    QString ytDlpLastCheckNoteText() const { return ytDlpLastCheckNote_.value_or(QString()); }
    bool hasStatusFeed() const { return statusFeed_.has_value(); }
    QString statusFeedNoteText() const { return statusFeedNote_.value_or(QString()); }
    QString healthLevelText() const;
    QString healthCopy() const { return health_.copy; }

    using VersionResult = Result<QString, YtDlpService::YtDlpError>;
    // `done` gets the engine's answer when the refresh ran to its end (none
    // when it was stopped).
    void refresh(std::stop_token stop, std::function<void(std::optional<VersionResult>)> done);
    // `done` gets whether the check ran to its end. With `probed`, that answer
    // of the engine stands for the check's own query.
    void check(std::stop_token stop, std::function<void(bool)> done, std::optional<VersionResult> probed = {});
    void checkRelease(std::stop_token stop, const VersionResult& version, std::function<void(bool)> done);
    void finishRefresh(const std::function<void(std::optional<VersionResult>)>& done,
                       std::optional<VersionResult> version);
    void armFeedTimer();
    bool engineAlive() const { return engine_ && tracker_; }
    template <class T>
    void assign(T& field, T value);

    const Options options_;
    const std::shared_ptr<MainThreadExecutor> executor_;

    std::optional<QString> ytDlpVersion_;
    bool ytDlpUpdateAvailable_ = false;
    std::optional<QString> ytDlpLatestTag_;
    std::optional<QString> ytDlpUpdateError_;
    std::optional<Timestamp> ytDlpLastCheckedAt_;
    std::optional<QString> ytDlpLastCheckNote_;
    bool isCheckingYtDlp_ = false;
    std::optional<StatusFeedPayload> statusFeed_;
    std::optional<QString> statusFeedNote_;
    EngineHealth health_ = EngineHealth::checking();

    QPointer<QObject> engine_;
    HealthTracker* tracker_ = nullptr;
    std::function<void()> announceHealthChange_;

    bool didLaunch_ = false;
    std::stop_source launchStop_;  // the launch's feed refresh and release check
    std::stop_source lifetimeStop_;
    DelayedTask feedTimer_;
    // Refreshes started so far; a result of an older one is dropped.
    quint64 feedGeneration_ = 0;
    int runningRefreshes_ = 0;
    // Background results check this before touching the coordinator.
    LifetimeToken lifetime_;
};

}  // namespace quorvel

/*
 * Runs two chains of background work and publishes their results on the main thread: a refresh
 * fetches the feed and then asks the engine for its version, and a check asks for the version and
 * then looks up the newest release. At launch the refresh hands its version answer to the check.
 * Workers receive copies of what they need, and the members change only in the main-thread
 * callbacks, so there are no locks. Stop tokens end work early, the lifetime watch covers a
 * destroyed coordinator, and a generation number drops the results of overtaken refreshes.
 */
#include "UpdateCoordinator.h"

#include "BackgroundWork.h"
#include "TranslationContext.h"

namespace quorvel {

namespace {

constexpr const char* kContext = "UpdateCoordinator";

constexpr TranslationContext translated{kContext};

}  // namespace

// Session limits, version query context and feed interval keep their defaults.
UpdateCoordinator::Options UpdateCoordinator::Options::live() {
    Options options;
    options.runner = ProcessRunner::defaultRunner();
    options.statusFeedURL = StatusFeedService::feedURL();
    options.releaseEndpoints = YtDlpUpdater::ReleaseEndpoints::fromBundle();
    return options;
}

UpdateCoordinator::UpdateCoordinator(Options options, std::shared_ptr<MainThreadExecutor> executor, QObject* parent)
    : QObject(parent), options_(std::move(options)), executor_(std::move(executor)) {}

UpdateCoordinator::~UpdateCoordinator() {
    // Nothing here waits for the workers: the stop requests let them end early, and the lifetime
    // watch given to each background call covers results that arrive afterwards.
    feedTimer_.cancel();
    launchStop_.request_stop();
    lifetimeStop_.request_stop();
}

// Announces a change only when the value differs, so repeated refreshes with the same outcome stay
// silent. T is deduced from both arguments, which is why callers spell out the std::optional type.
template <class T>
void UpdateCoordinator::assign(T& field, T value) {
    if (field == value) return;
    field = std::move(value);
    emit changed();
}

void UpdateCoordinator::attach(QObject* engine, HealthTracker* tracker, std::function<void()> announceHealthChange) {
    engine_ = engine;
    tracker_ = tracker;
    announceHealthChange_ = std::move(announceHealthChange);
    // Replaces the initial "checking" state at once, without waiting for a feed.
    refreshHealth();
}

void UpdateCoordinator::refreshHealth() {
    if (!engineAlive()) return;
    assign(health_, StatusFeedService::health(*tracker_, statusFeed_, statusFeedNote_));
}

void UpdateCoordinator::startLaunchSequence() {
    if (didLaunch_) return;
    didLaunch_ = true;
    refreshHealth();

    launchStop_.request_stop();
    // A requested stop cannot be taken back, so the launch needs a fresh source; with the old one
    // its work would begin already stopped.
    launchStop_ = std::stop_source();
    const std::stop_token stop = launchStop_.get_token();
    refresh(stop, [this, stop](std::optional<VersionResult> version) {
        // This tests whether there is an answer, not whether the query succeeded: a failed version
        // query is passed on too, and the check records its error.
        if (version && !stop.stop_requested()) check(stop, {}, std::move(version));
    });

    feedTimer_.cancel();
    // Armed right away and not when the refresh ends, so with the default interval of 900000 ms
    // the first repeat comes 15 minutes after launch.
    armFeedTimer();
}

void UpdateCoordinator::stopPolling() {
    // Reaches only the launch's own work. Refreshes begun by the timer or through
    // refreshStatusFeed use the lifetime token and run on.
    launchStop_.request_stop();
    feedTimer_.cancel();
    feedTimer_ = DelayedTask();
}

void UpdateCoordinator::armFeedTimer() {
    feedTimer_ = executor_->postAfter(options_.feedInterval, [this, alive = lifetime_.watch()] {
        if (alive.expired()) return;
        refreshStatusFeed();
        // The timer fires once and is armed again here without waiting for the refresh just
        // started, so a slow refresh can overlap the next one.
        armFeedTimer();
    });
}

void UpdateCoordinator::refreshStatusFeed(std::function<void()> done) {
    refresh(lifetimeStop_.get_token(), [done = std::move(done)](const std::optional<VersionResult>&) {
        if (done) done();
    });
}

void UpdateCoordinator::refresh(std::stop_token stop, std::function<void(std::optional<VersionResult>)> done) {
    // If refresh 2 starts while refresh 1 is running, the counter stands at 2 and refresh 1 no
    // longer matches it; its feed and version are dropped whenever they arrive.
    const quint64 generation = ++feedGeneration_;
    if (runningRefreshes_++ == 0) emit changed();

    const LifetimeWatch alive = lifetime_.watch();
    runInBackground(
        executor_, alive,
        [url = options_.statusFeedURL, session = options_.session, stop] {
            return StatusFeedService::fetch(url, session, stop);
        },
        [this, generation, stop, done, alive](std::optional<StatusFeedService::FetchResult> feed) {
            // Every ending of a refresh has to go through finishRefresh; otherwise the running
            // count would never return to zero and the refreshing flag would stay on.
            if (feed && feed->isCancelled()) return finishRefresh(done, std::nullopt);
            if (generation == feedGeneration_) {
                // A failure drops an older feed: it describes a state the feed no longer vouches for.
                statusFeed_ = feed && feed->isOk() ? std::optional<StatusFeedPayload>(feed->value()) : std::nullopt;
                // The feed is set without assign, so this signal is sent even when the content is
                // the same. The health line follows only after the version query below.
                emit changed();
                assign(statusFeedNote_, feed && feed->isFailure()
                                            ? std::optional<QString>(translated("Status feed unreachable."))
                                            : std::nullopt);
            }
            // An overtaken refresh still asks for the version, because its `done` receives the
            // answer; the launch's release check depends on that.
            runInBackground(
                executor_, alive,
                [runner = options_.runner, context = options_.versionQuery, stop] {
                    return YtDlpUpdater::installedVersion(std::nullopt, *runner, stop, context);
                },
                [this, generation, done](VersionResult version) {
                    if (version.isCancelled()) return finishRefresh(done, std::nullopt);
                    if (generation == feedGeneration_) {
                        applyVersionProbeResult(version);
                        refreshHealth();
                    }
                    finishRefresh(done, std::move(version));
                });
        });
}

void UpdateCoordinator::finishRefresh(const std::function<void(std::optional<VersionResult>)>& done,
                                      std::optional<VersionResult> version) {
    // The count drops before `done` runs, so the callback already sees the refreshing flag in its
    // new state.
    if (--runningRefreshes_ == 0) emit changed();
    if (done) done(std::move(version));
}

void UpdateCoordinator::checkYtDlpUpdate(std::function<void()> done) {
    check(lifetimeStop_.get_token(), [done = std::move(done)](bool) {
        if (done) done();
    });
}

void UpdateCoordinator::check(std::stop_token stop, std::function<void(bool)> done,
                              std::optional<VersionResult> probed) {
    if (isCheckingYtDlp_) {
        if (done) done(false);
        return;
    }
    assign(isCheckingYtDlp_, true);
    const auto finish = [this, done = std::move(done)](bool completed) {
        // Cleared before `done` is called, so that the callback can start another check without
        // being turned away.
        assign(isCheckingYtDlp_, false);
        if (done) done(completed);
    };
    if (probed) return checkRelease(stop, *probed, finish);

    runInBackground(
        executor_, lifetime_.watch(),
        [runner = options_.runner, context = options_.versionQuery, stop] {
            return YtDlpUpdater::installedVersion(std::nullopt, *runner, stop, context);
        },
        [this, stop, finish](VersionResult version) {
            if (version.isCancelled()) return finish(false);
            checkRelease(stop, version, finish);
        });
}

void UpdateCoordinator::checkRelease(std::stop_token stop, const VersionResult& version,
                                     std::function<void(bool)> finish) {
    // Stamped before the look-up, so a check that fails to reach the release feed also counts as
    // the last one.
    assign(ytDlpLastCheckedAt_, std::optional<Timestamp>(Timestamp::now()));
    // Has to come before the look-up's result, since the verdict compares the new tag with
    // ytDlpVersion_.
    applyVersionProbeResult(version);
    refreshHealth();
    runInBackground(
        executor_, lifetime_.watch(),
        [endpoints = options_.releaseEndpoints, stop] { return YtDlpUpdater::latestRelease(endpoints, stop); },
        [this, stop, finish = std::move(finish)](std::optional<YtDlpUpdater::ReleaseInfo> release) {
            // A missing release does not tell a stop from a failure, so the token is asked first;
            // a stopped check must not leave the "unreachable" note.
            if (stop.stop_requested()) return finish(false);
            if (!release) {
                // Only the note changes here; the tag and the update flag from an earlier check
                // stay.
                assign(ytDlpLastCheckNote_, std::optional<QString>(translated("Release feed unreachable.")));
            } else {
                assign(ytDlpLatestTag_, std::optional<QString>(release->tag));
                const ReleaseVerdict verdict = releaseVerdict(ytDlpVersion_, release->tag);
                assign(ytDlpUpdateAvailable_, verdict.updateAvailable);
                assign(ytDlpLastCheckNote_, std::optional<QString>(verdict.note));
                refreshHealth();
            }
            finish(true);
        });
}

void UpdateCoordinator::applyVersionProbeResult(const VersionResult& result) {
    // A cancelled query says nothing about the engine, so the version, the error and the tracker
    // stay as they were.
    if (result.isCancelled()) return;
    if (result.isOk()) {
        assign(ytDlpVersion_, std::optional<QString>(result.value()));
        assign(ytDlpUpdateError_, std::optional<QString>());
        // An engine that starts is no longer missing; the jobs that failed still did.
        if (engineAlive() && tracker_->isBinaryDown()) {
            tracker_->recordBinaryLaunchFailure(false);
            if (announceHealthChange_) announceHealthChange_();
        }
        return;
    }
    assign(ytDlpVersion_, std::optional<QString>());
    assign(ytDlpUpdateError_, std::optional<QString>(result.error().errorDescription()));
    // Other errors clear the version and keep their text but do not mark the engine as failed to
    // start. The health line is not recomputed here; refresh and checkRelease do that right after
    // this call.
    if (result.error().isEngineDown() && engineAlive()) {
        tracker_->recordBinaryLaunchFailure(true);
        if (announceHealthChange_) announceHealthChange_();
    }
}

UpdateCoordinator::ReleaseVerdict UpdateCoordinator::releaseVerdict(const std::optional<QString>& installed,
                                                                    const QString& latestTag) {
    const bool available = YtDlpUpdater::isUpdateAvailable(installed, latestTag);
    if (available)
        return {true, translated("Newer engine %1 available — it ships with the next Quorvel update.").arg(latestTag)};
    return {false, translated("Up to date (%1)").arg(installed.value_or(QString()))};
}

QDateTime UpdateCoordinator::ytDlpLastCheckedAtDate() const {
    return ytDlpLastCheckedAt_ ? ytDlpLastCheckedAt_->toDateTime() : QDateTime();
}

QString UpdateCoordinator::healthLevelText() const {
    return rawValue(health_.level);
}

}  // namespace quorvel

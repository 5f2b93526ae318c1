/*
 * Keeps a list of channels, lists their entries on a worker and compares the result with
 * remembered keys to find new uploads. A check goes from checkWith() through the background
 * listing to finishCheck(), which updates the channel, announces its row and schedules a save.
 * checkAll() and the scheduled passes feed ids to walk(), which starts a check only once the one
 * before has reported back. Work posted to the executor carries a lifetime token and does nothing
 * once the service is gone. Saves are held back until loadPersistedState() has merged the stored
 * list.
 */
#include "ChannelMonitorService.h"

#include "AppLog.h"
#include "BackgroundWork.h"
#include "Timestamp.h"
#include "WebLink.h"
#include "YtDlpService.h"

#include <QUrl>

#include <utility>

namespace quorvel {

// One scheduled walk over the channels. The walk's completion callback shares ownership, so a pass
// already replaced in schedulerPass_ lives until it has ended and can still start its successor.
struct ChannelMonitorService::Pass {
    std::stop_source stop;
    bool ended = false;
    std::function<void()> onEnded;  // starts the pass that waits for this one
};

namespace {

// An entry is known by its id, else its link; one with neither is ignored.
std::optional<QString> keyOf(const FlatPlaylistEntry& entry) {
    // An empty id counts as missing, so an entry with an empty id and a link is known by its link.
    if (entry.id && !entry.id->isEmpty()) return entry.id;
    if (entry.url && !entry.url->isEmpty()) return entry.url;
    return std::nullopt;
}

}  // namespace

// The parameter is moved into dependencies_ first, and scheduledSave_ then reads the executor from
// the member. This relies on dependencies_ being declared before scheduledSave_.
ChannelMonitorService::ChannelMonitorService(Dependencies dependencies, QList<MonitoredChannel> initialChannels,
                                             std::chrono::milliseconds saveDelay, QObject* parent)
    : QObject(parent),
      dependencies_(std::move(dependencies)),
      saveDelay_(saveDelay),
      channels_(std::move(initialChannels)),
      scheduledSave_(dependencies_.executor, saveDelay_) {}

ChannelMonitorService::~ChannelMonitorService() {
    pollTimer_.cancel();
    scheduledSave_.cancel();
    if (schedulerPass_) schedulerPass_->stop.request_stop();
    // Background listings hold a token of this source, so the request reaches them even though the
    // service itself is going away.
    lifetimeStop_.request_stop();
    // Destroying an unfulfilled promise would give whoever waits on flushSaves() a broken_promise
    // error. The future becomes ready instead, although nothing was written for it.
    for (const auto& flush : flushesAfterLoad_) flush->set_value();
}

// The list is taken by value, so passing channels() itself works: the copy survives the removal of
// the rows it came from.
void ChannelMonitorService::setChannels(QList<MonitoredChannel> channels) {
    removeChannelsWhere([](const MonitoredChannel&) { return true; });
    appendChannels(channels);
}

void ChannelMonitorService::appendChannels(const QList<MonitoredChannel>& added) {
    // An empty insertion would announce a last row below the first: with 3 channels, first 3 and
    // last 2. Adding two channels announces 3 and 4.
    if (added.isEmpty()) return;
    const int first = int(channels_.size());
    const int last = first + int(added.size()) - 1;
    emit channelsAboutToBeInserted(first, last);
    channels_.append(added);
    emit channelsInserted(first, last);
}

void ChannelMonitorService::removeChannelsWhere(const std::function<bool(const MonitoredChannel&)>& doomed) {
    // From the back, so the rows before a run keep their numbers.
    qsizetype row = channels_.size();
    while (row > 0) {
        --row;
        if (!doomed(channels_[row])) continue;
        // Extends the run towards the front so neighbours leave in one step. With rows 1, 2 and 4
        // of five doomed, row 4 goes first, then rows 1 to 2 together, and the scan continues at
        // row 0.
        qsizetype first = row;
        while (first > 0 && doomed(channels_[first - 1])) --first;
        emit channelsAboutToBeRemoved(int(first), int(row));
        channels_.remove(first, row - first + 1);
        emit channelsRemoved(int(first), int(row));
        row = first;
    }
}

// ---- loading and saving ----

void ChannelMonitorService::loadPersistedState(std::function<void()> done) {
    // A repeated load after the first has finished leaves the state at loaded, so saving goes on
    // while the second merge is pending.
    if (loadState_ == LoadState::notStarted) loadState_ = LoadState::loading;
    dependencies_.store->loadChannels([this, executor = dependencies_.executor, alive = lifetime_.watch(),
                                       done = std::move(done)](const QList<MonitoredChannel>& loaded) {
        // The executor is captured separately, so this callback need not touch the service;
        // whether the service still exists is tested only inside the posted task.
        executor->post([this, alive, loaded, done] {
            if (!alive.expired()) finishLoad(loaded, done);
        });
    });
}

void ChannelMonitorService::finishLoad(const QList<MonitoredChannel>& loaded, const std::function<void()>& done) {
    if (channels_.isEmpty()) {
        appendChannels(loaded);
    } else {
        QSet<QUuid> present;
        // A channel already in memory wins over the saved one with the same id, so edits made
        // before the load finished are kept.
        for (const MonitoredChannel& channel : channels_) present.insert(channel.id);
        QList<MonitoredChannel> added;
        for (const MonitoredChannel& channel : loaded)
            if (!present.contains(channel.id)) added.append(channel);
        appendChannels(added);
    }
    // Must come before the saves below: scheduleSaveChannels() would otherwise only raise
    // saveAfterLoad_ again.
    loadState_ = LoadState::loaded;

    if (!flushesAfterLoad_.empty()) {
        saveAfterLoad_ = false;
        scheduledSave_.cancel();
        // One write answers all waiting flushes and also covers a save that was held back. Taking
        // the promises out of the member keeps the destructor from fulfilling them a second time,
        // which would throw.
        dependencies_.store->saveChannels(channels_, [flushes = std::exchange(flushesAfterLoad_, {})] {
            for (const auto& flush : flushes) flush->set_value();
        });
    } else if (std::exchange(saveAfterLoad_, false)) {
        scheduleSaveChannels();
    }
    if (done) done();
}

void ChannelMonitorService::scheduleSaveChannels() {
    if (loadState_ != LoadState::loaded) {
        saveAfterLoad_ = true;
        return;
    }
    // The task owns a store pointer and a copy of the list as it is now, so it does not need the
    // service. Later edits are not in that copy and have to schedule their own save.
    scheduledSave_.schedule([store = dependencies_.store, copy = channels_] { store->saveChannels(copy); });
}

void ChannelMonitorService::saveChannelsNow() {
    if (loadState_ != LoadState::loaded) {
        saveAfterLoad_ = true;
        return;
    }
    // The pending task holds an older copy of the list; run after this write, it would bring a
    // removed channel back into the file.
    scheduledSave_.cancel();
    dependencies_.store->saveChannels(channels_);
}

// While a load is running, the main thread has to keep processing executor tasks until the future
// is ready, because finishLoad() does the write from such a task.
std::future<void> ChannelMonitorService::flushSaves() {
    scheduledSave_.cancel();
    if (loadState_ == LoadState::loaded) return dependencies_.store->saveChannels(channels_);
    auto flush = std::make_shared<std::promise<void>>();
    if (loadState_ == LoadState::loading)
        flushesAfterLoad_.push_back(flush);
    else
        flush->set_value();  // the saved list was never read: nothing may replace it
    return flush->get_future();
}

// ---- editing ----

QString ChannelMonitorService::normalizeChannelURL(const QString& url) {
    const QString key = WebLink::duplicateKey(url);
    QUrl parsed(key);
    const QString path = parsed.path(QUrl::FullyDecoded);
    // The path is decoded for this test, so /%40Name is recognised as a handle too. The whole path
    // is then lowered: /@Some/Videos becomes /@some/videos. Other paths keep their case, since a
    // channel id in them is case-sensitive.
    if (!parsed.isValid() || !path.startsWith(QLatin1String("/@"))) return key;
    parsed.setPath(path.toLower(), QUrl::DecodedMode);
    if (!parsed.isValid()) return key;
    return parsed.toString(QUrl::FullyEncoded);
}

bool ChannelMonitorService::hasChannel(const QString& url) const {
    const QString key = normalizeChannelURL(url);
    for (const MonitoredChannel& channel : channels_)
        if (normalizeChannelURL(channel.url) == key) return true;
    return false;
}

MonitoredChannel ChannelMonitorService::addChannel(const QString& url, const QString& name) {
    const QString key = normalizeChannelURL(url);
    for (const MonitoredChannel& channel : channels_) {
        // On a match the given name is ignored, and nothing is saved or checked.
        if (normalizeChannelURL(channel.url) != key) continue;
        qCInfo(AppLog::channels()).noquote() << QStringLiteral("Channel already monitored: %1").arg(channel.name);
        return channel;
    }
    MonitoredChannel channel;
    channel.id = QUuid::createUuid();
    // The link is stored as given; the normalised form serves only for comparison.
    channel.url = url;
    channel.name = name;
    appendChannels({channel});
    qCInfo(AppLog::channels()).noquote() << QStringLiteral("Added monitored channel: %1").arg(name);
    scheduleSaveChannels();
    // The first check only records what the channel already holds.
    dependencies_.executor->post([this, alive = lifetime_.watch(), id = channel.id] {
        if (!alive.expired()) check(id);
    });
    return channel;
}

void ChannelMonitorService::removeChannel(const QUuid& id) {
    // A copy: `id` may be a field of the very channel being removed.
    removeChannelsWhere([target = id](const MonitoredChannel& c) { return c.id == target; });
    saveChannelsNow();
}

// Checks read this flag only when checkAll() or a pass collects its ids. A channel switched off
// during a walk is still checked by that walk, and check() does not look at the flag at all.
void ChannelMonitorService::setMonitoring(const QUuid& id, bool enabled) {
    const qsizetype index = indexOf(id);
    if (index < 0) return;
    channels_[index].isMonitoringEnabled = enabled;
    emit channelChanged(int(index));
    scheduleSaveChannels();
}

void ChannelMonitorService::markSeen(const QUuid& id) {
    const qsizetype index = indexOf(id);
    if (index < 0) return;
    // Only the counter is reset. The remembered keys stay, so the same uploads are not counted
    // again by the next check.
    channels_[index].newVideosCount = 0;
    emit channelChanged(int(index));
    scheduleSaveChannels();
}

QList<MonitoredChannel> ChannelMonitorService::filtered(ChannelFilter filter) const {
    QList<MonitoredChannel> matching;
    for (const MonitoredChannel& channel : channels_)
        if (matches(filter, channel, Timestamp::now())) matching.append(channel);
    return matching;
}

// Returns -1 for an unknown id. Rows shift when channels are removed, so the index must be looked
// up again after background work and not kept.
qsizetype ChannelMonitorService::indexOf(const QUuid& id) const {
    for (qsizetype i = 0; i < channels_.size(); ++i)
        if (channels_[i].id == id) return i;
    return -1;
}

// ---- checking ----

void ChannelMonitorService::deliver(const CheckDone& done, const QList<FlatPlaylistEntry>& entries) {
    // Posted, so that a caller walking many channels never recurses.
    dependencies_.executor->post([alive = lifetime_.watch(), done, entries] {
        if (!alive.expired() && done) done(entries);
    });
}

void ChannelMonitorService::check(const QUuid& channelID, CheckDone done) {
    checkWith(channelID, lifetimeStop_.get_token(), std::move(done));
}

void ChannelMonitorService::checkWith(const QUuid& channelID, std::stop_token stop, CheckDone done) {
    const qsizetype index = indexOf(channelID);
    // An unknown or already running channel still reports back with no entries; a walk would
    // otherwise stall at it.
    if (inFlightChecks_.contains(channelID) || index < 0) return deliver(done);
    MonitoredChannel& channel = channels_[index];
    // Only web links ever reach the engine; anything else stays in the list, with
    // a check error that says why nothing is ever found.
    if (!YtDlpService::isSupportedLink(channel.url)) {
        qCCritical(AppLog::channels()).noquote()
            << QStringLiteral("Poll failed for %1: %2").arg(channel.url, notAWebLink);
        // The same error on a later poll changes nothing, so it causes neither a row signal nor
        // another write.
        if (channel.lastCheckError != notAWebLink) {
            channel.lastCheckError = notAWebLink;
            emit channelChanged(int(index));
            scheduleSaveChannels();
        }
        return deliver(done);
    }

    inFlightChecks_.insert(channelID);
    // Both conditions count: a channel that was checked and found empty has a check time, so its
    // first upload is reported as new. A failed check sets neither, so the next one is still the
    // first.
    const bool firstCheck = channel.lastSeenVideoIDs.isEmpty() && !channel.lastCheckedAt;
    const QString url = channel.url;
    runInBackground(
        dependencies_.executor, lifetime_.watch(),
        [url, dependencies = dependencies_, stop, lifetime = lifetimeStop_.get_token()] {
            // The listing accepts one token, so this source merges the caller's stop with the
            // service's. A stop requested earlier is relayed as soon as the callback is
            // constructed. The source is declared first because it must outlive both callbacks.
            std::stop_source either;
            const auto relay = [&either] { either.request_stop(); };
            std::stop_callback byCaller(stop, relay);
            std::stop_callback byService(lifetime, relay);
            return YtDlpService::fetchFlatPlaylist(url, dependencies.ytDlpPathOverride, maxListedEntries, std::nullopt,
                                                   *dependencies.runner, *dependencies.binaryResolver,
                                                   either.get_token());
        },
        [this, channelID, url, firstCheck, done](const Listing& listing) {
            finishCheck(channelID, url, firstCheck, listing, done);
        });
}

void ChannelMonitorService::finishCheck(const QUuid& id, const QString& url, bool firstCheck, const Listing& listing,
                                        const CheckDone& done) {
    // Done before any return, or the channel could never be checked again, and before the
    // callback, so that one may start a new check of the same channel.
    inFlightChecks_.remove(id);
    const auto finish = [&done](const QList<FlatPlaylistEntry>& entries) {
        if (done) done(entries);
    };
    // A cancelled check leaves the channel as it was, including its last error and check time, but
    // still reports back so that a walk can end.
    if (listing.isCancelled()) return finish({});
    qsizetype index = indexOf(id);
    if (listing.isFailure()) {
        const QString description = listing.error().errorDescription();
        qCCritical(AppLog::channels()).noquote() << QStringLiteral("Poll failed for %1: %2").arg(url, description);
        if (index >= 0) {
            channels_[index].lastCheckError = description;
            emit channelChanged(int(index));
            scheduleSaveChannels();
        }
        return finish({});
    }
    // The channel may have gone while the engine ran.
    if (index < 0) return finish({});

    MonitoredChannel& channel = channels_[index];
    const QSet<QString> seen(channel.lastSeenVideoIDs.cbegin(), channel.lastSeenVideoIDs.cend());
    QStringList listedKeys;
    QSet<QString> listed;
    QList<FlatPlaylistEntry> newEntries;
    // The set finds duplicates and the list keeps the order. With a and b already seen, a listing
    // of c, a, c gives the keys c, a and the single new entry c; the stored keys become c, a, b.
    for (const FlatPlaylistEntry& entry : listing.value()) {
        const std::optional<QString> key = keyOf(entry);
        if (!key || listed.contains(*key)) continue;
        listed.insert(*key);
        listedKeys.append(*key);
        if (!seen.contains(*key)) newEntries.append(entry);
    }

    const Timestamp now = Timestamp::now();
    channel.lastCheckedAt = now;
    channel.lastCheckError.reset();
    // The latest listing first, then older keys until the list is full.
    QStringList keys = listedKeys;
    for (const QString& old : channel.lastSeenVideoIDs) {
        // With 480 listed keys and 100 older ones not listed, the first 20 older keys are kept,
        // which makes 500.
        if (keys.size() >= maxTrackedVideoIDs) break;
        if (!listed.contains(old)) keys.append(old);
    }
    if (keys.size() > maxTrackedVideoIDs) keys.resize(maxTrackedVideoIDs);
    channel.lastSeenVideoIDs = keys;

    if (firstCheck) {
        // What a channel holds when it is added is never reported.
        channel.newVideosCount = 0;
        if (!listing.value().isEmpty()) channel.lastVideoPublishedAt = now;
        emit channelChanged(int(index));
        scheduleSaveChannels();
        return finish({});
    }
    if (!newEntries.isEmpty()) {
        qCInfo(AppLog::channels()).noquote()
            << QStringLiteral("Channel [%1] discovered %2 new upload(s)").arg(channel.name).arg(newEntries.size());
        channel.newVideosCount += newEntries.size();
        // This is the time the check found the uploads; the entries' own dates are not consulted.
        channel.lastVideoPublishedAt = now;
    }
    // A copy, because a slot or the handler may change the list and leave the reference dangling.
    const MonitoredChannel updated = channel;
    emit channelChanged(int(index));
    scheduleSaveChannels();
    if (!newEntries.isEmpty() && onNewVideos_) onNewVideos_(updated, newEntries);
    finish(newEntries);
}

void ChannelMonitorService::checkAll(std::stop_token stop, std::function<void()> done) {
    auto ids = std::make_shared<QList<QUuid>>();
    for (const MonitoredChannel& channel : channels_)
        if (channel.isMonitoringEnabled) ids->append(channel.id);
    walk(std::move(ids), 0, std::move(stop), std::move(done));
}

void ChannelMonitorService::walk(std::shared_ptr<const QList<QUuid>> ids, qsizetype next, std::stop_token stop,
                                 std::function<void()> done) {
    // With three ids, the calls run with next 0, 1 and 2, and the one with 3 calls done. A stop
    // requested during a check takes effect here once that check has reported back, so done
    // follows a stopped walk too.
    if (stop.stop_requested() || next >= ids->size()) {
        if (done) done();
        return;
    }
    const QUuid id = ids->at(next);
    checkWith(id, stop,
              [this, ids, next, stop, done](const QList<FlatPlaylistEntry>&) { walk(ids, next + 1, stop, done); });
}

// ---- polling ----

void ChannelMonitorService::startScheduler() {
    // Kept aside because stopScheduler() clears schedulerPass_; without it the new pass would not
    // know that an older one may still be finishing.
    const std::shared_ptr<Pass> previous = schedulerPass_;
    stopScheduler();
    armPollTimer();
    runScheduledPass(previous);
}

void ChannelMonitorService::stopScheduler() {
    pollTimer_.cancel();
    pollTimer_ = DelayedTask();
    // This only requests the stop. The pass ends later, when its current check reports back.
    if (schedulerPass_) schedulerPass_->stop.request_stop();
    schedulerPass_.reset();
}

void ChannelMonitorService::armPollTimer() {
    pollTimer_ = dependencies_.executor->postAfter(pollInterval_, [this, alive = lifetime_.watch()] {
        if (alive.expired()) return;
        runScheduledPass(nullptr);
        // Each firing arms the next one, so a changed pollInterval_ applies from the next arming
        // and not to the wait already running.
        armPollTimer();
    });
}

void ChannelMonitorService::runScheduledPass(std::shared_ptr<Pass> previous) {
    const std::shared_ptr<Pass> prior = previous ? std::move(previous) : schedulerPass_;
    // A pass still running when the timer fires is cut short, and its successor starts again from
    // the top of the list.
    if (prior) prior->stop.request_stop();
    auto pass = std::make_shared<Pass>();
    schedulerPass_ = pass;
    // Passes never overlap: this one starts when the one before has ended.
    if (prior && !prior->ended) {
        // Waiting passes form a chain. If a second pass waits for the first and a third arrives,
        // the second is stopped and the third waits for it. When the first ends, the second begins
        // with no ids, ends at once and starts the third.
        prior->onEnded = [this, pass] { beginPass(pass); };
        return;
    }
    dependencies_.executor->post([this, alive = lifetime_.watch(), pass] {
        if (!alive.expired()) beginPass(pass);
    });
}

void ChannelMonitorService::beginPass(const std::shared_ptr<Pass>& pass) {
    // A pass sees the list as it was when it began.
    auto ids = std::make_shared<QList<QUuid>>();
    if (!pass->stop.stop_requested())
        for (const MonitoredChannel& channel : channels_)
            if (channel.isMonitoringEnabled) ids->append(channel.id);
    walk(std::move(ids), 0, pass->stop.get_token(), [pass] {
        // Set before the successor starts, so a later pass does not hang its start on a callback
        // that has already been used. Emptying onEnded also releases this pass's hold on the next
        // one.
        pass->ended = true;
        if (auto next = std::exchange(pass->onEnded, {})) next();
    });
}

}  // namespace quorvel

/*
 * Feeds the Channels screen: a list model of the monitored channels that pass the filter and
 * search, plus the add form, the auto-queue settings, Check Now and the removal prompt. The model
 * keeps only the ids of its rows; data() looks each channel up in the service when asked. Changes
 * in the service, the filter, the search or the time go through sync(), which recomputes the ids
 * and announces the result. setVm() must supply the view model first; until then the list is empty
 * and actions on channels do nothing.
 */
#include "ChannelsScreenModel.h"

#include "AppThemeObject.h"
#include "AppViewModel.h"
#include "ChannelMonitorService.h"
#include "ChannelRow.h"
#include "DatePhrases.h"
#include "PreviewViewModel.h"
#include "SafeBrowser.h"
#include "TextSearch.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace quorvel {

namespace {

// Text that is no UUID gives the null id, which the lookups then treat like any other id. The form
// without braces that IdRole hands out is accepted.
QUuid idFrom(const QString& text) {
    return QUuid::fromString(text);
}

}  // namespace

ChannelsScreenModel::ChannelsScreenModel(QObject* parent)
    : ChannelsScreenModel([] { return QDateTime::currentDateTime(); }, defaultRefreshInterval, parent) {}

ChannelsScreenModel::ChannelsScreenModel(Clock clock, std::chrono::milliseconds refreshInterval, QObject* parent)
    : QAbstractListModel(parent), clock_(std::move(clock)) {
    // The relative phrase goes stale as time passes, and so may "This week".
    refreshTimer_.setInterval(refreshInterval);
    connect(&refreshTimer_, &QTimer::timeout, this, [this] {
        sync();
        emit factsChanged();
    });
    refreshTimer_.start();
    // Colours are worked out in data() from the current palette, so after a theme change views
    // must be told to read these three roles again.
    connect(AppThemeObject::instance(), &AppThemeObject::changed, this, [this] {
        // With no rows the last index would be row -1, which is no valid range to announce.
        if (listed_.isEmpty()) return;
        emit dataChanged(index(0), index(int(listed_.size()) - 1),
                         {AvatarColorRole, AvatarTextColorRole, StateColorRole});
    });
}

ChannelsScreenModel::~ChannelsScreenModel() {
    // Ends the run as well as the check, so a completion arriving after destruction finds its run
    // expired and does not touch this object.
    stopChecking();
}

// ---- the list ----

int ChannelsScreenModel::rowCount(const QModelIndex& parent) const {
    // A flat list: rows have no children of their own.
    return parent.isValid() ? 0 : int(listed_.size());
}

QVariant ChannelsScreenModel::data(const QModelIndex& index, int role) const {
    // Rejects rows outside the list and indexes of other models, so the at() below stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const MonitoredChannel* found = channel(listed_.at(index.row()));
    // An id can still be listed when its channel has already left the service, until the next
    // sync(); such a row answers with empty values.
    if (!found) return {};
    const MonitoredChannel& c = *found;
    switch (role) {
        case Qt::DisplayRole:
        case NameRole:
            return c.name;
        case IdRole:
            return c.id.toString(QUuid::WithoutBraces);
        case UrlRole:
            return c.url;
        case InitialsRole:
            return ChannelRow::initials(c.name);
        case AvatarColorRole:
            return ChannelRow::avatarColor(ChannelRow::stableIndex(c.name), AppThemeObject::instance()->palette());
        case AvatarTextColorRole:
            // The fill is derived again from the same name and palette as AvatarColorRole, so the
            // contrast is judged against the colour actually shown.
            return ChannelRow::avatarText(
                ChannelRow::avatarColor(ChannelRow::stableIndex(c.name), AppThemeObject::instance()->palette()));
        case StateTextRole:
            return ChannelRow::stateLine(c).text;
        case StateAdviceRole:
            return ChannelRow::stateLine(c).advice;
        case StateHelpRole:
            return ChannelRow::stateLine(c).help;
        case StateColorRole:
            return AppThemeObject::instance()->color(ChannelRow::stateLine(c).kind == ChannelRow::StateLine::Kind::error
                                                         ? ThemeColor::dangerText
                                                         : ThemeColor::secondary);
        case StateIsErrorRole:
            return ChannelRow::stateLine(c).kind == ChannelRow::StateLine::Kind::error;
        case ShowsNewCountRole:
            return ChannelRow::showsNewCount(c);
        case NewCountTextRole:
            return ChannelRow::newCountText(c.newVideosCount);
        case ShowsUpToDateRole:
            return ChannelRow::showsUpToDate(c);
        case MonitoringRole:
            return c.isMonitoringEnabled;
        case HasSafeLinkRole:
            return ChannelRow::hasSafeLink(c);
        case OpenAccessibleNameRole:
            return ChannelRow::openAccessibleName(c.name);
        case MarkSeenAccessibleNameRole:
            return ChannelRow::markSeenAccessibleName(c.name);
        case AutoQueueAccessibleNameRole:
            return ChannelRow::autoQueueAccessibleName(c.name);
        case RemoveAccessibleNameRole:
            return ChannelRow::removeAccessibleName(c.name);
        default:
            return {};
    }
}

QHash<int, QByteArray> ChannelsScreenModel::roleNames() const {
    // Delegates bind to these names, so renaming one here means renaming it in the views too.
    return {{IdRole, "channelId"},
            {NameRole, "name"},
            {UrlRole, "url"},
            {InitialsRole, "initials"},
            {AvatarColorRole, "avatarColor"},
            {AvatarTextColorRole, "avatarTextColor"},
            {StateTextRole, "stateText"},
            {StateAdviceRole, "stateAdvice"},
            {StateHelpRole, "stateHelp"},
            {StateColorRole, "stateColor"},
            {StateIsErrorRole, "stateIsError"},
            {ShowsNewCountRole, "showsNewCount"},
            {NewCountTextRole, "newCountText"},
            {ShowsUpToDateRole, "showsUpToDate"},
            {MonitoringRole, "monitoring"},
            {HasSafeLinkRole, "hasSafeLink"},
            {OpenAccessibleNameRole, "openAccessibleName"},
            {MarkSeenAccessibleNameRole, "markSeenAccessibleName"},
            {AutoQueueAccessibleNameRole, "autoQueueAccessibleName"},
            {RemoveAccessibleNameRole, "removeAccessibleName"}};
}

// Null while there is no view model, so callers test the result before using it.
ChannelMonitorService* ChannelsScreenModel::service() const {
    return vm_ ? vm_->channels() : nullptr;
}

// The pointer leads into the service's own list: use it at once and do not keep it across a change
// of that list. Whatever must last longer is copied, as requestRemoval() does.
const MonitoredChannel* ChannelsScreenModel::channel(const QUuid& id) const {
    if (!service()) return nullptr;
    for (const MonitoredChannel& c : service()->channels())
        if (c.id == id) return &c;
    return nullptr;
}

bool ChannelsScreenModel::matchesSearch(const MonitoredChannel& channel, const QString& search) {
    if (search.isEmpty()) return true;
    // Both sides are folded the same way before comparing, and a match in either the name or the
    // link is enough.
    const QString needle = TextSearch::folded(search);
    return TextSearch::folded(channel.name).contains(needle) || TextSearch::folded(channel.url).contains(needle);
}

// Recomputes the listed ids in the order the service's filter returns them and lets listed_ bring
// the rows in line. `changed` names a channel whose contents changed, so that its row is repainted
// even when the set of ids stays the same.
void ChannelsScreenModel::sync(std::optional<QUuid> changed) {
    QList<QUuid> wanted;
    if (ChannelMonitorService* channels = service())
        for (const MonitoredChannel& c : channels->filtered(filter_))
            if (matchesSearch(c, search_)) wanted.append(c.id);

    // Started over, every row is new: none needs repainting.
    if (listed_.sync(wanted)) changed.reset();

    if (changed) {
        const int changedRow = listed_.rowOf(*changed);
        // The row is negative when the filter or the search hides the changed channel; there is
        // then nothing to repaint.
        if (changedRow >= 0) emit dataChanged(index(changedRow), index(changedRow));
    }
    // Both signals go out even when no row moved, because a finished check can change the
    // last-checked time and leave the list as it was.
    emit listChanged();
    emit factsChanged();
}

void ChannelsScreenModel::setVm(AppViewModel* vm) {
    if (vm == vm_) return;
    // The order matters: the check is stopped and the old connections are cut while vm_ still
    // names the old view model. The rows are then emptied within the same reset that swaps vm_, so
    // no view asks the new service for the old one's ids. The sync() further down fills the list
    // again.
    stopChecking();
    connections_.disconnectAll();
    beginResetModel();
    vm_ = vm;
    listed_.replace({});
    endResetModel();
    if (ChannelMonitorService* channels = service()) {
        connections_ << connect(channels, &ChannelMonitorService::channelsInserted, this, [this] { sync(); });
        connections_ << connect(channels, &ChannelMonitorService::channelsRemoved, this, [this] { sync(); });
        // The signal carries a row of the service's full list, not of this model: the channel at
        // row 5 there may be row 1 here under a filter. It is therefore turned into an id, after a
        // range check, and sync() finds the row on this side.
        connections_ << connect(channels, &ChannelMonitorService::channelChanged, this, [this](int row) {
            if (ChannelMonitorService* channels = service(); channels && row >= 0 && row < channels->channels().size())
                sync(channels->channels().at(row).id);
        });
        connections_ << connect(vm, &AppViewModel::settingsChanged, this, &ChannelsScreenModel::settingsChanged);
    }
    sync();
    emit vmChanged();
    emit settingsChanged();
}

// ---- view state ----

void ChannelsScreenModel::setActive(bool active) {
    // Leaving the screen stops the periodic refresh and drops what was typed, searched and
    // pending. Returning syncs at once, since a filter that depends on time may have gone stale
    // while the timer stood still.
    if (active == active_) return;
    active_ = active;
    if (active) {
        refreshTimer_.start();
        sync();
    } else {
        refreshTimer_.stop();
        resetViewState();
    }
    emit activeChanged();
}

// A running check is cancelled too, so it does not outlive the visit to the screen. The filter and
// search go last, through showAllChannels(), which syncs only if one of them was set.
void ChannelsScreenModel::resetViewState() {
    stopChecking();
    cancelRemoval();
    setAddError(std::nullopt);
    setNewURL({});
    setNewName({});
    showAllChannels();
}

void ChannelsScreenModel::setReduceMotion(bool reduce) {
    if (reduce == reduceMotion_) return;
    reduceMotion_ = reduce;
    emit reduceMotionChanged();
    // Sent although checking_ is unchanged, so whoever listens to this signal must not take it for
    // the start or end of a check.
    emit checkingChanged();
}

void ChannelsScreenModel::setSearch(const QString& search) {
    if (search == search_) return;
    search_ = search;
    emit searchChanged();
    sync();
}

void ChannelsScreenModel::setFilter(ChannelFilter filter) {
    if (filter == filter_) return;
    filter_ = filter;
    emit filterChanged();
    sync();
}

int ChannelsScreenModel::filterIndex() const {
    // The position in allCases(), which is also the order of filterLabels(), so index and label
    // belong together.
    return int(allCases<ChannelFilter>().indexOf(filter_));
}

void ChannelsScreenModel::setFilterIndex(int index) {
    const QList<ChannelFilter>& filters = allCases<ChannelFilter>();
    // An index outside the list, such as the -1 of a selector without a choice, leaves the filter
    // as it is.
    if (index >= 0 && index < filters.size()) setFilter(filters.at(index));
}

QStringList ChannelsScreenModel::filterLabels() {
    QStringList labels;
    // The raw value serves as the source text in the "ChannelFilter" translation context;
    // rewording a raw value would lose its translation.
    for (ChannelFilter filter : allCases<ChannelFilter>())
        labels << QCoreApplication::translate("ChannelFilter", rawValue(filter).toUtf8().constData());
    return labels;
}

// ---- facts and empty state ----

QString ChannelsScreenModel::countLabel(qsizetype listed) {
    return listed == 1 ? tr("1 channel") : tr("%1 channels").arg(listed);
}

// The latest check among all monitored channels, whatever the filter or search shows; nothing when
// none has been checked.
std::optional<QDateTime> ChannelsScreenModel::lastChecked() const {
    std::optional<Timestamp> latest;
    if (ChannelMonitorService* channels = service())
        for (const MonitoredChannel& c : channels->channels())
            if (c.lastCheckedAt && (!latest || *c.lastCheckedAt > *latest)) latest = c.lastCheckedAt;
    if (!latest) return std::nullopt;
    return latest->toDateTime();
}

QString ChannelsScreenModel::lastCheckedText() const {
    const std::optional<QDateTime> last = lastChecked();
    return last ? tr("Checked %1").arg(DatePhrases::relative(*last, clock_())) : QString();
}

QString ChannelsScreenModel::lastCheckedHelp() const {
    const std::optional<QDateTime> last = lastChecked();
    return last ? tr("Checked %1").arg(DatePhrases::abbreviated(*last)) : QString();
}

bool ChannelsScreenModel::hasChannels() const {
    return service() && !service()->channels().isEmpty();
}

// Title, message and button are chosen from the arguments alone. A search outranks the filter, and
// the filter's own wording appears only if channels exist: with newVideos chosen and no channels,
// the title is "No monitored channels" and the message asks for a link.
ChannelsScreenModel::EmptyState ChannelsScreenModel::emptyState(const QString& search, ChannelFilter filter,
                                                                bool hasChannels) {
    EmptyState state;
    if (!search.isEmpty())
        state.title = tr("No channels match \"%1\"").arg(search);
    else if (filter == ChannelFilter::newVideos && hasChannels)
        state.title = tr("No new uploads");
    else if (filter == ChannelFilter::thisWeek && hasChannels)
        state.title = tr("No uploads this week");
    else
        state.title = tr("No monitored channels");

    if (!search.isEmpty())
        state.message = tr("Try clearing your search term or selecting 'All'.");
    else if (!hasChannels || filter == ChannelFilter::all)
        state.message = tr("Add a YouTube or video channel URL below to start auto-queueing new uploads.");
    else if (filter == ChannelFilter::newVideos)
        state.message =
            tr("A channel appears here when a check finds uploads you have not seen. 'All' shows every channel "
               "you are monitoring.");
    else
        state.message =
            tr("Nothing has been published in the last seven days. 'All' shows every channel you are monitoring.");

    // Any search or filter makes the button clear them; only the plain, unfiltered list offers to
    // add a channel.
    state.showsAll = filter != ChannelFilter::all || !search.isEmpty();
    state.actionTitle = state.showsAll ? tr("Show All Channels") : tr("Add Your First Channel");
    state.actionAccessibleName =
        state.showsAll ? tr("Show all monitored channels") : tr("Add your first monitored channel");
    return state;
}

ChannelsScreenModel::EmptyState ChannelsScreenModel::currentEmptyState() const {
    return emptyState(search_, filter_, hasChannels());
}

void ChannelsScreenModel::performEmptyStateAction() {
    // Reads the same state as the button's title, so the action matches what the button says.
    if (currentEmptyState().showsAll)
        showAllChannels();
    else
        emit linkFieldFocusRequested();
}

void ChannelsScreenModel::showAllChannels() {
    // The fields are written directly and not through setSearch() and setFilter(), each of which
    // would sync; this way the list is recomputed once, and not at all when nothing was set.
    const bool changed = !search_.isEmpty() || filter_ != ChannelFilter::all;
    if (!search_.isEmpty()) {
        search_.clear();
        emit searchChanged();
    }
    if (filter_ != ChannelFilter::all) {
        filter_ = ChannelFilter::all;
        emit filterChanged();
    }
    if (changed) sync();
}

// ---- adding ----

void ChannelsScreenModel::setNewURL(const QString& url) {
    // The text is kept as typed; canAdd() and addChannel() trim their own copy.
    if (url == newURL_) return;
    newURL_ = url;
    emit formChanged();
}

void ChannelsScreenModel::setNewName(const QString& name) {
    if (name == newName_) return;
    newName_ = name;
    emit formChanged();
}

bool ChannelsScreenModel::canAdd() const {
    return PreviewViewModel::isValidURL(newURL_.trimmed());
}

// The message stands while the link is edited, since setNewURL() does not touch it; a successful
// addChannel() or resetViewState() clears it.
void ChannelsScreenModel::setAddError(std::optional<QString> error) {
    if (error == addError_) return;
    addError_ = std::move(error);
    emit formChanged();
}

// Works from the end of the path: "/@cooking/videos" drops the tab and gives "cooking",
// "/playlist?list=abc" gives "abc", and a link with no usable segment gives its host.
QString ChannelsScreenModel::deriveName(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid()) return tr("New Channel");
    // A channel's pages share its name: its tabs say nothing of whose they are.
    static const QStringList tabs{QStringLiteral("videos"), QStringLiteral("featured"),  QStringLiteral("streams"),
                                  QStringLiteral("shorts"), QStringLiteral("playlists"), QStringLiteral("live"),
                                  QStringLiteral("about")};
    QStringList segments = parsed.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts);
    while (!segments.isEmpty() && tabs.contains(segments.last(), Qt::CaseInsensitive)) segments.removeLast();
    // Without a usable "list" value the page's own segment is already gone, so the name comes from
    // the segment before it or from the host.
    if (!segments.isEmpty() && segments.last().compare(QLatin1String("playlist"), Qt::CaseInsensitive) == 0) {
        // A playlist page names its list only in the query.
        segments.removeLast();
        const QString list = QUrlQuery(parsed).queryItemValue(QStringLiteral("list"), QUrl::FullyDecoded).trimmed();
        if (!list.isEmpty()) return list;
    }
    if (!segments.isEmpty()) {
        const QString handle = QString(segments.last()).remove(u'@');
        // A lone "@" leaves nothing and falls through to the host.
        if (!handle.isEmpty()) return handle;
    }
    const QString host = parsed.host();
    return host.isEmpty() ? tr("New Channel") : host;
}

void ChannelsScreenModel::addChannel() {
    ChannelMonitorService* channels = service();
    const QString url = newURL_.trimmed();
    // The same test as canAdd(), repeated because this method can be called without asking it
    // first. Refusals return before the form is emptied, so the link stays there to be corrected.
    if (!PreviewViewModel::isValidURL(url)) {
        setAddError(tr("Please enter a valid channel or playlist URL."));
        return;
    }
    if (!channels) return;
    if (channels->hasChannel(url)) {
        setAddError(tr("This channel or playlist is already being monitored."));
        return;
    }
    setAddError(std::nullopt);
    QString name = newName_.trimmed();
    if (name.isEmpty()) name = deriveName(url);
    channels->addChannel(url, name);
    // Emptied only once the channel has been handed over; url and name are copies, so clearing the
    // fields does not affect them.
    setNewURL({});
    setNewName({});
}

// ---- automatic queueing ----

bool ChannelsScreenModel::autoQueue() const {
    return vm_ && vm_->settings().autoQueueChannels;
}

void ChannelsScreenModel::setAutoQueue(bool on) {
    // Setting the value already in force writes nothing, which also keeps a switch that echoes its
    // own state from saving again.
    if (!vm_ || on == autoQueue()) return;
    AppSettings settings = vm_->settings();
    settings.autoQueueChannels = on;
    vm_->setSettings(settings);
}

int ChannelsScreenModel::autoQueueLimit() const {
    const qint64 stored = vm_ ? vm_->settings().maxChannelAutoQueueLimit : AppSettings().maxChannelAutoQueueLimit;
    // Clamped while still 64 bits wide: narrowing first could turn a huge stored value into an
    // unrelated small or negative int. The stored value itself stays as it is.
    return int(std::clamp<qint64>(stored, minAutoQueueLimit, maxAutoQueueLimit));
}

void ChannelsScreenModel::setAutoQueueLimit(int limit) {
    if (!vm_) return;
    const qint64 clamped = std::clamp(limit, minAutoQueueLimit, maxAutoQueueLimit);
    // Compared with the stored value and not with autoQueueLimit(): if the stored one lies above
    // the maximum, choosing the maximum still replaces it, though the number shown does not
    // change.
    if (clamped == vm_->settings().maxChannelAutoQueueLimit) return;
    AppSettings settings = vm_->settings();
    settings.maxChannelAutoQueueLimit = clamped;
    vm_->setSettings(settings);
}

QString ChannelsScreenModel::autoQueueLimitText(qint64 limit) {
    return limit == 1 ? tr("Up to 1 upload per check") : tr("Up to %1 uploads per check").arg(limit);
}

QString ChannelsScreenModel::autoQueueLimitText() const {
    return autoQueueLimitText(vm_ ? vm_->settings().maxChannelAutoQueueLimit : AppSettings().maxChannelAutoQueueLimit);
}

QString ChannelsScreenModel::autoQueueSwitchHelp() const {
    return ChannelRow::autoQueueHelp(autoQueue());
}

QString ChannelsScreenModel::newCountHelp() const {
    return ChannelRow::newCountHelp(autoQueue());
}

// ---- Check Now ----

void ChannelsScreenModel::checkNow() {
    ChannelMonitorService* channels = service();
    // One check at a time: a second call during a check is ignored.
    if (checking_ || !channels) return;
    checking_ = true;
    // A stop source cannot be reset once stopped, so each check gets a new one. This and the run
    // are renewed before checkAll(), so the completion finds them in place however soon it comes.
    checkStop_ = std::stop_source();
    checkRun_.renew();
    emit checkingChanged();
    channels->checkAll(checkStop_.get_token(), [this, run = checkRun_.watch()] {
        // Expired means the check was stopped or this object is gone, so nothing of `this` may be
        // touched before this test. It also keeps the late end of a stopped check from ending a
        // newer one.
        if (run.expired()) return;
        checkRun_.end();
        checking_ = false;
        emit checkingChanged();
    });
}

void ChannelsScreenModel::stopChecking() {
    // The check in progress receives the cancellation; no further channel is checked.
    checkStop_.request_stop();
    // From here the stopped check's completion is ignored, so checking_ has to be cleared below.
    // Without a check in progress the method returns there and sends no signal.
    checkRun_.end();
    if (!checking_) return;
    checking_ = false;
    emit checkingChanged();
}

QString ChannelsScreenModel::checkNowHelp() const {
    return checking_ ? tr("Checking channels…") : tr("Check Now");
}

QString ChannelsScreenModel::checkNowAccessibleName() const {
    return checking_ ? tr("Checking channels…") : tr("Check all monitored channels for new uploads");
}

// ---- row actions ----

void ChannelsScreenModel::setMonitoring(const QString& id, bool enabled) {
    if (ChannelMonitorService* channels = service()) channels->setMonitoring(idFrom(id), enabled);
}

void ChannelsScreenModel::markSeen(const QString& id) {
    if (ChannelMonitorService* channels = service()) channels->markSeen(idFrom(id));
}

void ChannelsScreenModel::requestRemoval(const QString& id) {
    const MonitoredChannel* found = channel(idFrom(id));
    if (!found) return;
    // A copy, so the prompt goes on naming the channel even if the service's list changes while it
    // is open. Nothing is removed until confirmRemoval().
    pendingRemoval_ = *found;
    emit pendingRemovalChanged();
}

void ChannelsScreenModel::confirmRemoval() {
    if (!pendingRemoval_) return;
    // Taken out first because cancelRemoval() clears the pending channel. The prompt is thus
    // closed before the service removes the channel and its signal leads to sync().
    const QUuid id = pendingRemoval_->id;
    cancelRemoval();
    if (ChannelMonitorService* channels = service()) channels->removeChannel(id);
}

void ChannelsScreenModel::cancelRemoval() {
    if (!pendingRemoval_) return;
    pendingRemoval_.reset();
    emit pendingRemovalChanged();
}

QString ChannelsScreenModel::removalTitle() const {
    return pendingRemoval_ ? tr("Stop monitoring %1?").arg(pendingRemoval_->name) : QString();
}

QString ChannelsScreenModel::removalMessage() const {
    return pendingRemoval_
               ? tr("%1 will no longer be checked for new uploads. Its history is kept.").arg(pendingRemoval_->name)
               : QString();
}

QString ChannelsScreenModel::removalButtonTitle() const {
    return pendingRemoval_ ? tr("Stop Monitoring %1").arg(pendingRemoval_->name) : QString();
}

bool ChannelsScreenModel::openInBrowser(const QString& id) {
    const MonitoredChannel* found = channel(idFrom(id));
    // False for an unknown id as well as when the browser helper does not open the link.
    return found && SafeBrowser::open(found->url);
}

bool ChannelsScreenModel::copyURL(const QString& id) {
    const MonitoredChannel* found = channel(idFrom(id));
    // The same test that HasSafeLinkRole publishes; when it fails, the clipboard keeps its
    // contents.
    if (!found || !ChannelRow::hasSafeLink(*found)) return false;
    QGuiApplication::clipboard()->setText(found->url);
    return true;
}

}  // namespace quorvel

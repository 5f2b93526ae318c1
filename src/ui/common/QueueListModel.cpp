/*
 * Presents the download engine's items as list rows and announces as little as possible when they
 * change. A change of membership goes through sync, which collects the wanted ids, prepares the
 * views of newcomers and lets the row list catch up. A change within a row goes through
 * refreshRow, which builds a new view, compares it with the stored one and signals the roles that
 * differ; engine reports, disk answers and the stall timer all end there. Views and transfer
 * watches are kept by item id and trimmed to the listed rows.
 */
#include "QueueListModel.h"

#include "AppThemeObject.h"
#include "DownloadEngine.h"
#include "LiveMainThreadExecutor.h"
#include "QueueRowValues.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvel {

// ---- what a row shows ----

QueueListModel::RowView QueueListModel::RowView::of(const DownloadItem& item,
                                                    const std::optional<QueueFileFacts>& facts, bool stalled) {
    // Without facts the row has no thumbnail path and its badges are worked out as if no subtitle
    // file lay beside it; refreshRow builds the view again once the answer is in.
    RowView view;
    view.title = item.displayTitle();
    view.linkLine = QueueRowPresenter::linkLine(item).value_or(QString());
    view.thumbnailURL = item.thumbnailURL.value_or(QString());
    view.thumbnailPath = facts ? facts->thumbnailPath.value_or(QString()) : QString();
    // Not-a-number keeps a missing duration apart from a real 0.
    view.duration = item.duration.value_or(std::numeric_limits<double>::quiet_NaN());
    view.isAudio = QueueRowPresenter::isAudio(item);
    view.quality = QueueRowPresenter::qualityLabel(item);
    view.badges = QueueRowPresenter::badges(item, facts && facts->hasSubtitleSidecar);
    view.status = QueueRowPresenter::statusLine(item, stalled);
    view.done = item.status.kind == DownloadStatus::Kind::completed;
    view.detail = QueueCaveats::detail(item);
    view.primary = QueueRowActions::primary(item);
    view.secondary = QueueRowActions::secondary(item);
    view.remove = QueueRowActions::deleteButton(item);
    view.opensOnDoubleClick = QueueRowActions::opensOnDoubleClick(item);
    view.shortQuality = QueueRowPresenter::shortQualityLabel(item);
    view.compact = QueueRowPresenter::compactStatus(item, stalled);
    view.compactControls = QueueRowActions::compactControls(item);
    view.compactRemove = QueueRowActions::compactRemove(item);
    return view;
}

// A field left out here is worse than unannounced: if it alone changes, refreshRow sees no roles
// and keeps the old view, so data() goes on returning the old value.
QList<int> QueueListModel::RowView::changedRoles(const RowView& a, const RowView& b) {
    QList<int> roles;
    const auto differ = [&](bool changed, int role) {
        if (changed) roles << role;
    };
    // Not-a-number is unequal to itself; with a plain comparison a row without a duration would
    // report DurationRole at each refresh.
    const auto sameNumber = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
    differ(a.title != b.title, TitleRole);
    differ(a.linkLine != b.linkLine, LinkLineRole);
    differ(a.thumbnailURL != b.thumbnailURL, ThumbnailURLRole);
    differ(a.thumbnailPath != b.thumbnailPath, ThumbnailPathRole);
    differ(!sameNumber(a.duration, b.duration), DurationRole);
    differ(a.isAudio != b.isAudio, IsAudioRole);
    differ(a.quality != b.quality, QualityRole);
    differ(a.badges.sponsorBlock != b.badges.sponsorBlock, SponsorBlockBadgeRole);
    differ(a.badges.subtitles != b.badges.subtitles, SubtitlesBadgeRole);
    differ(a.badges.subtitlesHelp != b.badges.subtitlesHelp, SubtitlesHelpRole);
    differ(a.badges.editorConversion != b.badges.editorConversion, ConversionBadgeRole);
    differ(QueueStatusValue::lookOf(a.status) != QueueStatusValue::lookOf(b.status) || a.done != b.done, StatusRole);
    // The same text data() returns for StatusTextRole; a status without parts counts as empty
    // text, since first() needs a non-empty list.
    const auto leading = [](const RowView& v) {
        return v.status.parts.isEmpty() ? QString() : v.status.parts.first().text;
    };
    differ(leading(a) != leading(b), StatusTextRole);
    differ(a.status.barValue != b.status.barValue, ProgressRole);
    differ(a.status.spoken() != b.status.spoken(), StatusSpokenRole);
    differ(a.detail != b.detail, DetailRole);
    // The three share a role because data() packs them into one value.
    differ(a.primary != b.primary || a.secondary != b.secondary || a.remove != b.remove, ActionsRole);
    differ(a.opensOnDoubleClick != b.opensOnDoubleClick, OpensOnDoubleClickRole);
    differ(a.shortQuality != b.shortQuality, ShortQualityRole);
    differ(a.compact.text != b.compact.text, CompactStatusRole);
    differ(a.compact.color != b.compact.color || a.compact.showsBar != b.compact.showsBar ||
               a.compact.barColor != b.compact.barColor,
           CompactLookRole);
    differ(a.compactControls != b.compactControls || a.compactRemove != b.compactRemove, CompactActionsRole);
    return roles;
}

// ---- the model ----

QueueListModel::QueueListModel(QObject* parent)
    : QueueListModel(std::make_shared<LiveMainThreadExecutor>(), {}, parent) {}

// Members are initialised in the order they are declared, checks_ before executor_. The checks
// therefore copy the pointer before it is moved from; with the declarations swapped they would get
// an empty one.
QueueListModel::QueueListModel(std::shared_ptr<MainThreadExecutor> executor, QueueFileChecks::Background background,
                               QObject* parent)
    : QAbstractListModel(parent),
      checks_(executor, std::move(background), [this](const QList<QUuid>& ids) { factsAnswered(ids); }),
      executor_(std::move(executor)) {
    connect(AppThemeObject::instance(), &AppThemeObject::changed, this, &QueueListModel::themeChanged);
}

// The delayed check captures a bare this, so it must not outlive the model.
QueueListModel::~QueueListModel() {
    stallCheck_.cancel();
}

int QueueListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant QueueListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const QUuid& id = rows_.at(index.row());
    // Dereferenced without a test: each id in rows_ must have a view. That is why sync adds views
    // before it changes the rows and removes them afterwards.
    const RowView& view = *views_.constFind(id);
    switch (role) {
        case IdRole:
            return id.toString(QUuid::WithoutBraces);
        case Qt::DisplayRole:
        case TitleRole:
            return view.title;
        case LinkLineRole:
            return view.linkLine;
        case ThumbnailURLRole:
            return view.thumbnailURL;
        case ThumbnailPathRole:
            return view.thumbnailPath;
        case DurationRole:
            return view.duration;
        case IsAudioRole:
            return view.isAudio;
        case QualityRole:
            return view.quality;
        case SponsorBlockBadgeRole:
            return view.badges.sponsorBlock;
        case SubtitlesBadgeRole:
            return view.badges.subtitles;
        case SubtitlesHelpRole:
            return view.badges.subtitlesHelp;
        case ConversionBadgeRole:
            return view.badges.editorConversion;
        case StatusRole:
            return QVariant::fromValue(QueueStatusValue(view.status, view.done));
        case StatusTextRole:
            return view.status.parts.isEmpty() ? QString() : view.status.parts.first().text;
        case ProgressRole:
            return view.status.barValue;
        case StatusSpokenRole:
            return view.status.spoken();
        case DetailRole:
            return QVariant::fromValue(QueueDetailValue(view.detail));
        case ActionsRole:
            return QVariant::fromValue(QueueActionsValue(view.primary, view.secondary, view.remove));
        case OpensOnDoubleClickRole:
            return view.opensOnDoubleClick;
        case ShortQualityRole:
            return view.shortQuality;
        case CompactStatusRole:
            return view.compact.text;
        case CompactLookRole:
            return QVariant::fromValue(QueueCompactValue(view.compact));
        case CompactActionsRole:
            // The first control takes the primary place and the rest become secondary: three
            // controls give one and two, none gives an empty primary and an empty list.
            return QVariant::fromValue(QueueActionsValue(
                view.compactControls.isEmpty() ? std::nullopt : std::optional(view.compactControls.first()),
                view.compactControls.mid(1), view.compactRemove));
        default:
            return {};
    }
}

// Qt::DisplayRole answers like TitleRole in data() but has no name here.
QHash<int, QByteArray> QueueListModel::roleNames() const {
    return {{IdRole, "itemId"},
            {TitleRole, "title"},
            {LinkLineRole, "linkLine"},
            {ThumbnailURLRole, "thumbnailURL"},
            {ThumbnailPathRole, "thumbnailPath"},
            {DurationRole, "duration"},
            {IsAudioRole, "isAudio"},
            {QualityRole, "quality"},
            {SponsorBlockBadgeRole, "sponsorBlockBadge"},
            {SubtitlesBadgeRole, "subtitlesBadge"},
            {SubtitlesHelpRole, "subtitlesHelp"},
            {ConversionBadgeRole, "conversionBadge"},
            {StatusRole, "status"},
            {StatusTextRole, "statusText"},
            {ProgressRole, "progress"},
            {StatusSpokenRole, "statusSpoken"},
            {DetailRole, "detail"},
            {ActionsRole, "actions"},
            {OpensOnDoubleClickRole, "opensOnDoubleClick"},
            {ShortQualityRole, "shortQuality"},
            {CompactStatusRole, "compactStatus"},
            {CompactLookRole, "compactLook"},
            {CompactActionsRole, "compactActions"}};
}

// The stored views have to go with the old engine, because sync keeps any view it finds for an id
// and would not work it out again.
void QueueListModel::setEngine(DownloadEngine* engine) {
    if (engine == engine_) return;
    connections_.disconnectAll();
    rows_.clear();
    views_.clear();
    checks_.clear();
    transfers_.clear();
    engine_ = engine;
    if (engine) {
        connections_ << connect(engine, &DownloadEngine::itemsInserted, this, [this] { sync(); });
        // The ids are read before the removal, while the engine's rows first to last, both
        // included, still hold them.
        connections_ << connect(engine, &DownloadEngine::itemsAboutToBeRemoved, this, [this](int first, int last) {
            for (int row = first; row <= last; ++row) checks_.forget(engine_->items().at(row).id);
        });
        connections_ << connect(engine, &DownloadEngine::itemsRemoved, this, [this] { sync(); });
        connections_ << connect(engine, &DownloadEngine::itemChanged, this, &QueueListModel::itemChanged);
        connections_ << connect(engine, &QObject::destroyed, this, [this] { setEngine(nullptr); });
    }
    sync();
}

void QueueListModel::setFilter(QueueFilter filter) {
    if (filter == filter_) return;
    filter_ = filter;
    sync();
}

void QueueListModel::setLimit(int limit) {
    // A negative limit becomes 0, which lists everything.
    limit = std::max(0, limit);
    if (limit == limit_) return;
    limit_ = limit;
    sync();
}

QList<QUuid> QueueListModel::ids() const {
    return rows_.ids();
}

// Gives a null id for a row outside the list.
QUuid QueueListModel::idAt(int row) const {
    return row >= 0 && row < rows_.size() ? rows_.at(row) : QUuid();
}

int QueueListModel::rowOf(const QUuid& id) const {
    return rows_.rowOf(id);
}

const DownloadItem* QueueListModel::item(const QUuid& id) const {
    return engine_ ? engine_->item(id) : nullptr;
}

void QueueListModel::sync() {
    QList<QUuid> wanted;
    if (engine_)
        for (const DownloadItem& item : engine_->items()) {
            // Once the limit is reached the remaining items are passed over: with a limit of 3 and
            // matches at engine rows 0, 2, 5 and 6, the first three are listed.
            if (!QueueFilters::matches(filter_, item) || (limit_ != 0 && wanted.size() >= limit_)) continue;
            wanted << item.id;
            // A row that stays keeps what it shows; a newcomer's is worked out
            // before its row is announced.
            if (views_.contains(item.id)) continue;
            checks_.update(item.id, QueueFileQuery::of(item));
            noteReport(item);
            // Not stalled, because noteReport has just started the item's watch afresh. The facts
            // may already be there if the item was listed before.
            views_.insert(item.id, RowView::of(item, checks_.facts(item.id), false));
        }
    rows_.sync(wanted);
    const QSet<QUuid> listed(wanted.cbegin(), wanted.cend());
    // The file checks are not trimmed along with these: an item the filter hides keeps its answer
    // for when it returns, and is forgotten when the engine removes it.
    views_.removeIf([&](QHash<QUuid, RowView>::iterator view) { return !listed.contains(view.key()); });
    transfers_.removeIf([&](QHash<QUuid, Transfer>::iterator t) { return !listed.contains(t.key()); });
    recount();
}

void QueueListModel::recheckFiles(const QUuid& id) {
    if (rowOf(id) >= 0) checks_.recheck(id);
}

void QueueListModel::recheckFiles() {
    for (const QUuid& id : rows_.ids()) checks_.recheck(id);
}

// A row that stays is refreshed alone. One that enters or leaves needs a full sync, since under a
// limit another item may have to move up or drop out; sync recounts by itself. An item unlisted
// before and after still needs the recount: under the failed filter, a download going from active
// to completed changes two counts but no row.
void QueueListModel::itemChanged(int engineRow) {
    if (!engine_ || engineRow < 0 || engineRow >= engine_->items().size()) return;
    const DownloadItem& item = engine_->items().at(engineRow);
    const int row = rowOf(item.id);
    const bool listed = isListed(engineRow);
    if (row >= 0 && listed) {
        // Must come before refreshRow, which reads the stalled flag this resets; otherwise a
        // transfer that resumes would still be shown as waiting.
        noteReport(item);
        refreshRow(row, item);
    } else if ((row >= 0) != listed)
        return sync();
    recount();
}

// Has to agree with the choice sync makes. With a limit of 2 and matches at engine rows 0, 1 and
// 4, row 1 has one match before it and is listed; row 4 has two and is not. Counting stops at the
// limit.
bool QueueListModel::isListed(int engineRow) const {
    const QList<DownloadItem>& items = engine_->items();
    if (!QueueFilters::matches(filter_, items.at(engineRow))) return false;
    if (limit_ == 0) return true;
    int before = 0;
    for (int row = 0; row < engineRow && before < limit_; ++row)
        if (QueueFilters::matches(filter_, items.at(row))) ++before;
    return before < limit_;
}

// Safe to reach from factsAnswered without going round in circles: update does nothing while the
// query is the same. When the query has changed, the view is built with the facts of the older one
// until the new answer brings the row back here.
void QueueListModel::refreshRow(qsizetype row, const DownloadItem& item) {
    checks_.update(item.id, QueueFileQuery::of(item));
    const auto transfer = transfers_.constFind(item.id);
    RowView view = RowView::of(item, checks_.facts(item.id), transfer != transfers_.cend() && transfer->stalled);
    RowView& shown = views_[item.id];
    const QList<int> roles = RowView::changedRoles(shown, view);
    if (roles.isEmpty()) return;
    // Stored before the signal, as listeners read the new values through data() while it is being
    // emitted.
    shown = std::move(view);
    emit dataChanged(index(int(row)), index(int(row)), roles);
}

// An item may have left the list or the engine while the disk was being read, so both are looked
// up again.
void QueueListModel::factsAnswered(const QList<QUuid>& ids) {
    for (const QUuid& id : ids) {
        const int row = rowOf(id);
        const DownloadItem* found = item(id);
        if (row >= 0 && found) refreshRow(row, *found);
    }
}

// Counts the whole queue each time but signals only a real difference, so a progress report within
// the same status kind stays silent.
void QueueListModel::recount() {
    const QueueCounts counts = engine_ ? QueueCounts::of(engine_->items()) : QueueCounts{};
    if (counts == counts_) return;
    counts_ = counts;
    emit countsChanged();
}

void QueueListModel::setStallInterval(std::chrono::milliseconds interval) {
    stallInterval_ = interval;
    // Watches under way keep their last report; the check comes at the new time.
    stallCheck_.cancel();
    stallCheck_ = {};
    // With a shorter interval some rows may be due at once: a transfer silent for 3 seconds turns
    // when the interval drops from 5 to 2. A row already marked stalled stays so until its next
    // report, even if the interval grows.
    checkStalls();
}

// Any change of a listed item counts as a report, whatever changed. An item that can no longer
// stall loses its watch; for the others the insert replaces the old entry, which also clears its
// stalled flag.
void QueueListModel::noteReport(const DownloadItem& item) {
    if (!QueueRowPresenter::canStall(item)) {
        transfers_.remove(item.id);
        return;
    }
    const auto now = executor_->now();
    transfers_.insert(item.id, {now, false});
    armStallCheck(now + stallInterval_);
}

// With a 5 second interval, a report at 0 s arms a check for 5 s. Another at 3 s is due at 8 s and
// leaves that timer alone; the check at 5 s finds nothing overdue and arms the next for 8 s.
void QueueListModel::armStallCheck(MainThreadExecutor::Clock::time_point due) {
    // An earlier check arms the next one itself: a report costs no new timer.
    if (stallCheck_.isValid() && !stallCheck_.isCancelled() && stallCheckDue_ <= due) return;
    stallCheck_.cancel();
    stallCheckDue_ = due;
    // A due time already past gives a delay of zero, not a negative one.
    stallCheck_ = executor_->postAfter(std::max(due - executor_->now(), MainThreadExecutor::Duration::zero()),
                                       [this] { checkStalls(); });
}

void QueueListModel::checkStalls() {
    // The handle is emptied first, so that armStallCheck does not take the check now running for
    // one still waiting.
    stallCheck_ = {};
    const auto now = executor_->now();
    std::optional<MainThreadExecutor::Clock::time_point> next;
    // The rows are refreshed after the loop, because refreshRow emits a signal and a listener
    // could change transfers_ while it is being walked.
    QList<QUuid> turned;
    for (auto t = transfers_.begin(); t != transfers_.end(); ++t) {
        // A row already marked needs no further check; its next report starts a new watch.
        if (t->stalled) continue;
        const auto due = t->lastReport + stallInterval_;
        if (due <= now) {
            t->stalled = true;
            turned << t.key();
        } else if (!next || due < *next) {
            next = due;
        }
    }
    // Arms for the earliest due time among the transfers still reporting. When none is left no
    // timer runs until noteReport starts one.
    if (next) armStallCheck(*next);
    for (const QUuid& id : turned) {
        const int row = rowOf(id);
        const DownloadItem* found = item(id);
        if (row >= 0 && found) refreshRow(row, *found);
    }
}

// The stored views stay as they are. The roles named are those whose value objects data() builds
// at each call, so announcing them is enough to have them made anew. An empty list is left out
// because it has no first and last index to name.
void QueueListModel::themeChanged() {
    if (rows_.isEmpty()) return;
    emit dataChanged(index(0), index(int(rows_.size()) - 1),
                     {StatusRole, DetailRole, ActionsRole, CompactLookRole, CompactActionsRole});
}

}  // namespace quorvel

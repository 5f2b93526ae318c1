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
                                                    const std::optional<QueueFileFacts>& facts) {
    RowView view;
    view.title = item.displayTitle();
    view.linkLine = QueueRowPresenter::linkLine(item).value_or(QString());
    view.thumbnailURL = item.thumbnailURL.value_or(QString());
    view.thumbnailPath = facts ? facts->thumbnailPath.value_or(QString()) : QString();
    view.duration = item.duration.value_or(std::numeric_limits<double>::quiet_NaN());
    view.isAudio = QueueRowPresenter::isAudio(item);
    view.quality = QueueRowPresenter::qualityLabel(item);
    view.badges = QueueRowPresenter::badges(item, facts && facts->hasSubtitleSidecar);
    view.status = QueueRowPresenter::statusLine(item);
    view.done = item.status.kind == DownloadStatus::Kind::completed;
    view.detail = QueueCaveats::detail(item);
    view.primary = QueueRowActions::primary(item);
    view.secondary = QueueRowActions::secondary(item);
    view.remove = QueueRowActions::deleteButton(item);
    view.opensOnDoubleClick = QueueRowActions::opensOnDoubleClick(item);
    view.shortQuality = item.options.quality.shortName();
    view.compact = QueueRowPresenter::compactStatus(item);
    view.compactControls = QueueRowActions::compactControls(item);
    view.compactRemove = QueueRowActions::compactRemove(item);
    return view;
}

QList<int> QueueListModel::RowView::changedRoles(const RowView& a, const RowView& b) {
    QList<int> roles;
    const auto differ = [&](bool changed, int role) {
        if (changed) roles << role;
    };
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
    const auto leading = [](const RowView& v) {
        return v.status.parts.isEmpty() ? QString() : v.status.parts.first().text;
    };
    differ(leading(a) != leading(b), StatusTextRole);
    differ(a.status.barValue != b.status.barValue, ProgressRole);
    differ(a.status.spoken() != b.status.spoken(), StatusSpokenRole);
    differ(a.detail != b.detail, DetailRole);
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

QueueListModel::QueueListModel(std::shared_ptr<MainThreadExecutor> executor, QueueFileChecks::Background background,
                               QObject* parent)
    : QAbstractListModel(parent),
      checks_(std::move(executor), std::move(background), [this](const QList<QUuid>& ids) { factsAnswered(ids); }) {
    connect(AppThemeObject::instance(), &AppThemeObject::changed, this, &QueueListModel::themeChanged);
}

QueueListModel::~QueueListModel() = default;

int QueueListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant QueueListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const Row& row = rows_.at(index.row());
    const RowView& view = row.view;
    switch (role) {
        case IdRole:
            return row.id.toString(QUuid::WithoutBraces);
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
            return QVariant::fromValue(QueueActionsValue(
                view.compactControls.isEmpty() ? std::nullopt : std::optional(view.compactControls.first()),
                view.compactControls.mid(1), view.compactRemove));
        default:
            return {};
    }
}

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

void QueueListModel::setEngine(DownloadEngine* engine) {
    if (engine == engine_) return;
    for (const QMetaObject::Connection& connection : connections_) disconnect(connection);
    connections_.clear();
    if (!rows_.isEmpty()) {
        beginRemoveRows({}, 0, int(rows_.size()) - 1);
        rows_.clear();
        endRemoveRows();
    }
    checks_.clear();
    engine_ = engine;
    if (engine) {
        connections_ << connect(engine, &DownloadEngine::itemsInserted, this, [this] { sync(); });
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
    limit = std::max(0, limit);
    if (limit == limit_) return;
    limit_ = limit;
    sync();
}

QList<QUuid> QueueListModel::ids() const {
    QList<QUuid> ids;
    ids.reserve(rows_.size());
    for (const Row& row : rows_) ids << row.id;
    return ids;
}

QUuid QueueListModel::idAt(int row) const {
    return row >= 0 && row < rows_.size() ? rows_.at(row).id : QUuid();
}

int QueueListModel::rowOf(const QUuid& id) const {
    for (qsizetype row = 0; row < rows_.size(); ++row)
        if (rows_.at(row).id == id) return int(row);
    return -1;
}

const DownloadItem* QueueListModel::item(const QUuid& id) const {
    return engine_ ? engine_->item(id) : nullptr;
}

void QueueListModel::sync() {
    QList<const DownloadItem*> wanted;
    if (engine_)
        for (const DownloadItem& item : engine_->items())
            if (QueueFilters::matches(filter_, item) && (limit_ == 0 || wanted.size() < limit_)) wanted << &item;

    // Rows that go, from the back, one run of neighbours at a time.
    QSet<QUuid> wantedIds;
    for (const DownloadItem* item : wanted) wantedIds.insert(item->id);
    qsizetype row = rows_.size();
    while (row > 0) {
        --row;
        if (wantedIds.contains(rows_[row].id)) continue;
        qsizetype first = row;
        while (first > 0 && !wantedIds.contains(rows_[first - 1].id)) --first;
        beginRemoveRows({}, int(first), int(row));
        rows_.remove(first, row - first + 1);
        endRemoveRows();
        row = first;
    }

    // What stays keeps the queue's order, so newcomers merge in between; the
    // engine never reorders its items, but should it, the rows are rebuilt.
    QSet<QUuid> staying;
    for (const Row& r : rows_) staying.insert(r.id);
    qsizetype at = 0;
    qsizetype next = 0;
    while (next < wanted.size()) {
        if (at < rows_.size() && rows_[at].id == wanted[next]->id) {
            ++at;
            ++next;
            continue;
        }
        if (staying.contains(wanted[next]->id)) {
            beginRemoveRows({}, 0, int(rows_.size()) - 1);
            rows_.clear();
            endRemoveRows();
            return sync();
        }
        qsizetype end = next;
        while (end < wanted.size() && !staying.contains(wanted[end]->id)) ++end;
        QList<Row> newcomers;
        for (qsizetype i = next; i < end; ++i) {
            const DownloadItem& item = *wanted[i];
            checks_.update(item.id, QueueFileQuery::of(item));
            newcomers.append({item.id, RowView::of(item, checks_.facts(item.id))});
        }
        beginInsertRows({}, int(at), int(at + newcomers.size() - 1));
        for (qsizetype i = 0; i < newcomers.size(); ++i) rows_.insert(at + i, std::move(newcomers[i]));
        endInsertRows();
        at += end - next;
        next = end;
    }
    recount();
}

void QueueListModel::recheckFiles(const QUuid& id) {
    if (rowOf(id) >= 0) checks_.recheck(id);
}

void QueueListModel::recheckFiles() {
    for (const Row& row : std::as_const(rows_)) checks_.recheck(row.id);
}

void QueueListModel::itemChanged(int engineRow) {
    if (!engine_ || engineRow < 0 || engineRow >= engine_->items().size()) return;
    const DownloadItem& item = engine_->items().at(engineRow);
    const int row = rowOf(item.id);
    const bool listed = isListed(engineRow);
    if (row >= 0 && listed)
        refreshRow(row, item);
    else if ((row >= 0) != listed)
        return sync();
    recount();
}

bool QueueListModel::isListed(int engineRow) const {
    const QList<DownloadItem>& items = engine_->items();
    if (!QueueFilters::matches(filter_, items.at(engineRow))) return false;
    if (limit_ == 0) return true;
    int before = 0;
    for (int row = 0; row < engineRow && before < limit_; ++row)
        if (QueueFilters::matches(filter_, items.at(row))) ++before;
    return before < limit_;
}

void QueueListModel::refreshRow(qsizetype row, const DownloadItem& item) {
    checks_.update(item.id, QueueFileQuery::of(item));
    RowView view = RowView::of(item, checks_.facts(item.id));
    const QList<int> roles = RowView::changedRoles(rows_[row].view, view);
    if (roles.isEmpty()) return;
    rows_[row].view = std::move(view);
    emit dataChanged(index(int(row)), index(int(row)), roles);
}

void QueueListModel::factsAnswered(const QList<QUuid>& ids) {
    for (const QUuid& id : ids) {
        const int row = rowOf(id);
        const DownloadItem* found = item(id);
        if (row >= 0 && found) refreshRow(row, *found);
    }
}

void QueueListModel::recount() {
    const QueueCounts counts = engine_ ? QueueCounts::of(engine_->items()) : QueueCounts{};
    if (counts == counts_) return;
    counts_ = counts;
    emit countsChanged();
}

void QueueListModel::themeChanged() {
    if (rows_.isEmpty()) return;
    emit dataChanged(index(0), index(int(rows_.size()) - 1),
                     {StatusRole, DetailRole, ActionsRole, CompactLookRole, CompactActionsRole});
}

}  // namespace quorvel

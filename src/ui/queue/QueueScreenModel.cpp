/*
 * Ties the row model, the row commands and the download engine together for the screen. Counts,
 * captions and the focused position are computed from rows_ when read, so the row model's signals
 * are passed on as contentsChanged and focusChanged. Requests run the other way: positions and id
 * texts are resolved to items, then handed to the engine or to commands_, and an item or engine
 * that is gone by then makes the request do nothing. Focus is kept as an item's id, so it follows
 * the item when rows move.
 */
#include "QueueScreenModel.h"

#include "AppViewModel.h"
#include "DownloadEngine.h"

#include <QCoreApplication>

#include <algorithm>

namespace quorvel {

namespace {

// Text that is no UUID gives a null id; braces around it are optional.
QUuid idFrom(const QString& text) {
    return QUuid::fromString(text);
}

}  // namespace

QueueScreenModel::QueueScreenModel(QObject* parent) : QueueScreenModel(Desktop{}, parent) {}

// The parameter is reassigned inside the initialiser, so commands_ and the row model created below
// both work from the Desktop with its defaults filled in.
QueueScreenModel::QueueScreenModel(Desktop desktop, QObject* parent)
    : QObject(parent), commands_(desktop = desktop.withDefaults()) {
    rows_ = new QueueListModel(desktop.executor, std::move(desktop.background), this);
    menu_ = new QueueMenuModel(this);

    // Focus is announced too, because a row inserted or removed above the focused one shifts
    // focusedRow though the focused id stays the same.
    const auto listChanged = [this] {
        emit contentsChanged();
        emit focusChanged();
    };
    connect(rows_, &QAbstractItemModel::rowsInserted, this, listChanged);
    connect(rows_, &QAbstractItemModel::rowsRemoved, this, listChanged);
    connect(rows_, &QAbstractItemModel::modelReset, this, listChanged);
    // Connected before any view: a row's height can be held before its
    // explanations change under it.
    connect(rows_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& first, const QModelIndex& last, const QList<int>& roles) {
                // An empty role list is Qt's way of saying that any role may have changed, so it
                // counts as a change of the details.
                if (!roles.isEmpty() && !roles.contains(QueueListModel::DetailRole)) return;
                for (int row = first.row(); row <= last.row(); ++row)
                    emit rowContentChanging(rows_->idAt(row).toString(QUuid::WithoutBraces));
            });
    connect(rows_, &QueueListModel::countsChanged, this, [this] {
        emit contentsChanged();
        // The open confirmation counts what Clear All would remove now.
        if (showingClearConfirm_) emit clearConfirmChanged();
    });
}

QueueScreenModel::~QueueScreenModel() = default;

// The rows get the new engine before the signals go out, so that whoever reads the counts in
// response sees the new queue.
void QueueScreenModel::setVm(AppViewModel* vm) {
    if (vm == vm_) return;
    vm_ = vm;
    rows_->setEngine(vm ? vm->engine() : nullptr);
    emit vmChanged();
    emit contentsChanged();
}

DownloadEngine* QueueScreenModel::engine() const {
    return rows_->engine();
}

// ---- view state ----

void QueueScreenModel::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    // The view state is reset before activeChanged, so listeners find it already cleared. Coming
    // back looks at the files again, as they may have changed meanwhile.
    if (!active)
        resetViewState();
    else
        rows_->recheckFiles();
    emit activeChanged();
}

void QueueScreenModel::resetViewState() {
    setShowingClearConfirm(false);
    setFocusedItemID(std::nullopt);
    setFilter(QueueFilter::all);
    mediaActions()->dismiss();
}

// The focused id survives a change of filter, but its row may move or no longer be listed, hence
// focusChanged.
void QueueScreenModel::setFilter(QueueFilter filter) {
    if (filter == rows_->filter()) return;
    rows_->setFilter(filter);
    emit filterChanged();
    emit contentsChanged();
    emit focusChanged();
}

int QueueScreenModel::filterIndex() const {
    return int(allCases<QueueFilter>().indexOf(filter()));
}

void QueueScreenModel::setFilterIndex(int index) {
    const QList<QueueFilter>& filters = allCases<QueueFilter>();
    if (index >= 0 && index < filters.size()) setFilter(filters.at(index));
}

QStringList QueueScreenModel::filterLabels() {
    QStringList labels;
    for (QueueFilter filter : allCases<QueueFilter>()) labels << rawValue(filter);
    return labels;
}

QString QueueScreenModel::countSummary() const {
    return QueueContents::countSummary(filter(), rows_->rowCount(), rows_->queueSize());
}

// ---- focus ----

void QueueScreenModel::setFocusedItemID(const std::optional<QUuid>& id) {
    if (id == focusedItemID_) return;
    focusedItemID_ = id;
    emit focusChanged();
}

QString QueueScreenModel::focusedItemIDText() const {
    return focusedItemID_ ? focusedItemID_->toString(QUuid::WithoutBraces) : QString();
}

// A null id becomes "no focus", so empty or malformed text clears the focus rather than focusing
// an item that can't exist.
void QueueScreenModel::setFocusedItemIDText(const QString& id) {
    const QUuid parsed = idFrom(id);
    setFocusedItemID(parsed.isNull() ? std::nullopt : std::optional<QUuid>(parsed));
}

int QueueScreenModel::focusedRow() const {
    return focusedItemID_ ? rows_->rowOf(*focusedItemID_) : -1;
}

// Any step but -1 or +1 is ignored. A focused item that the filter hides has no row, so the first
// row takes over, whichever direction was asked for.
void QueueScreenModel::focusNeighbour(int step) {
    const int n = rows_->rowCount();
    if (n == 0 || (step != -1 && step != 1)) return;
    const int current = focusedRow();
    if (current < 0) return setFocusedItemID(rows_->idAt(0));
    // Adding n keeps the left side of % from going negative: from row 0 of 4, up gives (0 - 1 + 4)
    // % 4 = 3, and down from row 3 gives 4 % 4 = 0.
    setFocusedItemID(rows_->idAt((current + step + n) % n));
}

// Positions are turned into ids before anything is removed, since each removal would shift the
// rows after it. Sorting makes the ids follow the order on screen; repeated positions and those
// without an item are dropped.
void QueueScreenModel::deleteRows(const QList<int>& positions) {
    QList<int> sorted = positions;
    std::sort(sorted.begin(), sorted.end());
    QList<QUuid> ids;
    for (int position : sorted) {
        const QUuid id = rows_->idAt(position);
        if (!id.isNull() && !ids.contains(id)) ids << id;
    }
    if (DownloadEngine* queue = engine(); queue && !ids.isEmpty()) queue->remove(ids);
}

void QueueScreenModel::deleteFocused() {
    const int row = focusedRow();
    if (row >= 0) deleteRows({row});
}

// The primary action is worked out from the item as it is now, so a key press can't run an action
// that its state no longer offers.
void QueueScreenModel::runFocusedPrimary() {
    if (!focusedItemID_) return;
    const DownloadItem* item = rows_->item(*focusedItemID_);
    if (!item) return;
    const std::optional<QueueActionDescriptor> primary = QueueRowActions::primary(*item);
    if (primary && primary->enabled) perform(item->id, primary->action);
}

void QueueScreenModel::rowShown(const QString& id) {
    rows_->recheckFiles(idFrom(id));
}

// ---- the screen's actions ----

void QueueScreenModel::showAll() {
    setFilter(QueueFilter::all);
}

void QueueScreenModel::startNewDownload() {
    if (vm_) vm_->setSelection(SidebarSelection::newDownload);
}

void QueueScreenModel::clearCompleted() {
    if (DownloadEngine* queue = engine()) queue->removeCompleted();
}

void QueueScreenModel::requestClearAll() {
    setShowingClearConfirm(true);
}

// The confirmation closes first, so the counts that change during the removal don't update its
// message.
void QueueScreenModel::confirmClearAll() {
    setShowingClearConfirm(false);
    if (DownloadEngine* queue = engine()) queue->removeAll();
}

void QueueScreenModel::cancelClearAll() {
    setShowingClearConfirm(false);
}

void QueueScreenModel::setShowingClearConfirm(bool showing) {
    if (showing == showingClearConfirm_) return;
    showingClearConfirm_ = showing;
    emit clearConfirmChanged();
}

QString QueueScreenModel::clearConfirmMessage() const {
    // Every item counts, whatever the filter shows.
    return tr("This permanently removes %1 item(s), including any downloads in progress.").arg(rows_->queueSize());
}

// ---- the rows' actions ----

void QueueScreenModel::perform(const QString& id, int action) {
    // The range is checked before the cast. This relies on pause being the first QueueAction and
    // remove the last, so an action added outside them would be ignored here.
    if (action < int(QueueAction::pause) || action > int(QueueAction::remove)) return;
    perform(idFrom(id), QueueAction(action));
}

void QueueScreenModel::perform(const QUuid& id, QueueAction action) {
    DownloadEngine* queue = engine();
    const DownloadItem* item = rows_->item(id);
    if (queue && item) commands_.perform(*queue, *item, action);
}

void QueueScreenModel::openIfPlayable(const QString& id) {
    const DownloadItem* item = rows_->item(idFrom(id));
    if (item && QueueRowActions::opensOnDoubleClick(*item)) perform(item->id, QueueAction::open);
}

// When the item is gone, the menu and menuItemID_ keep what they held, so the caller must not show
// the menu on false.
bool QueueScreenModel::prepareMenu(const QString& id) {
    const DownloadItem* item = rows_->item(idFrom(id));
    if (!item) return false;
    menuItemID_ = item->id;
    menu_->setEntries(QueueRowActions::menu(*item));
    return true;
}

void QueueScreenModel::pointerAt(bool inside, int row, int rowBelow) {
    // With 5 rows, row 5 is past the end. A row of -1 counts as past only when rowBelow is -1 as
    // well.
    const bool past = row >= rows_->rowCount() || (row < 0 && rowBelow < 0);
    // Between rows 4 and 5 the view reports row -1 and rowBelow 5, so the pointer stays on 4 and
    // the held heights aren't released while it crosses the gap.
    const int next = !inside || past ? -1 : row >= 0 ? row : pointerRow_;
    if (next == pointerRow_) return;
    pointerRow_ = next;
    emit pointerRowChanged();
}

}  // namespace quorvel

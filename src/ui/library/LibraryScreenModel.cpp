#include "LibraryScreenModel.h"

#include "WorkspaceLauncher.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>

#include <algorithm>

namespace quorvel {

namespace {

const QList<LibrarySort> kNewestFirst{LibrarySort(LibrarySort::Column::added, LibrarySort::Order::reverse)};

QSet<QUuid> idsOf(const QList<LibraryEntry>& entries) {
    QSet<QUuid> ids;
    for (const LibraryEntry& e : entries) ids.insert(e.id);
    return ids;
}

void copyToClipboard(const QString& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(text);
    }
}

}  // namespace

// ---- construction

LibraryScreenModel::LibraryScreenModel(QObject* parent) : LibraryScreenModel(Dependencies{}, parent) {}

LibraryScreenModel::LibraryScreenModel(Dependencies deps, QObject* parent)
    : QObject(parent),
      table_(new LibraryTableModel(this)),
      menu_(new LibraryMenuModel(this)),
      imports_(new LibraryImports([this](LibraryNotice notice) { dialogs_->setNotice(std::move(notice)); }, this)),
      dialogs_(new LibraryDialogs(
          // What left the library leaves the selection.
          [this](const QSet<QUuid>& gone) { setSelection(QSet<QUuid>(selection_).subtract(gone)); }, this)),
      launcher_(deps.launcher ? std::move(deps.launcher) : std::make_shared<MediaOpener::WorkspaceLauncher>()),
      copyText_(deps.copyText ? std::move(deps.copyText) : &copyToClipboard),
      sortOrder_(kNewestFirst) {
    mainThread_ = std::move(deps.mainThread);
    setLauncher(launcher_);
    table_->setSelection(&selection_);
    connect(imports_, &LibraryImports::importingChanged, this, &LibraryScreenModel::importingChanged);
    connect(imports_, &LibraryImports::progressChanged, this, &LibraryScreenModel::importProgressChanged);
    connect(dialogs_, &LibraryDialogs::trashChanged, this, &LibraryScreenModel::trashChanged);
    connect(dialogs_, &LibraryDialogs::newTagChanged, this, &LibraryScreenModel::newTagChanged);
    connect(dialogs_, &LibraryDialogs::locateChanged, this, &LibraryScreenModel::locateChanged);
    connect(dialogs_, &LibraryDialogs::noticeChanged, this, &LibraryScreenModel::noticeChanged);
}

void LibraryScreenModel::setLauncher(std::shared_ptr<MediaOpener::Launching> launcher) {
    launcher_ = std::move(launcher);
    mediaActions_ = std::make_unique<MediaActionPresenter>(launcher_, mainThread_);
    connect(mediaActions_.get(), &MediaActionPresenter::noticeChanged, this, &LibraryScreenModel::mediaNoticeChanged);
    emit mediaNoticeChanged();
}

LibraryScreenModel::~LibraryScreenModel() = default;

LibraryService* LibraryScreenModel::library() const {
    return vm_ ? vm_->library() : nullptr;
}

void LibraryScreenModel::setVm(AppViewModel* vm) {
    if (vm == vm_) return;
    for (const QMetaObject::Connection& connection : connections_) disconnect(connection);
    connections_.clear();
    vm_ = vm;
    table_->setLibrary(library());
    imports_->setLibrary(library());
    dialogs_->setLibrary(library());
    if (LibraryService* service = library()) {
        connections_ << connect(service, &LibraryService::entriesReset, this, &LibraryScreenModel::rebuild);
        connections_ << connect(service, &LibraryService::entriesInserted, this, &LibraryScreenModel::entriesInserted);
        connections_ << connect(service, &LibraryService::entriesRemoved, this, &LibraryScreenModel::entriesRemoved);
        connections_ << connect(service, &LibraryService::entriesUpdated, this, &LibraryScreenModel::entriesUpdated);
        connections_ << connect(service, &LibraryService::tagsByIDChanged, this, &LibraryScreenModel::tagsChanged);
    }
    resetViewState();
    if (active_)
        if (LibraryService* service = library()) service->refreshFileState();
    emit vmChanged();
}

void LibraryScreenModel::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    if (active) {
        // Files may have moved or been tagged elsewhere since the screen was last shown.
        if (LibraryService* service = library()) service->refreshFileState();
    } else {
        resetViewState(true);
    }
    emit activeChanged();
}

void LibraryScreenModel::resetViewState(bool rowsFollowed) {
    // Leaving a screen left as it was shown costs nothing: sorting 10,000
    // entries again stalled the switch to the next screen.
    const bool sorted = !rowsFollowed || sortOrder_ != kNewestFirst;
    const bool filtered = !search_.isEmpty() || filter_ != LibraryFilter::all || tagFilter_.has_value();
    // Rows that stay are drawn unselected.
    if (!table_->rows().isEmpty()) setSelection({});
    // Work started on the last showing reports nowhere now.
    lifetime_.renew();
    search_.clear();
    filter_ = LibraryFilter::all;
    tagFilter_.reset();
    sortOrder_ = kNewestFirst;
    selection_.clear();
    anchor_.reset();
    current_.reset();
    menuEntries_.clear();
    menu_->setItems({}, {});
    dialogs_->reset();
    mediaActions_->dismiss();
    if (sorted)
        rebuild();
    else if (filtered)
        refilter();
    emit searchChanged();
    emit filterChanged();
    emit tagsChanged();
    emit sortChanged();
    emit selectionChanged();
    emit trashChanged();
    emit newTagChanged();
    emit locateChanged();
    emit noticeChanged();
    imports_->reset();
}

// ---- filter bar

void LibraryScreenModel::setSearch(const QString& search) {
    if (search == search_) return;
    search_ = search;
    refilter();
    emit searchChanged();
}

void LibraryScreenModel::setFilter(LibraryFilter filter) {
    if (filter == filter_) return;
    filter_ = filter;
    refilter();
    emit filterChanged();
}

int LibraryScreenModel::filterIndex() const {
    return int(allCases<LibraryFilter>().indexOf(filter_));
}

void LibraryScreenModel::setFilterIndex(int index) {
    const QList<LibraryFilter>& cases = allCases<LibraryFilter>();
    if (index >= 0 && index < cases.size()) setFilter(cases[index]);
}

QStringList LibraryScreenModel::filterLabels() {
    // In the order of the filter's cases.
    return {tr("All"), tr("Video"), tr("Audio")};
}

void LibraryScreenModel::setTagFilter(const std::optional<QString>& tag) {
    if (tag == tagFilter_) return;
    tagFilter_ = tag;
    refilter();
    emit tagsChanged();
}

bool LibraryScreenModel::showsTagPicker() const {
    const LibraryService* service = library();
    return service && !service->tagsByID().isEmpty();
}

QStringList LibraryScreenModel::tagPickerLabels() const {
    QStringList labels{tr("All Tags")};
    if (const LibraryService* service = library()) labels += service->allTags();
    return labels;
}

int LibraryScreenModel::tagPickerIndex() const {
    if (!tagFilter_) return 0;
    const LibraryService* service = library();
    const qsizetype at = service ? service->allTags().indexOf(*tagFilter_) : -1;
    return at < 0 ? -1 : int(at) + 1;
}

void LibraryScreenModel::setTagPickerIndex(int index) {
    if (index == 0) return setTagFilter(std::nullopt);
    const QStringList tags = library() ? library()->allTags() : QStringList();
    if (index > 0 && index <= tags.size()) setTagFilter(tags[index - 1]);
}

QString LibraryScreenModel::countLabel(qsizetype shown) {
    if (shown == 1) return tr("1 item");
    // Grouped as the user's locale writes numbers ("10,000 items"); the bare C
    // locale groups nothing, so it writes them as English does.
    const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
    return tr("%1 items").arg(locale.toString(qlonglong(shown)));
}

// ---- rows

LibraryService::Query LibraryScreenModel::query() const {
    return LibraryService::Query::make(filter_, search_, tagFilter_);
}

bool LibraryScreenModel::accepts(const QUuid& id) const {
    const LibraryService* service = library();
    const IndexedEntry* entry = service ? service->find(id) : nullptr;
    return entry && service->accepts(query(), *entry);
}

bool LibraryScreenModel::before(const QUuid& left, const QUuid& right) const {
    if (const LibraryService* service = library()) {
        const IndexedEntry* a = service->find(left);
        const IndexedEntry* b = service->find(right);
        if (a && b)
            if (const std::weak_ordering order = LibrarySort::compare(sortOrder_, *a, *b); order != 0) return order < 0;
    }
    return rank_.value(left) < rank_.value(right);
}

int LibraryScreenModel::rowOf(const QUuid& id) const {
    const QList<QUuid>& listed = rows();
    const auto it = std::lower_bound(listed.cbegin(), listed.cend(), id,
                                     [this](const QUuid& a, const QUuid& b) { return before(a, b); });
    return it != listed.cend() && *it == id ? int(it - listed.cbegin()) : -1;
}

void LibraryScreenModel::rebuild() {
    order_.clear();
    rank_.clear();
    frontRank_ = 0;
    if (const LibraryService* service = library()) {
        // In library order, so that a stable sort leaves alike entries in it.
        std::vector<const IndexedEntry*> all;
        all.reserve(service->entries().size());
        rank_.reserve(service->entries().size());
        for (const LibraryEntry& entry : service->entries()) {
            const IndexedEntry* indexed = service->find(entry.id);
            if (!indexed) continue;
            rank_.insert(entry.id, qint64(all.size()));
            all.push_back(indexed);
        }
        LibrarySort::sort(all, sortOrder_);
        order_.reserve(qsizetype(all.size()));
        for (const IndexedEntry* indexed : all) order_.append(indexed->entry.id);
    }
    refilter();
}

void LibraryScreenModel::refilter() {
    QList<QUuid> listed;
    if (const LibraryService* service = library()) {
        const LibraryService::Query matching = query();
        for (const QUuid& id : std::as_const(order_))
            if (const IndexedEntry* entry = service->find(id); entry && service->accepts(matching, *entry))
                listed.append(id);
    }
    table_->relayoutRows(std::move(listed));
    emit rowsChanged();
    emit selectionChanged();  // the current row moved or went
}

void LibraryScreenModel::placeInOrder(const QUuid& id) {
    const auto at = std::lower_bound(order_.cbegin(), order_.cend(), id,
                                     [this](const QUuid& a, const QUuid& b) { return before(a, b); });
    order_.insert(at - order_.cbegin(), id);
}

void LibraryScreenModel::placeInRows(const QUuid& id) {
    if (!accepts(id)) return;
    const QList<QUuid>& listed = rows();
    const auto at = std::lower_bound(listed.cbegin(), listed.cend(), id,
                                     [this](const QUuid& a, const QUuid& b) { return before(a, b); });
    table_->insertRowAt(int(at - listed.cbegin()), id);
}

void LibraryScreenModel::entriesInserted(const QList<QUuid>& ids) {
    // The block went to the front of the library in this order: its first entry
    // is the frontmost.
    for (qsizetype i = ids.size() - 1; i >= 0; --i) {
        if (rank_.contains(ids[i])) continue;
        rank_.insert(ids[i], --frontRank_);
        placeInOrder(ids[i]);
        placeInRows(ids[i]);
    }
    emit rowsChanged();
}

void LibraryScreenModel::entriesRemoved(const QList<QUuid>& ids) {
    const QSet<QUuid> gone(ids.cbegin(), ids.cend());
    order_.removeIf([&](const QUuid& id) { return gone.contains(id); });
    for (const QUuid& id : ids) rank_.remove(id);
    table_->removeIds(gone);
    if (current_ && gone.contains(*current_)) current_.reset();
    emit rowsChanged();
    emit selectionChanged();
}

void LibraryScreenModel::entriesUpdated(const QList<QUuid>& ids) {
    const LibraryService* service = library();
    if (!service) return;
    // Only a relink changes what a sort looks at (the size).
    const bool bySize = std::any_of(sortOrder_.cbegin(), sortOrder_.cend(),
                                    [](const LibrarySort& s) { return s.column == LibrarySort::Column::size; });
    for (const QUuid& id : ids) {
        if (!rank_.contains(id) || !service->find(id)) continue;
        if (bySize) {
            const qsizetype at = order_.indexOf(id);
            const bool inPlace =
                (at <= 0 || before(order_[at - 1], id)) && (at + 1 >= order_.size() || before(id, order_[at + 1]));
            if (!inPlace) {
                order_.remove(at);
                if (const qsizetype row = rows().indexOf(id); row >= 0) table_->removeRowAt(int(row));
                placeInOrder(id);
                placeInRows(id);
                continue;
            }
        }
        const int row = rowOf(id);
        const bool wanted = accepts(id);
        if (row >= 0 && !wanted)
            table_->removeRowAt(row);
        else if (row < 0 && wanted)
            placeInRows(id);
        else if (row >= 0)
            table_->refreshRow(row);
    }
    emit rowsChanged();
}

// ---- sorting

void LibraryScreenModel::setSortOrder(QList<LibrarySort> order) {
    if (order == sortOrder_) return;
    sortOrder_ = std::move(order);
    rebuild();
    emit sortChanged();
}

void LibraryScreenModel::sortByColumn(int column) {
    if (column < 0 || column >= LibraryTableModel::columnTotal) return;
    const std::optional<LibrarySort::Column> sorts = LibraryTableModel::columns()[column].sortsBy;
    if (!sorts) return;
    QList<LibrarySort> order = sortOrder_;
    if (!order.isEmpty() && order.front().column == *sorts) {
        order.front().order = order.front().order == LibrarySort::Order::forward ? LibrarySort::Order::reverse
                                                                                 : LibrarySort::Order::forward;
    } else {
        // The others stay behind it, to break its ties.
        order.removeIf([&](const LibrarySort& s) { return s.column == *sorts; });
        order.prepend(LibrarySort(*sorts, LibrarySort::Order::forward));
    }
    setSortOrder(std::move(order));
}

QStringList LibraryScreenModel::columnTitles() {
    QStringList out;
    for (const LibraryTableModel::ColumnSpec& spec : LibraryTableModel::columns()) out.append(spec.title);
    return out;
}

QStringList LibraryScreenModel::sortMarks(const QString& forward, const QString& reverse) const {
    QStringList out;
    for (const LibraryTableModel::ColumnSpec& spec : LibraryTableModel::columns()) {
        const bool first = !sortOrder_.isEmpty() && spec.sortsBy == sortOrder_.front().column;
        out.append(!first ? QString() : sortOrder_.front().order == LibrarySort::Order::forward ? forward : reverse);
    }
    return out;
}

QStringList LibraryScreenModel::sortIndicators() const {
    return sortMarks(QStringLiteral("\u25B2"), QStringLiteral("\u25BC"));
}

QStringList LibraryScreenModel::headerAccessibleNames() const {
    QStringList names = sortMarks(tr("%1, sorted ascending"), tr("%1, sorted descending"));
    const QStringList titles = columnTitles();
    for (qsizetype c = 0; c < names.size(); ++c) names[c] = names[c].isEmpty() ? titles[c] : names[c].arg(titles[c]);
    return names;
}

qreal LibraryScreenModel::columnWidth(int column, qreal available) const {
    const QList<qreal> widths = LibraryTableModel::columnWidths(available);
    return column >= 0 && column < widths.size() ? widths[column] : 0;
}

QList<LibraryEntry> LibraryScreenModel::entries(const QSet<QUuid>& ids) const {
    QList<LibraryEntry> out;
    if (const LibraryService* service = library())
        for (const LibraryEntry& entry : service->entries())
            if (ids.contains(entry.id)) out.append(entry);
    return out;
}

// ---- empty state

bool LibraryScreenModel::filtering() const {
    return filter_ != LibraryFilter::all || !search_.isEmpty() || tagFilter_.has_value();
}

LibraryScreenModel::EmptyState LibraryScreenModel::emptyState(const QString& search, LibraryFilter filter,
                                                              const std::optional<QString>& tag, bool libraryEmpty) {
    EmptyState state;
    if (!search.isEmpty())
        state.title = tr("Nothing matches \"%1\"").arg(search);
    else if (tag)
        state.title = tr("Nothing tagged \"%1\"").arg(*tag);
    else if (filter == LibraryFilter::video)
        state.title = tr("No videos yet");
    else if (filter == LibraryFilter::audio)
        state.title = tr("No audio yet");
    else if (!libraryEmpty)
        state.title = tr("Nothing to show");
    else
        state.title = tr("Your library is empty");

    state.showsEverything = filter != LibraryFilter::all || !search.isEmpty() || tag.has_value();
    if (state.showsEverything) {
        state.message = tr("Try a different search, or show everything in your library.");
        state.actionTitle = tr("Show Everything");
        state.actionAccessibleName = tr("Show everything in your library");
    } else {
        state.message =
            tr("Every download you finish appears here with its channel, site, length and size, and "
               "stays after you clear the queue. You can also drop videos from your file manager here.");
        state.actionTitle = tr("New Download");
        state.actionAccessibleName = tr("Start a new download");
    }
    return state;
}

QString LibraryScreenModel::emptyStateTitle() const {
    return emptyState(search_, filter_, tagFilter_, !library() || library()->entries().isEmpty()).title;
}

QString LibraryScreenModel::emptyStateMessage() const {
    return emptyState(search_, filter_, tagFilter_, true).message;
}

QString LibraryScreenModel::emptyStateAction() const {
    return emptyState(search_, filter_, tagFilter_, true).actionTitle;
}

QString LibraryScreenModel::emptyStateActionAccessibleName() const {
    return emptyState(search_, filter_, tagFilter_, true).actionAccessibleName;
}

void LibraryScreenModel::performEmptyStateAction() {
    if (filtering()) {
        showEverything();
    } else if (vm_) {
        vm_->setSelection(SidebarSelection::newDownload);
    }
}

void LibraryScreenModel::showEverything() {
    // All three at once: one new set of rows.
    const bool changed = filtering();
    search_.clear();
    filter_ = LibraryFilter::all;
    tagFilter_.reset();
    if (!changed) return;
    refilter();
    emit searchChanged();
    emit filterChanged();
    emit tagsChanged();
}

// ---- selection

void LibraryScreenModel::setSelection(const QSet<QUuid>& ids) {
    if (ids == selection_) return;
    QSet<QUuid> changed = ids;
    changed.unite(selection_);
    changed.subtract(QSet<QUuid>(ids).intersect(selection_));
    selection_ = ids;
    QList<int> rowsChanged;
    for (const QUuid& id : std::as_const(changed))
        if (const int row = rowOf(id); row >= 0) rowsChanged.append(row);
    table_->refreshSelection(rowsChanged);
    emit selectionChanged();
}

int LibraryScreenModel::currentRow() const {
    return current_ ? rowOf(*current_) : -1;
}

void LibraryScreenModel::setCurrent(const std::optional<QUuid>& id) {
    current_ = id;
    emit selectionChanged();
}

void LibraryScreenModel::clickRow(int row, int modifiers) {
    const QList<QUuid>& listed = rows();
    if (row < 0 || row >= listed.size()) return;
    const QUuid id = listed[row];
    const bool control = modifiers & Qt::ControlModifier;
    if (modifiers & Qt::ShiftModifier) {
        int from = anchor_ ? rowOf(*anchor_) : -1;
        if (from < 0) {
            from = row;
            anchor_ = id;
        }
        QSet<QUuid> range = control ? selection_ : QSet<QUuid>();
        for (int r = std::min(from, row); r <= std::max(from, row); ++r) range.insert(listed[r]);
        setSelection(range);
    } else if (control) {
        QSet<QUuid> toggled = selection_;
        if (!toggled.remove(id)) toggled.insert(id);
        setSelection(toggled);
        anchor_ = id;
    } else {
        setSelection({id});
        anchor_ = id;
    }
    setCurrent(id);
}

void LibraryScreenModel::clearSelection() {
    setSelection({});
    anchor_.reset();
    setCurrent(std::nullopt);
}

void LibraryScreenModel::selectAll() {
    const QList<QUuid>& listed = rows();
    setSelection(QSet<QUuid>(listed.cbegin(), listed.cend()));
}

void LibraryScreenModel::moveCurrent(int delta, bool extend) {
    const QList<QUuid>& listed = rows();
    if (listed.isEmpty()) return;
    const int from = currentRow();
    const int to =
        from < 0 ? (delta >= 0 ? 0 : int(listed.size()) - 1) : std::clamp(from + delta, 0, int(listed.size()) - 1);
    clickRow(to, extend ? Qt::ShiftModifier : Qt::NoModifier);
}

void LibraryScreenModel::moveCurrentTo(int row, bool extend) {
    const int count = int(rows().size());
    if (count == 0) return;
    clickRow(std::clamp(row, 0, count - 1), extend ? Qt::ShiftModifier : Qt::NoModifier);
}

bool LibraryScreenModel::navigate(int key, int modifiers, int pageRows) {
    const bool extend = modifiers & Qt::ShiftModifier;
    const int page = std::max(1, pageRows);
    const int from = currentRow();
    switch (key) {
        case Qt::Key_Up:
            moveCurrent(-1, extend);
            return true;
        case Qt::Key_Down:
            moveCurrent(1, extend);
            return true;
        case Qt::Key_PageUp:
            moveCurrentTo(from < 0 ? 0 : from - page, extend);
            return true;
        case Qt::Key_PageDown:
            moveCurrentTo(from < 0 ? page - 1 : from + page, extend);
            return true;
        case Qt::Key_Home:
            moveCurrentTo(0, extend);
            return true;
        case Qt::Key_End:
            moveCurrentTo(int(rows().size()) - 1, extend);
            return true;
        default:
            return false;
    }
}

void LibraryScreenModel::openRow(int row) {
    const QList<QUuid>& listed = rows();
    if (row < 0 || row >= listed.size()) return;
    const QUuid id = listed[row];
    const QList<LibraryEntry> addressed = entries(selection_.contains(id) ? selection_ : QSet<QUuid>{id});
    if (!addressed.isEmpty()) open(addressed.front());
}

void LibraryScreenModel::openSelection() {
    const QList<LibraryEntry> addressed = entries(selection_);
    if (!addressed.isEmpty()) open(addressed.front());
}

void LibraryScreenModel::previewSelection() {
    openSelection();
}

void LibraryScreenModel::trashSelection() {
    setPendingTrash(selection_);
}

void LibraryScreenModel::open(const LibraryEntry& entry) {
    mediaActions_->open(entry.filePath, entry.title);
}

// ---- context menu

void LibraryScreenModel::openMenu(int row) {
    const QList<QUuid>& listed = rows();
    QSet<QUuid> ids;
    if (row >= 0 && row < listed.size()) {
        const QUuid id = listed[row];
        // A row outside the selection becomes the selection, so the row the
        // menu acts on is the one shown selected.
        if (!selection_.contains(id)) {
            setSelection({id});
            anchor_ = id;
            setCurrent(id);
        }
        ids = selection_;
    }
    buildMenu(entries(ids), true, row);
}

void LibraryScreenModel::openMenuForSelection() {
    int row = currentRow();
    if (row < 0 || !selection_.contains(rows()[row])) {
        const QList<QUuid>& listed = rows();
        const auto first =
            std::find_if(listed.cbegin(), listed.cend(), [this](const QUuid& id) { return selection_.contains(id); });
        row = first == listed.cend() ? -1 : int(first - listed.cbegin());
    }
    buildMenu(entries(selection_), false, row);
}

void LibraryScreenModel::buildMenu(QList<LibraryEntry> addressed, bool atPointer, int row) {
    menuEntries_ = std::move(addressed);
    const LibraryService* service = library();
    const QSet<QUuid> missing = service ? service->missingIDs() : QSet<QUuid>();
    menu_->setItems(LibraryMenuModel::build(menuEntries_, missing),
                    service ? LibraryMenuModel::buildTags(presentMenuEntries(), service->allTags(), service->tagsByID())
                            : QList<LibraryMenuItem>());
    emit menuReady(atPointer, row);
}

QList<LibraryEntry> LibraryScreenModel::presentMenuEntries() const {
    QList<LibraryEntry> present;
    const LibraryService* service = library();
    for (const LibraryEntry& entry : menuEntries_)
        if (service && !service->isMissing(entry)) present.append(entry);
    return present;
}

void LibraryScreenModel::locate() {
    if (menuEntries_.size() != 1) return;
    dialogs_->requestLocate(menuEntries_.front().id);
}

void LibraryScreenModel::play() {
    if (menuEntries_.size() == 1) open(menuEntries_.front());
}

void LibraryScreenModel::preview() {
    // No preview window of our own: the desktop's application for the file shows it.
    play();
}

void LibraryScreenModel::reveal() {
    const QList<LibraryEntry> present = presentMenuEntries();
    if (present.size() == 1) {
        mediaActions_->reveal(present.front().filePath, present.front().title);
    } else if (present.size() > 1) {
        QList<QUrl> urls;
        for (const LibraryEntry& entry : present) urls.append(entry.fileURL());
        launcher_->revealItems(urls);
    }
}

void LibraryScreenModel::copyLinks() {
    QStringList links;
    for (const LibraryEntry& entry : std::as_const(menuEntries_))
        if (entry.sourceURL) links.append(*entry.sourceURL);
    if (!links.isEmpty()) copyText_(links.join(u'\n'));
}

void LibraryScreenModel::downloadAgain() {
    if (menuEntries_.size() != 1 || !menuEntries_.front().sourceURL || !vm_) return;
    // Into the form's field only: the download starts from there, with the form's options.
    vm_->previewVM()->setPasteURL(*menuEntries_.front().sourceURL);
    vm_->setSelection(SidebarSelection::newDownload);
}

void LibraryScreenModel::removeFromLibrary() {
    const QSet<QUuid> ids = idsOf(menuEntries_);
    if (LibraryService* service = library()) service->remove(ids);
    if (!selection_.isEmpty()) setSelection(QSet<QUuid>(selection_).subtract(ids));
}

void LibraryScreenModel::requestTrash() {
    setPendingTrash(idsOf(menuEntries_));
}

void LibraryScreenModel::toggleTag(const QString& tag) {
    LibraryService* service = library();
    if (!service) return;
    bool applied = false;
    for (const LibraryMenuItem& item : menu_->tagItems())
        if (item.action == LibraryMenuItem::Action::toggleTag && item.tag == tag) applied = item.checked;
    service->setTag(tag, !applied, idsOf(presentMenuEntries()),
                    [this, alive = alive()](const QList<LibraryEntry>& failed) {
                        if (alive.expired() || failed.isEmpty()) return;
                        dialogs_->setNotice(LibraryNotice{LibraryNotice::Kind::tagFailed, failed, {}, {}});
                    });
}

void LibraryScreenModel::requestNewTag() {
    dialogs_->requestNewTag(idsOf(presentMenuEntries()));
}

// ---- the media alert

void LibraryScreenModel::performMediaFollowUp() {
    if (const std::optional<MediaActionNotice>& notice = mediaActions_->notice())
        mediaActions_->performFollowUp(notice->id);
}

void LibraryScreenModel::dismissMediaNotice() {
    mediaActions_->dismiss();
}

// ---- import

QString LibraryScreenModel::importStartFolder() const {
    return vm_ ? vm_->settings().downloadFolder() : QString();
}

}  // namespace quorvel

/*
 * Keeps the Library table's rows in step with the library, the filter and the sort. Data passes
 * through two stages: rebuild sorts the whole library into order_, and refilter hands the table
 * the ids that pass the current query. A filter change needs just the second stage, a new sort
 * needs both, and the library's own signals patch the two lists entry by entry. Both lists must
 * stay sorted by before, since the binary searches in rowOf, placeInOrder and placeInRows depend
 * on it.
 */
#include "LibraryRows.h"

#include <QLocale>

#include <algorithm>

namespace quorvel {

namespace {

const QList<LibrarySort> kNewestFirst{LibrarySort(LibrarySort::Column::added, LibrarySort::Order::reverse)};

}  // namespace

LibraryRows::LibraryRows(LibraryTableModel* table, QObject* parent)
    : QObject(parent), table_(table), sortOrder_(kNewestFirst) {}

// Drops the former library's connections first, so that its signals can't alter the new one's
// rows. A null library is allowed and leaves nothing connected. order_ and rank_ keep the former
// ids until a rebuild, so a reset(false) has to follow.
void LibraryRows::setLibrary(LibraryService* library) {
    connections_.disconnectAll();
    library_ = library;
    table_->setLibrary(library);
    if (library) {
        connections_ << connect(library, &LibraryService::entriesReset, this, &LibraryRows::rebuild);
        connections_ << connect(library, &LibraryService::entriesInserted, this, &LibraryRows::entriesInserted);
        connections_ << connect(library, &LibraryService::entriesRemoved, this, &LibraryRows::entriesRemoved);
        connections_ << connect(library, &LibraryService::entriesUpdated, this, &LibraryRows::entriesUpdated);
        connections_ << connect(library, &LibraryService::tagsByIDChanged, this, &LibraryRows::tagsChanged);
    }
}

void LibraryRows::reset(bool rowsFollowed) {
    // Leaving a screen left as it was shown costs nothing: sorting 10,000
    // entries again stalled the switch to the next screen.
    const bool sorted = !rowsFollowed || sortOrder_ != kNewestFirst;
    // Read before the fields are cleared, as filtering looks at them.
    const bool filtered = filtering();
    search_.clear();
    filter_ = LibraryFilter::all;
    tagFilter_.reset();
    sortOrder_ = kNewestFirst;
    // A rebuild ends in a refilter, so one of the two is enough.
    if (sorted)
        rebuild();
    else if (filtered)
        refilter();
    emit searchChanged();
    emit filterChanged();
    emit tagsChanged();
    emit sortChanged();
}

// ---- filter bar

void LibraryRows::setSearch(const QString& search) {
    if (search == search_) return;
    search_ = search;
    refilter();
    emit searchChanged();
}

void LibraryRows::setFilter(LibraryFilter filter) {
    if (filter == filter_) return;
    filter_ = filter;
    refilter();
    emit filterChanged();
}

int LibraryRows::filterIndex() const {
    return int(allCases<LibraryFilter>().indexOf(filter_));
}

void LibraryRows::setFilterIndex(int index) {
    const QList<LibraryFilter>& cases = allCases<LibraryFilter>();
    if (index >= 0 && index < cases.size()) setFilter(cases[index]);
}

QStringList LibraryRows::filterLabels() {
    // In the order of the filter's cases.
    return {tr("All"), tr("Video"), tr("Audio")};
}

void LibraryRows::setTagFilter(const std::optional<QString>& tag) {
    if (tag == tagFilter_) return;
    tagFilter_ = tag;
    refilter();
    emit tagsChanged();
}

bool LibraryRows::showsTagPicker() const {
    return library_ && !library_->tagsByID().isEmpty();
}

QStringList LibraryRows::tagPickerLabels() const {
    QStringList labels{tr("All Tags")};
    if (library_) labels += library_->allTags();
    return labels;
}

// Index 0 is All Tags, so the tag at position 1 of allTags shows as 2. A chosen tag that the
// library doesn't list gives -1 rather than 0, because the filter still applies.
int LibraryRows::tagPickerIndex() const {
    if (!tagFilter_) return 0;
    const qsizetype at = library_ ? library_->allTags().indexOf(*tagFilter_) : -1;
    return at < 0 ? -1 : int(at) + 1;
}

void LibraryRows::setTagPickerIndex(int index) {
    if (index == 0) return setTagFilter(std::nullopt);
    const QStringList tags = library_ ? library_->allTags() : QStringList();
    // The last valid index equals the number of tags, because All Tags takes 0; other values are
    // ignored.
    if (index > 0 && index <= tags.size()) setTagFilter(tags[index - 1]);
}

QString LibraryRows::countLabel(qsizetype shown) {
    if (shown == 1) return tr("1 item");
    // Grouped as the user's locale writes numbers ("10,000 items"); the bare C
    // locale groups nothing, so it writes them as English does.
    const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
    return tr("%1 items").arg(locale.toString(qlonglong(shown)));
}

// ---- rows

LibraryService::Query LibraryRows::query() const {
    return LibraryService::Query::make(filter_, search_, tagFilter_);
}

bool LibraryRows::accepts(const QUuid& id) const {
    const IndexedEntry* entry = library_ ? library_->find(id) : nullptr;
    return entry && library_->accepts(query(), *entry);
}

// Compares by the sort columns and falls back to rank_ when they tie. Ranks differ between
// entries, so two listed ids don't compare as equal, which lets a binary search land on one exact
// id. Both ids should be in rank_, as an unknown one reads as rank 0.
bool LibraryRows::before(const QUuid& left, const QUuid& right) const {
    if (library_) {
        const IndexedEntry* a = library_->find(left);
        const IndexedEntry* b = library_->find(right);
        if (a && b)
            if (const std::weak_ordering order = LibrarySort::compare(sortOrder_, *a, *b); order != 0) return order < 0;
    }
    return rank_.value(left) < rank_.value(right);
}

int LibraryRows::rowOf(const QUuid& id) const {
    const QList<QUuid>& listed = rows();
    const auto it = std::lower_bound(listed.cbegin(), listed.cend(), id,
                                     [this](const QUuid& a, const QUuid& b) { return before(a, b); });
    // lower_bound gives the place where id would go, so the id found there has to be checked; one
    // that is filtered out gives -1.
    return it != listed.cend() && *it == id ? int(it - listed.cbegin()) : -1;
}

void LibraryRows::rebuild() {
    order_.clear();
    rank_.clear();
    // Three entries get the ranks 0, 1 and 2 below, and the next arrival then gets -1.
    frontRank_ = 0;
    if (library_) {
        // In library order, so that a stable sort leaves alike entries in it.
        std::vector<const IndexedEntry*> all;
        all.reserve(library_->entries().size());
        rank_.reserve(library_->entries().size());
        for (const LibraryEntry& entry : library_->entries()) {
            const IndexedEntry* indexed = library_->find(entry.id);
            // Skipped for both order_ and rank_, which must hold the same ids.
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

// Walks order_ in sequence, which keeps the sort, so nothing is sorted here. Without a library the
// list comes out empty, and the table is cleared.
void LibraryRows::refilter() {
    QList<QUuid> listed;
    if (library_) {
        const LibraryService::Query matching = query();
        for (const QUuid& id : std::as_const(order_))
            if (const IndexedEntry* entry = library_->find(id); entry && library_->accepts(matching, *entry))
                listed.append(id);
    }
    // Has to come before relayoutRows, while the table still holds the longer list. Going from 50
    // rows to 3 emits it; going from 3 to 50 does not.
    if (listed.size() < rows().size()) emit shorteningFromTop();
    table_->relayoutRows(std::move(listed));
    emit rowsChanged();
    emit rowsMoved();
}

// Needs id to have its rank and to be absent from order_, which must be sorted at this point; the
// slot found then keeps it sorted.
void LibraryRows::placeInOrder(const QUuid& id) {
    const auto at = std::lower_bound(order_.cbegin(), order_.cend(), id,
                                     [this](const QUuid& a, const QUuid& b) { return before(a, b); });
    order_.insert(at - order_.cbegin(), id);
}

void LibraryRows::placeInRows(const QUuid& id) {
    // A rejected entry stays in order_, so a later refilter can list it without sorting again.
    if (!accepts(id)) return;
    const QList<QUuid>& listed = rows();
    const auto at = std::lower_bound(listed.cbegin(), listed.cend(), id,
                                     [this](const QUuid& a, const QUuid& b) { return before(a, b); });
    table_->insertRowAt(int(at - listed.cbegin()), id);
}

void LibraryRows::entriesInserted(const QList<QUuid>& ids) {
    // The block went to the front of the library in this order: its first entry
    // is the frontmost.
    for (qsizetype i = ids.size() - 1; i >= 0; --i) {
        // An id already placed would otherwise be listed twice.
        if (rank_.contains(ids[i])) continue;
        // With ids [x, y], y goes first and gets -1, then x gets -2, so x ranks ahead of y and
        // both ahead of the older entries. The rank must be set before the two placements, which
        // compare by it.
        rank_.insert(ids[i], --frontRank_);
        placeInOrder(ids[i]);
        placeInRows(ids[i]);
    }
    emit rowsChanged();
}

void LibraryRows::entriesRemoved(const QList<QUuid>& ids) {
    const QSet<QUuid> gone(ids.cbegin(), ids.cend());
    // Removed by id in one pass, which needs no sort values of the entries. The gaps left in the
    // ranks do no harm, as their order alone counts.
    order_.removeIf([&](const QUuid& id) { return gone.contains(id); });
    for (const QUuid& id : ids) rank_.remove(id);
    table_->removeIds(gone);
    emit entriesLeft(gone);
    emit rowsChanged();
    emit rowsMoved();
}

void LibraryRows::entriesUpdated(const QList<QUuid>& ids) {
    if (!library_) return;
    // Only a relink changes what a sort looks at (the file's size).
    const bool byTheFile = std::any_of(sortOrder_.cbegin(), sortOrder_.cend(),
                                       [](const LibrarySort& s) { return LibrarySort::key(s.column).followsTheFile; });
    for (const QUuid& id : ids) {
        if (!rank_.contains(id) || !library_->find(id)) continue;
        if (byTheFile) {
            const qsizetype at = order_.indexOf(id);
            // Compared with both neighbours; at either end of the list the absent one counts as in
            // order.
            const bool inPlace =
                (at <= 0 || before(order_[at - 1], id)) && (at + 1 >= order_.size() || before(id, order_[at + 1]));
            if (!inPlace) {
                order_.remove(at);
                // Found by a plain scan, because the entry no longer sits where its new values
                // would sort it and rowOf could miss it. It leaves both lists before it is placed
                // again, as the searches expect them sorted.
                if (const qsizetype row = rows().indexOf(id); row >= 0) table_->removeRowAt(int(row));
                placeInOrder(id);
                placeInRows(id);
                continue;
            }
        }
        // The place is right, so what remains is whether the entry passes the filter now: it is
        // dropped, added or, if it stays listed, refreshed where it is.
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

void LibraryRows::setSortOrder(QList<LibrarySort> order) {
    if (order == sortOrder_) return;
    sortOrder_ = std::move(order);
    rebuild();
    emit sortChanged();
}

void LibraryRows::sortByColumn(int column) {
    if (column < 0 || column >= LibraryTableModel::columns().size()) return;
    const std::optional<LibrarySort::Column> sorts = LibraryTableModel::columns()[column].sortsBy;
    if (!sorts) return;
    // From [added reverse], a click on the added column gives [added forward], while a click on
    // another column c gives [c forward, added reverse].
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

QStringList LibraryRows::columnTitles() {
    QStringList out;
    for (const LibraryTableModel::ColumnSpec& spec : LibraryTableModel::columns()) out.append(spec.title);
    return out;
}

QStringList LibraryRows::sortMarks(const QString& forward, const QString& reverse) const {
    QStringList out;
    for (const LibraryTableModel::ColumnSpec& spec : LibraryTableModel::columns()) {
        // A column that doesn't sort has no value in sortsBy, which equals no column, so its mark
        // stays empty.
        const bool first = !sortOrder_.isEmpty() && spec.sortsBy == sortOrder_.front().column;
        out.append(!first ? QString() : sortOrder_.front().order == LibrarySort::Order::forward ? forward : reverse);
    }
    return out;
}

QStringList LibraryRows::sortIndicators() const {
    return sortMarks(QStringLiteral("\u25B2"), QStringLiteral("\u25BC"));
}

QStringList LibraryRows::headerAccessibleNames() const {
    // The marks serve as templates here: the column sorted by first has its title filled into %1,
    // and the others take the bare title.
    QStringList names = sortMarks(tr("%1, sorted ascending"), tr("%1, sorted descending"));
    const QStringList titles = columnTitles();
    for (qsizetype c = 0; c < names.size(); ++c) names[c] = names[c].isEmpty() ? titles[c] : names[c].arg(titles[c]);
    return names;
}

// ---- empty state

bool LibraryRows::filtering() const {
    return filter_ != LibraryFilter::all || !search_.isEmpty() || tagFilter_.has_value();
}

LibraryRows::EmptyState LibraryRows::emptyState(const QString& search, LibraryFilter filter,
                                                const std::optional<QString>& tag, bool libraryEmpty) {
    // The title names one cause, in the order search, tag, kind: searching for "cat" within a tag
    // says that nothing matches "cat".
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

    // The same test as filtering, and the two must agree: the screen model picks the button's
    // action by filtering, while its title comes from here.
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

QString LibraryRows::emptyStateTitle() const {
    return emptyState(search_, filter_, tagFilter_, !library_ || library_->entries().isEmpty()).title;
}

// libraryEmpty affects the title alone, so a fixed true serves here and in the two getters below.
QString LibraryRows::emptyStateMessage() const {
    return emptyState(search_, filter_, tagFilter_, true).message;
}

QString LibraryRows::emptyStateAction() const {
    return emptyState(search_, filter_, tagFilter_, true).actionTitle;
}

QString LibraryRows::emptyStateActionAccessibleName() const {
    return emptyState(search_, filter_, tagFilter_, true).actionAccessibleName;
}

void LibraryRows::showEverything() {
    // All three at once: one new set of rows.
    const bool changed = filtering();
    search_.clear();
    filter_ = LibraryFilter::all;
    tagFilter_.reset();
    // With nothing narrowing the rows there is no new layout and no signal. The sort order is kept
    // either way, unlike in reset.
    if (!changed) return;
    refilter();
    emit searchChanged();
    emit filterChanged();
    emit tagsChanged();
}

}  // namespace quorvel

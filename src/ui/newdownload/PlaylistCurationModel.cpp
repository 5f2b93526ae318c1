/*
 * Backs the sheet in which a playlist's entries are filtered, checked and queued as one batch. The
 * preview model reads the playlist; entriesChanged() copies its entries, gives each a key in the
 * parallel list keys_, and relist() works out which positions are visible as rows_. The selection
 * is a set of keys rather than rows, so it outlives filtering. present() resets the sheet's
 * choices, and download() hands them with the entries to buildBatch(), then closes the sheet. The
 * rows index into entries_ and keys_, so these two change together and relist() must follow.
 */
#include "PlaylistCurationModel.h"

#include "OutputPathTemplate.h"
#include "SourceSite.h"
#include "TextSearch.h"

#include <algorithm>

namespace quorvel {

namespace {

// An empty text counts as missing, so keysFor() moves on to the next candidate.
bool hasText(const std::optional<QString>& text) {
    return text && !text->isEmpty();
}

}  // namespace

PlaylistCurationModel::PlaylistCurationModel(QObject* parent) : QAbstractListModel(parent) {}

// ---- rules ----

QStringList PlaylistCurationModel::keysFor(const QList<FlatPlaylistEntry>& entries) {
    // One key for each entry, at the same index: its id, else its link, else its position. The
    // third entry with neither gets "#2". Entries with the same id share a key and so are checked
    // and unchecked together.
    QStringList keys;
    keys.reserve(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const FlatPlaylistEntry& entry = entries[i];
        if (hasText(entry.id))
            keys.append(*entry.id);
        else if (hasText(entry.url))
            keys.append(*entry.url);
        else
            keys.append(u'#' + QString::number(i));
    }
    return keys;
}

// Returns indexes into `entries`, in playlist order. `keys` must be the list keysFor() made from
// the same entries.
QList<int> PlaylistCurationModel::listedPositions(const QList<FlatPlaylistEntry>& entries, const QStringList& keys,
                                                  const QString& filterText) {
    QList<int> positions;
    const QString query = filterText.trimmed();
    // A filter of nothing but spaces is no filter and lists everything.
    if (query.isEmpty()) {
        for (int i = 0; i < int(entries.size()); ++i) positions.append(i);
        return positions;
    }
    // Folded once here and compared with titles and uploaders folded the same way.
    const QString needle = TextSearch::folded(query);
    const auto contains = [&needle](const std::optional<QString>& text) {
        return text && TextSearch::folded(*text).contains(needle);
    };
    // Two passes, because a later entry can bring in an earlier one. With keys a, b, a and a match
    // only in the last title, the second pass lists positions 0 and 2.
    QSet<QString> matched;
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (contains(entries[i].title) || contains(entries[i].uploader)) matched.insert(keys[i]);
    // By key, as the selection is: an entry listed twice is listed wherever it stands.
    for (int i = 0; i < int(entries.size()); ++i)
        if (matched.contains(keys[i])) positions.append(i);
    return positions;
}

QString PlaylistCurationModel::numberedName(int position, qsizetype entryCount, const QString& name) {
    // At least two digits, more if the entry count needs them, so that names sort in playlist
    // order: position 7 gives "07" among 9 entries and "007" among 250. Both parts go in with one
    // call, so a name holding "%1" is left alone.
    const int width = std::max(2, int(QString::number(entryCount).size()));
    return QStringLiteral("%1 - %2").arg(QStringLiteral("%1").arg(position, width, 10, QLatin1Char('0')), name);
}

// Works only from its arguments. The filter plays no part: a checked entry is queued even while
// its row is hidden. A checked key that stands twice in the list gives two downloads.
QList<DownloadItem> PlaylistCurationModel::buildBatch(const QList<FlatPlaylistEntry>& entries, const QStringList& keys,
                                                      const QSet<QString>& selected, const BatchOptions& options) {
    QList<DownloadItem> batch;
    const std::optional<QString> site = SourceSite::host(options.playlistURL);
    // Only there does an id alone name a video.
    const bool onMainVideoSite = site && SourceSite::isMainVideoHost(*site);
    // The sheet's choices over the settings' other defaults.
    DownloadOptions tracks = DownloadOptions::fromSettings(options.settings);
    tracks.quality = options.chosen.quality;
    // Set after the quality, so the question is asked of the sheet's choice. A format goes along
    // only with an audio-only download.
    tracks.audioFormat = tracks.isAudioOnly() ? options.chosen.audioFormat : std::nullopt;
    tracks.enableSponsorBlock = options.chosen.enableSponsorBlock;
    tracks.downloadSubtitles = options.chosen.downloadSubtitles;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (!selected.contains(keys[i])) continue;
        const FlatPlaylistEntry& entry = entries[i];
        const std::optional<QString> link = entry.queueableLink(onMainVideoSite);
        // A checked entry without a link that can be queued is left out, so the batch may be
        // smaller than the selection.
        if (!link) continue;

        // Used when the entry has no title at all.
        QString name = entry.title ? entry.title->trimmed() : QStringLiteral("Track");
        std::optional<QString> customFilename;
        if (options.sequentialNumbering) {
            // The number is the place in the whole playlist, not in the batch: checking only
            // entries 1 and 3 gives "01" and "03".
            name = numberedName(int(i) + 1, entries.size(), name);
            // One entry of the download folder, whatever the title holds.
            customFilename = OutputPathTemplate::sanitizedComponent(name);
        }

        VideoMetadata details;
        details.id = entry.id;
        // With numbering on, the title shown carries the number too, but not the changes made for
        // the file name.
        details.title = name;
        details.extractor = site;
        details.duration = entry.duration;
        details.thumbnail = entry.thumbnail;
        details.uploader = entry.uploader;

        // A copy for each item, because the file name differs while the other options are shared.
        DownloadOptions own = tracks;
        own.customFilename = customFilename;
        batch.append(DownloadItem::make({.url = *link, .options = own, .metadata = details}));
    }
    return batch;
}

// ---- wiring ----

PreviewViewModel* PlaylistCurationModel::preview() const {
    return vm_ ? vm_->previewVM() : nullptr;
}

// Replaces the model and starts the sheet afresh, whether or not it is open. With null, present()
// ends with an empty list.
void PlaylistCurationModel::setVm(AppViewModel* vm) {
    if (vm_ == vm) return;
    connections_.disconnectAll();
    vm_ = vm;
    if (PreviewViewModel* form = preview()) {
        // Entries can arrive after the sheet has opened, so the list follows this signal as well
        // as present().
        connections_ << connect(form, &PreviewViewModel::playlistEntriesChanged, this,
                                &PlaylistCurationModel::entriesChanged);
        connections_ << connect(form, &PreviewViewModel::isCuratingPlaylistChanged, this,
                                &PlaylistCurationModel::curatingChanged);
        for (auto signal : {&PreviewViewModel::isFetchingPlaylistChanged, &PreviewViewModel::playlistFetchErrorChanged})
            connections_ << connect(form, signal, this, [this] {
                emit stateChanged();
                emit selectionChanged();  // the header and the Download button follow the reading
            });
    }
    emit vmChanged();
    present();
    emit presentedChanged();
}

// Runs for every change of the flag, whether it came from this model, the form controller or
// elsewhere. Opening resets the choices.
void PlaylistCurationModel::curatingChanged() {
    PreviewViewModel* form = preview();
    if (!form) return;
    if (form->isCuratingPlaylist())
        present();
    else
        // However the sheet went away, a reading still running is of no use.
        form->cancelPlaylistFetch();
    emit presentedChanged();
}

// Clears the choices of the last showing. Without a model chosen_ keeps its former values, as
// there are no settings to take them from.
void PlaylistCurationModel::present() {
    filterText_.clear();
    sequentialNumbering_ = true;
    // Emptied so that entriesChanged() below checks every entry.
    selected_.clear();
    if (vm_) {
        const AppSettings& settings = vm_->settings();
        chosen_ = DownloadOptions::fromSettings(settings);
    }
    emit filterTextChanged();
    emit optionsChanged();
    emit stateChanged();
    // Last, because the rows are worked out with the filter cleared above.
    entriesChanged();
}

void PlaylistCurationModel::entriesChanged() {
    PreviewViewModel* form = preview();
    // A copy, so the rows stay valid until the next signal, whatever the preview model does with
    // its own list. Without a model the list is empty.
    entries_ = form ? form->playlistEntries() : QList<FlatPlaylistEntry>();
    keys_ = keysFor(entries_);
    // A non-empty selection stays as it is, even with keys no longer listed.
    if (selected_.isEmpty()) selected_ = QSet<QString>(keys_.cbegin(), keys_.cend());
    relist();
    emit selectionChanged();
}

// A new filter or playlist can change any row, so views are told to start over instead of being
// given single inserts and removals.
void PlaylistCurationModel::relist() {
    beginResetModel();
    rows_ = listedPositions(entries_, keys_, filterText_);
    endResetModel();
}

// Leaves the selection alone: entries the filter hides stay checked and stay in the count of the
// header.
void PlaylistCurationModel::setFilterText(const QString& text) {
    if (filterText_ == text) return;
    filterText_ = text;
    relist();
    emit filterTextChanged();
}

// ---- state ----

bool PlaylistCurationModel::presented() const {
    return preview() && preview()->isCuratingPlaylist();
}

int PlaylistCurationModel::body() const {
    // Reading goes before the error, so an error still held from the last attempt does not cover a
    // new one.
    if (isFetching()) return Reading;
    return preview() && preview()->playlistFetchError() ? Failed : Listing;
}

bool PlaylistCurationModel::isFetching() const {
    return preview() && preview()->isFetchingPlaylist();
}

QString PlaylistCurationModel::fetchError() const {
    return preview() ? preview()->playlistFetchError().value_or(QString()) : QString();
}

QString PlaylistCurationModel::headerSubtitle() const {
    if (isFetching()) return tr("Discovering playlist tracks…");
    return tr("%1 of %2 tracks selected").arg(selected_.size()).arg(entries_.size());
}

QString PlaylistCurationModel::downloadTitle() const {
    // With nothing checked the button carries no number.
    if (selected_.isEmpty()) return tr("Download Tracks");
    return tr("Download %1 Tracks").arg(selected_.size());
}

QString PlaylistCurationModel::downloadAccessibleName() const {
    return tr("Download %1 selected tracks").arg(selected_.size());
}

// ---- options ----

void PlaylistCurationModel::setSequentialNumbering(bool on) {
    // An unchanged value is not announced, so a control bound both ways settles after one round.
    // The other option setters do the same.
    if (sequentialNumbering_ == on) return;
    sequentialNumbering_ = on;
    emit optionsChanged();
}

int PlaylistCurationModel::qualityIndex() const {
    // The position in allCases(), or -1 if the quality is not in that list.
    return int(DownloadQuality::allCases().indexOf(chosen_.quality));
}

void PlaylistCurationModel::setQualityIndex(int index) {
    const QList<DownloadQuality> choices = DownloadQuality::allCases();
    // An index outside the list, such as the -1 of a box with no choice, is ignored.
    if (index < 0 || index >= choices.size() || choices[index] == chosen_.quality) return;
    chosen_.quality = choices[index];
    emit optionsChanged();
}

QStringList PlaylistCurationModel::qualityLabels() {
    QStringList labels;
    // Same order as allCases(), since qualityIndex() and setQualityIndex() count positions in that
    // list.
    for (const DownloadQuality& quality : DownloadQuality::allCases()) labels.append(quality.shortName());
    return labels;
}

int PlaylistCurationModel::audioFormatIndex() const {
    return int(allCases<AudioFormat>().indexOf(*chosen_.audioFormat));
}

void PlaylistCurationModel::setAudioFormatIndex(int index) {
    const QList<AudioFormat>& formats = allCases<AudioFormat>();
    // An unset format differs from each one in the list, so the first valid choice is taken.
    if (index < 0 || index >= formats.size() || formats[index] == chosen_.audioFormat) return;
    chosen_.audioFormat = formats[index];
    emit optionsChanged();
}

QStringList PlaylistCurationModel::audioFormatLabels() {
    QStringList labels;
    // Keeps the order that audioFormatIndex() counts in.
    for (AudioFormat format : allCases<AudioFormat>()) labels.append(displayName(format));
    return labels;
}

void PlaylistCurationModel::setEnableSponsorBlock(bool on) {
    if (chosen_.enableSponsorBlock == on) return;
    chosen_.enableSponsorBlock = on;
    emit optionsChanged();
}

void PlaylistCurationModel::setDownloadSubtitles(bool on) {
    if (chosen_.downloadSubtitles == on) return;
    chosen_.downloadSubtitles = on;
    emit optionsChanged();
}

// ---- rows ----

int PlaylistCurationModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has rows, so a valid parent has none.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant PlaylistCurationModel::data(const QModelIndex& index, int role) const {
    // An index that is invalid, out of range or from another model gets an empty answer, so the
    // lookups below stay within the lists.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    // The row counts what the filter shows; the position leads to the entry and its key.
    const int position = rows_[index.row()];
    const FlatPlaylistEntry& entry = entries_[position];
    const QString& key = keys_[position];
    const bool selected = selected_.contains(key);
    const QString title = entry.title.value_or(tr("Untitled Video"));
    switch (role) {
        case KeyRole:
            return key;
        case PositionTextRole:
            // The place in the playlist, not on screen: a filter may leave "#3" and "#7". It
            // matches the number buildBatch() puts in the name.
            return QStringLiteral("#%1").arg(position + 1);
        case Qt::DisplayRole:
        case TitleRole:
            return title;
        case UploaderRole:
            return entry.uploader.value_or(QString());
        case DurationTextRole:
            return entry.formattedDuration();
        case SelectedRole:
            return selected;
        case CheckSymbolRole:
            return selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle");
        case CheckAccessibleNameRole:
            // One call: a title holding "%1" stays as it is.
            return (selected ? tr("Deselect \"%1\"") : tr("Select \"%1\"")).arg(title);
        default:
            return {};
    }
}

QHash<int, QByteArray> PlaylistCurationModel::roleNames() const {
    // Qt::DisplayRole has no name here because it gives the same text as the title.
    return {{KeyRole, "key"},
            {PositionTextRole, "positionText"},
            {TitleRole, "title"},
            {UploaderRole, "uploader"},
            {DurationTextRole, "durationText"},
            {SelectedRole, "selected"},
            {CheckSymbolRole, "checkSymbol"},
            {CheckAccessibleNameRole, "checkAccessibleName"}};
}

// ---- actions ----

void PlaylistCurationModel::announceSelectionRows() {
    // Without rows there is no first or last index to report. The selection is announced all the
    // same, since the header and the button count checked entries the filter hides. Only the three
    // roles named depend on it.
    if (!rows_.isEmpty())
        emit dataChanged(index(0), index(int(rows_.size()) - 1),
                         {SelectedRole, CheckSymbolRole, CheckAccessibleNameRole});
    emit selectionChanged();
}

void PlaylistCurationModel::setSelection(QSet<QString> keys) {
    // Setting the same keys again redraws nothing.
    if (keys == selected_) return;
    selected_ = std::move(keys);
    announceSelectionRows();
}

// Takes a visible row, not a playlist position, and ignores one out of range.
void PlaylistCurationModel::toggle(int row) {
    if (row < 0 || row >= rows_.size()) return;
    const QString key = keys_[rows_[row]];
    // remove() says whether the key was there; if it was not, the entry was unchecked and is now
    // added.
    if (!selected_.remove(key)) selected_.insert(key);
    // Every row of that key: an entry listed twice shares its check.
    for (int r = 0; r < int(rows_.size()); ++r)
        if (keys_[rows_[r]] == key)
            emit dataChanged(index(r), index(r), {SelectedRole, CheckSymbolRole, CheckAccessibleNameRole});
    emit selectionChanged();
}

void PlaylistCurationModel::selectAll() {
    // Takes all the keys, including those of entries the filter hides.
    setSelection(QSet<QString>(keys_.cbegin(), keys_.cend()));
}

void PlaylistCurationModel::deselectAll() {
    // Likewise unchecks hidden entries.
    setSelection({});
}

void PlaylistCurationModel::selectFirst(int count) {
    // Held between nothing and the whole list: 10 of 4 entries checks all 4, and -1 checks none.
    // It counts playlist entries rather than visible rows. With keys a, b, a, a count of 2 also
    // checks the third, which shares its key with the first.
    const qsizetype n = std::clamp<qsizetype>(count, 0, keys_.size());
    setSelection(QSet<QString>(keys_.cbegin(), keys_.cbegin() + n));
}

void PlaylistCurationModel::retry() {
    if (PreviewViewModel* form = preview()) form->fetchPlaylist();
}

void PlaylistCurationModel::cancel() {
    // Closing goes through the form's flag; its signal comes back to curatingChanged(), which
    // announces that the sheet is gone.
    PreviewViewModel* form = preview();
    if (!form) return;
    form->cancelPlaylistFetch();
    form->setIsCuratingPlaylist(false);
}

void PlaylistCurationModel::download() {
    PreviewViewModel* form = preview();
    if (!form) return;
    BatchOptions options;
    // The link is read, and the batch built from it, before clearAfterEnqueue() resets the form.
    options.playlistURL = form->pasteURL().trimmed();
    options.sequentialNumbering = sequentialNumbering_;
    options.chosen = chosen_;
    // The settings supply the options the sheet does not offer; buildBatch() puts chosen_ over
    // them.
    options.settings = vm_->settings();
    vm_->engine()->enqueueBatch(buildBatch(entries_, keys_, selected_, options));

    // Only after the batch has been handed to the engine is the sheet closed and the form cleared;
    // then the window turns to the queue.
    form->setIsCuratingPlaylist(false);
    form->clearAfterEnqueue(vm_->settings());
    vm_->setSelection(SidebarSelection::queue);
}

}  // namespace quorvel

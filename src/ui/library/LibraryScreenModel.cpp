#include "LibraryScreenModel.h"

#include "WorkspaceLauncher.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>

namespace quorvel {

namespace {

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
          [this](const QSet<QUuid>& gone) { selection_->setIds(QSet<QUuid>(selection_->ids()).subtract(gone)); },
          this)),
      rows_(new LibraryRows(table_, this)),
      selection_(new LibrarySelection(*rows_, table_, this)),
      launcher_(deps.launcher ? std::move(deps.launcher) : std::make_shared<MediaOpener::WorkspaceLauncher>()),
      copyText_(deps.copyText ? std::move(deps.copyText) : &copyToClipboard) {
    mainThread_ = std::move(deps.mainThread);
    setLauncher(launcher_);
    connect(imports_, &LibraryImports::importingChanged, this, &LibraryScreenModel::importingChanged);
    connect(imports_, &LibraryImports::progressChanged, this, &LibraryScreenModel::importProgressChanged);
    connect(dialogs_, &LibraryDialogs::trashChanged, this, &LibraryScreenModel::trashChanged);
    connect(dialogs_, &LibraryDialogs::newTagChanged, this, &LibraryScreenModel::newTagChanged);
    connect(dialogs_, &LibraryDialogs::locateChanged, this, &LibraryScreenModel::locateChanged);
    connect(dialogs_, &LibraryDialogs::noticeChanged, this, &LibraryScreenModel::noticeChanged);
    connect(rows_, &LibraryRows::searchChanged, this, &LibraryScreenModel::searchChanged);
    connect(rows_, &LibraryRows::filterChanged, this, &LibraryScreenModel::filterChanged);
    connect(rows_, &LibraryRows::tagsChanged, this, &LibraryScreenModel::tagsChanged);
    connect(rows_, &LibraryRows::rowsChanged, this, &LibraryScreenModel::rowsChanged);
    connect(rows_, &LibraryRows::sortChanged, this, &LibraryScreenModel::sortChanged);
    connect(selection_, &LibrarySelection::changed, this, &LibraryScreenModel::selectionChanged);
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
    vm_ = vm;
    rows_->setLibrary(library());
    imports_->setLibrary(library());
    dialogs_->setLibrary(library());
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
    selection_->reset();
    // Work started on the last showing reports nowhere now.
    lifetime_.renew();
    menuEntries_.clear();
    menu_->setItems({}, {});
    dialogs_->reset();
    mediaActions_->dismiss();
    rows_->reset(rowsFollowed);
    emit selectionChanged();
    emit trashChanged();
    emit newTagChanged();
    emit locateChanged();
    emit noticeChanged();
    imports_->reset();
}

QList<LibraryEntry> LibraryScreenModel::entries(const QSet<QUuid>& ids) const {
    QList<LibraryEntry> out;
    if (const LibraryService* service = library())
        for (const LibraryEntry& entry : service->entries())
            if (ids.contains(entry.id)) out.append(entry);
    return out;
}

void LibraryScreenModel::performEmptyStateAction() {
    if (rows_->filtering()) {
        rows_->showEverything();
    } else if (vm_) {
        vm_->setSelection(SidebarSelection::newDownload);
    }
}

void LibraryScreenModel::openRow(int row) {
    const QList<QUuid>& listed = rows();
    if (row < 0 || row >= listed.size()) return;
    const QUuid id = listed[row];
    const QSet<QUuid>& selected = selection_->ids();
    const QList<LibraryEntry> addressed = entries(selected.contains(id) ? selected : QSet<QUuid>{id});
    if (!addressed.isEmpty()) open(addressed.front());
}

void LibraryScreenModel::openSelection() {
    const QList<LibraryEntry> addressed = entries(selection_->ids());
    if (!addressed.isEmpty()) open(addressed.front());
}

void LibraryScreenModel::previewSelection() {
    openSelection();
}

void LibraryScreenModel::trashSelection() {
    setPendingTrash(selection_->ids());
}

void LibraryScreenModel::open(const LibraryEntry& entry) {
    mediaActions_->open(entry.filePath, entry.title);
}

// ---- context menu

void LibraryScreenModel::openMenu(int row) {
    const QList<QUuid>& listed = rows();
    QSet<QUuid> ids;
    if (row >= 0 && row < listed.size()) {
        // A row outside the selection becomes the selection, as a click on it
        // would, so the row the menu acts on is the one shown selected.
        if (!selection_->ids().contains(listed[row])) selection_->clickRow(row, Qt::NoModifier);
        ids = selection_->ids();
    }
    buildMenu(entries(ids), true, row);
}

void LibraryScreenModel::openMenuForSelection() {
    const QSet<QUuid>& selected = selection_->ids();
    const QList<QUuid>& listed = rows();
    int row = selection_->currentRow();
    if (row < 0 || !selected.contains(listed[row])) {
        const auto first =
            std::find_if(listed.cbegin(), listed.cend(), [&](const QUuid& id) { return selected.contains(id); });
        row = first == listed.cend() ? -1 : int(first - listed.cbegin());
    }
    buildMenu(entries(selected), false, row);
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
    if (!selection_->ids().isEmpty()) selection_->setIds(QSet<QUuid>(selection_->ids()).subtract(ids));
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

/*
 * Turns rows and selections into library entries and acts on them. Building a menu stores the
 * addressed entries in menuEntries_, and the menu's actions work on that list rather than on the
 * selection of the moment. Opening goes through the media presenter, whose notices are passed on
 * as mediaNoticeChanged; trashing, new tags and locating are handed to the dialogs. The library is
 * reached through the view model on each use, so every path allows for there being none.
 */
#include "LibraryMenuActions.h"

#include "WebLink.h"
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

LibraryMenuActions::LibraryMenuActions(Dependencies deps, const LibraryRows& rows, LibrarySelection& selection,
                                       LibraryMenuModel* menu, LibraryDialogs* dialogs, QObject* parent)
    : QObject(parent),
      rows_(rows),
      selection_(selection),
      menu_(menu),
      dialogs_(dialogs),
      mainThread_(std::move(deps.mainThread)),
      copyText_(deps.copyText ? std::move(deps.copyText) : &copyToClipboard) {
    // Comes last because setLauncher() hands mainThread_ and copyText_ to the presenter it
    // creates.
    setLauncher(deps.launcher ? std::move(deps.launcher) : std::make_shared<MediaOpener::WorkspaceLauncher>());
}

LibraryMenuActions::~LibraryMenuActions() = default;

void LibraryMenuActions::setLauncher(std::shared_ptr<MediaOpener::Launching> launcher) {
    launcher_ = std::move(launcher);
    // Replacing the presenter destroys the former one along with its connections and notice, so a
    // reference taken earlier from mediaActions() is no longer valid.
    mediaActions_ = std::make_unique<MediaActionPresenter>(launcher_, mainThread_);
    mediaActions_->setCopyText(copyText_);
    connect(mediaActions_.get(), &MediaActionPresenter::noticeChanged, this, &LibraryMenuActions::mediaNoticeChanged);
    connect(mediaActions_.get(), &MediaActionPresenter::progressChanged, this, &LibraryMenuActions::mediaNoticeChanged);
    // The former presenter's notice is gone without a signal of its own, so the view is told to
    // read again.
    emit mediaNoticeChanged();
}

LibraryService* LibraryMenuActions::library() const {
    return vm_ ? vm_->library() : nullptr;
}

void LibraryMenuActions::reset() {
    // Work started on the last showing reports nowhere now.
    lifetime_.renew();
    menuEntries_.clear();
    menu_->setItems({}, {});
    mediaActions_->dismiss();
}

QList<LibraryEntry> LibraryMenuActions::entries(const QSet<QUuid>& ids) const {
    QList<LibraryEntry> out;
    // Goes through the library rather than the ids, which gives library order whatever the order
    // of the set.
    if (const LibraryService* service = library())
        for (const LibraryEntry& entry : service->entries())
            if (ids.contains(entry.id)) out.append(entry);
    return out;
}

void LibraryMenuActions::open(const LibraryEntry& entry) {
    mediaActions_->open(entry.filePath, entry.title);
}

// ---- the keyboard's and the double-click's

void LibraryMenuActions::openRow(int row) {
    const QList<QUuid>& listed = rows_.rows();
    if (row < 0 || row >= listed.size()) return;
    const QUuid id = listed[row];
    const QSet<QUuid>& selected = selection_.ids();
    // A row within the selection addresses all of it, so the entry opened may be another row's:
    // with A and B selected and A first in the library, a double-click on B opens A.
    const QList<LibraryEntry> addressed = entries(selected.contains(id) ? selected : QSet<QUuid>{id});
    if (!addressed.isEmpty()) open(addressed.front());
}

void LibraryMenuActions::openSelection() {
    const QList<LibraryEntry> addressed = entries(selection_.ids());
    if (!addressed.isEmpty()) open(addressed.front());
}

void LibraryMenuActions::previewSelection() {
    openSelection();
}

void LibraryMenuActions::trashSelection() {
    // Only asks; the files move once the dialogs' confirmTrash() runs.
    dialogs_->setPendingTrash(selection_.ids());
}

// ---- the context menu

void LibraryMenuActions::openMenu(int row) {
    const QList<QUuid>& listed = rows_.rows();
    QSet<QUuid> ids;
    if (row >= 0 && row < listed.size()) {
        // A row outside the selection becomes the selection, as a click on it
        // would, so the row the menu acts on is the one shown selected.
        if (!selection_.ids().contains(listed[row])) selection_.clickRow(row, Qt::NoModifier);
        // Read after clickRow(), so the menu gets the selection as the click left it. For a row
        // outside the table ids stays empty and the menu is built for no entries.
        ids = selection_.ids();
    }
    buildMenu(entries(ids), true, row);
}

void LibraryMenuActions::openMenuForSelection() {
    const QSet<QUuid>& selected = selection_.ids();
    const QList<QUuid>& listed = rows_.rows();
    int row = selection_.currentRow();
    // The current row may lie outside the selection. With rows 2 and 5 selected and row 7 current,
    // the menu is shown at row 2; when no selected entry is listed, the row is -1.
    if (row < 0 || !selected.contains(listed[row])) {
        const auto first =
            std::find_if(listed.cbegin(), listed.cend(), [&](const QUuid& id) { return selected.contains(id); });
        row = first == listed.cend() ? -1 : int(first - listed.cbegin());
    }
    buildMenu(entries(selected), false, row);
}

void LibraryMenuActions::buildMenu(QList<LibraryEntry> addressed, bool atPointer, int row) {
    // Stored before the items are built, because presentMenuEntries() below reads it. These are
    // copies, so the menu keeps addressing the same entries if the selection changes while it is
    // open.
    menuEntries_ = std::move(addressed);
    const LibraryService* service = library();
    const QSet<QUuid> missing = service ? service->missingIDs() : QSet<QUuid>();
    // The main items are built from every addressed entry along with the missing ids, the tag
    // items only from entries whose files are present.
    menu_->setItems(LibraryMenuModel::build(menuEntries_, missing),
                    service ? LibraryMenuModel::buildTags(presentMenuEntries(), service->allTags(), service->tagsByID())
                            : QList<LibraryMenuItem>());
    // Emitted last, so that the view finds the new items in place when it shows the menu.
    emit menuReady(atPointer, row);
}

QList<LibraryEntry> LibraryMenuActions::presentMenuEntries() const {
    QList<LibraryEntry> present;
    const LibraryService* service = library();
    // Asks the library at each call, so an action can address fewer entries than the menu was
    // built for. Without a library none counts as present.
    for (const LibraryEntry& entry : menuEntries_)
        if (service && !service->isMissing(entry)) present.append(entry);
    return present;
}

void LibraryMenuActions::locate() {
    if (menuEntries_.size() != 1) return;
    dialogs_->requestLocate(menuEntries_.front().id);
}

void LibraryMenuActions::play() {
    if (menuEntries_.size() == 1) open(menuEntries_.front());
}

void LibraryMenuActions::preview() {
    // No preview window of our own: the desktop's application for the file shows it.
    play();
}

void LibraryMenuActions::reveal() {
    const QList<LibraryEntry> present = presentMenuEntries();
    // A single file goes through the presenter with its title; several go straight to the launcher
    // in one call. With none present nothing happens.
    if (present.size() == 1) {
        mediaActions_->reveal(present.front().filePath, present.front().title);
    } else if (present.size() > 1) {
        QList<QUrl> urls;
        for (const LibraryEntry& entry : present) urls.append(entry.fileURL());
        launcher_->revealItems(urls, {});
    }
}

void LibraryMenuActions::copyLinks() {
    QStringList links;
    // Takes all menu entries, missing ones too, since a link does not depend on the file.
    for (const LibraryEntry& entry : std::as_const(menuEntries_))
        // The address as people know it; a channel's upload is stored as the engine listed it.
        if (entry.sourceURL) links.append(WebLink::shownForm(*entry.sourceURL));
    // The clipboard keeps its content when no entry has a link.
    if (!links.isEmpty()) copyText_(links.join(u'\n'));
}

void LibraryMenuActions::downloadAgain() {
    if (menuEntries_.size() != 1 || !menuEntries_.front().sourceURL || !vm_) return;
    // Into the form's field only: the download starts from there, with the form's options.
    vm_->previewVM()->setPasteURL(*menuEntries_.front().sourceURL);
    vm_->setSelection(SidebarSelection::newDownload);
}

void LibraryMenuActions::removeFromLibrary() {
    const QSet<QUuid> ids = idsOf(menuEntries_);
    if (LibraryService* service = library()) service->remove(ids);
    // Works on a copy, as ids() gives a const reference. Only the removed entries leave the
    // selection: A, B and C less B leaves A and C.
    if (!selection_.ids().isEmpty()) selection_.setIds(QSet<QUuid>(selection_.ids()).subtract(ids));
}

void LibraryMenuActions::requestTrash() {
    dialogs_->setPendingTrash(idsOf(menuEntries_));
}

void LibraryMenuActions::toggleTag(const QString& tag) {
    LibraryService* service = library();
    if (!service) return;
    bool applied = false;
    // The state comes from the menu's own items, so the action follows the tick that was shown: a
    // ticked tag is taken off, an unticked one is given. A tag with no item counts as unticked.
    for (const LibraryMenuItem& item : menu_->tagItems())
        if (item.action == LibraryMenuItem::Action::toggleTag && item.tag == tag) applied = item.checked;
    service->setTag(tag, !applied, idsOf(presentMenuEntries()),
                    [this, alive = alive()](const QList<LibraryEntry>& failed) {
                        if (alive.expired() || failed.isEmpty()) return;
                        dialogs_->setNotice(LibraryNotice{LibraryNotice::Kind::tagFailed, failed, {}, {}});
                    });
}

void LibraryMenuActions::requestNewTag() {
    dialogs_->requestNewTag(idsOf(presentMenuEntries()));
}

// ---- the media alert

std::optional<QUuid> LibraryMenuActions::entryToLocate() const {
    const std::optional<MediaActionNotice>& notice = mediaActions_->notice();
    const LibraryService* service = library();
    if (!notice || !service) return std::nullopt;
    // Other failures are not cured by pointing at a new file, so they keep the presenter's own
    // follow-up.
    if (notice->failure != MediaOpener::Failure::fileMissing && notice->failure != MediaOpener::Failure::noFileRecorded)
        return std::nullopt;
    for (const LibraryEntry& entry : service->entries())
        if (entry.filePath == notice->path.value_or(QString()) && entry.title == notice->title) return entry.id;
    return std::nullopt;
}

QString LibraryMenuActions::mediaNoticeAction() const {
    // Tested first here and in performMediaFollowUp(), so the button's label and what it does stay
    // in step.
    if (entryToLocate()) return tr("Locate…");
    return mediaActions_->noticeValue().actionTitleText();
}

void LibraryMenuActions::performMediaFollowUp() {
    if (const std::optional<QUuid> entry = entryToLocate()) {
        // Dismissed only after entryToLocate() has returned the id, because that lookup reads the
        // notice.
        mediaActions_->dismiss();
        dialogs_->requestLocate(*entry);
    } else if (const std::optional<MediaActionNotice>& notice = mediaActions_->notice()) {
        mediaActions_->performFollowUp(notice->id);
    }
}

}  // namespace quorvel

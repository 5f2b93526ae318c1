/*
 * Keeps one pending value for each dialog, and a dialog counts as pending while its value is
 * there. A request fills the value; confirming takes a copy, empties the value and announces that,
 * and only then calls the library. Results come back through callbacks that hold a watch on
 * lifetime_, so those begun before a reset do nothing. What the library refuses ends up in the
 * single notice.
 */
#include "LibraryDialogs.h"

#include <QFileInfo>

namespace quorvel {

LibraryDialogs::LibraryDialogs(Trashed trashed, QObject* parent) : QObject(parent), trashed_(std::move(trashed)) {}

void LibraryDialogs::reset() {
    // Renewing the token expires the watches held by callbacks under way, so none of them can
    // raise a notice on the fresh screen.
    lifetime_.renew();
    pendingTrash_.clear();
    newTagTargets_.clear();
    newTagName_.clear();
    locateTarget_.reset();
    notice_.reset();
}

// ---- trash

void LibraryDialogs::setPendingTrash(const QSet<QUuid>& ids) {
    if (ids == pendingTrash_) return;
    pendingTrash_ = ids;
    emit trashChanged();
}

QString LibraryDialogs::trashTitle() const {
    return pendingTrash_.size() == 1 ? tr("Move 1 file to the Trash?")
                                     : tr("Move %1 files to the Trash?").arg(pendingTrash_.size());
}

QString LibraryDialogs::trashMessage() {
    return tr("The files leave your library and go to the Trash, where you can still restore them.");
}

void LibraryDialogs::confirmTrash() {
    // Copied because the next call empties pendingTrash_; a second confirm then finds nothing
    // pending and returns.
    const QSet<QUuid> ids = pendingTrash_;
    if (ids.isEmpty() || !library_) return;
    setPendingTrash({});
    library_->moveToTrash(ids, [this, alive = lifetime_.watch(), ids](const QList<LibraryEntry>& failed) {
        if (alive.expired()) return;
        // A refused file stays in the library.
        QSet<QUuid> gone = ids;
        // With A, B and C asked for and B refused, trashed_ receives A and C, and the notice lists
        // B.
        for (const LibraryEntry& refused : failed) gone.remove(refused.id);
        trashed_(gone);
        if (!failed.isEmpty()) setNotice(LibraryNotice{LibraryNotice::Kind::trashFailed, failed, {}, {}});
    });
}

// ---- new tag

void LibraryDialogs::requestNewTag(const QSet<QUuid>& targets) {
    // Neither adding nor cancelling clears the name, so it is cleared here, or the last one typed
    // would show again.
    newTagName_.clear();
    newTagTargets_ = targets;
    emit newTagChanged();
}

void LibraryDialogs::setNewTagName(const QString& name) {
    // An unchanged name emits nothing, so a field that writes back on newTagChanged cannot start
    // an endless round.
    if (name == newTagName_) return;
    newTagName_ = name;
    emit newTagChanged();
}

QString LibraryDialogs::newTagMessage() {
    return tr("Tags are saved as file tags, which some file managers show.");
}

void LibraryDialogs::addNewTag() {
    const QSet<QUuid> targets = newTagTargets_;
    const QString name = newTagName_;
    newTagTargets_.clear();
    emit newTagChanged();
    if (library_ && !targets.isEmpty())
        library_->setTag(name, true, targets, [this, alive = lifetime_.watch()](const QList<LibraryEntry>& failed) {
            if (alive.expired() || failed.isEmpty()) return;
            setNotice(LibraryNotice{LibraryNotice::Kind::tagFailed, failed, {}, {}});
        });
}

void LibraryDialogs::cancelNewTag() {
    if (newTagTargets_.isEmpty()) return;
    newTagTargets_.clear();
    emit newTagChanged();
}

// ---- locate

void LibraryDialogs::requestLocate(const QUuid& id) {
    locateTarget_ = id;
    emit locateChanged();
}

const IndexedEntry* LibraryDialogs::locateEntry() const {
    // Looked up afresh on each call, so an entry that has left the library gives null, and the
    // title and folder below come back empty.
    return library_ && locateTarget_ ? library_->find(*locateTarget_) : nullptr;
}

QString LibraryDialogs::locateTitle() const {
    const IndexedEntry* entry = locateEntry();
    return entry ? tr("Locate “%1”").arg(entry->entry.title) : QString();
}

QUrl LibraryDialogs::locateFolder() const {
    const IndexedEntry* entry = locateEntry();
    return entry ? QUrl::fromLocalFile(QFileInfo(entry->entry.filePath).absolutePath()) : QUrl();
}

void LibraryDialogs::relinkTo(const QUrl& fileUrl) {
    // Takes the target and ends the request in one step, so the dialog closes even when the checks
    // below turn the file down.
    const std::optional<QUuid> target = std::exchange(locateTarget_, std::nullopt);
    emit locateChanged();
    if (!library_ || !target || !fileUrl.isLocalFile()) return;
    const IndexedEntry* entry = library_->find(*target);
    if (!entry) return;
    library_->relink(
        *target, fileUrl,
        [this, alive = lifetime_.watch(), kept = entry->entry, fileUrl](LibraryService::RelinkOutcome outcome) {
            if (alive.expired() || outcome != LibraryService::RelinkOutcome::notMedia) return;
            // Uses the copy of the entry captured before the relink, since the pointer from find()
            // is not kept for the callback.
            setNotice(LibraryNotice{LibraryNotice::Kind::notMedia, {kept}, {}, fileUrl.fileName()});
        });
}

void LibraryDialogs::cancelLocate() {
    if (!locateTarget_) return;
    locateTarget_.reset();
    emit locateChanged();
}

// ---- notice

void LibraryDialogs::setNotice(std::optional<LibraryNotice> notice) {
    // There is one notice at a time: a newer one replaces the one showing.
    notice_ = std::move(notice);
    emit noticeChanged();
}

void LibraryDialogs::dismissNotice() {
    if (notice_) setNotice(std::nullopt);
}

}  // namespace quorvel

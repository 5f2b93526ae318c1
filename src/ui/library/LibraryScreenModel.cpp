/*
 * Ties the Library screen's helpers together and offers them to the view as one object. The
 * constructor builds the helpers and passes their signals on; setVm then hands them a library, and
 * resetViewState returns them to a fresh state. Showing the screen through setActive refreshes the
 * library's file state, and leaving it resets the view. Without a view model library() is null,
 * and the helpers are handed that null.
 */
#include "LibraryScreenModel.h"

namespace quorvel {

LibraryScreenModel::LibraryScreenModel(QObject* parent) : LibraryScreenModel(Dependencies{}, parent) {}

// Members initialise in the order the header declares them, whatever the order here. rows_ needs
// table_, selection_ needs rows_, and actions_ needs rows_, selection_, menu_ and dialogs_, so the
// declarations must keep that sequence. The two lambdas read dialogs_ and selection_ when called,
// which must not happen before those are set.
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
      actions_(new LibraryMenuActions(std::move(deps), *rows_, *selection_, menu_, dialogs_, this)),
      columnWidths_(new LibraryColumnWidths(this)) {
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
    connect(rows_, &LibraryRows::shorteningFromTop, this, &LibraryScreenModel::shorteningFromTop);
    connect(rows_, &LibraryRows::sortChanged, this, &LibraryScreenModel::sortChanged);
    connect(selection_, &LibrarySelection::changed, this, &LibraryScreenModel::selectionChanged);
    connect(actions_, &LibraryMenuActions::menuReady, this, &LibraryScreenModel::menuReady);
    connect(actions_, &LibraryMenuActions::mediaNoticeChanged, this, &LibraryScreenModel::mediaNoticeChanged);
    connect(columnWidths_, &LibraryColumnWidths::changed, this, &LibraryScreenModel::columnWidthsChanged);
}

LibraryScreenModel::~LibraryScreenModel() = default;

LibraryService* LibraryScreenModel::library() const {
    return vm_ ? vm_->library() : nullptr;
}

void LibraryScreenModel::setVm(AppViewModel* vm) {
    if (vm == vm_) return;
    vm_ = vm;
    // The helpers get the new library before the reset, so that it works on the new entries rather
    // than the former ones.
    rows_->setLibrary(library());
    columnWidths_->setLibrary(library());
    imports_->setLibrary(library());
    dialogs_->setLibrary(library());
    actions_->setVm(vm);
    resetViewState();
    // setActive refreshes just when the screen comes into view, so a swap while it is shown has to
    // refresh here.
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
        // True because rows_ stays connected to the library while the screen is shown, so an
        // unchanged sort and filter spare the sorting.
        resetViewState(true);
    }
    emit activeChanged();
}

void LibraryScreenModel::resetViewState(bool rowsFollowed) {
    // Cleared before the rows are made anew, so that they are drawn unselected.
    selection_->reset();
    actions_->reset();
    dialogs_->reset();
    // Emits the search, filter, tag and sort signals itself, which is why those are absent below.
    rows_->reset(rowsFollowed);
    columnWidths_->forgetChoices();
    emit selectionChanged();
    emit trashChanged();
    emit newTagChanged();
    emit locateChanged();
    emit noticeChanged();
    imports_->reset();
}

void LibraryScreenModel::performEmptyStateAction() {
    // Follows the button's title: Show Everything while something narrows the rows, New Download
    // otherwise, which does nothing without a view model.
    if (rows_->filtering()) {
        rows_->showEverything();
    } else if (vm_) {
        vm_->setSelection(SidebarSelection::newDownload);
    }
}

QString LibraryScreenModel::importStartFolder() const {
    return vm_ ? vm_->settings().downloadFolder() : QString();
}

}  // namespace quorvel

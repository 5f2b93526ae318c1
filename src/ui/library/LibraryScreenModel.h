#pragma once

#include "AppViewModel.h"
#include "LibraryColumnWidths.h"
#include "LibraryDialogs.h"
#include "LibraryImports.h"
#include "LibraryMenuActions.h"
#include "LibraryMenuModel.h"
#include "LibraryNotice.h"
#include "LibraryRows.h"
#include "LibrarySelection.h"
#include "LibraryService.h"
#include "LibrarySort.h"
#include "LibraryTableModel.h"
#include "MediaActionPresenter.h"

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <optional>

namespace quorvel {

// The Library screen, the one object its view binds to. It wires its parts
// together and hands each call to the part that answers it: the rows
// (LibraryRows), the selection (LibrarySelection), the context menu and what
// is done with entries (LibraryMenuActions), the imports (LibraryImports), the
// dialogs and notices (LibraryDialogs).
//
// View state lives while the screen is shown: hiding it (`active` off) starts the
// next showing afresh (full library, newest added first, nothing selected).
class LibraryScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorvel::AppViewModel* vm READ vm WRITE setVm NOTIFY vmChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(quorvel::LibraryTableModel* table READ table CONSTANT)
    Q_PROPERTY(quorvel::LibraryMenuModel* menu READ menu CONSTANT)

    // The filter bar.
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    // Index into `filterLabels`: "All", "Video", "Audio".
    Q_PROPERTY(int filter READ filterIndex WRITE setFilterIndex NOTIFY filterChanged)
    Q_PROPERTY(QStringList filterLabels READ filterLabels CONSTANT)
    // The tag picker: shown while any file carries a tag. Its entries are "All
    // Tags" and then every tag; the index is -1 for a chosen tag no file carries now.
    Q_PROPERTY(bool showsTagPicker READ showsTagPicker NOTIFY tagsChanged)
    Q_PROPERTY(QStringList tagPickerLabels READ tagPickerLabels NOTIFY tagsChanged)
    Q_PROPERTY(int tagPickerIndex READ tagPickerIndex WRITE setTagPickerIndex NOTIFY tagsChanged)
    // The entry a divider follows: "All Tags", apart from the tags themselves.
    Q_PROPERTY(int tagPickerDividerAfter READ tagPickerDividerAfter CONSTANT)
    Q_PROPERTY(QString countLabel READ countLabel NOTIFY rowsChanged)

    // The table's header: titles, and the arrow of the column that sorts first.
    Q_PROPERTY(QStringList columnTitles READ columnTitles CONSTANT)
    Q_PROPERTY(QStringList sortIndicators READ sortIndicators NOTIFY sortChanged)
    // The column titles as assistive technology reads them: with what the arrow
    // says on the column the table is sorted by ("Title, sorted ascending").
    Q_PROPERTY(QStringList headerAccessibleNames READ headerAccessibleNames NOTIFY sortChanged)

    Q_PROPERTY(bool rowsEmpty READ rowsEmpty NOTIFY rowsChanged)
    Q_PROPERTY(QString emptyStateTitle READ emptyStateTitle NOTIFY rowsChanged)
    Q_PROPERTY(QString emptyStateMessage READ emptyStateMessage NOTIFY rowsChanged)
    Q_PROPERTY(QString emptyStateAction READ emptyStateAction NOTIFY rowsChanged)
    Q_PROPERTY(QString emptyStateActionAccessibleName READ emptyStateActionAccessibleName NOTIFY rowsChanged)

    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    // The row the keyboard is on; -1 for none.
    Q_PROPERTY(int currentRow READ currentRow NOTIFY selectionChanged)

    Q_PROPERTY(bool isImporting READ isImporting NOTIFY importingChanged)
    // The library's imports, this screen's or not: "Importing N of M"; empty while none runs.
    Q_PROPERTY(QString importProgressText READ importProgressText NOTIFY importProgressChanged)
    // Where choosing a folder to add starts: the download folder.
    Q_PROPERTY(QString importStartFolder READ importStartFolder NOTIFY vmChanged)
    Q_PROPERTY(QStringList mediaNameFilters READ mediaNameFilters CONSTANT)

    Q_PROPERTY(bool trashPending READ trashPending NOTIFY trashChanged)
    Q_PROPERTY(QString trashTitle READ trashTitle NOTIFY trashChanged)
    Q_PROPERTY(QString trashMessage READ trashMessage CONSTANT)

    Q_PROPERTY(bool newTagPending READ newTagPending NOTIFY newTagChanged)
    Q_PROPERTY(QString newTagName READ newTagName WRITE setNewTagName NOTIFY newTagChanged)
    Q_PROPERTY(QString newTagMessage READ newTagMessage CONSTANT)

    Q_PROPERTY(bool locatePending READ locatePending NOTIFY locateChanged)
    Q_PROPERTY(QString locateTitle READ locateTitle NOTIFY locateChanged)
    Q_PROPERTY(QUrl locateFolder READ locateFolder NOTIFY locateChanged)

    Q_PROPERTY(bool hasNotice READ hasNotice NOTIFY noticeChanged)
    Q_PROPERTY(QString noticeTitle READ noticeTitle NOTIFY noticeChanged)
    Q_PROPERTY(QString noticeMessage READ noticeMessage NOTIFY noticeChanged)

    // The alert of a failed open or reveal.
    Q_PROPERTY(bool hasMediaNotice READ hasMediaNotice NOTIFY mediaNoticeChanged)
    Q_PROPERTY(QString mediaNoticeMessage READ mediaNoticeMessage NOTIFY mediaNoticeChanged)
    Q_PROPERTY(QString mediaNoticeAction READ mediaNoticeAction NOTIFY mediaNoticeChanged)
    Q_PROPERTY(QString mediaAlertTitle READ mediaAlertTitle CONSTANT)
    Q_PROPERTY(QString mediaDismissTitle READ mediaDismissTitle NOTIFY mediaNoticeChanged)
    // An open or a reveal under way, and what it is.
    Q_PROPERTY(bool mediaBusy READ mediaBusy NOTIFY mediaNoticeChanged)
    Q_PROPERTY(QString mediaProgressText READ mediaProgressText NOTIFY mediaNoticeChanged)

public:
    using Dependencies = LibraryMenuActions::Dependencies;

    explicit LibraryScreenModel(QObject* parent = nullptr);
    explicit LibraryScreenModel(Dependencies dependencies, QObject* parent = nullptr);
    ~LibraryScreenModel() override;

    AppViewModel* vm() const { return vm_; }
    void setVm(AppViewModel* vm);
    bool active() const { return active_; }
    void setActive(bool active);
    LibraryTableModel* table() const { return table_; }
    LibraryMenuModel* menu() const { return menu_; }
    // Opens and reveals files through `launcher` from now on (a screen the view
    // made, in a test that must open nothing for real).
    void setLauncher(std::shared_ptr<MediaOpener::Launching> launcher) { actions_->setLauncher(std::move(launcher)); }

    // ---- filter bar ----
    QString search() const { return rows_->search(); }
    void setSearch(const QString& search) { rows_->setSearch(search); }
    LibraryFilter filter() const { return rows_->filter(); }
    void setFilter(LibraryFilter filter) { rows_->setFilter(filter); }
    int filterIndex() const { return rows_->filterIndex(); }
    void setFilterIndex(int index) { rows_->setFilterIndex(index); }
    static QStringList filterLabels() { return LibraryRows::filterLabels(); }
    const std::optional<QString>& tagFilter() const { return rows_->tagFilter(); }
    bool showsTagPicker() const { return rows_->showsTagPicker(); }
    QStringList tagPickerLabels() const { return rows_->tagPickerLabels(); }
    int tagPickerIndex() const { return rows_->tagPickerIndex(); }
    static int tagPickerDividerAfter() { return 0; }
    void setTagPickerIndex(int index) { rows_->setTagPickerIndex(index); }
    QString countLabel() const { return rows_->countLabel(); }

    // ---- rows and sorting ----
    const QList<QUuid>& rows() const { return rows_->rows(); }
    const QList<LibrarySort>& sortOrder() const { return rows_->sortOrder(); }
    void setSortOrder(QList<LibrarySort> order) { rows_->setSortOrder(std::move(order)); }
    Q_INVOKABLE void sortByColumn(int column) { rows_->sortByColumn(column); }
    static QStringList columnTitles() { return LibraryRows::columnTitles(); }
    QStringList sortIndicators() const { return rows_->sortIndicators(); }
    QStringList headerAccessibleNames() const { return rows_->headerAccessibleNames(); }
    // The column's width in a table `available` wide whose header shows its
    // titles at `headerPointSize` (demibold) beside `headerChrome` of padding
    // and sort mark, and whose cells show their values at `cellPointSize`
    // between `cellPadding` in all.
    Q_INVOKABLE qreal columnWidth(int column, qreal available, qreal headerPointSize, qreal headerChrome,
                                  qreal cellPointSize, qreal cellPadding) {
        return columnWidths_->width(column, available, {headerPointSize, headerChrome, cellPointSize, cellPadding});
    }
    // The user dragged the column's header border to make it `width` wide.
    Q_INVOKABLE void chooseColumnWidth(int column, qreal width) { columnWidths_->choose(column, width); }

    bool rowsEmpty() const { return rows_->rowsEmpty(); }
    QString emptyStateTitle() const { return rows_->emptyStateTitle(); }
    QString emptyStateMessage() const { return rows_->emptyStateMessage(); }
    QString emptyStateAction() const { return rows_->emptyStateAction(); }
    QString emptyStateActionAccessibleName() const { return rows_->emptyStateActionAccessibleName(); }
    // "Show Everything", or "New Download".
    Q_INVOKABLE void performEmptyStateAction();
    Q_INVOKABLE void showEverything() { rows_->showEverything(); }

    // ---- selection ----
    const QSet<QUuid>& selection() const { return selection_->ids(); }
    int selectedCount() const { return selection_->count(); }
    int currentRow() const { return selection_->currentRow(); }
    Q_INVOKABLE void clickRow(int row, int modifiers) { selection_->clickRow(row, modifiers); }
    Q_INVOKABLE void clearSelection() { selection_->clear(); }
    Q_INVOKABLE void selectAll() { selection_->selectAll(); }
    Q_INVOKABLE void moveCurrent(int delta, bool extend) { selection_->moveCurrent(delta, extend); }
    Q_INVOKABLE void moveCurrentTo(int row, bool extend) { selection_->moveCurrentTo(row, extend); }
    Q_INVOKABLE bool navigate(int key, int modifiers, int pageRows) {
        return selection_->navigate(key, modifiers, pageRows);
    }

    // ---- the keys and the double-click ----
    Q_INVOKABLE void openRow(int row) { actions_->openRow(row); }
    Q_INVOKABLE void openSelection() { actions_->openSelection(); }
    Q_INVOKABLE void previewSelection() { actions_->previewSelection(); }
    Q_INVOKABLE void trashSelection() { actions_->trashSelection(); }

    // ---- context menu ----
    Q_INVOKABLE void openMenu(int row) { actions_->openMenu(row); }
    Q_INVOKABLE void openMenuForSelection() { actions_->openMenuForSelection(); }
    const QList<LibraryEntry>& menuEntries() const { return actions_->menuEntries(); }
    Q_INVOKABLE void locate() { actions_->locate(); }
    Q_INVOKABLE void play() { actions_->play(); }
    Q_INVOKABLE void preview() { actions_->preview(); }
    Q_INVOKABLE void reveal() { actions_->reveal(); }
    Q_INVOKABLE void copyLinks() { actions_->copyLinks(); }
    Q_INVOKABLE void downloadAgain() { actions_->downloadAgain(); }
    Q_INVOKABLE void removeFromLibrary() { actions_->removeFromLibrary(); }
    Q_INVOKABLE void requestTrash() { actions_->requestTrash(); }
    Q_INVOKABLE void toggleTag(const QString& tag) { actions_->toggleTag(tag); }
    Q_INVOKABLE void requestNewTag() { actions_->requestNewTag(); }

    // ---- dialogs ----
    bool trashPending() const { return dialogs_->trashPending(); }
    const QSet<QUuid>& pendingTrash() const { return dialogs_->pendingTrash(); }
    QString trashTitle() const { return dialogs_->trashTitle(); }
    static QString trashMessage() { return LibraryDialogs::trashMessage(); }
    Q_INVOKABLE void confirmTrash() { dialogs_->confirmTrash(); }
    Q_INVOKABLE void cancelTrash() { dialogs_->cancelTrash(); }

    bool newTagPending() const { return dialogs_->newTagPending(); }
    const QSet<QUuid>& newTagTargets() const { return dialogs_->newTagTargets(); }
    QString newTagName() const { return dialogs_->newTagName(); }
    void setNewTagName(const QString& name) { dialogs_->setNewTagName(name); }
    static QString newTagMessage() { return LibraryDialogs::newTagMessage(); }
    Q_INVOKABLE void addNewTag() { dialogs_->addNewTag(); }
    Q_INVOKABLE void cancelNewTag() { dialogs_->cancelNewTag(); }

    bool locatePending() const { return dialogs_->locatePending(); }
    QString locateTitle() const { return dialogs_->locateTitle(); }
    QUrl locateFolder() const { return dialogs_->locateFolder(); }
    Q_INVOKABLE void relinkTo(const QUrl& fileUrl) { dialogs_->relinkTo(fileUrl); }
    Q_INVOKABLE void cancelLocate() { dialogs_->cancelLocate(); }

    const std::optional<LibraryNotice>& notice() const { return dialogs_->notice(); }
    bool hasNotice() const { return notice().has_value(); }
    QString noticeTitle() const { return notice() ? notice()->title() : QString(); }
    QString noticeMessage() const { return notice() ? notice()->message() : QString(); }
    Q_INVOKABLE void dismissNotice() { dialogs_->dismissNotice(); }

    bool hasMediaNotice() const { return actions_->mediaActions().hasNotice(); }
    QString mediaNoticeMessage() const { return actions_->mediaActions().noticeValue().message; }
    QString mediaNoticeAction() const { return actions_->mediaNoticeAction(); }
    static QString mediaAlertTitle() { return MediaActionPresenter::alertTitle(); }
    QString mediaDismissTitle() const { return actions_->mediaActions().noticeValue().dismissTitle; }
    bool mediaBusy() const { return actions_->mediaActions().busy(); }
    QString mediaProgressText() const { return actions_->mediaActions().progressText(); }
    Q_INVOKABLE void performMediaFollowUp() { actions_->performMediaFollowUp(); }
    Q_INVOKABLE void dismissMediaNotice() { actions_->mediaActions().dismiss(); }

    // ---- import ----
    bool isImporting() const { return imports_->isImporting(); }
    static QStringList mediaNameFilters() { return LibraryImports::mediaNameFilters(); }
    Q_INVOKABLE void importFiles(const QList<QUrl>& urls) { imports_->importFiles(urls); }
    QString importProgressText() const { return imports_->progressText(); }
    QString importStartFolder() const;
    static QString importProgressText(bool importing, const LibraryService::ImportProgress& progress) {
        return LibraryImports::progressText(importing, progress);
    }
    Q_INVOKABLE void cancelImport() { imports_->cancel(); }
    Q_INVOKABLE bool acceptsDrop(const QList<QUrl>& urls) const { return LibraryImports::acceptsDrop(urls); }
    Q_INVOKABLE bool drop(const QList<QUrl>& urls) { return imports_->drop(urls); }

signals:
    void vmChanged();
    void activeChanged();
    void searchChanged();
    void filterChanged();
    void tagsChanged();
    void rowsChanged();
    // Fewer rows are coming: the table shows them from its top.
    void shorteningFromTop();
    void sortChanged();
    void selectionChanged();
    void importingChanged();
    void importProgressChanged();
    void trashChanged();
    void newTagChanged();
    void locateChanged();
    void noticeChanged();
    void mediaNoticeChanged();
    // The menu has been built: the view shows it at the pointer, or for the
    // keyboard at `row` (at the top of the table for -1).
    void menuReady(bool atPointer, int row);
    // The columns' widths may differ now: the table lays them out again.
    void columnWidthsChanged();

private:
    LibraryService* library() const;

    // Back to the initial view state. `rowsFollowed`: the rows have followed
    // the library all along, so only a changed sort or filter makes them anew.
    void resetViewState(bool rowsFollowed = false);

    LibraryTableModel* table_;
    LibraryMenuModel* menu_;
    LibraryImports* imports_;
    LibraryDialogs* dialogs_;
    LibraryRows* rows_;
    LibrarySelection* selection_;
    LibraryMenuActions* actions_;
    LibraryColumnWidths* columnWidths_;

    QPointer<AppViewModel> vm_;
    bool active_ = true;
};

}  // namespace quorvel

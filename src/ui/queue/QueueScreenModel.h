#pragma once

#include "MediaActionPresenter.h"
#include "PlainTextClipboard.h"
#include "QueueContents.h"
#include "QueueListModel.h"
#include "QueueMenuModel.h"
#include "QueueRowActions.h"
#include "QueueRowCommands.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>

namespace quorvel {

class AppViewModel;
class DownloadEngine;

// The Queue screen: the engine's queue through one of four filters with its
// count caption, the rows (QueueListModel), the keyboard focus and its arrow-key
// movement, deleting rows by their position on screen, the two clearing
// actions with the confirmation of "Clear All", the empty states, and every
// row action (engine operations, Copy Link, opening and showing files with the
// alert when that fails). Nothing here deletes a downloaded file.
//
// The view state (filter, focus, confirmation) lives while the screen is shown:
// hiding it (`active` off) starts the next showing afresh. GUI thread only.
class QueueScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorvel::AppViewModel* vm READ vm WRITE setVm NOTIFY vmChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(quorvel::QueueListModel* rows READ rows CONSTANT)
    Q_PROPERTY(quorvel::QueueMenuModel* menu READ menu CONSTANT)
    Q_PROPERTY(quorvel::MediaActionPresenter* mediaActions READ mediaActions CONSTANT)

    // Index into `filterLabels`: "Active", "Failed", "Completed", "All".
    Q_PROPERTY(int filter READ filterIndex WRITE setFilterIndex NOTIFY filterChanged)
    Q_PROPERTY(QStringList filterLabels READ filterLabels CONSTANT)
    Q_PROPERTY(QString countSummary READ countSummary NOTIFY contentsChanged)
    // The queue holds anything: the filter row and the clearing actions show.
    Q_PROPERTY(bool hasItems READ hasItems NOTIFY contentsChanged)
    // The filter leaves nothing of a non-empty queue.
    Q_PROPERTY(bool filteredEmpty READ filteredEmpty NOTIFY contentsChanged)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY contentsChanged)
    Q_PROPERTY(bool hasCompletedItems READ hasCompletedItems NOTIFY contentsChanged)

    Q_PROPERTY(QString focusedItemID READ focusedItemIDText WRITE setFocusedItemIDText NOTIFY focusChanged)
    // The focused row's position in `rows`, -1 when it is not listed.
    Q_PROPERTY(int focusedRow READ focusedRow NOTIFY focusChanged)

    // The badges' fixed help texts.
    Q_PROPERTY(QString sponsorBlockHelp READ sponsorBlockHelp CONSTANT)
    Q_PROPERTY(QString conversionHelp READ conversionHelp CONSTANT)
    Q_PROPERTY(QString conversionAccessibleName READ conversionAccessibleName CONSTANT)

    // The row under the pointer, -1 while the pointer is not over the list
    // (QueueRowHeight keeps the rows around it from moving).
    Q_PROPERTY(int pointerRow READ pointerRow NOTIFY pointerRowChanged)

    Q_PROPERTY(bool showingClearConfirm READ showingClearConfirm NOTIFY clearConfirmChanged)
    Q_PROPERTY(QString clearConfirmMessage READ clearConfirmMessage NOTIFY clearConfirmChanged)

public:
    using Desktop = QueueRowCommands::Desktop;

    explicit QueueScreenModel(QObject* parent = nullptr);
    explicit QueueScreenModel(Desktop desktop, QObject* parent = nullptr);
    ~QueueScreenModel() override;

    AppViewModel* vm() const { return vm_; }
    void setVm(AppViewModel* vm);
    DownloadEngine* engine() const;
    bool active() const { return active_; }
    void setActive(bool active);
    QueueListModel* rows() const { return rows_; }
    QueueMenuModel* menu() const { return menu_; }
    MediaActionPresenter* mediaActions() const { return commands_.mediaActions(); }
    void setClipboard(std::shared_ptr<PlainTextClipboard> clipboard) { commands_.setClipboard(std::move(clipboard)); }
    // Opens and shows files through `launcher` from now on (a screen the view
    // made keeps the desktop's until then).
    void setLauncher(std::shared_ptr<MediaOpener::Launching> launcher) {
        commands_.mediaActions()->setLauncher(std::move(launcher));
    }

    QueueFilter filter() const { return rows_->filter(); }
    void setFilter(QueueFilter filter);
    int filterIndex() const;
    void setFilterIndex(int index);
    static QStringList filterLabels();

    QString countSummary() const;
    bool hasItems() const { return rows_->queueSize() > 0; }
    bool filteredEmpty() const { return hasItems() && rows_->rowCount() == 0; }
    QString emptyMessage() const { return QueueFilters::emptyMessage(filter()); }
    bool hasCompletedItems() const { return rows_->counts().completed > 0; }

    const std::optional<QUuid>& focusedItemID() const { return focusedItemID_; }
    void setFocusedItemID(const std::optional<QUuid>& id);
    QString focusedItemIDText() const;
    void setFocusedItemIDText(const QString& id);
    int focusedRow() const;

    static QString sponsorBlockHelp() { return QueueRowPresenter::sponsorBlockHelp(); }
    static QString conversionHelp() { return QueueRowPresenter::editorConversionHelp(); }
    static QString conversionAccessibleName() { return QueueRowPresenter::editorConversionAccessibleName(); }

    bool showingClearConfirm() const { return showingClearConfirm_; }
    QString clearConfirmMessage() const;

    // ---- keyboard ----
    // Up (-1) or down (+1) through the rows on screen, wrapping at either end;
    // without a listed focused row the first row takes the focus.
    Q_INVOKABLE void focusNeighbour(int step);
    // Removes the rows at these positions on screen, in one removal.
    Q_INVOKABLE void deleteRows(const QList<int>& positions);
    Q_INVOKABLE void deleteFocused();
    // Return or Space: the focused row's primary button, when it has an enabled one.
    Q_INVOKABLE void runFocusedPrimary();
    // A row has come on screen: what lies beside its file is looked at again.
    Q_INVOKABLE void rowShown(const QString& id);

    // ---- the pointer ----
    int pointerRow() const { return pointerRow_; }
    // The pointer moved over the list (`inside`) onto `row`, or left it;
    // `rowBelow` is the row a spacing further down (-1: none). No row under it
    // but one below (between two rows) keeps the row it was over; none below
    // either, or a row past the last, is over none.
    Q_INVOKABLE void pointerAt(bool inside, int row, int rowBelow);

    // ---- the screen's actions ----
    Q_INVOKABLE void showAll();
    Q_INVOKABLE void startNewDownload();
    Q_INVOKABLE void clearCompleted();
    Q_INVOKABLE void requestClearAll();
    Q_INVOKABLE void confirmClearAll();
    Q_INVOKABLE void cancelClearAll();

    // ---- the rows' actions ----
    // `action` is a QueueAction; an item that has left the queue is ignored.
    Q_INVOKABLE void perform(const QString& id, int action);
    void perform(const QUuid& id, QueueAction action);
    Q_INVOKABLE void openIfPlayable(const QString& id);
    // Fills `menu` for the row; false when the item is gone.
    Q_INVOKABLE bool prepareMenu(const QString& id);
    // The row the menu was filled for.
    Q_INVOKABLE QString menuItemID() const { return menuItemID_.toString(QUuid::WithoutBraces); }

signals:
    void vmChanged();
    void activeChanged();
    void filterChanged();
    void contentsChanged();
    void focusChanged();
    void clearConfirmChanged();
    void pointerRowChanged();
    // What the row of this item shows is about to change (before its view hears of it).
    void rowContentChanging(const QString& id);

private:
    void resetViewState();
    void setShowingClearConfirm(bool showing);

    QPointer<AppViewModel> vm_;
    QueueListModel* rows_;
    QueueMenuModel* menu_;
    QueueRowCommands commands_;
    bool active_ = true;
    std::optional<QUuid> focusedItemID_;
    bool showingClearConfirm_ = false;
    QUuid menuItemID_;
    int pointerRow_ = -1;
};

}  // namespace quorvel

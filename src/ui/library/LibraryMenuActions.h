#pragma once

#include "AppViewModel.h"
#include "LibraryDialogs.h"
#include "LibraryMenuModel.h"
#include "LibraryRows.h"
#include "LibrarySelection.h"
#include "Lifetime.h"
#include "MediaActionPresenter.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>

namespace quorvel {

// What the Library screen does with its entries: the context menu, built for
// the row clicked or the selection, and its actions; opening, previewing and
// trashing the selection from the keyboard; the alert of a failed open or reveal.
class LibraryMenuActions : public QObject {
    Q_OBJECT

public:
    struct Dependencies {
        // Opens and reveals files. Default: the desktop's.
        std::shared_ptr<MediaOpener::Launching> launcher;
        // Where the presenter's results come back. Default: the application's event loop.
        std::shared_ptr<MainThreadExecutor> mainThread;
        // Puts plain text on the clipboard. Default: the application's clipboard.
        std::function<void(const QString&)> copyText;
    };

    LibraryMenuActions(Dependencies dependencies, const LibraryRows& rows, LibrarySelection& selection,
                       LibraryMenuModel* menu, LibraryDialogs* dialogs, QObject* parent = nullptr);
    ~LibraryMenuActions() override;

    void setVm(AppViewModel* vm) { vm_ = vm; }
    // The screen starts afresh: the menu empties, the media alert closes, work
    // under way reports nowhere.
    void reset();

    MediaActionPresenter& mediaActions() const { return *mediaActions_; }
    // Opens and reveals files through `launcher` from now on.
    void setLauncher(std::shared_ptr<MediaOpener::Launching> launcher);

    // Return and a double-click: opens the newest of the entries addressed.
    void openRow(int row);
    void openSelection();
    // Space: opens the entry in the default application.
    void previewSelection();
    // Delete: asks to move the selected files to the trash.
    void trashSelection();

    // Builds the menu for the row clicked (-1: beside every row): the whole
    // selection when the row is part of it, else the row alone.
    void openMenu(int row);
    // The menu for the selection (the Menu key, Shift+F10), shown at its current
    // row, or else at its first row.
    void openMenuForSelection();
    const QList<LibraryEntry>& menuEntries() const { return menuEntries_; }
    void locate();
    void play();
    void preview();
    void reveal();
    void copyLinks();
    void downloadAgain();
    void removeFromLibrary();
    void requestTrash();
    // A tag of the Tags submenu: taken off every present entry when all carry
    // it, else given to all of them.
    void toggleTag(const QString& tag);
    void requestNewTag();

    // The media alert's follow-up: for an entry whose file is not where it was
    // saved, "Locate…" as in the menu; else the presenter's own.
    QString mediaNoticeAction() const;
    void performMediaFollowUp();

signals:
    // The menu has been built: the view shows it at the pointer, or for the
    // keyboard at `row` (at the top of the table for -1).
    void menuReady(bool atPointer, int row);
    void mediaNoticeChanged();

private:
    LibraryService* library() const;
    // The library's entries of these ids, in library order (ids of no entry skipped).
    QList<LibraryEntry> entries(const QSet<QUuid>& ids) const;
    void buildMenu(QList<LibraryEntry> entries, bool atPointer, int row);
    QList<LibraryEntry> presentMenuEntries() const;
    void open(const LibraryEntry& entry);
    // The entry the media notice is about when its file is not where it was saved.
    std::optional<QUuid> entryToLocate() const;
    // Work that outlives a call holds this weakly.
    LifetimeWatch alive() const { return lifetime_.watch(); }

    const LibraryRows& rows_;
    LibrarySelection& selection_;
    LibraryMenuModel* menu_;
    LibraryDialogs* dialogs_;
    std::shared_ptr<MediaOpener::Launching> launcher_;
    std::shared_ptr<MainThreadExecutor> mainThread_;
    std::function<void(const QString&)> copyText_;
    std::unique_ptr<MediaActionPresenter> mediaActions_;
    QPointer<AppViewModel> vm_;

    QList<LibraryEntry> menuEntries_;

    LifetimeToken lifetime_;
};

}  // namespace quorvel

#pragma once

#include "LibraryNotice.h"
#include "LibraryService.h"
#include "Lifetime.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

namespace quorvel {

// The Library screen's dialogs: the Move-to-Trash confirmation, the New Tag
// name, the Locate file choice, and the alert that reports what failed.
class LibraryDialogs : public QObject {
    Q_OBJECT

public:
    // The files of these ids left the library for the trash.
    using Trashed = std::function<void(const QSet<QUuid>& gone)>;

    LibraryDialogs(Trashed trashed, QObject* parent = nullptr);

    void setLibrary(LibraryService* library) { library_ = library; }
    // The screen starts afresh: every dialog closes, work under way reports nowhere.
    // Announces nothing; the caller does.
    void reset();

    bool trashPending() const { return !pendingTrash_.isEmpty(); }
    const QSet<QUuid>& pendingTrash() const { return pendingTrash_; }
    void setPendingTrash(const QSet<QUuid>& ids);
    QString trashTitle() const;
    static QString trashMessage();
    void confirmTrash();
    void cancelTrash() { setPendingTrash({}); }

    bool newTagPending() const { return !newTagTargets_.isEmpty(); }
    const QSet<QUuid>& newTagTargets() const { return newTagTargets_; }
    // Asks for a new tag's name for these entries.
    void requestNewTag(const QSet<QUuid>& targets);
    QString newTagName() const { return newTagName_; }
    void setNewTagName(const QString& name);
    static QString newTagMessage();
    void addNewTag();
    void cancelNewTag();

    bool locatePending() const { return locateTarget_.has_value(); }
    void requestLocate(const QUuid& id);
    QString locateTitle() const;
    QUrl locateFolder() const;
    // A file that is not audio or video is refused with a notice.
    void relinkTo(const QUrl& fileUrl);
    void cancelLocate();

    const std::optional<LibraryNotice>& notice() const { return notice_; }
    void setNotice(std::optional<LibraryNotice> notice);
    void dismissNotice();

signals:
    void trashChanged();
    void newTagChanged();
    void locateChanged();
    void noticeChanged();

private:
    const IndexedEntry* locateEntry() const;

    Trashed trashed_;
    QPointer<LibraryService> library_;
    QSet<QUuid> pendingTrash_;
    QSet<QUuid> newTagTargets_;
    QString newTagName_;
    std::optional<QUuid> locateTarget_;
    std::optional<LibraryNotice> notice_;
    LifetimeToken lifetime_;
};

}  // namespace quorvel

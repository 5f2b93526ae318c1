#pragma once

#include "LibraryEntry.h"
#include "LibraryService.h"

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUuid>

namespace quorvel {

// One item of the Library's context menu or of its Tags submenu.
struct LibraryMenuItem {
    enum class Action {
        locate,
        play,
        preview,
        reveal,
        tags,  // the submenu
        copyLink,
        downloadAgain,
        remove,
        moveToTrash,
        toggleTag,
        newTag,
        divider,
    };

    Action action = Action::divider;
    QString title;  // empty for a divider
    bool shown = true;
    bool enabled = true;
    bool checked = false;      // a tag every addressed entry carries
    bool destructive = false;  // Move to Trash…
    QString tag;               // toggleTag: the tag

    friend bool operator==(const LibraryMenuItem&, const LibraryMenuItem&) = default;
};

// The menu a secondary click opens on the Library table, for the entries it
// addresses, built anew each time it opens: which items show, which are enabled,
// and the Tags submenu with the tags every addressed entry carries checked.
class LibraryMenuModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The Library screen's model makes its menu.")
    Q_PROPERTY(bool showsLocate READ showsLocate NOTIFY changed)
    // Play and Preview show together.
    Q_PROPERTY(bool showsPlay READ showsPlay NOTIFY changed)
    Q_PROPERTY(bool revealEnabled READ revealEnabled NOTIFY changed)
    Q_PROPERTY(bool tagsEnabled READ tagsEnabled NOTIFY changed)
    Q_PROPERTY(bool copyLinkEnabled READ copyLinkEnabled NOTIFY changed)
    Q_PROPERTY(bool showsDownloadAgain READ showsDownloadAgain NOTIFY changed)
    // The tag items of the Tags submenu, in order, and whether each is checked.
    Q_PROPERTY(QStringList tagTitles READ tagTitles NOTIFY changed)
    Q_PROPERTY(QList<bool> tagChecked READ tagChecked NOTIFY changed)

public:
    using Action = LibraryMenuItem::Action;

    // The context menu for `entries` (in library order), every item with whether it
    // shows and is enabled.
    static QList<LibraryMenuItem> build(const QList<LibraryEntry>& entries, const QSet<QUuid>& missingIDs);
    // The Tags submenu for `present`: one item per tag in use (checked when every
    // entry carries it), a divider when there is any, then "New Tag…".
    static QList<LibraryMenuItem> buildTags(const QList<LibraryEntry>& present, const QStringList& allTags,
                                            const LibraryService::TagMap& tagsByID);

    explicit LibraryMenuModel(QObject* parent = nullptr);

    void setItems(QList<LibraryMenuItem> items, QList<LibraryMenuItem> tagItems);
    const QList<LibraryMenuItem>& items() const { return items_; }
    const QList<LibraryMenuItem>& tagItems() const { return tagItems_; }
    // The item of `action` (a divider when there is none).
    LibraryMenuItem item(Action action) const;

    bool showsLocate() const { return item(Action::locate).shown; }
    bool showsPlay() const { return item(Action::play).shown; }
    bool revealEnabled() const { return item(Action::reveal).enabled; }
    bool tagsEnabled() const { return item(Action::tags).enabled; }
    bool copyLinkEnabled() const { return item(Action::copyLink).enabled; }
    bool showsDownloadAgain() const { return item(Action::downloadAgain).shown; }
    QStringList tagTitles() const;
    QList<bool> tagChecked() const;

signals:
    void changed();

private:
    QList<LibraryMenuItem> items_;
    QList<LibraryMenuItem> tagItems_;
};

}  // namespace quorvel

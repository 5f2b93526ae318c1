/*
 * Works out the Library's context menu and its Tags submenu as lists of items, and holds the
 * latest pair for QML to read. build and buildTags are static and work from their arguments alone;
 * setItems stores a pair of lists and signals once for both. The getters look an item up by its
 * action, which is why build keeps an item that should not show in the list with shown off.
 */
#include "LibraryMenuModel.h"

#include <algorithm>

namespace quorvel {

QList<LibraryMenuItem> LibraryMenuModel::build(const QList<LibraryEntry>& entries, const QSet<QUuid>& missingIDs) {
    QList<LibraryEntry> present;
    bool hasLink = false;
    for (const LibraryEntry& entry : entries) {
        if (!missingIDs.contains(entry.id)) present.append(entry);
        // Links count from missing entries too. With three entries of which one is missing,
        // present holds two, yet a link on the missing one still enables Copy Link.
        hasLink |= entry.sourceURL.has_value();
    }
    // Null for no entry or several, which hides Locate, Play, Preview and Download Again. It
    // points into entries, so it must not outlive the call.
    const LibraryEntry* single = entries.size() == 1 ? &entries.front() : nullptr;
    const bool singleMissing = single && missingIDs.contains(single->id);
    const bool singlePresent = single && !singleMissing;

    const auto item = [](Action action, QString title, bool shown, bool enabled) {
        LibraryMenuItem made;
        made.action = action;
        made.title = std::move(title);
        made.shown = shown;
        made.enabled = enabled;
        return made;
    };
    QList<LibraryMenuItem> items{
        item(Action::locate, tr("Locate…"), singleMissing, true),
        item(Action::play, tr("Play"), singlePresent, true),
        item(Action::preview, tr("Preview"), singlePresent, true),
        item(Action::reveal, tr("Show in File Manager"), true, !present.isEmpty()),
        item(Action::tags, tr("Tags"), true, !present.isEmpty()),
        item(Action::divider, {}, true, true),
        item(Action::copyLink, tr("Copy Link"), true, hasLink),
        item(Action::downloadAgain, tr("Download Again…"), single && single->sourceURL.has_value(), true),
        item(Action::divider, {}, true, true),
        item(Action::remove, tr("Remove from Library"), true, true),
        item(Action::moveToTrash, tr("Move to Trash…"), true, true),
    };
    // Relies on Move to Trash being the last item of the list above.
    items.back().destructive = true;
    return items;
}

QList<LibraryMenuItem> LibraryMenuModel::buildTags(const QList<LibraryEntry>& present, const QStringList& allTags,
                                                   const LibraryService::TagMap& tagsByID) {
    QList<LibraryMenuItem> items;
    for (const QString& tag : allTags) {
        LibraryMenuItem item;
        item.action = Action::toggleTag;
        item.title = tag;
        item.tag = tag;
        // Carried by every entry of the list (an empty list carries nothing).
        item.checked = !present.isEmpty() && std::all_of(present.cbegin(), present.cend(), [&](const LibraryEntry& e) {
            // An entry without a record in the map carries no tags, so it unchecks the tag. With
            // one entry tagged x and y and another tagged x, x is checked and y is not.
            const auto tags = tagsByID.constFind(e.id);
            return tags != tagsByID.cend() && tags->contains(tag);
        });
        items.append(item);
    }
    if (!allTags.isEmpty()) items.append(LibraryMenuItem{});
    LibraryMenuItem newTag;
    newTag.action = Action::newTag;
    newTag.title = tr("New Tag…");
    items.append(newTag);
    return items;
}

LibraryMenuModel::LibraryMenuModel(QObject* parent) : QObject(parent) {}

void LibraryMenuModel::setItems(QList<LibraryMenuItem> items, QList<LibraryMenuItem> tagItems) {
    items_ = std::move(items);
    tagItems_ = std::move(tagItems);
    emit changed();
}

LibraryMenuItem LibraryMenuModel::item(Action action) const {
    for (const LibraryMenuItem& each : items_)
        if (each.action == action) return each;
    LibraryMenuItem none;
    // A default item is shown and enabled, so both are switched off for the getters that ask about
    // an absent action.
    none.shown = none.enabled = false;
    return none;
}

QStringList LibraryMenuModel::tagTitles() const {
    QStringList titles;
    for (const LibraryMenuItem& each : tagItems_)
        if (each.action == Action::toggleTag) titles.append(each.tag);
    return titles;
}

// Picks items by the same test as tagTitles, so that one index means the same tag in both lists.
QList<bool> LibraryMenuModel::tagChecked() const {
    QList<bool> checked;
    for (const LibraryMenuItem& each : tagItems_)
        if (each.action == Action::toggleTag) checked.append(each.checked);
    return checked;
}

}  // namespace quorvel

#pragma once

#include "AppTheme.h"
#include "DownloadItem.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// What a queue action does: one engine operation on the item, copying its
// link, or opening or showing its file. None deletes a file on disk.
enum class QueueAction { pause, resume, retry, restartDownload, open, reveal, copyLink, remove };

// One button or menu entry of a queue row, as a view lays it out.
struct QueueActionDescriptor {
    QueueAction action = QueueAction::remove;
    QString text;    // empty for a glyph-only button
    QString symbol;  // empty for a text-only button
    ThemeColor tint = ThemeColor::accent;
    QString help;            // the hover help; may be empty
    QString accessibleName;  // names the item
    QString accessibleHint;
    bool enabled = true;
    bool destructive = false;
    // Work under way: a small spinner stands in the button's place.
    bool busy = false;
    friend bool operator==(const QueueActionDescriptor&, const QueueActionDescriptor&) = default;
};

// A context menu line: an entry, or a divider.
struct QueueMenuEntry {
    bool separator = false;
    QueueActionDescriptor entry;
    friend bool operator==(const QueueMenuEntry&, const QueueMenuEntry&) = default;
};

// The buttons, context menu and double click of a queue row, by the item's
// status. Pure functions of the item: they never check the engine or the disk.
namespace QueueRowActions {

// The button whose meaning follows the status; none for queued items and
// completed items without a file.
std::optional<QueueActionDescriptor> primary(const DownloadItem& item);
// The buttons beside it, left to right.
QList<QueueActionDescriptor> secondary(const DownloadItem& item);
// The trash button, in every status.
QueueActionDescriptor deleteButton(const DownloadItem& item);
// The context menu, top to bottom.
QList<QueueMenuEntry> menu(const DownloadItem& item);
// A double click opens the file of a completed or trim-failed item that has one.
bool opensOnDoubleClick(const DownloadItem& item);

// The tray's recent rows: glyph buttons only, named with the item's title.
// The controls whose meaning follows the status, left to right (none for
// queued items and completed items without a file).
QList<QueueActionDescriptor> compactControls(const DownloadItem& item);
// The remove button after them, in every status.
QueueActionDescriptor compactRemove(const DownloadItem& item);
// The recent row's context menu: the file's entries, then Copy Link.
QList<QueueMenuEntry> compactMenu(const DownloadItem& item);

}  // namespace QueueRowActions
}  // namespace quorvel

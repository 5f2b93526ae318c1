#pragma once

#include "AppSettings.h"
#include "DownloadItem.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <functional>

namespace quorvel {

// What the download engine needs of the state files: the queue, the settings it
// schedules with, and the job workspaces of items it lets go. Operations run one
// at a time, in the order asked for, away from the caller's thread; each `done`
// runs there too, so the caller hops back to its own thread.
class QueueStoring {
public:
    virtual ~QueueStoring() = default;

    // The items kept and whether they are on disk.
    using Saved = std::function<void(const QList<DownloadItem>& kept, bool written)>;

    virtual void loadItems(std::function<void(const QList<DownloadItem>&)> done) = 0;
    // Prunes old history and writes the rest; `done` gets the kept list and
    // whether it was written.
    virtual void saveItems(QList<DownloadItem> items, Saved done) = 0;
    virtual void loadSettings(std::function<void(const AppSettings&)> done) = 0;
    virtual void cleanupWorkspace(const QUuid& itemID, std::function<void()> done = {}) = 0;
    virtual QString workspaceBaseDirectory() const = 0;
};

}  // namespace quorvel

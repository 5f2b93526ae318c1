/*
 * Adapts a shared FileStore to the QueueStoring interface, keeping no queue state of its own.
 */
#pragma once

#include "FileStore.h"
#include "QueueStoring.h"

#include <memory>

namespace quorvel {

// The queue's side of the shared file store.
class LiveQueueStore final : public QueueStoring {
public:
    // `store` must not be null: the forwarding methods dereference it without a check.
    explicit LiveQueueStore(std::shared_ptr<FileStore> store) : store_(std::move(store)) {}

    void loadItems(std::function<void(const QList<DownloadItem>&)> done) override;
    void saveItems(QList<DownloadItem> items, Saved done) override;
    void loadSettings(std::function<void(const AppSettings&)> done) override;
    // The empty default applies to calls through this type, not through QueueStoring.
    void cleanupWorkspace(const QUuid& itemID, std::function<void()> done = {}) override;
    QString workspaceBaseDirectory() const override { return store_->workspaceBaseDirectory(); }

    const std::shared_ptr<FileStore>& fileStore() const { return store_; }

private:
    const std::shared_ptr<FileStore> store_;
};

}  // namespace quorvel

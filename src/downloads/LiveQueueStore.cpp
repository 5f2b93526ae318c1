/*
 * Forwards each request to the shared store and moves the callback along, so the store decides
 * when and where it answers.
 */
#include "LiveQueueStore.h"

namespace quorvel {

void LiveQueueStore::loadItems(std::function<void(const QList<DownloadItem>&)> done) {
    store_->loadItems(std::move(done));
}

// `items` is moved on, so forwarding adds no list copy.
void LiveQueueStore::saveItems(QList<DownloadItem> items, Saved done) {
    store_->saveItems(std::move(items), std::move(done));
}

void LiveQueueStore::loadSettings(std::function<void(const AppSettings&)> done) {
    store_->loadSettings(std::move(done));
}

void LiveQueueStore::cleanupWorkspace(const QUuid& itemID, std::function<void()> done) {
    store_->cleanupWorkspace(itemID, std::move(done));
}

}  // namespace quorvel

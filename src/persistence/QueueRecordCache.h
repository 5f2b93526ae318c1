#pragma once

#include "CompactQueueRecord.h"
#include "DownloadItem.h"
#include "EncodedRecordCache.h"

namespace quorvel {

// "queue.json" as the last save wrote it: each item's compact record and its
// encoded bytes, so that a save encodes again only the items whose records
// changed since. Not thread-safe: the file store uses it from its worker only.
class QueueRecordCache {
public:
    // The whole "queue.json" for `items` in their order; items no longer among
    // them are forgotten. Fails, changing nothing, when a record holds a number
    // JSON cannot express.
    JsonResult<QByteArray> encodeFile(const QList<DownloadItem>& items, qint64 version, Timestamp updatedAt) {
        return records_.encodeFile(items, &CompactQueueRecord::fromItem, version, updatedAt);
    }

    // How many records the last encodeFile encoded afresh.
    qsizetype lastEncodedCount() const { return records_.lastEncodedCount(); }

private:
    EncodedRecordCache<CompactQueueRecord> records_;
};

}  // namespace quorvel

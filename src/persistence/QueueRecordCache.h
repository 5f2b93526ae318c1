#pragma once

#include "CompactQueueRecord.h"
#include "DownloadItem.h"
#include "Json.h"
#include "Timestamp.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QUuid>

namespace quorvel {

// The queue file as the last save wrote it, record by record: each item's
// compact record and its encoded bytes, so that a save encodes again only the
// items whose records changed since (a save during downloads changes a few of
// hundreds). The bytes are those the whole list encoded at once would give.
// Not thread-safe: the file store uses it from its worker only.
class QueueRecordCache {
public:
    // The whole "queue.json" for `items` in their order; items no longer among
    // them are forgotten. Fails, changing nothing, when a record holds a number
    // JSON cannot express.
    JsonResult<QByteArray> encodeFile(const QList<DownloadItem>& items, qint64 version, Timestamp updatedAt);

    // How many records the last encodeFile encoded afresh.
    qsizetype lastEncodedCount() const { return lastEncoded_; }

private:
    struct Entry {
        CompactQueueRecord record;
        QByteArray bytes;
        quint64 generation = 0;  // the last encodeFile whose items held it
    };
    QHash<QUuid, Entry> entries_;
    quint64 generation_ = 0;
    qsizetype lastEncoded_ = 0;
};

}  // namespace quorvel

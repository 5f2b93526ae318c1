#include "QueueRecordCache.h"

#include "VersionedDocument.h"

namespace quorvel {

JsonResult<QByteArray> QueueRecordCache::encodeFile(const QList<DownloadItem>& items, qint64 version,
                                                    Timestamp updatedAt) {
    QHash<QUuid, Entry> next;
    next.reserve(items.size());
    QList<QByteArray> elements;
    elements.reserve(items.size());
    qsizetype encoded = 0;
    for (const DownloadItem& item : items) {
        CompactQueueRecord record = CompactQueueRecord::fromItem(item);
        const auto cached = entries_.constFind(item.id);
        if (cached != entries_.constEnd() && cached->record == record) {
            elements.append(cached->bytes);
            next.insert(item.id, *cached);
            continue;
        }
        JsonResult<QByteArray> bytes = Json::writeCompact(record.toJson());
        if (!bytes) return bytes.error();
        ++encoded;
        elements.append(bytes.value());
        next.insert(item.id, Entry{std::move(record), std::move(bytes).value()});
    }
    JsonResult<QByteArray> file = DocumentCodec::encodeListEnvelope(version, updatedAt, elements);
    if (!file) return file;
    entries_ = std::move(next);
    lastEncoded_ = encoded;
    return file;
}

}  // namespace quorvel

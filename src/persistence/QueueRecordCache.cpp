/*
 * Builds the whole queue file while encoding only items whose record differs from the cached one.
 * Each call takes a new generation number and stamps it on the entries it reuses; new encodings
 * wait in a side list and enter the cache once the envelope is built.
 */
#include "QueueRecordCache.h"

#include "VersionedDocument.h"

#include <utility>
#include <vector>

namespace quorvel {

JsonResult<QByteArray> QueueRecordCache::encodeFile(const QList<DownloadItem>& items, qint64 version,
                                                    Timestamp updatedAt) {
    const quint64 generation = ++generation_;
    QList<QByteArray> elements;
    elements.reserve(items.size());
    // Kept apart until the whole file is encoded, so a failure changes nothing.
    std::vector<std::pair<QUuid, Entry>> fresh;
    // Counts distinct ids, not items: an id counts when its entry first gets this call's stamp, so
    // ids a, b, a give 2.
    qsizetype seen = 0;
    for (const DownloadItem& item : items) {
        CompactQueueRecord record = CompactQueueRecord::fromItem(item);
        const auto cached = entries_.find(item.id);
        if (cached != entries_.end() && cached->record == record) {
            if (std::exchange(cached->generation, generation) != generation) ++seen;
            elements.append(cached->bytes);
            continue;
        }
        JsonResult<QByteArray> bytes = Json::writeCompact(record.toJson());
        if (!bytes) return bytes.error();
        elements.append(bytes.value());
        fresh.emplace_back(item.id, Entry{std::move(record), std::move(bytes).value(), generation});
    }
    JsonResult<QByteArray> file = DocumentCodec::encodeListEnvelope(version, updatedAt, elements);
    if (!file) return file;

    for (auto& [id, entry] : fresh) {
        const auto at = entries_.find(id);
        if (at == entries_.end() || at->generation != generation) ++seen;
        if (at == entries_.end())
            entries_.insert(id, std::move(entry));
        else
            *at = std::move(entry);
    }
    // Items no longer in the queue are forgotten.
    if (entries_.size() > seen) {
        // More entries than ids seen means some still carry an older stamp; with equal numbers
        // this sweep is skipped.
        for (auto it = entries_.begin(); it != entries_.end();)
            it = it->generation == generation ? std::next(it) : entries_.erase(it);
    }
    lastEncoded_ = qsizetype(fresh.size());
    return file;
}

}  // namespace quorvel

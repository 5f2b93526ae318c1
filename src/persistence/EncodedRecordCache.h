#pragma once

#include "Json.h"
#include "Timestamp.h"
#include "VersionedDocument.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QUuid>

#include <utility>
#include <vector>

namespace quorvel {

// A list file as the last save wrote it, record by record: each element's
// record and its encoded bytes, so that a save encodes again only the records
// that changed since (a save during downloads or after a delivery changes a few
// of hundreds or thousands). The bytes are those the whole list encoded at
// once would give. Elements are known by their `id`; a record is whatever
// `toRecord` makes of an element, compared with == and encoded with toJson().
// Not thread-safe: the file store uses it from its worker only.
template <class Record>
class EncodedRecordCache {
public:
    // The whole list file for `elements` in their order; elements no longer
    // among them are forgotten. Fails, changing nothing, when a record holds a
    // number JSON cannot express.
    template <class Element, class ToRecord>
    JsonResult<QByteArray> encodeFile(const QList<Element>& elements, const ToRecord& toRecord, qint64 version,
                                      Timestamp updatedAt);

    // How many records the last encodeFile encoded afresh.
    qsizetype lastEncodedCount() const { return lastEncoded_; }

private:
    struct Entry {
        Record record;
        QByteArray bytes;
        quint64 generation = 0;  // the last encodeFile whose elements held it
    };
    QHash<QUuid, Entry> entries_;
    quint64 generation_ = 0;
    qsizetype lastEncoded_ = 0;
};

template <class Record>
template <class Element, class ToRecord>
JsonResult<QByteArray> EncodedRecordCache<Record>::encodeFile(const QList<Element>& elements, const ToRecord& toRecord,
                                                              qint64 version, Timestamp updatedAt) {
    const quint64 generation = ++generation_;
    QList<QByteArray> encoded;
    encoded.reserve(elements.size());
    // Kept apart until the whole file is encoded, so a failure changes nothing.
    std::vector<std::pair<QUuid, Entry>> fresh;
    qsizetype seen = 0;
    for (const Element& element : elements) {
        decltype(auto) record = toRecord(element);
        const auto cached = entries_.find(element.id);
        if (cached != entries_.end() && cached->record == record) {
            if (std::exchange(cached->generation, generation) != generation) ++seen;
            encoded.append(cached->bytes);
            continue;
        }
        JsonResult<QByteArray> bytes = Json::writeCompact(record.toJson());
        if (!bytes) return bytes.error();
        encoded.append(bytes.value());
        fresh.emplace_back(element.id, Entry{Record(std::move(record)), std::move(bytes).value(), generation});
    }
    JsonResult<QByteArray> file = DocumentCodec::encodeListEnvelope(version, updatedAt, encoded);
    if (!file) return file;

    for (auto& [id, entry] : fresh) {
        const auto at = entries_.find(id);
        if (at == entries_.end() || at->generation != generation) ++seen;
        if (at == entries_.end())
            entries_.insert(id, std::move(entry));
        else
            *at = std::move(entry);
    }
    // Elements no longer in the list are forgotten.
    if (entries_.size() > seen) {
        for (auto it = entries_.begin(); it != entries_.end();)
            it = it->generation == generation ? std::next(it) : entries_.erase(it);
    }
    lastEncoded_ = qsizetype(fresh.size());
    return file;
}

}  // namespace quorvel

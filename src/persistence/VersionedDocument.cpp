/*
 * Builds the bytes of a state file and takes them apart again. The two encoders wrap a payload
 * with its version and date; the readers parse the whole text first and then check its shape, from
 * the strict envelope through the tolerant one to the bare array. A reader answers a syntax error
 * and a wrong shape alike with an absent value, so a caller can try one form after another on the
 * same bytes.
 */
#include "VersionedDocument.h"

namespace quorvel::DocumentCodec {

namespace {

// QJsonObject gives Undefined for a missing key and Null for a written null; both count as absent.
bool isAbsent(const QJsonValue& value) {
    return value.isUndefined() || value.isNull();
}

}  // namespace

JsonResult<QByteArray> encodeEnvelope(qint64 version, Timestamp updatedAt, const QJsonValue& data) {
    QJsonObject envelope;
    envelope.insert(QStringLiteral("version"), QJsonValue(version));
    envelope.insert(QStringLiteral("updatedAt"), Json::fromDate(updatedAt));
    envelope.insert(QStringLiteral("data"), data);
    return Json::writeCompact(envelope);
}

// Elements are copied in unparsed, so a malformed one would spoil the whole document. Elements 1
// and 2 with version 3 give {"data":[1,2], followed by the tail without its brace:
// "updatedAt":…,"version":3}.
JsonResult<QByteArray> encodeListEnvelope(qint64 version, Timestamp updatedAt, const QList<QByteArray>& elements) {
    // The writer sorts keys, so "data" comes before the other two.
    QJsonObject rest;
    rest.insert(QStringLiteral("version"), QJsonValue(version));
    rest.insert(QStringLiteral("updatedAt"), Json::fromDate(updatedAt));
    const JsonResult<QByteArray> tail = Json::writeCompact(rest);
    if (!tail) return tail;
    static const QByteArray head = QByteArrayLiteral("{\"data\":[");

    // An upper bound, so that the appends need no second allocation: the 2 is for "],", while the
    // comma counted for the last element and the tail's dropped brace go unused.
    qsizetype size = head.size() + 2 + tail.value().size();
    for (const QByteArray& element : elements) size += element.size() + 1;
    QByteArray out;
    out.reserve(size);
    out.append(head);
    for (qsizetype i = 0; i < elements.size(); ++i) {
        if (i > 0) out.append(',');
        out.append(elements[i]);
    }
    out.append("],");
    out.append(QByteArrayView(tail.value()).sliced(1));  // without its opening brace
    return out;
}

std::optional<QJsonObject> parseObject(const QByteArray& bytes) {
    const JsonResult<QJsonValue> parsed = Json::parse(bytes);
    if (!parsed || !parsed.value().isObject()) return std::nullopt;
    return parsed.value().toObject();
}

std::optional<VersionedDocument<QJsonValue>> readStrictEnvelope(const QByteArray& bytes) {
    const auto object = parseObject(bytes);
    if (!object) return std::nullopt;
    const auto version = Json::toInteger(object->value(QStringLiteral("version")));
    const auto updatedAt = Json::toDate(object->value(QStringLiteral("updatedAt")));
    const QJsonValue data = object->value(QStringLiteral("data"));
    // Only a missing "data" fails here; a written null passes and is left to the payload's reader.
    if (!version || !updatedAt || data.isUndefined()) return std::nullopt;
    return VersionedDocument<QJsonValue>{version.value(), updatedAt.value(), data};
}

std::optional<QJsonArray> readLenientEnvelope(const QByteArray& bytes) {
    const auto object = parseObject(bytes);
    if (!object) return std::nullopt;
    const QJsonValue version = object->value(QStringLiteral("version"));
    const QJsonValue updatedAt = object->value(QStringLiteral("updatedAt"));
    const QJsonValue data = object->value(QStringLiteral("data"));
    if (!isAbsent(version) && !Json::toInteger(version)) return std::nullopt;
    if (!isAbsent(updatedAt) && !Json::toDate(updatedAt)) return std::nullopt;
    if (!data.isArray()) return std::nullopt;
    return data.toArray();
}

std::optional<QJsonArray> readBareArray(const QByteArray& bytes) {
    const JsonResult<QJsonValue> parsed = Json::parse(bytes);
    // An object fails here and an array fails in parseObject, so no bytes pass as both forms.
    if (!parsed || !parsed.value().isArray()) return std::nullopt;
    return parsed.value().toArray();
}

}  // namespace quorvel::DocumentCodec

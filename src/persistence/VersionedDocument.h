#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QtGlobal>

#include "Json.h"
#include "Timestamp.h"

#include <optional>
#include <vector>

namespace quorvel {

// The envelope of every state file: {"version": <int>, "updatedAt": <date>, "data": <payload>}.
template <class T>
struct VersionedDocument {
    qint64 version = 1;
    Timestamp updatedAt;
    T data;
};

// One list element read on its own: absent when it could not be read as a record.
template <class T>
struct Failable {
    std::optional<T> value;
};

// The tolerant reading of an envelope whose payload is a list.
template <class T>
struct LenientDocument {
    std::vector<Failable<T>> data;

    // The readable records in file order.
    std::vector<T> restored() const {
        std::vector<T> out;
        out.reserve(data.size());
        for (const auto& element : data)
            if (element.value) out.push_back(*element.value);
        return out;
    }
};

namespace DocumentCodec {

// The envelope around `data`, as compact JSON with "/" escaped. Fails (with the
// reason) when the payload holds a number JSON cannot express.
JsonResult<QByteArray> encodeEnvelope(qint64 version, Timestamp updatedAt, const QJsonValue& data);

// The same bytes as encodeEnvelope over an array of these elements, each given
// already encoded as compact JSON with "/" escaped: the envelope is written
// around them in one pass. Fails only when `updatedAt` is not finite.
JsonResult<QByteArray> encodeListEnvelope(qint64 version, Timestamp updatedAt, const QList<QByteArray>& elements);

// Parses bytes whose top level must be an object; absent on any syntax error.
std::optional<QJsonObject> parseObject(const QByteArray& bytes);

// Strict envelope: all three keys, "version" an integer, "updatedAt" a number. Returns
// the envelope with its raw "data"; the payload is read by the caller.
std::optional<VersionedDocument<QJsonValue>> readStrictEnvelope(const QByteArray& bytes);

// Tolerant envelope: "version" and "updatedAt" may be missing or null but must have
// the right type when present; "data" must be an array. Returns that array.
std::optional<QJsonArray> readLenientEnvelope(const QByteArray& bytes);

// A bare top-level array (the older envelope-less form).
std::optional<QJsonArray> readBareArray(const QByteArray& bytes);

template <class T, class Reader>
std::optional<VersionedDocument<T>> decodeStrict(const QByteArray& bytes, Reader&& readPayload) {
    auto envelope = readStrictEnvelope(bytes);
    if (!envelope) return std::nullopt;
    std::optional<T> payload = readPayload(envelope->data);
    if (!payload) return std::nullopt;
    return VersionedDocument<T>{envelope->version, envelope->updatedAt, std::move(*payload)};
}

// Each element goes through `readElement` (QJsonValue -> std::optional<T>); a bad
// element costs only itself.
template <class T, class Reader>
std::optional<LenientDocument<T>> decodeLenient(const QByteArray& bytes, Reader&& readElement) {
    auto array = readLenientEnvelope(bytes);
    if (!array) return std::nullopt;
    LenientDocument<T> document;
    document.data.reserve(array->size());
    for (const QJsonValue& element : *array) document.data.push_back(Failable<T>{readElement(element)});
    return document;
}

// The legacy bare array, all or nothing: one unreadable element fails the whole read.
template <class T, class Reader>
std::optional<std::vector<T>> decodeBareArray(const QByteArray& bytes, Reader&& readElement) {
    auto array = readBareArray(bytes);
    if (!array) return std::nullopt;
    std::vector<T> out;
    out.reserve(array->size());
    for (const QJsonValue& element : *array) {
        std::optional<T> value = readElement(element);
        if (!value) return std::nullopt;
        out.push_back(std::move(*value));
    }
    return out;
}

}  // namespace DocumentCodec
}  // namespace quorvel

#include "VersionedDocument.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace quorvel::DocumentCodec {

namespace {

bool allFinite(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::Double:
            return std::isfinite(value.toDouble());
        case QJsonValue::Array:
            for (const QJsonValue& element : value.toArray())
                if (!allFinite(element)) return false;
            return true;
        case QJsonValue::Object: {
            const QJsonObject object = value.toObject();
            for (auto it = object.begin(); it != object.end(); ++it)
                if (!allFinite(it.value())) return false;
            return true;
        }
        default:
            return true;
    }
}

}  // namespace

std::optional<QByteArray> encodeValue(const QJsonValue& value) {
    if (!allFinite(value)) return std::nullopt;
    QByteArray json;
    if (value.isObject()) {
        json = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    } else if (value.isArray()) {
        json = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    } else {
        // QJsonDocument holds only containers; wrap a scalar and strip the brackets.
        json = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        json = json.mid(1, json.size() - 2);
    }
    // Outside strings compact JSON has no "/", so every one of them is inside a string.
    json.replace('/', "\\/");
    return json;
}

std::optional<QByteArray> encodeEnvelope(qint64 version, double updatedAt, const QJsonValue& data) {
    QJsonObject envelope;
    envelope.insert(QStringLiteral("version"), QJsonValue(version));
    envelope.insert(QStringLiteral("updatedAt"), updatedAt);
    envelope.insert(QStringLiteral("data"), data);
    return encodeValue(envelope);
}

std::optional<QJsonObject> parseObject(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    return document.object();
}

bool isIntegerNumber(const QJsonValue& value) {
    if (!value.isDouble()) return false;
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong || variant.typeId() == QMetaType::Int) return true;
    const double d = value.toDouble();
    // 2^63 itself is out of range; -2^63 is in.
    return std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0;
}

std::optional<VersionedDocument<QJsonValue>> readStrictEnvelope(const QByteArray& bytes) {
    const auto object = parseObject(bytes);
    if (!object) return std::nullopt;
    const QJsonValue version = object->value(QStringLiteral("version"));
    const QJsonValue updatedAt = object->value(QStringLiteral("updatedAt"));
    const QJsonValue data = object->value(QStringLiteral("data"));
    if (!isIntegerNumber(version) || !updatedAt.isDouble() || data.isUndefined()) return std::nullopt;
    return VersionedDocument<QJsonValue>{version.toInteger(), updatedAt.toDouble(), data};
}

std::optional<QJsonArray> readLenientEnvelope(const QByteArray& bytes) {
    const auto object = parseObject(bytes);
    if (!object) return std::nullopt;
    const QJsonValue version = object->value(QStringLiteral("version"));
    const QJsonValue updatedAt = object->value(QStringLiteral("updatedAt"));
    const QJsonValue data = object->value(QStringLiteral("data"));
    // Optional keys: missing and null both mean absent.
    const auto absent = [](const QJsonValue& v) { return v.isUndefined() || v.isNull(); };
    if (!absent(version) && !isIntegerNumber(version)) return std::nullopt;
    if (!absent(updatedAt) && !updatedAt.isDouble()) return std::nullopt;
    if (!data.isArray()) return std::nullopt;
    return data.toArray();
}

std::optional<QJsonArray> readBareArray(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
    return document.array();
}

}  // namespace quorvel::DocumentCodec

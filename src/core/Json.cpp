/*
 * Converts between JSON bytes, QJsonValue and typed values, reporting failure through JsonResult
 * instead of exceptions or defaults. Bytes enter through parse, and the readers then test a
 * value's JSON type before converting it; toDate, toUuid and toTextList build on the simpler
 * readers and pass their errors on. An error starts without a path and gains one as callers wrap
 * it with under on the way out. On the way back, writeCompact checks the whole tree with isFinite,
 * lets Qt serialize it and escapes the slashes last. The functions share no state, so they need no
 * setup.
 */
#include "Json.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace quorvel {

JsonError JsonError::typeMismatch(const QString& expected) {
    return {Kind::typeMismatch, QStringLiteral("Expected %1 but found another type.").arg(expected), {}};
}

// Builds the path from the inside out, one enclosing level per call. An index such as "[2]"
// attaches without a dot: "id" under "[2]" gives "[2].id", and that under "items" gives
// "items[2].id".
JsonError JsonError::under(const QString& key) const {
    JsonError copy = *this;
    if (copy.path.isEmpty())
        copy.path = key;
    else if (copy.path.startsWith(u'['))
        copy.path = key + copy.path;
    else
        copy.path = key + u'.' + copy.path;
    return copy;
}

QString JsonError::description() const {
    return path.isEmpty() ? message : path + QStringLiteral(": ") + message;
}

namespace Json {

namespace {

bool isHex(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

// Escapes "/" as "\/". In compact output a "/" can only occur inside a string,
// and it is never part of a multi-byte UTF-8 sequence, so every one is escaped.
QByteArray escapeSlashes(const QByteArray& json) {
    if (!json.contains('/')) return json;
    QByteArray out;
    // One extra byte per slash is the exact final size, so the loop never reallocates.
    out.reserve(json.size() + json.count('/'));
    for (char c : json) {
        if (c == '/') out.append('\\');
        out.append(c);
    }
    return out;
}

}  // namespace

JsonResult<QString> toText(const QJsonValue& value) {
    // Qt's toString would turn a non-text value into an empty string, so the type has to be tested
    // first.
    if (!value.isString()) return JsonError::typeMismatch(QStringLiteral("text"));
    return value.toString();
}

JsonResult<double> toNumber(const QJsonValue& value) {
    if (!value.isDouble()) return JsonError::typeMismatch(QStringLiteral("a number"));
    return value.toDouble();
}

JsonResult<qint64> toInteger(const QJsonValue& value) {
    if (!value.isDouble()) return JsonError::typeMismatch(QStringLiteral("an integer"));
    // Qt keeps integral numbers that fit 64 bits exact and gives them here; a
    // fraction or an out-of-range magnitude gives the fallback instead.
    bool integral = true;
    const qint64 first = value.toInteger(0);
    // A zero may be the real value or the fallback, so a second call with another fallback tells
    // them apart. For 0 both calls give 0 and the read succeeds; for 2.5 they give 0 and then 1,
    // so it fails.
    if (first == 0) integral = value.toInteger(1) == 0;
    if (!integral)
        return JsonError::dataCorrupted(
            QStringLiteral("Parsed JSON number <%1> does not fit in a 64-bit integer.").arg(value.toDouble()));
    return first;
}

JsonResult<bool> toBool(const QJsonValue& value) {
    if (!value.isBool()) return JsonError::typeMismatch(QStringLiteral("a Boolean"));
    return value.toBool();
}

JsonResult<QJsonObject> toObject(const QJsonValue& value) {
    if (!value.isObject()) return JsonError::typeMismatch(QStringLiteral("an object"));
    return value.toObject();
}

JsonResult<QJsonArray> toArray(const QJsonValue& value) {
    if (!value.isArray()) return JsonError::typeMismatch(QStringLiteral("an array"));
    return value.toArray();
}

JsonResult<Timestamp> toDate(const QJsonValue& value) {
    auto number = toNumber(value);
    if (!number) return number.error();
    if (!std::isfinite(number.value())) return JsonError::dataCorrupted(QStringLiteral("A date must be finite."));
    return Timestamp{number.value()};
}

JsonResult<QUuid> toUuid(const QJsonValue& value) {
    auto text = toText(value);
    if (!text) return text.error();
    if (auto uuid = parseUuid(text.value())) return *uuid;
    return JsonError::dataCorrupted(QStringLiteral("Attempted to decode UUID from invalid UUID string."));
}

JsonResult<QStringList> toTextList(const QJsonValue& value) {
    // An unreadable element fails the whole list, with its index already in the error's path.
    auto list = toList(value, toText);
    if (!list) return list.error();
    return QStringList(std::move(list).value());
}

std::optional<QUuid> parseUuid(QStringView text) {
    if (text.size() != 36) return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // These are the hyphens of the 8-4-4-4-12 grouping; the other 32 positions must be hex
        // digits. A braced UUID has 38 characters and already fails the length test.
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? text[i] != u'-' : !isHex(text[i])) return std::nullopt;
    }
    const QUuid uuid = QUuid::fromString(text);
    // The form check above already rules out every text Qt would reject.
    return uuid;
}

QString uuidText(const QUuid& uuid) {
    // Qt writes the hex digits in lower case, while the stored form is upper case.
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

bool isPresent(const QJsonObject& object, const QString& key) {
    const auto it = object.constFind(key);
    // A null counts as absent, which lets readOptional and readLenient treat it like a missing
    // key.
    return it != object.constEnd() && !(*it).isNull() && !(*it).isUndefined();
}

QJsonValue fromDate(Timestamp date) {
    return QJsonValue(date.secondsSinceReferenceDate);
}

QJsonValue fromUuid(const QUuid& uuid) {
    return QJsonValue(uuidText(uuid));
}

QJsonArray fromTextList(const QStringList& texts) {
    return QJsonArray::fromStringList(texts);
}

// Walks nested arrays and objects depth first and stops at the first NaN or infinity. Empty
// containers and values that are not numbers pass.
bool isFinite(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::Double:
            return std::isfinite(value.toDouble());
        case QJsonValue::Array:
            for (const QJsonValue element : value.toArray())
                if (!isFinite(element)) return false;
            return true;
        case QJsonValue::Object: {
            // The local copy keeps both iterators on one live object; separate toObject calls
            // would give iterators of different temporaries.
            const QJsonObject object = value.toObject();
            for (auto it = object.constBegin(); it != object.constEnd(); ++it)
                if (!isFinite(it.value())) return false;
            return true;
        }
        default:
            return true;
    }
}

JsonResult<QByteArray> writeCompact(const QJsonObject& object) {
    // This must come before serializing, because afterwards a non-finite number could not be told
    // from a genuine null.
    if (!isFinite(object))
        return JsonError::invalidValue(QStringLiteral("Unable to encode a non-finite number in JSON."));
    return escapeSlashes(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

JsonResult<QByteArray> writeCompact(const QJsonArray& array) {
    if (!isFinite(array))
        return JsonError::invalidValue(QStringLiteral("Unable to encode a non-finite number in JSON."));
    return escapeSlashes(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

JsonResult<QJsonValue> parse(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Empty input fails here too, as it holds no document.
    if (error.error != QJsonParseError::NoError || document.isNull())
        return JsonError::dataCorrupted(QStringLiteral("The given data was not valid JSON (%1 at offset %2).")
                                            .arg(error.errorString())
                                            .arg(error.offset));
    if (document.isArray()) return QJsonValue(document.array());
    // A document that parsed and is not an array has an object at the top.
    return QJsonValue(document.object());
}

}  // namespace Json
}  // namespace quorvel

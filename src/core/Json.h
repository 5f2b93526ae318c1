#pragma once

#include "RawEnum.h"
#include "Timestamp.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <concepts>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace quorvel {

// Why a JSON value could not be read (or written). `path` names where, from the
// outermost key inwards ("status.kind"); empty at the top level.
struct JsonError {
    enum class Kind { keyNotFound, valueNotFound, typeMismatch, dataCorrupted, invalidValue };

    Kind kind = Kind::dataCorrupted;
    QString message;
    QString path;

    static JsonError keyNotFound() { return {Kind::keyNotFound, QStringLiteral("No value for the key."), {}}; }
    static JsonError valueNotFound() {
        return {Kind::valueNotFound, QStringLiteral("Expected a value but found null."), {}};
    }
    static JsonError typeMismatch(const QString& expected);
    static JsonError dataCorrupted(const QString& message) { return {Kind::dataCorrupted, message, {}}; }
    // A value JSON cannot express (a number that is not finite).
    static JsonError invalidValue(const QString& message) { return {Kind::invalidValue, message, {}}; }

    // The same error, found under `key` of an enclosing object or array.
    JsonError under(const QString& key) const;
    // "path: message", or the message alone at the top level.
    QString description() const;

    friend bool operator==(const JsonError&, const JsonError&) = default;
};

// The outcome of reading a value: the value, or why it could not be read.
template <class T>
class JsonResult {
public:
    using value_type = T;

    JsonResult(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT(google-explicit-constructor)
    template <class U>
    requires(std::constructible_from<T, U&&> && !std::same_as<std::remove_cvref_t<U>, T> &&
             !std::same_as<std::remove_cvref_t<U>, JsonError> && !std::same_as<std::remove_cvref_t<U>, JsonResult>)
        JsonResult(U&& value)
        : v_(std::in_place_index<0>, T(std::forward<U>(value))) {}                 // NOLINT
    JsonResult(JsonError error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return std::get<0>(v_); }
    T& value() & { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    const JsonError& error() const { return std::get<1>(v_); }

    // The value, or `fallback` when it could not be read.
    T valueOr(T fallback) const& { return ok() ? value() : std::move(fallback); }
    // The value, or absent when it could not be read.
    std::optional<T> toOptional() const& { return ok() ? std::optional<T>(value()) : std::nullopt; }

private:
    std::variant<T, JsonError> v_;
};

// Typed JSON readers and writers shared by every stored and parsed record.
//
// Readers are strict about JSON types: a number where text is expected, or text
// where a number is expected, is a type mismatch, never a silent default.
// Integers come only from integral numbers that fit 64 bits. No reader throws.
//
// Dates are seconds since 2001-01-01 00:00:00 UTC (a double, fraction kept);
// UUIDs are written upper-case in the 36-character hyphenated form and read in
// either case.
namespace Json {

// An object key from a literal of the stored format.
inline QString key(const char* name) {
    return QString::fromLatin1(name);
}

// Value readers.
JsonResult<QString> toText(const QJsonValue& value);
JsonResult<double> toNumber(const QJsonValue& value);
JsonResult<qint64> toInteger(const QJsonValue& value);
JsonResult<bool> toBool(const QJsonValue& value);
JsonResult<QJsonObject> toObject(const QJsonValue& value);
JsonResult<QJsonArray> toArray(const QJsonValue& value);
// A finite number of seconds since 2001-01-01 00:00:00 UTC.
JsonResult<Timestamp> toDate(const QJsonValue& value);
// Text in the 36-character hyphenated form, either case; braces or other forms fail.
JsonResult<QUuid> toUuid(const QJsonValue& value);
// Text that is exactly the raw value of one case of E (see fromRawValue<E>).
template <class E>
JsonResult<E> toEnum(const QJsonValue& value);
// An array read as one value: one unreadable element fails the whole list.
template <class Reader>
auto toList(const QJsonValue& value, Reader reader)
    -> JsonResult<QList<typename std::invoke_result_t<Reader, const QJsonValue&>::value_type>>;
JsonResult<QStringList> toTextList(const QJsonValue& value);

// UUID text helpers (no JSON involved).
std::optional<QUuid> parseUuid(QStringView text);
QString uuidText(const QUuid& uuid);  // upper case, no braces

// Key readers over an object.
//   readRequired: missing key, null or unreadable value fail.
//   readOptional: missing key or null give absent; a present unreadable value fails.
//   readLenient:  anything but a readable value gives absent; never fails.
bool isPresent(const QJsonObject& object, const QString& key);  // present and not null
template <class Reader>
auto readRequired(const QJsonObject& object, const QString& key, Reader reader)
    -> std::invoke_result_t<Reader, const QJsonValue&>;
template <class Reader>
auto readOptional(const QJsonObject& object, const QString& key, Reader reader)
    -> JsonResult<std::optional<typename std::invoke_result_t<Reader, const QJsonValue&>::value_type>>;
template <class Reader>
auto readLenient(const QJsonObject& object, const QString& key, Reader reader)
    -> std::optional<typename std::invoke_result_t<Reader, const QJsonValue&>::value_type>;

// Value writers.
QJsonValue fromDate(Timestamp date);
QJsonValue fromUuid(const QUuid& uuid);
template <class E>
QJsonValue fromEnum(E value);  // needs rawValue(E)
QJsonArray fromTextList(const QStringList& texts);
template <class E>
QJsonArray fromEnumList(const QList<E>& values);
// Puts `value` under `key` when it is present; an absent value leaves the key out.
template <class T>
void insertOptional(QJsonObject& object, const QString& key, const std::optional<T>& value);
template <class T, class Writer>
void insertOptional(QJsonObject& object, const QString& key, const std::optional<T>& value, Writer writer);

// True when no number anywhere in `value` is NaN or infinite.
bool isFinite(const QJsonValue& value);

// Compact JSON bytes as the state files hold them: no white space, "/" inside
// strings escaped as "\/". Fails with `invalidValue` instead of writing a
// non-finite number (which Qt would write as null). Keys come out in Qt's
// sorted order; no reader depends on key order. Numbers are written in the
// shortest form that reads back to the same double; integers exactly.
JsonResult<QByteArray> writeCompact(const QJsonObject& object);
JsonResult<QByteArray> writeCompact(const QJsonArray& array);

// Parses a whole document (an object or an array at the top). Malformed,
// truncated or over-deep input fails with `dataCorrupted`.
JsonResult<QJsonValue> parse(const QByteArray& bytes);

// Reads the keys of one object in turn and keeps the first failure, so a record
// reader can list its keys plainly and check once at the end:
//
//     Json::ObjectReader r(object);
//     Record record{r.required("id", Json::toUuid), r.optional("title", Json::toText)};
//     if (!r.ok()) return r.error();
//
// After a failure every later read still returns (a default value), unchecked.
class ObjectReader {
public:
    explicit ObjectReader(const QJsonObject& object) : object_(object) {}

    const QJsonObject& object() const { return object_; }
    bool ok() const { return !error_; }
    const JsonError& error() const { return *error_; }
    // Records a failure found outside the key readers (the first one wins).
    void fail(const JsonError& error) {
        if (!error_) error_ = error;
    }

    template <class Reader>
    auto required(const QString& key, Reader reader) {
        using T = typename std::invoke_result_t<Reader, const QJsonValue&>::value_type;
        return take(readRequired(object_, key, reader), T{});
    }
    template <class Reader>
    auto optional(const QString& key, Reader reader) {
        using T = typename std::invoke_result_t<Reader, const QJsonValue&>::value_type;
        return take(readOptional(object_, key, reader), std::optional<T>{});
    }
    template <class Reader>
    auto lenient(const QString& key, Reader reader) {
        return readLenient(object_, key, reader);
    }

private:
    template <class T>
    T take(JsonResult<T>&& result, T fallback) {
        if (result) return std::move(result).value();
        fail(result.error());
        return fallback;
    }

    QJsonObject object_;
    std::optional<JsonError> error_;
};

}  // namespace Json

// ---- template definitions ----

namespace Json {

template <class E>
JsonResult<E> toEnum(const QJsonValue& value) {
    auto text = toText(value);
    if (!text) return text.error();
    if (auto parsed = fromRawValue<E>(text.value())) return *parsed;
    return JsonError::dataCorrupted(
        QStringLiteral("Cannot initialize from invalid raw value \"%1\".").arg(text.value()));
}

template <class Reader>
auto toList(const QJsonValue& value, Reader reader)
    -> JsonResult<QList<typename std::invoke_result_t<Reader, const QJsonValue&>::value_type>> {
    using T = typename std::invoke_result_t<Reader, const QJsonValue&>::value_type;
    auto array = toArray(value);
    if (!array) return array.error();
    QList<T> out;
    out.reserve(array.value().size());
    qsizetype index = 0;
    for (const QJsonValue element : array.value()) {
        auto read = reader(element);
        if (!read) return read.error().under(QStringLiteral("[%1]").arg(index));
        out.append(std::move(read).value());
        ++index;
    }
    return out;
}

template <class Reader>
auto readRequired(const QJsonObject& object, const QString& key, Reader reader)
    -> std::invoke_result_t<Reader, const QJsonValue&> {
    const auto it = object.constFind(key);
    if (it == object.constEnd()) return JsonError::keyNotFound().under(key);
    const QJsonValue value = *it;
    if (value.isNull()) return JsonError::valueNotFound().under(key);
    auto read = reader(value);
    if (!read) return read.error().under(key);
    return read;
}

template <class Reader>
auto readOptional(const QJsonObject& object, const QString& key, Reader reader)
    -> JsonResult<std::optional<typename std::invoke_result_t<Reader, const QJsonValue&>::value_type>> {
    using T = typename std::invoke_result_t<Reader, const QJsonValue&>::value_type;
    if (!isPresent(object, key)) return std::optional<T>();
    auto read = reader(object.value(key));
    if (!read) return read.error().under(key);
    return std::optional<T>(std::move(read).value());
}

template <class Reader>
auto readLenient(const QJsonObject& object, const QString& key, Reader reader)
    -> std::optional<typename std::invoke_result_t<Reader, const QJsonValue&>::value_type> {
    if (!isPresent(object, key)) return std::nullopt;
    auto read = reader(object.value(key));
    if (!read) return std::nullopt;
    return std::move(read).value();
}

template <class E>
QJsonValue fromEnum(E value) {
    return QJsonValue(rawValue(value));
}

template <class E>
QJsonArray fromEnumList(const QList<E>& values) {
    QJsonArray array;
    for (E value : values) array.append(rawValue(value));
    return array;
}

template <class T>
void insertOptional(QJsonObject& object, const QString& key, const std::optional<T>& value) {
    if (value) object.insert(key, QJsonValue(*value));
}

template <class T, class Writer>
void insertOptional(QJsonObject& object, const QString& key, const std::optional<T>& value, Writer writer) {
    if (value) object.insert(key, QJsonValue(writer(*value)));
}

}  // namespace Json
}  // namespace quorvel

/*
 * Pins down how JSON is read and written: which JSON types each reader accepts, how errors name
 * their kind and place, and what the parser and writer refuse. Readers return a result that holds
 * either a value or an error, so ok() is checked before value() wherever failure is possible in a
 * loop. Ids, dates and numbers get tests of their own, because a loose conversion there would
 * change stored data without an error.
 */
#include "DownloadQuality.h"
#include "Json.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quorvel;

namespace {

// Wraps the text in an object because Json::parse() refuses a bare scalar at the top level, as the
// "7" case in the parser test shows. If parsing fails, the expectation is recorded and a null
// value returned.
QJsonValue parsed(const char* json) {
    auto value = Json::parse(QByteArray("{\"v\":") + json + "}");
    EXPECT_TRUE(value.ok()) << json;
    return value.ok() ? value.value().toObject().value("v") : QJsonValue();
}

}  // namespace

TEST(Json, TypedReadersAreStrictAboutJsonTypes) {
    // Each reader against texts, numbers, Booleans, null, arrays and objects.
    const struct {
        const char* json;
        bool text, number, integer, boolean;
    } cases[] = {
        {"\"12\"", true, false, false, false},
        {"12", false, true, true, false},
        {"12.0", false, true, true, false},
        {"1e3", false, true, true, false},
        {"12.5", false, true, false, false},
        {"-9223372036854775808", false, true, true, false},
        {"9223372036854775807", false, true, true, false},
        {"9223372036854775808", false, true, false, false},
        {"9.3e18", false, true, false, false},
        {"true", false, false, false, true},
        {"null", false, false, false, false},
        {"[1]", false, false, false, false},
        {"{}", false, false, false, false},
    };
    // An integer is judged by its value, not its spelling: 12.0 and 1e3 pass, 12.5 does not.
    // 9223372036854775807 is the largest qint64, so one more still reads as a number but no longer
    // as an integer.
    for (const auto& c : cases) {
        const QJsonValue v = parsed(c.json);
        EXPECT_EQ(Json::toText(v).ok(), c.text) << c.json;
        EXPECT_EQ(Json::toNumber(v).ok(), c.number) << c.json;
        EXPECT_EQ(Json::toInteger(v).ok(), c.integer) << c.json;
        EXPECT_EQ(Json::toBool(v).ok(), c.boolean) << c.json;
    }
    EXPECT_EQ(Json::toInteger(parsed("9223372036854775807")).value(), std::numeric_limits<qint64>::max());
    // This is 2^53 + 1, which a double cannot hold, so a detour through double would give
    // 9007199254740992.
    EXPECT_EQ(Json::toInteger(parsed("9007199254740993")).value(), 9007199254740993LL);
    EXPECT_EQ(Json::toInteger(parsed("0")).value(), 0);
    EXPECT_EQ(Json::toText(parsed("12")).error().kind, JsonError::Kind::typeMismatch);
}

TEST(Json, UuidsReadInEitherCaseAndWriteUpperCase) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"0f8fad5b-d9cb-469f-a165-70867728950e", true},    {"0F8FAD5B-D9CB-469F-A165-70867728950E", true},
        {"{0F8FAD5B-D9CB-469F-A165-70867728950E}", false}, {"0F8FAD5BD9CB469FA16570867728950E", false},
        {"0F8FAD5B-D9CB-469F-A165-70867728950", false},    {"0F8FAD5B-D9CB-469F-A165-70867728950G", false},
        {"0F8FAD5B+D9CB-469F-A165-70867728950E", false},   {"", false},
    };
    // Only the hyphenated form of 36 characters is read. Braces, missing hyphens, a lost digit, a
    // letter beyond F and a plus sign in place of a hyphen are each refused, even where QUuid
    // itself might be more lenient.
    for (const auto& c : cases) {
        const auto read = Json::toUuid(QJsonValue(QString::fromLatin1(c.text)));
        ASSERT_EQ(read.ok(), c.valid) << c.text;
        if (read.ok()) {
            EXPECT_EQ(Json::uuidText(read.value()), "0F8FAD5B-D9CB-469F-A165-70867728950E");
        }
    }
    EXPECT_FALSE(Json::toUuid(QJsonValue(42)).ok());
}

TEST(Json, DatesAreSecondsSinceTwoThousandOneWithTheFractionKept) {
    const Timestamp half{0.5};
    EXPECT_EQ(half.toDateTime(), QDateTime::fromString("2001-01-01T00:00:00.500Z", Qt::ISODateWithMs));
    // 978307200 is the Unix time of the start of 2001 in UTC, so one minute later must give 60.
    EXPECT_EQ(Timestamp::fromDateTime(QDateTime::fromSecsSinceEpoch(978307200 + 60, QTimeZone::utc())),
              Timestamp{60.0});
    // A fraction finer than a millisecond survives a write and a read.
    const Timestamp fine{725846400.123456789};
    QJsonObject o{{"d", Json::fromDate(fine)}};
    auto bytes = Json::writeCompact(o);
    ASSERT_TRUE(bytes.ok());
    auto back = Json::toDate(Json::parse(bytes.value()).value().toObject().value("d"));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value(), fine);
    EXPECT_FALSE(Json::toDate(QJsonValue("2001-01-01")).ok());
    EXPECT_FALSE(Json::toDate(QJsonValue(std::nan(""))).ok());
}

TEST(Json, KeyReadersTellMissingNullAndMistypedApart) {
    const QJsonObject o = Json::parse(R"({"text":"a","null":null,"number":3})").value().toObject();
    EXPECT_EQ(Json::readRequired(o, "text", Json::toText).value(), "a");
    // The three kinds differ: no such key, a key holding null, and a value of the wrong type. path
    // names the key concerned.
    EXPECT_EQ(Json::readRequired(o, "missing", Json::toText).error().kind, JsonError::Kind::keyNotFound);
    EXPECT_EQ(Json::readRequired(o, "null", Json::toText).error().kind, JsonError::Kind::valueNotFound);
    EXPECT_EQ(Json::readRequired(o, "number", Json::toText).error().kind, JsonError::Kind::typeMismatch);
    EXPECT_EQ(Json::readRequired(o, "number", Json::toText).error().path, "number");

    EXPECT_EQ(Json::readOptional(o, "missing", Json::toText).value(), std::nullopt);
    EXPECT_EQ(Json::readOptional(o, "null", Json::toText).value(), std::nullopt);
    // Optional covers a missing key or null, but a value of the wrong type is still an error.
    // readLenient() below turns that into nullopt too.
    EXPECT_FALSE(Json::readOptional(o, "number", Json::toText).ok());

    EXPECT_EQ(Json::readLenient(o, "number", Json::toText), std::nullopt);
    EXPECT_EQ(Json::readLenient(o, "number", Json::toInteger), 3);

    // A list is one value: one bad element fails it, with the element's place.
    const auto list = Json::toList(Json::parse(R"(["mp3","aac"])").value(), Json::toEnum<AudioFormat>);
    ASSERT_FALSE(list.ok());
    EXPECT_EQ(list.error().path, "[1]");
    // Paths are joined from the outside in: the key l, then the zero-based index of the number 1.
    EXPECT_EQ(Json::readRequired(QJsonObject{{"l", QJsonArray{"a", 1}}}, "l", Json::toTextList).error().path, "l[1]");
}

TEST(Json, WriterIsCompactEscapesSlashesAndRefusesNonFiniteNumbers) {
    const QJsonObject o{{"path", "/tmp/a b/é"}, {"n", 0.5}, {"list", QJsonArray{1, "x/y"}}};
    const auto bytes = Json::writeCompact(o);
    ASSERT_TRUE(bytes.ok());
    // QJsonObject orders its keys, so list comes before n and path whatever the insertion order.
    // Slashes are escaped, while é stays as plain UTF-8.
    EXPECT_EQ(bytes.value(), QByteArray(R"({"list":[1,"x\/y"],"n":0.5,"path":"\/tmp\/a b\/é"})"));
    EXPECT_EQ(Json::parse(bytes.value()).value().toObject(), o);

    for (double bad :
         {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        // The bad number sits in an object inside an array inside an object, so the check has to
        // descend through both kinds of container.
        const QJsonObject nested{{"a", QJsonArray{QJsonObject{{"x", bad}}}}};
        EXPECT_FALSE(Json::isFinite(nested));
        const auto written = Json::writeCompact(nested);
        ASSERT_FALSE(written.ok());
        EXPECT_EQ(written.error().kind, JsonError::Kind::invalidValue);
        EXPECT_FALSE(Json::writeCompact(QJsonArray{bad}).ok());
    }
}

TEST(Json, ParserFailsOnMalformedTruncatedAndHostileInput) {
    const QByteArray bad[] = {
        "",
        "{",
        R"({"a":1)",
        R"({"a":1} x)",
        "nul",
        R"({"a":1e400})",
        R"({"a":NaN})",
        "7",
        QByteArray(5000, '[') + QByteArray(5000, ']'),
        QByteArray("{\"a\":\"\xff\xfe\"}"),
    };
    // 1e400 is too large for a double, and 5000 nested arrays exceed the depth Qt's parser allows,
    // so both must come back as errors.
    for (const QByteArray& bytes : bad) {
        const auto read = Json::parse(bytes);
        if (read.ok()) {
            // Qt may accept invalid UTF-8 by replacing it; anything else must fail.
            EXPECT_TRUE(bytes.contains('\xff')) << bytes.left(40).constData();
        } else {
            EXPECT_EQ(read.error().kind, JsonError::Kind::dataCorrupted);
        }
    }
    EXPECT_TRUE(Json::parse("[]").ok());
}

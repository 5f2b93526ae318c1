/*
 * Feeds DocumentCodec literal JSON and checks which texts yield a document, then encodes values
 * and compares the exact bytes. The codec reads the envelope and hands the payload to a reader
 * function, here readNamed() or readObject(), whose nullopt marks a value as unreadable. A lenient
 * decode survives such a value, while the strict and the bare-array decode fail as a whole. The
 * tests share no state. LoadOutcome is checked by itself, without the codec.
 */
#include "LoadOutcome.h"
#include "VersionedDocument.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <cmath>
#include <limits>

using namespace quorvel;

namespace {

// A stand-in record: an object with a required text "id".
std::optional<QString> readNamed(const QJsonValue& value) {
    // toObject() on anything but an object gives an empty one, so this lookup is harmless before
    // the type check: it finds an undefined value, which is no string.
    const QJsonValue id = value.toObject().value(QStringLiteral("id"));
    if (!value.isObject() || !id.isString()) return std::nullopt;
    return id.toString();
}

std::optional<QJsonObject> readObject(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    return value.toObject();
}

}  // namespace

TEST(VersionedDocumentTest, TolerantReaderKeepsReadableElementsInOrder) {
    const auto doc = DocumentCodec::decodeLenient<QString>(
        R"({"version":1,"updatedAt":0,"data":[{"id":"a"},{"name":"no id"},{"id":"c"}]})", readNamed);
    ASSERT_TRUE(doc);
    // An unreadable element keeps its slot in data, and restored() leaves it out. Three slots
    // against two restored texts therefore tell that one element was lost.
    EXPECT_EQ(doc->data.size(), 3u);
    EXPECT_EQ(doc->restored(), (std::vector<QString>{"a", "c"}));

    // An empty list is a document without elements, not a failed decode.
    const auto empty = DocumentCodec::decodeLenient<QString>(R"({"version":1,"updatedAt":0,"data":[]})", readNamed);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->data.empty());
}

TEST(VersionedDocumentTest, EnvelopeShapesAcceptedByEachReader) {
    struct Case {
        const char* json;
        bool lenient;
        bool strict;
    };
    // The lenient reader wants a list under "data" and lets version and date be missing or null,
    // though not of a wrong type. The strict one wants both of them but leaves the shape of "data"
    // to the payload reader, which is why {"data":{}} with a version and date passes there alone.
    const Case cases[] = {
        {R"({"version":1,"updatedAt":0,"data":[]})", true, true},
        {R"({"data":[]})", true, false},                             // only data
        {R"({"version":2,"updatedAt":5.5,"data":[]})", true, true},  // version not compared
        {R"({"version":-7,"updatedAt":0,"data":[]})", true, true},
        {R"({"version":"1","updatedAt":0,"data":[]})", false, false},         // version as text
        {R"({"version":1.5,"updatedAt":0,"data":[]})", false, false},         // not an integer
        {R"({"version":1,"updatedAt":"now","data":[]})", false, false},       // date as text
        {R"({"version":null,"updatedAt":null,"data":[]})", true, false},      // null reads as absent
        {R"({"version":1,"updatedAt":0,"data":{}})", false, true},            // data not a list
        {R"({"version":1,"updatedAt":0})", false, false},                     // no data
        {R"([{"id":"a"}])", false, false},                                    // bare legacy array
        {R"({"version":1,"updatedAt":0,"data":[{"id":"a"},)", false, false},  // truncated
        {"", false, false},
        {R"({"version":1,"updatedAt":0,"data":[]} trailing)", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(DocumentCodec::readLenientEnvelope(c.json).has_value(), c.lenient);
        EXPECT_EQ(DocumentCodec::readStrictEnvelope(c.json).has_value(), c.strict);
    }
}

TEST(VersionedDocumentTest, StrictReaderAppliesThePayloadReader) {
    auto settings =
        DocumentCodec::decodeStrict<QJsonObject>(R"({"version":7,"updatedAt":1,"data":{"a":1}})", readObject);
    ASSERT_TRUE(settings);
    // The version is handed through as read; comparing it is left to the caller.
    EXPECT_EQ(settings->version, 7);
    EXPECT_EQ(settings->data.value("a").toInt(), 1);
    // The strict envelope accepts a list under "data", so this refusal comes from readObject().
    EXPECT_FALSE(DocumentCodec::decodeStrict<QJsonObject>(R"({"version":1,"updatedAt":1,"data":[]})", readObject));
    EXPECT_FALSE(DocumentCodec::decodeStrict<QJsonObject>(R"({"version":1,"updatedAt":1,"data":null})", readObject));
}

TEST(VersionedDocumentTest, BareArrayIsAllOrNothing) {
    auto all = DocumentCodec::decodeBareArray<QString>(R"([{"id":"a"},{"id":"b"}])", readNamed);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 2u);
    // One element without an id fails the whole array, where decodeLenient() would have kept the
    // other one.
    EXPECT_FALSE(DocumentCodec::decodeBareArray<QString>(R"([{"id":"a"},{"x":1}])", readNamed));
    EXPECT_FALSE(DocumentCodec::decodeBareArray<QString>(R"({"data":[]})", readNamed));
}

TEST(VersionedDocumentTest, WritesCompactJsonWithEscapedSlashes) {
    const auto bytes =
        DocumentCodec::encodeEnvelope(1, Timestamp{0.5}, QJsonArray{QJsonObject{{"url", "https://a.example/x y"}}});
    ASSERT_TRUE(bytes);
    // QJsonObject keeps its keys sorted, so data comes before updatedAt and version. In the raw
    // string each \/ is two characters of the expected output.
    EXPECT_EQ(bytes.value(), R"({"data":[{"url":"https:\/\/a.example\/x y"}],"updatedAt":0.5,"version":1})");

    const auto doc = DocumentCodec::readStrictEnvelope(bytes.value());
    ASSERT_TRUE(doc);
    // Exact comparison works because 0.5 has an exact binary form.
    EXPECT_EQ(doc->updatedAt.secondsSinceReferenceDate, 0.5);
    EXPECT_EQ(doc->data.toArray().at(0).toObject().value("url").toString(), "https://a.example/x y");
}

TEST(VersionedDocumentTest, NonFiniteNumbersFailTheEncoding) {
    // JSON has no notation for these values and Qt would write null in their place, so the encoder
    // has to refuse them, in the payload as well as in the date.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(DocumentCodec::encodeEnvelope(1, Timestamp{0}, QJsonArray{QJsonObject{{"n", bad}}}));
        EXPECT_FALSE(DocumentCodec::encodeEnvelope(1, Timestamp{bad}, QJsonArray{}));
    }
}

TEST(LoadOutcomeTest, EqualityComparesTheCaseAndItsPayload) {
    EXPECT_EQ(LoadOutcome::clean(), LoadOutcome{});
    EXPECT_EQ(LoadOutcome::partial(2, 1), LoadOutcome::partial(2, 1));
    EXPECT_NE(LoadOutcome::partial(2, 1), LoadOutcome::partial(1, 2));
    EXPECT_EQ(LoadOutcome::reset(std::nullopt), LoadOutcome::reset(std::nullopt));
    EXPECT_NE(LoadOutcome::reset(QString("a")), LoadOutcome::reset(std::nullopt));
    EXPECT_NE(LoadOutcome::reset(std::nullopt), LoadOutcome::clean());
    // The case decides, not the counts: a partial load with two zeros still differs from a clean
    // one.
    EXPECT_FALSE(LoadOutcome::partial(0, 0).isClean());

    LoadOutcomes outcomes;
    EXPECT_TRUE(outcomes.isClean());
    // One member that is not clean is enough to make the whole set not clean.
    outcomes.library = LoadOutcome::partial(0, 2);
    EXPECT_FALSE(outcomes.isClean());
    EXPECT_NE(outcomes, LoadOutcomes{});
}

TEST(VersionedDocumentTest, AListEnvelopeAroundEncodedElementsIsTheWholeEnvelopeEncodedAtOnce) {
    // Each element is spelt as the compact encoder spells it, with sorted keys, escaped slashes
    // and raw UTF-8. Parsing and encoding it again thus gives the same bytes, which the comparison
    // below depends on.
    const QList<QList<QByteArray>> lists = {
        {},
        {R"({"a":1})"},
        {R"({"id":"x","url":"https:\/\/e.example\/v?a=1"})", "[1,2.5,\"\xc3\xa9\"]", "null", R"("text")"},
    };
    for (const QList<QByteArray>& elements : lists) {
        // The brackets make any element parseable, since a plain null or "text" is not an object
        // or array that QJsonDocument can hold; first() takes the value out again.
        QJsonArray array;
        for (const QByteArray& element : elements)
            array.append(QJsonDocument::fromJson("[" + element + "]").array().first());
        for (const Timestamp at : {Timestamp{0}, Timestamp{712345678.123456}, Timestamp{-63114076800.0}}) {
            const auto together = DocumentCodec::encodeListEnvelope(7, at, elements);
            ASSERT_TRUE(together);
            EXPECT_EQ(together.value(), DocumentCodec::encodeEnvelope(7, at, array).value());
        }
    }
    // The date is checked even when there are no elements.
    EXPECT_FALSE(DocumentCodec::encodeListEnvelope(1, Timestamp{std::nan("")}, {}));
}

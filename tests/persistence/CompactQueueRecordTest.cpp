#include "CompactQueueRecord.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QTemporaryDir>

using namespace quorvel;

namespace {

// Upper case on purpose: it is the form the writer produces, and it lets the lower-case reading
// case further down differ from it.
const QString kId = "6B1E0F7A-2C3D-4E5F-8A9B-0C1D2E3F4A5B";

// Holds just the four required keys. The kind is put in without further status fields, so it suits
// kinds such as "queued" or "completed"; "downloading" would be rejected for want of its progress.
QJsonObject minimal(const QString& kind = "queued") {
    return QJsonObject{
        {"id", kId}, {"url", "https://v.example/1"}, {"status", QJsonObject{{"kind", kind}}}, {"createdAt", 12.5}};
}

// Takes the object by value, so the caller's copy stays as it was and calls can be nested. An
// existing key is replaced, which is how the cases below spoil a required one.
QJsonObject with(QJsonObject object, const QString& key, const QJsonValue& value) {
    object.insert(key, value);
    return object;
}

// A failed read marks the test as failed but does not stop it: the caller goes on with a default
// record, so expectations after it may fail as a consequence. Use it only for input that must be
// accepted.
CompactQueueRecord read(const QJsonObject& object) {
    auto record = CompactQueueRecord::fromJson(object);
    EXPECT_TRUE(record.ok()) << (record.ok() ? "" : record.error().description().toStdString());
    return record.ok() ? record.value() : CompactQueueRecord{};
}

}  // namespace

TEST(CompactQueueRecordTest, MinimalRecordReadsWithEveryDefault) {
    const DownloadItem item = read(minimal()).toDownloadItem();
    EXPECT_EQ(item.id, QUuid::fromString(kId));
    // Exact comparison works because 12.5 has an exact binary form.
    EXPECT_EQ(item.createdAt.secondsSinceReferenceDate, 12.5);
    EXPECT_EQ(item.options.quality, DownloadQuality::tenEighty());
    EXPECT_FALSE(item.hasTrim());
    EXPECT_FALSE(item.metadata);
    EXPECT_FALSE(item.options.enableSponsorBlock);
    EXPECT_EQ(item.options.sponsorBlockAction, SponsorBlockAction::remove);
    EXPECT_EQ(item.options.sponsorBlockCategories, defaultSponsorBlockCategories());
    EXPECT_FALSE(item.options.downloadSubtitles);
    EXPECT_EQ(item.options.subtitleLanguage, "en");
    EXPECT_EQ(item.options.subtitleMode, SubtitleMode::embedded);
    EXPECT_FALSE(item.options.browserCookies);
    EXPECT_FALSE(item.options.audioFormat);
    EXPECT_FALSE(item.lastProgress);
}

// Each case spoils one required key of an otherwise valid record, so a rejection can only come
// from that key. Missing, null, wrongly typed and unknown values are all refused alike.
TEST(CompactQueueRecordTest, RequiredKeysFailTheRecord) {
    const std::pair<const char*, QJsonObject> cases[] = {
        {"no id",
         [] {
             auto o = minimal();
             o.remove("id");
             return o;
         }()},
        {"id not a UUID", with(minimal(), "id", "12345")},
        {"url as number", with(minimal(), "url", 5)},
        {"url null", with(minimal(), "url", QJsonValue::Null)},
        {"status unknown", with(minimal(), "status", QJsonObject{{"kind", "finished"}})},
        {"status without its progress", with(minimal(), "status", QJsonObject{{"kind", "downloading"}})},
        {"createdAt as text", with(minimal(), "createdAt", "yesterday")},
    };
    for (const auto& [name, object] : cases) EXPECT_FALSE(CompactQueueRecord::fromJson(object).ok()) << name;
    EXPECT_FALSE(CompactQueueRecord::fromJson(QJsonArray{}).ok());
    // Lower-case identifiers read too.
    EXPECT_TRUE(CompactQueueRecord::fromJson(with(minimal(), "id", kId.toLower())).ok());
}

// Every key set here has a value of the wrong type or an unknown name, all in one record. Since
// read() expects success, this also shows that several bad optional keys together do not reject
// the record.
TEST(CompactQueueRecordTest, OtherKeysFallBackOneByOne) {
    QJsonObject o = minimal();
    o.insert("quality", 720);
    o.insert("audioFormat", "aac");
    o.insert("sponsorBlockAction", "skip");
    o.insert("browserCookies", "netscape");
    // One unknown name next to a known one makes the whole list fall back to the default; the
    // readable part is not kept on its own.
    o.insert("sponsorBlockCategories", QJsonArray{"sponsor", "ads"});
    o.insert("usedFallback", "yes");
    // A number, but not a whole one, so the byte count is left unset instead of being rounded.
    o.insert("totalBytes", 1.5);
    o.insert("subtitleMode", QJsonValue::Null);
    // Two outcomes at once are ambiguous, so neither is chosen.
    o.insert("editorConversion", QJsonObject{{"converted", QJsonObject{}}, {"keptOriginal", QJsonObject{}}});
    const CompactQueueRecord r = read(o);
    EXPECT_EQ(r.options.quality, DownloadQuality::tenEighty());
    EXPECT_FALSE(r.options.audioFormat);
    EXPECT_EQ(r.options.sponsorBlockAction, SponsorBlockAction::remove);
    EXPECT_FALSE(r.options.browserCookies);
    EXPECT_EQ(r.options.sponsorBlockCategories, defaultSponsorBlockCategories());
    EXPECT_FALSE(r.usedFallback);
    EXPECT_FALSE(r.totalBytes);
    EXPECT_EQ(r.options.subtitleMode, SubtitleMode::embedded);
    EXPECT_FALSE(r.editorConversion);

    // Quality is matched by its text: "720p" is understood, while an unknown "8K" and the bare
    // number 720 above both give 1080p.
    EXPECT_EQ(read(with(minimal(), "quality", "8K")).options.quality, DownloadQuality::tenEighty());
    EXPECT_EQ(read(with(minimal(), "quality", "720p")).options.quality, DownloadQuality::sevenTwenty());
    // Present but empty values are kept as they are.
    EXPECT_TRUE(read(with(minimal(), "sponsorBlockCategories", QJsonArray{})).options.sponsorBlockCategories.isEmpty());
    EXPECT_EQ(read(with(minimal(), "subtitleLanguage", "")).options.subtitleLanguage, "");
}

TEST(CompactQueueRecordTest, MetadataFactsBecomeASlimRecord) {
    // A title alone is enough for the item to get metadata; the id, which the record has no source
    // for, is left empty.
    const DownloadItem onlyTitle = read(with(minimal(), "title", "A title")).toDownloadItem();
    ASSERT_TRUE(onlyTitle.metadata);
    EXPECT_EQ(onlyTitle.metadata->id, QString(""));
    EXPECT_EQ(onlyTitle.metadata->title, "A title");
    EXPECT_FALSE(onlyTitle.metadata->uploader);

    DownloadItem item;
    item.url = "https://v.example/2";
    VideoMetadata metadata;
    metadata.id = "v2";
    metadata.title = "From metadata";
    metadata.extractor = "youtube";
    metadata.uploader = "Someone";
    item.metadata = metadata;
    // The item has no title or source of its own, so both values written here come from the
    // metadata, with the extractor stored under "source". The uploader has no place in the record
    // and is gone after the round trip.
    const QJsonObject written = CompactQueueRecord::fromItem(item).toJson();
    EXPECT_EQ(written.value("title").toString(), "From metadata");
    EXPECT_EQ(written.value("source").toString(), "youtube");
    const DownloadItem back = read(written).toDownloadItem();
    EXPECT_EQ(back.title, "From metadata");
    ASSERT_TRUE(back.metadata);
    EXPECT_FALSE(back.metadata->uploader);
    EXPECT_EQ(back.metadata->extractor, "youtube");
    // Only what comes back from the file is a summary; the engine's details are not.
    EXPECT_TRUE(back.metadata->isStoredSummary());
    // Neither metadata filled in by hand nor an empty one counts as a summary, so having few facts
    // is not what sets the mark.
    EXPECT_FALSE(metadata.isStoredSummary());
    EXPECT_FALSE(VideoMetadata{}.isStoredSummary());
}

// The recorded size is 4,900,000 and the file grows step by step from missing to empty to
// 5,000,000 bytes. Only a finished item whose file has content takes the size from disk; otherwise
// the recorded number stands.
TEST(CompactQueueRecordTest, FinishedItemsTakeTheFileSizeFromDisk) {
    QTemporaryDir temp;
    const QString file = temp.path() + "/video.mp4";
    QJsonObject o = with(minimal("completed"), "totalBytes", 4'900'000);
    o.insert("filePath", file);

    EXPECT_EQ(read(o).toDownloadItem().totalBytes, 4'900'000);  // missing file
    quorvel::test::writeFile(file, "");
    EXPECT_EQ(read(o).toDownloadItem().totalBytes, 4'900'000);  // empty file
    quorvel::test::writeFile(file, QByteArray(5'000'000, 'x'));
    EXPECT_EQ(read(o).toDownloadItem().totalBytes, 5'000'000);
    // The 5,000,000-byte file is still there, so the recorded size coming back shows that the
    // status decides, not the file.
    o.insert("status", QJsonObject{{"kind", "downloading"}, {"progress", 0.5}});
    EXPECT_EQ(read(o).toDownloadItem().totalBytes, 4'900'000);  // not finished: no query
}

TEST(CompactQueueRecordTest, LastProgressFallsBackOnTheStatus) {
    // None of these records has a "lastProgress" key, so the value must come from the status.
    // Paused passes on its own 0.42, and completed and trimFailed count as a full 1.0. Converting
    // gives nothing even with 0.3, as that is not taken as download progress.
    const std::pair<QJsonObject, std::optional<double>> cases[] = {
        {QJsonObject{{"kind", "paused"}, {"progress", 0.42}}, 0.42},
        {QJsonObject{{"kind", "completed"}}, 1.0},
        {QJsonObject{{"kind", "trimFailed"}, {"message", "m"}}, 1.0},
        {QJsonObject{{"kind", "queued"}}, std::nullopt},
        {QJsonObject{{"kind", "failed"}, {"message", "m"}}, std::nullopt},
        {QJsonObject{{"kind", "converting"}, {"progress", 0.3}}, std::nullopt},
    };
    for (const auto& [status, expected] : cases)
        EXPECT_EQ(read(with(minimal(), "status", status)).toDownloadItem().lastProgress, expected)
            << status.value("kind").toString().toStdString();
}

TEST(CompactQueueRecordTest, WritesOnlyPresentKeys) {
    DownloadItem queued;
    queued.url = "https://v.example/3";
    const QJsonObject written = CompactQueueRecord::fromItem(queued).toJson();
    QStringList keys = written.keys();
    keys.sort();
    // Flags and options with defaults are written even when unchanged; optional values without
    // content, such as title or totalBytes, leave no key at all. A new key that is always written
    // must be added here.
    QStringList expected = {"id",
                            "url",
                            "quality",
                            "status",
                            "createdAt",
                            "usedFallback",
                            "enableSponsorBlock",
                            "sponsorBlockAction",
                            "sponsorBlockCategories",
                            "downloadSubtitles",
                            "subtitleLanguage",
                            "subtitleMode",
                            "sponsorBlockSkipped",
                            "subtitlesMissing"};
    expected.sort();
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(written.value("id").toString(), queued.id.toString(QUuid::WithoutBraces).toUpper());

    DownloadItem done = queued;
    done.status = DownloadStatus::completed();
    done.totalBytes = 123;
    done.editorConversion = EditorConversionOutcome::keptOriginal(std::nullopt, "Already fine.");
    const QJsonObject doneJson = CompactQueueRecord::fromItem(done).toJson();
    // lastProgress was never set on this item; the writer derives 1.0 from the completed status.
    EXPECT_EQ(doneJson.value("lastProgress").toDouble(), 1.0);
    EXPECT_EQ(doneJson.value("totalBytes").toInteger(), 123);
    const DownloadItem back = read(doneJson).toDownloadItem();
    EXPECT_EQ(back.editorConversion, done.editorConversion);
    EXPECT_EQ(back.status, done.status);
}

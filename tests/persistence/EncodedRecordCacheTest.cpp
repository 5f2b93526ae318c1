/*
 * Checks that keeping encoded records between saves changes the cost of a save but not its bytes.
 * Each cached result is compared with a reference that encodes the whole list in one go, and the
 * count of freshly encoded records shows how much was reused. The cache tests run several saves
 * through one cache, so each expected count depends on the list as the save before it left it. The
 * store tests repeat the byte comparison on the files that FileStore writes for the queue and the
 * library.
 */
#include "CompactQueueRecord.h"
#include "EncodedRecordCache.h"
#include "FileStore.h"
#include "QueueRecordCache.h"
#include "TestSupport.h"
#include "VersionedDocument.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

using namespace quorvel;

namespace {

// How the queue file was written before records were kept between saves: the
// whole list made into one JSON array and encoded at once.
QByteArray writtenAtOnce(const QList<DownloadItem>& items, Timestamp updatedAt) {
    // The reference takes value() without checking, so it must only be given items that JSON can
    // hold; the failure cases below never call it.
    QJsonArray records;
    for (const DownloadItem& item : items) records.append(CompactQueueRecord::fromItem(item).toJson());
    return DocumentCodec::encodeEnvelope(FileStore::currentSchemaVersion, updatedAt, records).value();
}

// The store chooses the save time itself, so the tests read it back from the file and build the
// reference with the same time. Otherwise the bytes could not match.
Timestamp updatedAtOf(const QByteArray& file) {
    return Timestamp{QJsonDocument::fromJson(file).object().value("updatedAt").toDouble()};
}

// Items that use every key a record can write, texts that need escaping included.
QList<DownloadItem> variedItems() {
    // The order matters, since tests pick items by index: 1 is downloading, 3 paused, 5 completed,
    // 6 failed and 7 trimFailed.
    QList<DownloadItem> items;
    const QList<DownloadStatus> statuses = {
        DownloadStatus::queued(),
        DownloadStatus::downloading(0.25, 123456789, 2.5e6, 40),
        DownloadStatus::retryingFallback("Retrying with another format / \"quoted\"", 0.1),
        DownloadStatus::paused(0.5),
        DownloadStatus::converting(),
        DownloadStatus::completed(),
        DownloadStatus::failed("HTTP Error 403: Forbidden <a href=\"x\">"),
        DownloadStatus::trimFailed("ffmpeg: \u00e9chec \\ back\\slash"),
    };
    for (qsizetype i = 0; i < statuses.size(); ++i) {
        DownloadItem item;
        item.url = QStringLiteral("https://video.example/watch?v=%1&list=a/b#t=1").arg(i);
        item.status = statuses[i];
        item.createdAt = Timestamp{700000000.123456789 + double(i)};
        items.append(item);
    }
    // The reference points into the list, so nothing may be appended while it is in use.
    DownloadItem& rich = items[5];
    rich.title = QStringLiteral("Caf\u00e9 \U0001F3B5 \"live\" \t tab / slash");
    rich.source = QStringLiteral("youtube");
    rich.duration = 3599.999;
    rich.thumbnailURL = QStringLiteral("https://i.example/vi/x/max.jpg");
    rich.localThumbnailPath = QStringLiteral("/home/u/.cache/Quorvel/Thumbnails/r-1.jpg");
    rich.options.quality = DownloadQuality::custom(1440);
    rich.filePath = QStringLiteral("/home/u/Downloads/Caf\u00e9.mp4");
    rich.options.trimIn = 1.5;
    // Tiny enough to be likely written with an exponent, which tests number formatting along with
    // the 1/3 below.
    rich.options.trimOut = 1e-7;
    // 2^53 + 1 is 9007199254740993, the first whole number a double cannot hold, so a detour
    // through double would change the digits.
    rich.totalBytes = (qint64(1) << 53) + 1;
    rich.usedFallback = true;
    rich.lastProgress = 1.0 / 3.0;
    rich.options.audioFormat = AudioFormat::flac;
    rich.options.enableSponsorBlock = true;
    rich.options.sponsorBlockAction = SponsorBlockAction::mark;
    rich.options.sponsorBlockCategories = {SponsorBlockCategory::intro, SponsorBlockCategory::musicOfftopic};
    rich.options.downloadSubtitles = true;
    rich.options.subtitleLanguage = QStringLiteral("pt-BR");
    rich.options.subtitleMode = SubtitleMode::separateFile;
    rich.options.customFilename = QStringLiteral("name/with/slashes");
    rich.options.browserCookies = BrowserCookieSource::firefox;
    rich.sponsorBlockSkipped = true;
    rich.deliveredHeight = 1080;
    rich.editorConversion = EditorConversionOutcome::keptOriginal(QStringLiteral("av1"), QStringLiteral("Too big."));
    rich.subtitlesMissing = true;
    rich.subtitlesSpokenLanguage = QStringLiteral("de");
    // Facts that come only from the details.
    VideoMetadata details;
    details.title = QStringLiteral("From the details");
    details.thumbnail = QStringLiteral("https://i.example/d.jpg");
    items[1].metadata = details;
    items[6].editorConversion = EditorConversionOutcome::converted();
    return items;
}

// Encodes `items` at `at` and checks the bytes and how many records were encoded afresh.
void expectFile(QueueRecordCache& cache, const QList<DownloadItem>& items, double at, qsizetype encoded) {
    // A failed assertion leaves only this helper, not the calling test. A successful call also
    // moves the cache on to the new list, so the order of calls in a test is part of what it
    // checks.
    const JsonResult<QByteArray> file = cache.encodeFile(items, FileStore::currentSchemaVersion, Timestamp{at});
    ASSERT_TRUE(file);
    EXPECT_EQ(cache.lastEncodedCount(), encoded);
    EXPECT_EQ(file.value(), writtenAtOnce(items, Timestamp{at})) << items.size() << " items";
}

}  // namespace

// One cache serves lists of 0, 1 and 8 items. Each call of variedItems() builds new items, so the
// first item is expected to be encoded again although one with the same URL and status was saved
// just before.
TEST(EncodedRecordCacheTest, TheFileIsByteForByteWhatTheWholeListEncodedAtOnceGave) {
    QueueRecordCache cache;
    for (const QList<DownloadItem>& items : {QList<DownloadItem>{}, variedItems().mid(0, 1), variedItems()})
        expectFile(cache, items, 712345678.9, items.size());
}

TEST(EncodedRecordCacheTest, ASaveEncodesOnlyTheRecordsThatChangedAndForgetsRemovedItems) {
    QueueRecordCache cache;
    QList<DownloadItem> items = variedItems();
    expectFile(cache, items, 1, items.size());

    // Progress of one, a finished other, a field the record does not keep on a third.
    items[1].status = DownloadStatus::downloading(0.26, 123456789, 2.4e6, 39);
    // Indices here are those before the removal and the prepend below. The metadata given to item
    // 2 has only an uploader, which the record does not hold, so that item must not add to the
    // count.
    items[0].status = DownloadStatus::completed();
    items[0].filePath = QStringLiteral("/d/done.mp4");
    items[2].metadata = VideoMetadata{};
    items[2].metadata->uploader = QStringLiteral("not stored");
    const DownloadItem removed = items.takeAt(7);
    DownloadItem added;
    added.url = QStringLiteral("https://video.example/new");
    // Moves every remaining item down by one place. The unchanged ones are still reused, so a
    // record is not tied to its position in the list.
    items.prepend(added);
    // The progress, the finished item and the new one.
    expectFile(cache, items, 2, 3);

    // Nothing changed: nothing encoded. The removed item was forgotten: it comes back encoded.
    expectFile(cache, items, 3, 0);
    items.append(removed);
    expectFile(cache, items, 4, 1);
}

TEST(EncodedRecordCacheTest, ARecordJsonCannotHoldFailsTheFileAndLeavesTheLastRecordsStanding) {
    QueueRecordCache cache;
    QList<DownloadItem> items = variedItems();
    expectFile(cache, items, 1, items.size());

    // Two items change in the same save, one that cannot be encoded and one that can. The second
    // shows whether a failed save wrongly marks its other changes as done.
    items[3].duration = std::numeric_limits<double>::infinity();
    items[4].title = QStringLiteral("changed with it");
    const JsonResult<QByteArray> failed = cache.encodeFile(items, 1, Timestamp{2});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, JsonError::Kind::invalidValue);
    EXPECT_FALSE(cache.encodeFile(items, 1, Timestamp{std::nan("")}));

    // Both items still differ from the last successful save, so the count is 2. If the failed
    // attempts had been remembered, the new title would not be encoded here.
    items[3].duration = 12.0;
    expectFile(cache, items, 3, 2);
}

TEST(EncodedRecordCacheTest, TheStoreWritesTheQueueAsItAlwaysHasAcrossSaves) {
    QTemporaryDir temp;
    FileStore store(temp.path(), std::make_shared<LiveArtifactStore>(temp.path() + "/jobs"));
    const QString file = temp.path() + "/queue.json";
    QList<DownloadItem> items = variedItems();
    for (int save = 0; save < 3; ++save) {
        // Old failures are dropped from the file, so it holds what the store kept.
        const QList<DownloadItem> kept = store.saveItems(items).get();
        // Read only after get() has returned, so that the save has finished. The reference uses
        // the returned list, since the store may keep fewer items than it was given.
        const QByteArray written = test::readFile(file);
        EXPECT_EQ(written, writtenAtOnce(kept, updatedAtOf(written))) << "save " << save;
        // Only the next save sees these edits. The three saves are given 8, 7 and 6 items, and the
        // item changed here moves to the front when the first one goes.
        items[1].status = DownloadStatus::downloading(0.3 + 0.1 * save, 123456789);
        items.removeAt(0);
    }
}

namespace {

// How "library.json" was written before records were kept between saves.
QByteArray libraryWrittenAtOnce(const QList<LibraryEntry>& entries, Timestamp updatedAt) {
    QJsonArray records;
    for (const LibraryEntry& entry : entries) records.append(entry.toJson());
    return DocumentCodec::encodeEnvelope(FileStore::currentSchemaVersion, updatedAt, records).value();
}

// Every call makes a new id, so two entries with the same n are still different entries. Even
// numbers fill the optional fields and odd ones leave them out, so both shapes of record occur in
// one list.
LibraryEntry libraryEntry(int n) {
    LibraryEntry entry;
    entry.id = QUuid::createUuid();
    entry.title = QStringLiteral("Caf\u00e9 \"%1\" / \U0001F3B5").arg(n);
    entry.filePath = QStringLiteral("/home/u/Videos/%1 \\ back.mp4").arg(n);
    entry.addedAt = Timestamp{700000000.5 + n};
    if (n % 2 == 0) {
        entry.sourceURL = QStringLiteral("https://video.example/watch?v=%1&t=1").arg(n);
        entry.site = QStringLiteral("video.example");
        entry.channel = QStringLiteral("Chan <%1>").arg(n);
        entry.duration = 3599.999 + n;
        // 2^40 is beyond 32 bits, so a narrower integer on the way would show up in the bytes.
        entry.fileSize = (qint64(1) << 40) + n;
        entry.height = 1080;
    } else {
        entry.kind = LibraryMediaKind::audio;
        entry.wasTrimmed = true;
    }
    return entry;
}

// A library entry is its own record, so the function the cache asks for just hands it back. The
// written return type matters: without it the lambda would return a copy.
const auto sameEntry = [](const LibraryEntry& entry) -> const LibraryEntry& { return entry; };

}  // namespace

TEST(EncodedRecordCacheTest, LibrarySavesEncodeOnlyChangedEntriesAndWriteWhatAWholeEncodeWrote) {
    EncodedRecordCache<LibraryEntry> cache;
    QList<LibraryEntry> entries;
    for (int n = 0; n < 6; ++n) entries.append(libraryEntry(n));
    // Captures by reference, so each call sees the edits made to the list since the last one.
    const auto expectFile = [&](double at, qsizetype encoded) {
        const JsonResult<QByteArray> file =
            cache.encodeFile(entries, sameEntry, FileStore::currentSchemaVersion, Timestamp{at});
        ASSERT_TRUE(file);
        EXPECT_EQ(cache.lastEncodedCount(), encoded) << "at " << at;
        EXPECT_EQ(file.value(), libraryWrittenAtOnce(entries, Timestamp{at})) << "at " << at;
    };
    expectFile(1, 6);

    // A delivery recorded first, one entry moved, one removed.
    entries.prepend(libraryEntry(6));
    // With the new entry in front the order is 6, 0, 1, 2, 3, 4, 5, so index 3 is entry 2 and the
    // removal at index 5 takes entry 4. The next save encodes entry 6 and the moved entry 2, hence
    // 2.
    entries[3] = entries[3].relocated(QStringLiteral("/elsewhere/3.mp4"), 42);
    const LibraryEntry removed = entries.takeAt(5);
    expectFile(2, 2);
    expectFile(3, 0);
    // A removed entry was forgotten; an entry that changes back is encoded again.
    entries.append(removed);
    // Index 3 is still the moved entry. It and the returned entry 4 make up the 2 expected.
    entries[3].height.reset();
    expectFile(4, 2);
    expectFile(5, 0);

    // A value JSON cannot hold fails the file and the next save still writes the truth.
    entries[0].duration = std::numeric_limits<double>::infinity();
    entries[1].title = QStringLiteral("changed with it");
    EXPECT_FALSE(cache.encodeFile(entries, sameEntry, FileStore::currentSchemaVersion, Timestamp{6}));
    // The new duration and the title changed before the failure both differ from the last good
    // save, so both are encoded.
    entries[0].duration = 10.0;
    expectFile(7, 2);
}

TEST(EncodedRecordCacheTest, TheStoreWritesTheLibraryAsItAlwaysHasAcrossSaves) {
    QTemporaryDir temp;
    FileStore store(temp.path(), std::make_shared<LiveArtifactStore>(temp.path() + "/jobs"));
    const QString file = temp.path() + "/library.json";
    QList<LibraryEntry> entries;
    for (int n = 0; n < 4; ++n) entries.append(libraryEntry(n));
    for (int save = 0; save < 3; ++save) {
        store.saveLibrary(entries).get();
        const QByteArray written = test::readFile(file);
        EXPECT_EQ(written, libraryWrittenAtOnce(entries, updatedAtOf(written))) << "save " << save;
        ASSERT_EQ(store.loadLibrary().get(), std::optional(entries)) << "save " << save;
        // The list stays at four entries. After the first save 0, 1, 2, 3 becomes 10, 0, 1
        // renamed, 2, so each later save has one new, one changed and one removed entry, with two
        // others unchanged but shifted.
        entries.prepend(libraryEntry(10 + save));
        entries[2].title += QStringLiteral(" (renamed)");
        entries.removeLast();
    }
}

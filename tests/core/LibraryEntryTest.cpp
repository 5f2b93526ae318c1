/*
 * Covers how a library entry comes into being, from a completed download or an imported file, and
 * how it is then relocated, searched and stored as JSON. The two helpers supply a completed item
 * and a fully filled entry, which the tests change one field at a time. Much of what is checked is
 * precedence: which source wins when the item, its metadata and the caller's arguments each offer
 * a value.
 */
#include "LibraryEntry.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

DownloadItem completedItem(const QString& path, DownloadQuality quality = DownloadQuality::tenEighty()) {
    return DownloadItem::make({.url = "https://www.example.com/watch?v=1",
                               .options = {.quality = quality},
                               .status = DownloadStatus::completed(),
                               .filePath = path});
}

// Every optional field is set, so the JSON test can clear them and see which keys vanish. The
// accented title and channel serve the search test.
LibraryEntry sample() {
    return LibraryEntry{QUuid::createUuid(),
                        "Café Tour",
                        "https://x.test/v",
                        "x.test",
                        "Ünïcode Channel",
                        12.5,
                        "/media/a.mp4",
                        100,
                        LibraryMediaKind::video,
                        1080,
                        true,
                        Timestamp{1.5}};
}

}  // namespace

TEST(LibraryEntry, FromCompletedDownload) {
    // None of these statuses counts as completed, so no entry is made even though the item has a
    // file path.
    for (const DownloadStatus& s :
         {DownloadStatus::paused(0.5), DownloadStatus::failed("f"), DownloadStatus::trimFailed("t")}) {
        auto item = completedItem("/m/a.mp4");
        item.status = s;
        EXPECT_FALSE(LibraryEntry::fromCompleted(item, 1, Timestamp{}));
    }
    EXPECT_FALSE(LibraryEntry::fromCompleted(completedItem(""), 1, Timestamp{}));

    const struct {
        const char* path;
        DownloadQuality quality;
        LibraryMediaKind kind;
    } kinds[] = {
        {"/m/a.webm", DownloadQuality::audioOnly(), LibraryMediaKind::audio},
        {"/m/a.M4A", DownloadQuality::best(), LibraryMediaKind::audio},
        {"/m/a.webm", DownloadQuality::best(), LibraryMediaKind::video},
        {"/m/.opus", DownloadQuality::best(), LibraryMediaKind::video},
        {"/m/mp3", DownloadQuality::best(), LibraryMediaKind::video},
    };
    // An audio-only quality decides the kind even for .webm; otherwise the extension does, in
    // either case. ".opus" is a hidden file's whole name and "mp3" has no dot, so neither counts
    // as an audio extension and both fall back to video.
    for (const auto& k : kinds)
        EXPECT_EQ(LibraryEntry::fromCompleted(completedItem(k.path, k.quality), std::nullopt, {})->kind, k.kind)
            << k.path;

    VideoMetadata metadata;
    metadata.uploader = "Uploader";
    metadata.duration = 30.0;
    auto item = completedItem("/m/a.mp4");
    item.metadata = metadata;
    item.options.trimOut = 5.0;
    item.totalBytes = 77;
    item.deliveredHeight = 720;
    const auto entry = LibraryEntry::fromCompleted(item, std::nullopt, Timestamp{9.0});
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->id, item.id);
    // Neither the item nor its metadata was given a title here, so the URL takes its place.
    EXPECT_EQ(entry->title, item.url);
    EXPECT_EQ(entry->sourceURL, item.url);
    EXPECT_EQ(entry->site, "example.com");
    EXPECT_EQ(entry->channel, "Uploader");
    // The full 30 seconds from the metadata are kept although trimOut is 5; the trim shows in
    // wasTrimmed alone.
    EXPECT_EQ(entry->duration, 30.0);
    EXPECT_EQ(entry->fileSize, 77);
    EXPECT_EQ(entry->height, 720);
    EXPECT_TRUE(entry->wasTrimmed);
    EXPECT_EQ(entry->addedAt, Timestamp{9.0});
    // A size passed by the caller beats the item's totalBytes of 77, which is used when none is
    // passed.
    EXPECT_EQ(LibraryEntry::fromCompleted(item, 5, {})->fileSize, 5);

    item.totalBytes.reset();
    item.duration = 10.0;
    item.title = "Own";
    const auto own = LibraryEntry::fromCompleted(item, std::nullopt, {});
    EXPECT_EQ(own->fileSize, std::nullopt);
    // The item's own duration of 10 wins over the 30 in the metadata.
    EXPECT_EQ(own->duration, 10.0);
    EXPECT_EQ(own->title, "Own");
}

TEST(LibraryEntry, ImportRelocateAndSearch) {
    const MediaProbeResult probe{LibraryMediaKind::audio, 3.0, std::nullopt};
    const auto imported = LibraryEntry::fromImportedFile(QUrl::fromLocalFile("/music/my.live.set.flac"), probe,
                                                         std::nullopt, Timestamp{2.0});
    // Only the last extension is cut off, so the inner dots stay. For ".hidden", that rule would
    // leave no title, and the whole name is used.
    EXPECT_EQ(imported.title, "my.live.set");
    EXPECT_EQ(imported.filePath, "/music/my.live.set.flac");
    EXPECT_EQ(imported.kind, LibraryMediaKind::audio);
    EXPECT_EQ(imported.duration, 3.0);
    EXPECT_FALSE(imported.sourceURL || imported.site || imported.channel || imported.fileSize);
    EXPECT_FALSE(imported.id.isNull());
    EXPECT_EQ(LibraryEntry::fromImportedFile(QUrl::fromLocalFile("/m/.hidden"), probe, 1, {}).title, ".hidden");
    EXPECT_EQ(imported.fileURL(), QUrl::fromLocalFile("/music/my.live.set.flac"));

    const LibraryEntry e = sample();
    const LibraryEntry moved = e.relocated("/new/a.mp4", std::nullopt);
    EXPECT_EQ(moved.filePath, "/new/a.mp4");
    // Without a new size the old one of 100 is kept. Id and date stay as well, so the moved entry
    // is still the same one.
    EXPECT_EQ(moved.fileSize, 100);
    EXPECT_EQ(moved.id, e.id);
    EXPECT_EQ(moved.addedAt, e.addedAt);
    EXPECT_EQ(e.relocated("/n", 5).fileSize, 5);

    const struct {
        const char* query;
        bool match;
    } queries[] = {
        {"  \n", true},   {"cafe", true},   {"CAFÉ TOUR", true}, {"unicode", true},
        {"X.TEST", true}, {"https", false}, {"media", false},    {"tours", false},
    };
    // A blank query matches everything. Case and accents are ignored, and title, channel and site
    // are searched, but "https" and "media" find nothing because they occur only in the URL and
    // the file path.
    for (const auto& q : queries) EXPECT_EQ(e.matches(QString::fromUtf8(q.query)), q.match) << q.query;
}

TEST(LibraryEntry, JsonIsStrictAndRoundTrips) {
    const LibraryEntry e = sample();
    const QJsonObject o = e.toJson();
    EXPECT_EQ(LibraryEntry::fromJson(o).value(), e);
    EXPECT_EQ(o.value("id").toString(), Json::uuidText(e.id));

    LibraryEntry bare = e;
    bare.sourceURL.reset();
    bare.site.reset();
    bare.channel.reset();
    bare.duration.reset();
    bare.fileSize.reset();
    bare.height.reset();
    QStringList keys = bare.toJson().keys();
    keys.sort();
    // Empty optionals are left out entirely instead of being written as null.
    EXPECT_EQ(keys, (QStringList{"addedAt", "filePath", "id", "kind", "title", "wasTrimmed"}));

    const struct {
        const char* key;
        QJsonValue value;
        bool reads;
    } cases[] = {
        {"kind", "movie", false},
        {"wasTrimmed", QJsonValue::Undefined, false},
        {"height", "1080", false},
        {"fileSize", QJsonValue::Null, true},
        {"addedAt", "now", false},
        {"id", "x", false},
        {"duration", QJsonValue::Null, true},
        {"title", QJsonValue::Null, false},
    };
    // Each case changes one key of a valid object. A null is accepted for an optional field but
    // not for title, and a mistyped optional such as the text "1080" for height fails the entire
    // entry.
    for (const auto& c : cases) {
        QJsonObject changed = o;
        // Undefined marks a case that removes the key, here the required wasTrimmed.
        if (c.value.isUndefined())
            changed.remove(QString::fromLatin1(c.key));
        else
            changed.insert(QString::fromLatin1(c.key), c.value);
        EXPECT_EQ(LibraryEntry::fromJson(changed).ok(), c.reads) << c.key;
    }
}

// State files written by an earlier version (tests/persistence/stored) read back
// with every value intact and are written back with the same keys and values.

#include "FileStore.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace quorvel;
using quorvel::test::readFile;
using quorvel::test::sourceDir;
using quorvel::test::writeFile;

namespace {

// Reads from the source tree. The tests save only into a copy, so these files keep their contents
// from run to run.
QByteArray stored(const QString& name) {
    return readFile(sourceDir() + "/tests/persistence/stored/" + name);
}

// Takes only the payload, so envelope fields such as version and updatedAt play no part in the
// comparison. Values are compared as parsed JSON, which makes key order and spacing irrelevant.
QJsonValue dataOf(const QByteArray& envelope) {
    return QJsonDocument::fromJson(envelope).object().value("data");
}

// Gives each test its own copy of the four stored files and a store opened on it. A test loads one
// document, checks its values, saves it unchanged and compares the payload with the stored
// original, so a value lost in either direction shows up.
class StoredFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with a null
        // store or half the files.
        ASSERT_TRUE(dir.isValid());
        data = dir.filePath("data");
        // The files are put in place before the store is constructed, so it finds a folder that
        // already has contents.
        ASSERT_TRUE(writeFile(data + "/settings.json", stored("settings.json")));
        ASSERT_TRUE(writeFile(data + "/queue.json", stored("queue.json")));
        ASSERT_TRUE(writeFile(data + "/library.json", stored("library.json")));
        ASSERT_TRUE(writeFile(data + "/channels.json", stored("channels.json")));
        // No age limit on failed items, so the fixture's old dates stay.
        store = std::make_unique<FileStore>(data, nullptr, FileStore::maxCompletedQueueHistory,
                                            FileStore::maxFailedQueueHistory, 1e12);
    }

    // Declared before the store so that it is destroyed after it, and the folder outlives the
    // object that uses it.
    QTemporaryDir dir;
    QString data;
    std::unique_ptr<FileStore> store;
};

}  // namespace

TEST_F(StoredFiles, SettingsReadEveryOptionAndWriteTheSameKeys) {
    const AppSettings s = store->loadSettings().get();
    EXPECT_EQ(s.downloadDirectory, "/home/user/Videos");
    EXPECT_EQ(s.defaultOptions.quality, DownloadQuality::audioOnly());
    EXPECT_TRUE(s.autoQueueChannels);
    EXPECT_EQ(s.maxChannelAutoQueueLimit, 8);
    EXPECT_TRUE(s.autoDetectClipboardURLs);
    EXPECT_EQ(s.maxConcurrentDownloads, 3);
    EXPECT_EQ(s.defaultOptions.audioFormat, AudioFormat::flac);
    EXPECT_TRUE(s.defaultOptions.enableSponsorBlock);
    EXPECT_EQ(s.defaultOptions.sponsorBlockAction, SponsorBlockAction::mark);
    // List comparison includes the order, so the categories must come back in the sequence in
    // which they were stored.
    EXPECT_EQ(s.defaultOptions.sponsorBlockCategories,
              (QList{SponsorBlockCategory::intro, SponsorBlockCategory::musicOfftopic}));
    EXPECT_TRUE(s.defaultOptions.downloadSubtitles);
    EXPECT_EQ(s.defaultOptions.subtitleLanguage, "de");
    EXPECT_EQ(s.defaultOptions.subtitleMode, SubtitleMode::separateFile);
    EXPECT_TRUE(s.isSmartModeEnabled);
    EXPECT_EQ(s.defaultOptions.browserCookies, BrowserCookieSource::firefox);
    EXPECT_EQ(s.outputTemplate, "{channel}/{title}");
    EXPECT_TRUE(s.preferences.editorCompatibleVideo);

    // The wait is essential. The file already holds the copied original, so reading too early
    // would compare that copy with itself and pass without testing the save.
    store->saveSettings(s).wait();
    EXPECT_EQ(dataOf(readFile(data + "/settings.json")), dataOf(stored("settings.json")));
}

TEST_F(StoredFiles, QueueReadsEveryItemsOptionsAndWritesTheSameKeys) {
    const QList<DownloadItem> items = store->loadItems().get();
    // Fatal, because the lines below index up to items[2].
    ASSERT_EQ(items.size(), 3);

    const DownloadItem& audio = items[0];
    EXPECT_EQ(audio.options.quality, DownloadQuality::audioOnly());
    EXPECT_EQ(audio.options.trimIn, 30.0);
    EXPECT_EQ(audio.options.trimOut, 90.5);
    EXPECT_EQ(audio.options.audioFormat, AudioFormat::opus);
    EXPECT_TRUE(audio.options.enableSponsorBlock);
    EXPECT_EQ(audio.options.sponsorBlockAction, SponsorBlockAction::mark);
    EXPECT_EQ(audio.options.sponsorBlockCategories,
              (QList{SponsorBlockCategory::outro, SponsorBlockCategory::preview}));
    EXPECT_FALSE(audio.options.downloadSubtitles);
    EXPECT_EQ(audio.options.subtitleLanguage, "fr");
    EXPECT_EQ(audio.options.subtitleMode, SubtitleMode::separateFile);
    EXPECT_EQ(audio.options.customFilename, "my talk");
    EXPECT_EQ(audio.options.browserCookies, BrowserCookieSource::chromium);
    // The paused state carries its 0.25 with it; coming back merely as paused would not be equal.
    EXPECT_EQ(audio.status, DownloadStatus::paused(0.25));

    const DownloadItem& video = items[1];
    EXPECT_EQ(video.options.quality, DownloadQuality::custom(480));
    // An absent choice has to stay absent and not turn into some default format.
    EXPECT_EQ(video.options.audioFormat, std::nullopt);
    EXPECT_TRUE(video.options.downloadSubtitles);
    // An empty list is a value of its own. The third item reads as the default set, so an empty
    // one must not be replaced by those defaults.
    EXPECT_TRUE(video.options.sponsorBlockCategories.isEmpty());
    EXPECT_EQ(video.options.customFilename, std::nullopt);
    EXPECT_EQ(video.options.browserCookies, std::nullopt);
    EXPECT_TRUE(video.sponsorBlockSkipped);
    EXPECT_TRUE(video.subtitlesMissing);
    // Differs from the 480 asked for above: the requested quality and the delivered height are
    // kept separately, and neither may overwrite the other.
    EXPECT_EQ(video.deliveredHeight, 360);

    const DownloadItem& plain = items[2];
    EXPECT_EQ(plain.options.quality, DownloadQuality::tenEighty());
    EXPECT_EQ(plain.options.sponsorBlockCategories, defaultSponsorBlockCategories());
    EXPECT_EQ(plain.options.subtitleLanguage, "en");
    EXPECT_EQ(plain.options.trimIn, std::nullopt);

    store->saveItems(items).wait();
    EXPECT_EQ(dataOf(readFile(data + "/queue.json")), dataOf(stored("queue.json")));
}

TEST_F(StoredFiles, LibraryReadsEveryEntryAndWritesTheSameKeys) {
    const std::optional<QList<LibraryEntry>> entries = store->loadLibrary().get();
    // This load returns an optional list, so it has to be checked before it is dereferenced; an
    // empty optional is not the same as an empty library.
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2);
    // A reference into the loaded list, valid as long as entries is neither changed nor destroyed.
    const LibraryEntry& film = entries->at(0);
    EXPECT_EQ(film.title, "A film");
    EXPECT_EQ(film.sourceURL, "https://vimeo.com/12345");
    EXPECT_EQ(film.site, "vimeo");
    EXPECT_EQ(film.channel, "A channel");
    EXPECT_EQ(film.duration, 4321.5);
    EXPECT_EQ(film.filePath, "/home/user/Videos/A film.mp4");
    EXPECT_EQ(film.fileSize, 1234567890);
    EXPECT_EQ(film.kind, LibraryMediaKind::video);
    EXPECT_EQ(film.height, 1080);
    EXPECT_TRUE(film.wasTrimmed);
    const LibraryEntry& talk = entries->at(1);
    EXPECT_EQ(talk.kind, LibraryMediaKind::audio);
    EXPECT_EQ(talk.sourceURL, std::nullopt);
    EXPECT_EQ(talk.fileSize, std::nullopt);
    EXPECT_FALSE(talk.wasTrimmed);

    store->saveLibrary(*entries).wait();
    EXPECT_EQ(dataOf(readFile(data + "/library.json")), dataOf(stored("library.json")));
}

TEST_F(StoredFiles, ChannelsReadEveryRecordAndWriteTheSameKeys) {
    const QList<MonitoredChannel> channels = store->loadChannels().get();
    ASSERT_EQ(channels.size(), 2);
    EXPECT_EQ(channels[0].name, "Somebody");
    EXPECT_TRUE(channels[0].isMonitoringEnabled);
    EXPECT_EQ(channels[0].lastSeenVideoIDs, (QStringList{"abc", "def"}));
    EXPECT_EQ(channels[0].newVideosCount, 2);
    // Only the presence of the two dates is checked here; the comparison after the save covers
    // their exact values.
    EXPECT_TRUE(channels[0].lastCheckedAt);
    EXPECT_TRUE(channels[0].lastVideoPublishedAt);
    EXPECT_FALSE(channels[1].isMonitoringEnabled);
    // The error text is kept even though monitoring is switched off for this channel.
    EXPECT_EQ(channels[1].lastCheckError, "The channel could not be read.");

    store->saveChannels(channels).wait();
    EXPECT_EQ(dataOf(readFile(data + "/channels.json")), dataOf(stored("channels.json")));
}

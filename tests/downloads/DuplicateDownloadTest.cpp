#include "DuplicateDownload.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

DownloadItem item(const QString& url, DownloadQuality quality, DownloadStatus status) {
    auto result = DownloadItem::make({.url = url, .options = {.quality = quality}});
    result.status = status;
    return result;
}

}  // namespace

TEST(DuplicateDownload, NormalizeUrlKeys) {
    const struct {
        const char* in;
        const char* key;
    } cases[] = {
        {"  https://Example.COM/Watch?v=AbC \n", "https://example.com/Watch?v=AbC"},
        {"HTTPS://example.com/a/", "https://example.com/a"},
        {"https://example.com/", "https://example.com"},              // the trailing "/" goes, the only one too
        {"https://example.com/a/?x=1", "https://example.com/a?x=1"},  // the path's own "/" too
        {"https://user@Host.com:8080/P#Frag", "https://user@host.com:8080/P#Frag"},
        {"example.com/Path/", "example.com/Path"},  // no scheme: no host, compared as typed
        {"   ", ""},
        {" / ", ""},  // "/" alone
        {"not a link", "not a link"},
    };
    for (const auto& c : cases) EXPECT_EQ(DuplicateDownload::normalizeURL(QString::fromUtf8(c.in)), c.key) << c.in;
}

TEST(DuplicateDownload, CandidatesSkipFailedAndMatchByKey) {
    const QList<DownloadItem> queue = {
        item("HTTPS://EXAMPLE.com/v", DownloadQuality::tenEighty(), DownloadStatus::queued()),
        item("https://example.com/v", DownloadQuality::tenEighty(), DownloadStatus::failed("x")),
        item("https://example.com/v/", DownloadQuality::best(), DownloadStatus::trimFailed("x")),
        item("https://example.com/other", DownloadQuality::tenEighty(), DownloadStatus::queued()),
        item("https://example.com/v", DownloadQuality::audioOnly(), DownloadStatus::completed()),
    };
    const auto found = DuplicateDownload::candidates(" https://example.com/v\n", queue);
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].id, queue[0].id);
    EXPECT_EQ(found[1].id, queue[4].id);
    EXPECT_EQ(found[1].audioFormat, AudioFormat::mp3);  // audio-only item without a format counts as mp3
    EXPECT_EQ(found[1].state, DuplicateDownload::State::downloaded());
    EXPECT_TRUE(DuplicateDownload::candidates(" \n\t", queue).isEmpty());
}

TEST(DuplicateDownload, ResolvePrefersSameOutputThenUnfinished) {
    // Newest first: A completed 1080p, B paused 720p at 0.4.
    auto a = item("https://x.test/v", DownloadQuality::tenEighty(), DownloadStatus::completed());
    auto b = item("https://x.test/v", DownloadQuality::sevenTwenty(), DownloadStatus::paused(0.4));
    const auto candidates = DuplicateDownload::candidates("https://x.test/v", {a, b});

    const struct {
        DownloadQuality quality;
        QUuid expected;
        bool same;
    } cases[] = {
        {DownloadQuality::tenEighty(), a.id, true},
        {DownloadQuality::sevenTwenty(), b.id, true},
        {DownloadQuality::fourK(), b.id, false},
        {DownloadQuality::custom(1080), b.id, false},  // a custom height is not the preset
    };
    for (const auto& c : cases) {
        const auto result =
            DuplicateDownload::resolve(candidates, c.quality, AudioFormat::mp3, std::nullopt, std::nullopt);
        ASSERT_TRUE(result) << c.quality.rawValue().toStdString();
        EXPECT_EQ(result->existing.id, c.expected) << c.quality.rawValue().toStdString();
        EXPECT_EQ(result->blocksDownload(), c.same) << c.quality.rawValue().toStdString();
    }
    EXPECT_EQ(candidates[1].state, DuplicateDownload::State::paused(0.4));
    EXPECT_FALSE(DuplicateDownload::resolve({}, DownloadQuality::best(), AudioFormat::mp3, {}, {}));

    // Two finished copies with the same output: the first in queue order.
    auto c = item("https://x.test/v", DownloadQuality::tenEighty(), DownloadStatus::completed());
    const auto both = DuplicateDownload::candidates("https://x.test/v", {c, a});
    EXPECT_EQ(DuplicateDownload::resolve(both, DownloadQuality::tenEighty(), AudioFormat::mp3, {}, {})->existing.id,
              c.id);
}

TEST(DuplicateDownload, AudioFormatAndTrimDecideSameOutput) {
    auto audio = item("https://x.test/a", DownloadQuality::audioOnly(), DownloadStatus::queued());
    auto trimmed = item("https://x.test/t", DownloadQuality::best(), DownloadStatus::queued());
    trimmed.options.trimIn = 30;
    trimmed.options.trimOut = 10;  // start after end: no range, same as untrimmed

    const auto audioCandidates = DuplicateDownload::candidates("https://x.test/a", {audio});
    EXPECT_FALSE(DuplicateDownload::resolve(audioCandidates, DownloadQuality::audioOnly(), AudioFormat::m4a, {}, {})
                     ->blocksDownload());
    EXPECT_TRUE(DuplicateDownload::resolve(audioCandidates, DownloadQuality::audioOnly(), AudioFormat::mp3, {}, {})
                    ->blocksDownload());

    const auto trimCandidates = DuplicateDownload::candidates("https://x.test/t", {trimmed});
    EXPECT_TRUE(DuplicateDownload::resolve(trimCandidates, DownloadQuality::best(), AudioFormat::mp3, {}, {})
                    ->blocksDownload());
    EXPECT_FALSE(DuplicateDownload::resolve(trimCandidates, DownloadQuality::best(), AudioFormat::mp3, 5.0, 65.0)
                     ->blocksDownload());
}

TEST(DuplicateDownload, OutputLabel) {
    auto audio = item("https://x.test/a", DownloadQuality::audioOnly(), DownloadStatus::queued());
    audio.options.audioFormat = AudioFormat::flac;
    auto custom = item("https://x.test/c", DownloadQuality::custom(1440), DownloadStatus::queued());
    EXPECT_EQ((DuplicateDownload{DuplicateDownload::Candidate(audio), false}.existingOutputLabel()), "Audio (FLAC)");
    EXPECT_EQ((DuplicateDownload{DuplicateDownload::Candidate(custom), true}.existingOutputLabel()), "1440p");
}

// A copy only the library keeps counts when no queue item gives the same output,
// and only as far as its file tells its output.
TEST(DuplicateDownload, ALibraryCopyAnswersWhatTheQueueCannot) {
    const auto copy = [](LibraryMediaKind kind, const char* file, std::optional<qint64> height, bool cut = false) {
        LibraryEntry entry;
        entry.id = QUuid::createUuid();
        entry.title = QStringLiteral("Kept");
        entry.filePath = QStringLiteral("/media/") + QLatin1String(file);
        entry.kind = kind;
        entry.height = height;
        entry.wasTrimmed = cut;
        return entry;
    };
    const LibraryEntry video = copy(LibraryMediaKind::video, "kept.mp4", 720);
    const LibraryEntry flac = copy(LibraryMediaKind::audio, "kept.flac", std::nullopt);
    const LibraryEntry cut = copy(LibraryMediaKind::video, "cut.mp4", std::nullopt, true);
    const auto paused = item("https://x.test/v", DownloadQuality::tenEighty(), DownloadStatus::paused(0.5));
    auto recorded = item("https://x.test/v", DownloadQuality::best(), DownloadStatus::completed());
    LibraryEntry ofRecorded = copy(LibraryMediaKind::video, "recorded.mp4", 1080);
    ofRecorded.id = recorded.id;  // the library's record of a download the queue still lists

    const struct {
        const char* what;
        QList<DownloadItem> queue;
        QList<LibraryEntry> library;
        DownloadQuality quality;
        AudioFormat format;
        std::optional<double> trimIn, trimOut;
        std::optional<QUuid> existing;  // none: no duplicate at all
        bool sameOutput, inLibrary;
        const char* label;
    } cases[] = {
        {"a video for any video quality",
         {},
         {video},
         DownloadQuality::fourK(),
         AudioFormat::mp3,
         {},
         {},
         video.id,
         true,
         true,
         "720p"},
        {"audio in its own format",
         {},
         {flac},
         DownloadQuality::audioOnly(),
         AudioFormat::flac,
         {},
         {},
         flac.id,
         true,
         true,
         "Audio (FLAC)"},
        {"audio in another format",
         {},
         {flac},
         DownloadQuality::audioOnly(),
         AudioFormat::mp3,
         {},
         {},
         std::nullopt,
         false,
         false,
         ""},
        {"video where audio is asked for",
         {},
         {video},
         DownloadQuality::audioOnly(),
         AudioFormat::mp3,
         {},
         {},
         std::nullopt,
         false,
         false,
         ""},
        {"a cut copy for the whole video",
         {},
         {cut},
         DownloadQuality::best(),
         AudioFormat::mp3,
         {},
         {},
         std::nullopt,
         false,
         false,
         ""},
        {"any copy for a cut download",
         {},
         {video},
         DownloadQuality::best(),
         AudioFormat::mp3,
         10.0,
         20.0,
         std::nullopt,
         false,
         false,
         ""},
        {"the queue's same output first",
         {paused},
         {video},
         DownloadQuality::tenEighty(),
         AudioFormat::mp3,
         {},
         {},
         paused.id,
         true,
         false,
         "1080p"},
        {"the library's before the queue's other output",
         {paused},
         {video},
         DownloadQuality::best(),
         AudioFormat::mp3,
         {},
         {},
         video.id,
         true,
         true,
         "720p"},
        {"no copy the queue lists itself",
         {recorded},
         {ofRecorded},
         DownloadQuality::fourK(),
         AudioFormat::mp3,
         {},
         {},
         recorded.id,
         false,
         false,
         "Best"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto found = DuplicateDownload::resolve(DuplicateDownload::candidates("https://x.test/v", c.queue),
                                                      c.library, c.quality, c.format, c.trimIn, c.trimOut);
        ASSERT_EQ(found.has_value(), c.existing.has_value());
        if (!found) continue;
        EXPECT_EQ(found->existing.id, *c.existing);
        EXPECT_EQ(found->isSameOutput, c.sameOutput);
        EXPECT_EQ(found->inLibrary, c.inLibrary);
        EXPECT_EQ(found->existingOutputLabel(), QString::fromUtf8(c.label));
        if (c.inLibrary) {
            EXPECT_EQ(found->existing.state, DuplicateDownload::State::downloaded());
        }
    }
}

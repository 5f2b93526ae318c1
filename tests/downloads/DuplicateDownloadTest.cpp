/*
 * Checks how a requested download is matched with copies that already exist. A link is first
 * turned into a key, the queue items with that key become candidates, and resolve picks one of
 * them, or a library copy, and tells whether its output is the same as the one asked for. The
 * order of the queue carries through to the candidates and decides between equal ones. All of it
 * works on values built in the tests, with no engine running.
 */
#include "DuplicateDownload.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace quorvel;

namespace {

// Sets no audio format and no trim range, so tests about those either set them afterwards or rely
// on what an unset one counts as.
DownloadItem item(const QString& url, DownloadQuality quality, DownloadStatus status) {
    auto result = DownloadItem::make({.url = url, .options = {.quality = quality}});
    result.status = status;
    return result;
}

}  // namespace

// Only the scheme and host lose their case, because paths and queries may be case-sensitive:
// "Watch?v=AbC" stays as typed. Outer spaces have to go before the trailing slash. " / " becomes
// "/" and then an empty key; the other way round, the slash would be left over.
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
    // Items 0 and 4 remain, in queue order. Item 1 and item 2 have the same key but failed, the
    // latter only in its trim, and item 3 has another path.
    const auto found = DuplicateDownload::candidates(" https://example.com/v\n", queue);
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].id, queue[0].id);
    EXPECT_EQ(found[1].id, queue[4].id);
    EXPECT_EQ(found[1].audioFormat, AudioFormat::mp3);  // audio-only item without a format counts as mp3
    EXPECT_EQ(found[1].state, DuplicateDownload::State::downloaded());
    // A blank link has an empty key, which must match nothing.
    EXPECT_TRUE(DuplicateDownload::candidates(" \n\t", queue).isEmpty());
}

TEST(DuplicateDownload, ResolvePrefersSameOutputThenUnfinished) {
    // Newest first: A completed 1080p, B paused 720p at 0.4.
    auto a = item("https://x.test/v", DownloadQuality::tenEighty(), DownloadStatus::completed());
    auto b = item("https://x.test/v", DownloadQuality::sevenTwenty(), DownloadStatus::paused(0.4));
    const auto candidates = DuplicateDownload::candidates("https://x.test/v", {a, b});

    // The same output wins first, even when it is finished and another copy is not: 1080p gives A.
    // For 4K neither copy fits, so the unfinished B is chosen although A comes first in the queue,
    // and the download is not blocked.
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
    // Without candidates there is no result at all, rather than one that doesn't block.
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
    // The item has no audio format and counts as mp3, so asking for m4a is another output and
    // asking for mp3 is the same one.
    EXPECT_FALSE(DuplicateDownload::resolve(audioCandidates, DownloadQuality::audioOnly(), AudioFormat::m4a, {}, {})
                     ->blocksDownload());
    EXPECT_TRUE(DuplicateDownload::resolve(audioCandidates, DownloadQuality::audioOnly(), AudioFormat::mp3, {}, {})
                    ->blocksDownload());

    const auto trimCandidates = DuplicateDownload::candidates("https://x.test/t", {trimmed});
    EXPECT_TRUE(DuplicateDownload::resolve(trimCandidates, DownloadQuality::best(), AudioFormat::mp3, {}, {})
                    ->blocksDownload());
    // 5 to 65 is a real range, while the item's 30 to 10 counts as none, so the outputs differ.
    EXPECT_FALSE(DuplicateDownload::resolve(trimCandidates, DownloadQuality::best(), AudioFormat::mp3, 5.0, 65.0)
                     ->blocksDownload());
}

TEST(DuplicateDownload, OutputLabel) {
    auto audio = item("https://x.test/a", DownloadQuality::audioOnly(), DownloadStatus::queued());
    audio.options.audioFormat = AudioFormat::flac;
    auto custom = item("https://x.test/c", DownloadQuality::custom(1440), DownloadStatus::queued());
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ((DuplicateDownload{DuplicateDownload::Candidate(audio), false}.existingOutputLabel()), "Audio (FLAC)");
    EXPECT_EQ((DuplicateDownload{DuplicateDownload::Candidate(custom), true}.existingOutputLabel()), "1440p");
}

// A copy only the library keeps counts when no queue item gives the same output,
// and only as far as its file tells its output.
TEST(DuplicateDownload, ALibraryCopyAnswersWhatTheQueueCannot) {
    // Height and the cut flag matter most here: a known height becomes the label, as 720 gives
    // "720p", and a cut copy can't stand in for a whole video.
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

    // The download asked for: a quality, and for audio its format; `cut` asks for 0:10–0:20.
    struct Asked {
        DownloadQuality quality;
        AudioFormat format = AudioFormat::mp3;
        bool cut = false;
    };
    const QUuid none;
    // The library call of resolve is not given the requested link, so the library list must
    // already hold copies of that link only. A kept video answers any video quality, which is why
    // 4K finds the 720p file. The last row shows the exception: the entry shares its id with a
    // queue item, so it is passed over and the queue's own copy is reported as another output.
    const struct {
        const char* what;
        QList<DownloadItem> queue;
        QList<LibraryEntry> library;
        Asked asked;
        QUuid existing;  // null: no duplicate at all
        const char* label;
    } cases[] = {
        {"a video for any video quality", {}, {video}, {DownloadQuality::fourK()}, video.id, "720p"},
        {"audio in its own format",
         {},
         {flac},
         {DownloadQuality::audioOnly(), AudioFormat::flac},
         flac.id,
         "Audio (FLAC)"},
        {"audio in another format", {}, {flac}, {DownloadQuality::audioOnly()}, none, ""},
        {"video where audio is asked for", {}, {video}, {DownloadQuality::audioOnly()}, none, ""},
        {"a cut copy for the whole video", {}, {cut}, {DownloadQuality::best()}, none, ""},
        {"any copy for a cut download", {}, {video}, {DownloadQuality::best(), AudioFormat::mp3, true}, none, ""},
        {"the queue's same output first", {paused}, {video}, {DownloadQuality::tenEighty()}, paused.id, "1080p"},
        {"the library's before the queue's other output",
         {paused},
         {video},
         {DownloadQuality::best()},
         video.id,
         "720p"},
        // The queue's rule alone: its copy is another output.
        {"no copy the queue lists itself", {recorded}, {ofRecorded}, {DownloadQuality::fourK()}, recorded.id, "Best"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto found = DuplicateDownload::resolve(DuplicateDownload::candidates("https://x.test/v", c.queue),
                                                      c.library, c.asked.quality, c.asked.format,
                                                      c.asked.cut ? std::optional<double>(10) : std::nullopt,
                                                      c.asked.cut ? std::optional<double>(20) : std::nullopt);
        // An assertion here ends the whole test, not just the row; the trace above names the row
        // that failed.
        ASSERT_EQ(found.has_value(), !c.existing.isNull());
        if (!found) continue;
        // Worked out from the queue, not the library, because the recorded download is in both and
        // must count as the queue's.
        const bool fromLibrary = std::none_of(c.queue.cbegin(), c.queue.cend(),
                                              [&](const DownloadItem& queued) { return queued.id == c.existing; });
        EXPECT_EQ(found->existing.id, c.existing);
        // The recorded row is the only one that finds a copy with another output, so its id stands
        // in for a column in the table. A new row of that sort would need this line changed.
        EXPECT_EQ(found->isSameOutput, c.existing != recorded.id);
        EXPECT_EQ(found->inLibrary, fromLibrary);
        EXPECT_EQ(found->existingOutputLabel(), QString::fromUtf8(c.label));
        if (fromLibrary) {
            // A library copy has no queue status to take over, so it counts as downloaded.
            EXPECT_EQ(found->existing.state, DuplicateDownload::State::downloaded());
        }
    }
}

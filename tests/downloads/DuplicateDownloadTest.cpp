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

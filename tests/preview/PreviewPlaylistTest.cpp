// Reading a playlist's entries for the curation sheet: the sheet's states,
// overtaken and cancelled readings, failures, the entry limit and which entries
// the sheet lists for its filter.

#include "PreviewHarness.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace quorvel;
using quorvel::test::EngineReply;
using quorvel::test::entryLine;

namespace {

const QString kPlaylist = QStringLiteral("https://video.example/playlist?list=PL1");

class PreviewPlaylist : public test::PreviewHarness {
protected:
    // The base SetUp has to run first because it builds the model that setPasteURL is called on.
    // make() replaces that model, so a test that calls it again must also set the link again.
    void SetUp() override {
        PreviewHarness::SetUp();
        model->setPasteURL(kPlaylist);
    }

    // What the sheet shows, taken together so that one comparison covers the open state, the
    // spinner, the entries and the error. A state that changes when it should not then fails the
    // test too.
    struct Sheet {
        bool curating, fetching;
        QStringList titles;
        std::optional<QString> error;
        bool operator==(const Sheet&) const = default;
    };
    // An entry without a title is listed as "?", so it shows up as a mismatch instead of
    // shortening the list.
    Sheet sheet() const {
        QStringList titles;
        for (const FlatPlaylistEntry& entry : model->playlistEntries()) titles.append(entry.title.value_or("?"));
        return {model->isCuratingPlaylist(), model->isFetchingPlaylist(), titles, model->playlistFetchError()};
    }
};

}  // namespace

TEST_F(PreviewPlaylist, ReadingThenListed) {
    runner->hold();
    model->fetchPlaylist();
    // Checked before anything from the background is applied: the sheet must open and show its
    // spinner from the call itself.
    EXPECT_TRUE(sheet() == (Sheet{true, true, {}, std::nullopt}));
    ASSERT_TRUE(runner->waitForRuns(1));
    EXPECT_EQ(runner->links(), QStringList{kPlaylist});
    // The run has to be released before settle(), which joins the background threads and would
    // otherwise wait on a held run.
    runner->releaseAll();
    settle();
    // No reply was set for this link, so answer() makes up the two titles. The 1 in them shows
    // that this was the first listing asked for.
    EXPECT_TRUE(sheet() == (Sheet{true, false, {"listing 1: a", "listing 1: b"}, std::nullopt}));
    // Listings are neither classified nor counted for health.
    EXPECT_TRUE(health.empty());
}

TEST_F(PreviewPlaylist, OnlyTheNewestReadingIsListedWhicheverFinishesFirst) {
    // Run 0 is the overtaken reading and run 1 the newest. They finish in the order started, then
    // the other way round.
    for (const std::vector<size_t>& order : {std::vector<size_t>{0, 1}, std::vector<size_t>{1, 0}}) {
        SCOPED_TRACE(order.front());
        // The engine answers even when stopped, so the overtaken reading really answers.
        runner = std::make_shared<test::HeldRunner>(
            [](const QStringList&, size_t run) {
                // Runs count from 0, so run 1 answers "reading 2" and the title tells which
                // reading the sheet took.
                const QString title = QStringLiteral("reading %1").arg(run + 1);
                return EngineReply::printing({entryLine({{"title", title}})});
            },
            /*honourStops=*/false);
        // The model keeps the runner it was built with, so a new runner takes effect only through
        // a new model.
        make();
        model->setPasteURL(kPlaylist);
        runner->hold();
        model->fetchPlaylist();
        ASSERT_TRUE(runner->waitForRuns(1));
        model->fetchPlaylist();
        ASSERT_TRUE(runner->waitForRuns(2));
        int results = 0;
        for (size_t run : order) {
            runner->release(run);
            // Nothing is applied before settle(), so the pending count grows to 1 and then 2.
            // Waiting after each release puts the answers on the main thread's queue in the order
            // under test.
            ASSERT_TRUE(waitForResults(++results));
        }
        settle();
        // With {1, 0} the newest answer is applied first and the overtaken one after it, so the
        // late answer must not replace "reading 2".
        EXPECT_TRUE(sheet() == (Sheet{true, false, {"reading 2"}, std::nullopt}));
    }
}

TEST_F(PreviewPlaylist, ClearingThePreviewStopsTheReadingButLeavesTheSheetOpen) {
    runner->hold();
    model->fetchPlaylist();
    ASSERT_TRUE(runner->waitForRuns(1));
    model->cancelPreview();
    EXPECT_TRUE(sheet() == (Sheet{true, false, {}, std::nullopt}));
    // The same state is checked again once the stopped run has ended: whatever it sends back must
    // neither fill the sheet nor show an error.
    runner->releaseAll();
    settle();
    EXPECT_TRUE(sheet() == (Sheet{true, false, {}, std::nullopt}));

    // The sheet's close action.
    model->cancelPlaylistFetch();
    model->setIsCuratingPlaylist(false);
    EXPECT_FALSE(model->isCuratingPlaylist());
}

// The sheet opened in the pause before the link's details are read: reading
// them leaves the listing of that link alone; another link stops it.
TEST_F(PreviewPlaylist, TheDetailsOfTheSameLinkLeaveItsListing) {
    runner->hold();
    model->fetchPlaylist();
    ASSERT_TRUE(runner->waitForRuns(1));
    model->fetchPreview();
    // Two runs at once prove that the details are being read while the listing is still held, so
    // the spinner checked next belongs to a listing that really is unfinished.
    ASSERT_TRUE(runner->waitForRuns(2));
    EXPECT_TRUE(sheet() == (Sheet{true, true, {}, std::nullopt}));
    runner->releaseAll();
    settle();
    EXPECT_EQ(sheet().titles.size(), 2);
    EXPECT_FALSE(sheet().fetching);

    runner->hold();
    model->fetchPlaylist();
    // The runner's count goes on from the two runs above, so this listing is the third.
    ASSERT_TRUE(runner->waitForRuns(3));
    model->fetchPreview(QStringLiteral("https://video.example/playlist?list=PL2"));
    // The two entries listed earlier are gone as well: the second listing had begun anew before
    // the other link stopped it.
    EXPECT_TRUE(sheet() == (Sheet{true, false, {}, std::nullopt}));
    runner->releaseAll();
    settle();
}

TEST_F(PreviewPlaylist, AFailureShowsItsSentenceAndTheNextReadingClearsIt) {
    // (real) what the engine printed for a page that answered 404
    reply(kPlaylist, EngineReply::failing(QString::fromUtf8(
                         test::readFile(test::sourceDir() + "/tests/fixtures/captured/ytdlp-http-404.stderr.txt"))));
    model->fetchPlaylist();
    settle();
    // Copied once, so that the error can still be compared with the preview's at the end, after
    // later readings have changed the sheet.
    const Sheet failed = sheet();
    EXPECT_TRUE(failed.curating);
    EXPECT_FALSE(failed.fetching);
    EXPECT_TRUE(failed.titles.isEmpty());
    ASSERT_TRUE(failed.error.has_value());
    EXPECT_EQ(*failed.error, "The video wasn't found (404).") << "as the same failure reads in the preview";

    reply(kPlaylist, EngineReply::printing({entryLine({{"id", "x"}, {"title", "Back"}})}));
    runner->hold();
    model->fetchPlaylist();
    // The error goes when the next reading starts, not when it succeeds; the engine's answer is
    // still held here.
    EXPECT_TRUE(sheet() == (Sheet{true, true, {}, std::nullopt}));
    runner->releaseAll();
    settle();
    EXPECT_TRUE(sheet() == (Sheet{true, false, {"Back"}, std::nullopt}));

    // The preview of a link that fails the same way reads the same.
    const QString gone = QStringLiteral("https://video.example/watch?v=gone");
    reply(gone, EngineReply::failing(QString::fromUtf8(
                    test::readFile(test::sourceDir() + "/tests/fixtures/captured/ytdlp-http-404.stderr.txt"))));
    model->setPasteURL(gone);
    read(gone);
    EXPECT_EQ(model->previewError(), failed.error);
}

TEST_F(PreviewPlaylist, ANonLinkOpensNothing) {
    for (const char* text : {"", "   ", "playlist?list=PL1", "file:///srv/list.m3u", "javascript:alert(1)"}) {
        model->setPasteURL(QString::fromUtf8(text));
        model->fetchPlaylist();
        // Any reading started by mistake gets to finish here, so the checks below cannot pass just
        // because it was slow.
        settle();
        EXPECT_FALSE(model->isCuratingPlaylist()) << text;
        EXPECT_FALSE(model->isFetchingPlaylist()) << text;
    }
    // Counted over all five texts: the engine was not started for any of them.
    EXPECT_EQ(runner->runCount(), 0u);
}

TEST_F(PreviewPlaylist, AtMostFiveHundredEntriesInTheEnginesOrder) {
    QStringList lines;
    for (int i = 1; i <= 600; ++i) lines.append(entryLine({{"id", QString::number(i)}, {"title", QString::number(i)}}));
    reply(kPlaylist, EngineReply::printing(lines));
    model->fetchPlaylist();
    settle();
    ASSERT_EQ(model->playlistEntries().size(), 500);
    EXPECT_EQ(model->playlistEntries().first().id, "1");
    // Of 600 entries the first 500 stay, so the surplus is cut from the end.
    EXPECT_EQ(model->playlistEntries().last().id, "500");
}

TEST_F(PreviewPlaylist, TheSheetListsFilteredEntriesAtTheirPlaceInThePlaylist) {
    // Entries without id and url have no identity but the one made when they were read.
    reply(kPlaylist, EngineReply::printing({entryLine({{"title", "Intro"}}), entryLine({{"title", "Verse"}}),
                                            entryLine({{"url", "https://video.example/c"}, {"title", "Chorus"}}),
                                            entryLine({{"id", "d"}, {"title", "Verse two"}})}));
    model->fetchPlaylist();
    settle();
    const QList<FlatPlaylistEntry> entries = model->playlistEntries();
    // Stops the test on a wrong size, because the lambda below indexes entries up to 3.
    ASSERT_EQ(entries.size(), 4);

    // Picks entries by index as a filter would and returns the positions the sheet gives them. For
    // {1, 3} the result must be 1 and 3, the places in the whole playlist, not 0 and 1, the places
    // in the filtered list.
    const auto listed = [&](const QList<int>& filtered) {
        QList<FlatPlaylistEntry> chosen;
        for (int i : filtered) chosen.append(entries[i]);
        QList<int> positions;
        for (const auto& [position, entry] : PreviewViewModel::listedPlaylistEntries(entries, chosen)) {
            // Ties each position to its entry, so right positions with swapped entries fail too.
            // The first two entries have neither id nor url and must still be told apart.
            EXPECT_EQ(entry, entries[position]);
            positions.append(position);
        }
        return positions;
    };
    EXPECT_EQ(listed({1, 3}), (QList<int>{1, 3}));  // a filter on "verse"
    EXPECT_EQ(listed({}), QList<int>{});            // a filter that matches nothing
    EXPECT_EQ(listed({0, 1, 2, 3}), (QList<int>{0, 1, 2, 3}));
    EXPECT_EQ(listed({0}), QList<int>{0});
}

// Reading a link's details: staleness, the cache, the quality choice and
// failures, over a runner the test answers and a manual main thread.

#include "DownloadErrorPresenter.h"
#include "DownloadPlan.h"
#include "PreviewHarness.h"
#include "YtDlpError.h"

#include <gtest/gtest.h>

using namespace quorvel;
using quorvel::test::detailsLine;
using quorvel::test::EngineReply;

namespace {

const QString kPreviewLink = QStringLiteral("https://video.example/watch?v=1");
const QString kOther = QStringLiteral("https://video.example/watch?v=2");

using PreviewRead = test::PreviewHarness;

// Missing details and a missing title both give an empty string, which is how the cases below
// write "nothing shown".
QString titleOf(const std::optional<VideoMetadata>& details) {
    return details && details->title ? *details->title : QString();
}

}  // namespace

TEST_F(PreviewRead, OnlyTheCurrentReadForTheFieldsLinkIsApplied) {
    // Each case starts reading kPreviewLink, does something while that read is held, then lets the
    // runs finish in a given order. Run 0 is the read of kPreviewLink; run 1, where there is one,
    // is the newer read of kOther.
    struct Case {
        const char* name;
        std::function<void(PreviewViewModel&)> meanwhile;  // while the engine reads kPreviewLink
        std::vector<size_t> releaseOrder;                  // runs finished one by one, in this order
        QString shown;                                     // empty: nothing shown
        bool fetching;
        std::vector<bool> health;
        QStringList cached;
        bool readFails = false;  // the engine fails to read kPreviewLink
    };
    const Case cases[] = {
        {"nothing happens", [](PreviewViewModel&) {}, {0}, kPreviewLink, false, {true}, {kPreviewLink}},
        {"cancelled", [](PreviewViewModel& m) { m.cancelPreview(); }, {0}, {}, false, {}, {}},
        {"superseded, the newer read finishing last",
         [](PreviewViewModel& m) { m.fetchPreview(kOther); },
         {0, 1},
         kOther,
         false,
         {true},
         {kOther}},
        {"superseded, the newer read finishing first",
         [](PreviewViewModel& m) { m.fetchPreview(kOther); },
         {1, 0},
         kOther,
         false,
         {true},
         {kOther}},
        // A writer that does not cancel (the tray's field): the read must end
        // its spinner, or the link could never be read again.
        {"a failing read superseded: no failure shown, no outcome recorded",
         [](PreviewViewModel& m) { m.fetchPreview(kOther); },
         {1, 0},
         kOther,
         false,
         {true},
         {kOther},
         true},
        {"link replaced without cancelling",
         [](PreviewViewModel& m) { m.setPasteURL(kOther); },
         {0},
         {},
         false,
         {},
         {}},
        {"link replaced and typed back",
         [](PreviewViewModel& m) {
             m.setPasteURL(kOther);
             // The spaces and the newline are deliberate: the field's text differs from the link
             // that was read, yet the details must still be applied, so the two have to be
             // compared trimmed.
             m.setPasteURL(QStringLiteral("  ") + kPreviewLink + QStringLiteral("\n"));
         },
         {0},
         kPreviewLink,
         false,
         {true},
         {kPreviewLink}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The outcomes are kept by the fixture, not the model, so make() does not empty them
        // between cases.
        health.clear();
        // The engine answers even when stopped: only the counter and the link can drop it.
        runner = makeRunner(/*honourStops=*/false);
        // Needed after the runner is replaced, since the model holds the one it was built with. It
        // also starts each case with a fresh model and so without the previous case's cache.
        make();
        // Set anew for each case because replies outlive the model: the failure set for one case
        // would otherwise still answer in the next.
        reply(kPreviewLink, c.readFails
                                ? EngineReply::failing("ERROR: [generic] Unable to download webpage: HTTP Error 500")
                                : EngineReply::printing({detailsLine(kPreviewLink)}));
        runner->hold();
        model->fetchPreview(kPreviewLink);
        ASSERT_TRUE(runner->waitForRuns(1));
        EXPECT_TRUE(model->isFetchingPreview());
        // The link is known as soon as the read starts, before there are details to show for it.
        EXPECT_EQ(model->previewURL(), kPreviewLink);
        c.meanwhile(*model);
        int results = 0;
        for (size_t run : c.releaseOrder) {
            runner->release(run);
            // Waits for this answer to reach the main thread's queue before the next run is
            // released. For {1, 0} the newer read is thus queued first and the overtaken one is
            // applied after it.
            ASSERT_TRUE(waitForResults(++results));
        }
        settle();

        EXPECT_EQ(titleOf(model->preview()), c.shown);
        // A dropped read must also take back the link it set when it started, so where nothing is
        // shown there is no preview link either.
        EXPECT_EQ(model->previewURL(), c.shown.isEmpty() ? std::nullopt : std::optional<QString>(c.shown));
        EXPECT_EQ(model->isFetchingPreview(), c.fetching);
        // One outcome at most: where two reads ran, the true comes from the newer one and the
        // overtaken one reports nothing, whether it succeeded or failed.
        EXPECT_EQ(health, c.health);
        // A dropped answer is not cached either, even though its details were read in full.
        EXPECT_EQ(model->previewCacheOrder(), c.cached);
        EXPECT_EQ(model->previewError(), std::nullopt);
    }
}

TEST_F(PreviewRead, AfterAReadDroppedForAChangedLinkThatLinkCanBeReadAgain) {
    runner->hold();
    model->fetchPreview(kPreviewLink);
    ASSERT_TRUE(runner->waitForRuns(1));
    // Changes the field without cancelling, so the read goes on and is dropped only when its
    // answer arrives.
    model->setPasteURL(kOther);
    runner->releaseAll();
    settle();
    ASSERT_FALSE(model->isFetchingPreview());

    model->setPasteURL(kPreviewLink);
    // If the dropped read still counted as fresh or running, the link would be taken for handled
    // and not be read again.
    EXPECT_FALSE(model->isPreviewFreshOrFetching(kPreviewLink));
    model->fetchPreview();
    settle();
    // The link appears twice because the dropped answer was not cached, so the second fetch had to
    // go to the engine.
    EXPECT_EQ(runner->links(), (QStringList{kPreviewLink, kPreviewLink}));
    EXPECT_EQ(titleOf(model->preview()), kPreviewLink);
}

TEST_F(PreviewRead, AReadStillRunningWhenTheModelGoesWritesNothing) {
    // Covers a run that ends when it is stopped and one that answers regardless.
    for (const bool honourStops : {true, false}) {
        runner = makeRunner(honourStops);
        make();
        runner->hold();
        model->fetchPreview(kPreviewLink);
        ASSERT_TRUE(runner->waitForRuns(1));
        // Destroys the model while its run is still held on a background thread, so the run ends
        // with no model left to take the answer.
        model.reset();
        runner->releaseAll();
        // Runs whatever the late read queued on the main thread, which outlives the model. The
        // health callback writes to the fixture, so an outcome reported after the model's end
        // would show up below.
        settle();
        EXPECT_TRUE(health.empty());
    }
}

TEST_F(PreviewRead, ALinkBeingReadOrShownIsNotReadAgain) {
    runner->hold();
    model->fetchPreview(kPreviewLink);
    ASSERT_TRUE(runner->waitForRuns(1));
    EXPECT_TRUE(model->isPreviewFreshOrFetching(kPreviewLink));
    // The leading space makes this a different string for the same link, and it must not start a
    // second run.
    model->fetchPreview(QStringLiteral(" ") + kPreviewLink);
    runner->releaseAll();
    settle();
    EXPECT_EQ(runner->runCount(), 1u);
    EXPECT_TRUE(model->isPreviewFreshOrFetching(kPreviewLink));
    // Unlike fetchPreview, this query compares the text as it stands, so the caller has to trim it
    // first.
    EXPECT_FALSE(model->isPreviewFreshOrFetching(kPreviewLink + QStringLiteral(" ")));
}

TEST_F(PreviewRead, TheCacheKeepsTheTwentyLinksStoredLast) {
    const auto link = [](int n) { return QStringLiteral("https://video.example/v/%1").arg(n); };
    // Fills the cache to its limit of twenty, link 1 stored first and link 20 last.
    for (int n = 1; n <= 20; ++n) read(link(n));
    ASSERT_EQ(model->previewCacheOrder().size(), 20);

    // A hit: no engine, no health outcome, the trim cleared, the order unchanged.
    model->setTrimIn(12);
    model->setTrimOut(30);
    const size_t runs = runner->runCount();
    health.clear();
    read(link(1));
    EXPECT_EQ(titleOf(model->preview()), link(1));
    EXPECT_EQ(model->previewURL(), link(1));
    EXPECT_FALSE(model->isFetchingPreview());
    // The recalled details come without a new run; the count was taken after the twenty reads.
    EXPECT_EQ(runner->runCount(), runs);
    EXPECT_TRUE(health.empty());
    EXPECT_EQ(model->trimIn(), std::nullopt);
    EXPECT_EQ(model->trimOut(), std::nullopt);
    // Recalling link 1 does not move it to the end. The order is that of storing, not of last use,
    // which is why link 1 is the next to go.
    EXPECT_EQ(model->previewCacheOrder().first(), link(1));

    // The 21st link drops the first stored, although it was just recalled.
    read(link(21));
    EXPECT_EQ(model->previewCacheOrder().size(), 20);
    EXPECT_EQ(model->previewCacheOrder().first(), link(2));
    EXPECT_EQ(model->previewCacheOrder().last(), link(21));
    EXPECT_EQ(model->cachedMetadata(link(1)), std::nullopt);
    EXPECT_EQ(titleOf(model->cachedMetadata(link(2))), link(2));
    EXPECT_EQ(model->cachedMetadata(QStringLiteral(" ") + link(2)), std::nullopt);  // the caller trims
    read(link(1));
    // One run for link 21 and one for link 1, which had been dropped and so had to be read again.
    EXPECT_EQ(runner->runCount(), runs + 2);
}

TEST_F(PreviewRead, TheChoiceFollowsTheDefaultAmongTheVideosTiers) {
    using Q = DownloadQuality;
    struct Case {
        const char* name;
        Q preferred;
        Q before;  // the choice when the details arrive
        std::optional<QList<int>> heights;
        bool sound;
        QList<Q> tiers;
        Q chosen;
        std::optional<qint64> maxHeight;
    };
    const QList<int> ladder{2160, 1440, 1080, 720};
    // The tallest height gets no tier of its own because "best" stands for it: 2160 gives best,
    // and 1440, 1080 and 720 become custom tiers. That is why a 4K default finds no match here,
    // and why a video with the single height 480 offers just best, plus audio only if it has
    // sound.
    const QList<Q> ladderTiers{Q::best(), Q::custom(1440), Q::custom(1080), Q::custom(720), Q::audioOnly()};
    const Case cases[] = {
        {"default 1080p takes the custom 1080 tier", Q::tenEighty(), Q::best(), ladder, true, ladderTiers,
         Q::custom(1080), 2160},
        {"4K matches no tier: a choice among them stays", Q::fourK(), Q::custom(720), ladder, true, ladderTiers,
         Q::custom(720), 2160},
        {"4K matches no tier: else the first tier", Q::fourK(), Q::fourK(), ladder, true, ladderTiers, Q::best(), 2160},
        {"4K matches no tier: a named choice stays as the tier it matches", Q::fourK(), Q::sevenTwenty(), ladder, true,
         ladderTiers, Q::custom(720), 2160},
        {"a custom default matches its preset's height",
         Q::custom(720),
         Q::best(),
         {{1080, 720, 480}},
         true,
         {Q::best(), Q::custom(720), Q::custom(480), Q::audioOnly()},
         Q::custom(720),
         1080},
        {"audio only", Q::audioOnly(), Q::best(), ladder, true, ladderTiers, Q::audioOnly(), 2160},
        {"one height with sound",
         Q::tenEighty(),
         Q::tenEighty(),
         {{480}},
         true,
         {Q::best(), Q::audioOnly()},
         Q::best(),
         480},
        {"one height without sound", Q::audioOnly(), Q::audioOnly(), {{480}}, false, {Q::best()}, Q::best(), 480},
        {"formats not probed: back to the default",
         Q::sevenTwenty(),
         Q::best(),
         std::nullopt,
         true,
         {},
         Q::sevenTwenty(),
         std::nullopt},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A link of its own for each case, since the model is kept throughout and a repeated link
        // would come from the cache with the earlier tiers.
        const QString link = QStringLiteral("https://video.example/tiers/%1").arg(++n);
        reply(link, EngineReply::printing({detailsLine(c.name, c.heights, c.sound)}));
        defaultQuality = c.preferred;
        // Both the default and the current choice must be in place before the read, because the
        // choice is settled when the details are applied.
        model->setSelectedQuality(c.before);
        read(link);
        EXPECT_EQ(model->availableQualities(), c.tiers);
        EXPECT_EQ(model->selectedQuality(), c.chosen);
        // Comes from the formats, not from the tiers: the ladder gives 2160 although no tier names
        // that height.
        EXPECT_EQ(model->availableMaxHeight(), c.maxHeight);
        // Without probed formats there are no tiers, and the form falls back to the full set of
        // qualities so that the user still has something to choose from.
        EXPECT_EQ(model->qualitiesToShow(), c.tiers.isEmpty() ? Q::allCases() : c.tiers);
    }
}

TEST_F(PreviewRead, AQualityRequestedWithTheLinkWinsOverTheDefaultAsTheTierItMatches) {
    using Q = DownloadQuality;
    defaultQuality = Q::tenEighty();
    const QList<int> ladder{2160, 1440, 1080, 720};
    struct Case {
        const char* name;
        Q requested;
        std::optional<QList<int>> heights;
        std::function<void(PreviewViewModel&)> meanwhile;  // while the details are read
        Q chosen;
    };
    const Case cases[] = {
        {"a named 720p", Q::sevenTwenty(), ladder, [](PreviewViewModel&) {}, Q::custom(720)},
        {"a custom height", Q::custom(1440), ladder, [](PreviewViewModel&) {}, Q::custom(1440)},
        {"the default's tier missing", Q::sevenTwenty(), {{1440, 720, 480}}, [](PreviewViewModel&) {}, Q::custom(720)},
        {"no tier matches: the default's", Q::fourK(), ladder, [](PreviewViewModel&) {}, Q::custom(1080)},
        {"formats not probed: the request stands", Q::sevenTwenty(), std::nullopt, [](PreviewViewModel&) {},
         Q::sevenTwenty()},
        {"the user's pick replaces the request", Q::sevenTwenty(), ladder,
         [](PreviewViewModel& m) { m.setSelectedQuality(Q::custom(1440)); }, Q::custom(1440)},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString link = QStringLiteral("https://video.example/requested/%1").arg(++n);
        reply(link, EngineReply::printing({detailsLine(c.name, c.heights)}));
        // Keeps the details back so that the request, and in one case the user's own pick, come
        // before the tiers are known.
        runner->hold();
        model->fetchPreview(link);
        // Made after fetchPreview because a request belongs to the link being read.
        model->requestQuality(c.requested);
        // Until the details arrive the request stands as it was made. It is turned into a tier
        // only afterwards, as a named 720p becomes the custom 720 tier.
        EXPECT_EQ(model->selectedQuality(), c.requested);
        // Each case adds one run to the same runner, so the nth case waits for n runs in total.
        ASSERT_TRUE(runner->waitForRuns(size_t(n)));
        c.meanwhile(*model);
        runner->releaseAll();
        settle();
        EXPECT_EQ(model->selectedQuality(), c.chosen);
    }

    // Details recalled from the cache are shown at once: the request picks among them.
    const QString first = QStringLiteral("https://video.example/requested/1");
    // No settle() is needed here: a cached link is shown within the call, so its tiers are already
    // there when the request comes.
    model->fetchPreview(first);
    model->requestQuality(Q::sevenTwenty());
    EXPECT_EQ(model->selectedQuality(), Q::custom(720));

    // The request belongs to its link: the next link takes the default again.
    read(QStringLiteral("https://video.example/requested/2"));
    // This link is cached with the full ladder, so the 1080p default matches its custom 1080 tier.
    // A leftover 720p request would have given 720 instead.
    EXPECT_EQ(model->selectedQuality(), Q::custom(1080));
}

TEST_F(PreviewRead, AFailedReadShowsTheClassifiedErrorAndIsReadAgainNextTime) {
    const QString ageGate = QStringLiteral(
        "ERROR: [generic] x: Sign in to confirm your age. This video may be inappropriate for some users.");
    reply(kPreviewLink, EngineReply::failing(ageGate));
    read(QStringLiteral("https://video.example/watch?v=ok"));  // tiers to be emptied
    // Makes sure there are tiers to lose; without them the check for empty tiers after the failure
    // would prove nothing.
    ASSERT_FALSE(model->availableQualities().isEmpty());
    health.clear();

    read(kPreviewLink);
    // The expected texts are built with the same presenter and the same browser setting as the
    // model uses, so the test follows the classification instead of fixing its wording.
    const auto presented = DownloadErrorPresenter::present(
        YtDlpService::YtDlpError::extractionFailed(ageGate).errorDescription(), settings.defaultOptions.browserCookies);
    EXPECT_EQ(model->previewError(), presented.summary);
    EXPECT_EQ(model->previewErrorAdvice(), presented.advice);
    EXPECT_TRUE(model->previewErrorAdvice().has_value());
    EXPECT_TRUE(model->isPreviewErrorAgeGated());
    // The failed link stays the preview's link although there are no details, so the error can be
    // tied to the link it belongs to.
    EXPECT_EQ(model->previewURL(), kPreviewLink);
    EXPECT_EQ(model->preview(), std::nullopt);
    EXPECT_FALSE(model->isFetchingPreview());
    EXPECT_TRUE(model->availableQualities().isEmpty());
    EXPECT_EQ(model->availableMaxHeight(), std::nullopt);
    EXPECT_TRUE(health.empty()) << "an age gate says nothing about the engine";
    EXPECT_EQ(model->cachedMetadata(kPreviewLink), std::nullopt);

    // Sign-in is needed only while no browser lends its sign-in.
    EXPECT_TRUE(model->needsBrowserSignIn());
    // The model asks for the settings through a function, so changing the fixture's copy takes
    // effect without a new make().
    settings.defaultOptions.browserCookies = BrowserCookieSource::firefox;
    EXPECT_FALSE(model->needsBrowserSignIn());

    // Not cached, not shown: the same link is read again, and now succeeds.
    reply(kPreviewLink, EngineReply::printing({detailsLine("now readable")}));
    read(kPreviewLink);
    EXPECT_EQ(titleOf(model->preview()), "now readable");
    EXPECT_EQ(model->previewError(), std::nullopt);
    EXPECT_FALSE(model->isPreviewErrorAgeGated());
    EXPECT_FALSE(model->needsBrowserSignIn());
    // The single true comes from the second read; the age gate before it added no outcome.
    EXPECT_EQ(health, std::vector<bool>{true});
}

TEST_F(PreviewRead, OnlyReadsTheEngineItselfFailedCountAgainstIt) {
    // The first four errors come from the link, the network or the video and leave the engine's
    // health untouched. The last one means the engine could not make sense of a page it had
    // reached, so it is recorded as a failure.
    const struct {
        const char* engineError;
        std::vector<bool> health;
    } cases[] = {
        {"ERROR: Unsupported URL: https://video.example/typo", {}},
        {"ERROR: [generic] None: Unable to download webpage: <urlopen error [Errno -2] Name or service not known>", {}},
        {"ERROR: [youtube] abc: Video unavailable", {}},
        {"ERROR: [generic] None: Unable to download webpage: HTTP Error 404: Not Found", {}},
        {"ERROR: [youtube] abc: Unable to extract uploader id", {false}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.engineError);
        const QString link = QStringLiteral("https://video.example/failing/%1").arg(++n);
        health.clear();
        reply(link, EngineReply::failing(QString::fromUtf8(c.engineError)));
        read(link);
        // Shows that the read did fail and was reported, so an empty health list is not simply the
        // result of a read that never ran.
        ASSERT_TRUE(model->previewError().has_value());
        EXPECT_EQ(health, c.health);
    }
}

TEST_F(PreviewRead, DetailsTheEngineCouldNotReadAreNoAgeGateAndLeaveDownloadOpen) {
    // The engine exits cleanly without a details line: our generic sentence lists
    // an age restriction among the possibilities, the engine said nothing of one.
    reply(kPreviewLink, EngineReply::printing({}));
    read(kPreviewLink);
    const QString sentence = YtDlpService::YtDlpError::invalidMetadata({}).errorDescription();
    // Guards the point of the test: only while the sentence mentions age restriction do the next
    // checks show that the gate is not decided from our own wording.
    ASSERT_TRUE(sentence.contains(QStringLiteral("age-restricted")));
    EXPECT_FALSE(model->isPreviewErrorAgeGated());
    EXPECT_FALSE(model->needsBrowserSignIn());
    EXPECT_EQ(model->previewError(), sentence);
    EXPECT_EQ(model->previewErrorAdvice(), std::nullopt);

    // Built from the model's state as the form would see it: a valid link, no read running, an
    // error present and no sign-in needed.
    const DownloadReadiness readiness = DownloadReadiness::resolve(
        model->pasteURL(), PreviewViewModel::isValidURL(model->pasteURL()), model->isFetchingPreview(),
        model->previewError().has_value(), model->needsBrowserSignIn());
    EXPECT_EQ(readiness, DownloadReadiness::Kind::unreadable);
    EXPECT_EQ(readiness.headline(), QStringLiteral("Couldn't read this link"));
    // Unreadable details do not block the download; the headline tells of the failure while the
    // action stays enabled.
    EXPECT_TRUE(readiness.isEnabled());
}

TEST_F(PreviewRead, AMissingEngineIsAFailedReadWithItsOwnSentence) {
    // Replaced before make(), because the model takes its resolver when it is built.
    resolver = std::make_shared<test::FakeResolver>(false);
    make(/*withSettings=*/false);
    read(kPreviewLink);
    const QString sentence = SidecarResolutionFailure::notFound("yt-dlp").description();
    // The model was built without a settings function, so there is no browser setting to pass and
    // the expected text is made with none.
    EXPECT_EQ(model->previewError(), DownloadErrorPresenter::present(sentence, std::nullopt).summary);
    EXPECT_FALSE(model->isPreviewErrorAgeGated());
    EXPECT_FALSE(model->needsBrowserSignIn());
    // A missing engine counts against its health even though nothing was run.
    EXPECT_EQ(health, std::vector<bool>{false});
    EXPECT_EQ(runner->runCount(), 0u);
}

TEST_F(PreviewRead, WithoutSettingsAnAgeGateAlwaysNeedsSignIn) {
    // Without settings there is no browser that could lend its sign-in, so whether sign-in is
    // needed depends on the age gate alone.
    make(/*withSettings=*/false);
    reply(kPreviewLink, EngineReply::failing("ERROR: This video is age-restricted"));
    read(kPreviewLink);
    EXPECT_TRUE(model->isPreviewErrorAgeGated());
    EXPECT_TRUE(model->needsBrowserSignIn());
}

TEST_F(PreviewRead, SponsorSegmentsNeedFFprobeBesideFFmpeg) {
    // The default resolver puts both tools in the same directory. The second one moves ffprobe to
    // another, and although it is still found, that is enough to make the segments unavailable.
    EXPECT_FALSE(model->sponsorBlockUnavailable());
    resolver = std::make_shared<test::FakeResolver>(true, /*ffprobeBesideFFmpeg=*/false);
    make();
    EXPECT_TRUE(model->sponsorBlockUnavailable());
}

TEST_F(PreviewRead, ClearingEmptiesThePreviewButKeepsTheFormsChoices) {
    read(kPreviewLink);
    model->setTrimIn(5);
    model->setSelectedAudioFormat(AudioFormat::flac);
    // Taken after the read, since applying the details may itself change the choice.
    const DownloadQuality chosen = model->selectedQuality();
    model->cancelPreview();
    EXPECT_EQ(model->preview(), std::nullopt);
    EXPECT_EQ(model->previewURL(), std::nullopt);
    EXPECT_TRUE(model->availableQualities().isEmpty());
    // The trim goes with the preview, as it refers to that video's length, while the link text,
    // the quality and the audio format stay.
    EXPECT_EQ(model->trimIn(), std::nullopt);
    EXPECT_EQ(model->pasteURL(), kPreviewLink);
    EXPECT_EQ(model->selectedQuality(), chosen);
    EXPECT_EQ(model->selectedAudioFormat(), AudioFormat::flac);
    // Clearing leaves the cache alone, so the same link can be shown again without running the
    // engine.
    EXPECT_EQ(model->previewCacheOrder(), QStringList{kPreviewLink});
}

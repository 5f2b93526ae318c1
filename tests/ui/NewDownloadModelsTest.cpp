// What the New Download form shows: the preview card, the options, the
// notices and the summary bar, worked out from the models as they stand.

#include "AdvisoriesModel.h"
#include "DownloadOptionsModel.h"
#include "DownloadSummaryModel.h"
#include "NewDownloadHarness.h"
#include "PreviewCardModel.h"
#include "SafeBrowser.h"

#include <QAbstractItemModelTester>

using namespace quorvel;
using namespace std::chrono_literals;
using test::ScriptedRunner;

namespace {

const QString kShownLink = QStringLiteral("https://videos.example/watch?v=abc");

// Builds the metadata by hand, so the tests that use it need no engine run. `edit` runs last, over
// a complete video, and can change or reset any field, the formats included.
VideoMetadata details(std::function<void(VideoMetadata&)> edit = {}) {
    VideoMetadata meta;
    meta.title = QStringLiteral("A Talk");
    meta.extractor = QStringLiteral("youtube");
    meta.uploader = QStringLiteral("Someone");
    meta.duration = 754.9;
    meta.webpageUrl = QStringLiteral("https://www.youtube.com/watch?v=abc");
    meta.formats = QList<VideoFormat>{};
    VideoFormat video;
    video.height = 720;
    video.vcodec = QStringLiteral("avc1");
    video.acodec = QStringLiteral("mp4a");
    meta.formats->append(video);
    if (edit) edit(meta);
    return meta;
}

// Flattens the chips into one list with a star on the chosen one, so that a single comparison
// checks the labels, their order and the selection together.
QStringList labels(const ChoiceChipsModel& chips) {
    QStringList list;
    for (const auto& chip : chips.chips()) list << chip.label + (chip.selected ? QStringLiteral("*") : QString());
    return list;
}

// The link and title are fixed because the notices quote the title; a test that needs another link
// overwrites `url` afterwards, as the paused item in the last test does.
DownloadItem queueItem(const DownloadQuality& quality, DownloadStatus status) {
    DownloadItem item;
    item.url = kShownLink;
    item.title = QStringLiteral("A Talk");
    item.options.quality = quality;
    item.status = status;
    return item;
}

// Symbol and message joined per notice, so one list comparison pins both which notices appear and
// their order.
QStringList described(const QList<Advisory>& list) {
    QStringList texts;
    for (const Advisory& advisory : list) texts << advisory.symbol + u'|' + advisory.message;
    return texts;
}

// Adds to the harness a read that is waited for: the reply is set first, then the fetch is
// started, then the main thread's tasks are pumped until the details arrive.
class FormModels : public test::NewDownloadHarness {
protected:
    // Shows the details of `link` as read from the engine.
    void showDetails(const QString& json, const QString& link = kShownLink) {
        // The JSON is captured by value because the reply is kept after this function returns and
        // is called on the engine's thread.
        answerDetails([json](const ScriptedRunner::Call&) { return test::printing(json); });
        form().fetchPreview(link);
        // A failure here ends only this helper, not the test that called it. The message carries
        // the form's error, or says the read had not ended when there is none.
        ASSERT_TRUE(pump([&] { return form().preview().has_value(); }))
            << form().previewError().value_or(QStringLiteral("still reading")).toStdString();
    }
};

}  // namespace

// Checks the untouched details first, then one change per case, so a failing case points at a
// single field.
TEST(PreviewCardContent, WhatTheCardShowsOfTheDetails) {
    const PreviewCardContent full = PreviewCardContent::from(details());
    EXPECT_EQ(full.title, "A Talk");
    EXPECT_EQ(full.siteTag, QStringLiteral("youtube"));
    EXPECT_EQ(full.site, "youtube");
    EXPECT_EQ(full.uploader, QStringLiteral("Someone"));
    // 754.9 seconds are 12 minutes (720) and 34.9 seconds; the fraction is dropped, since rounding
    // would give 12:35.
    EXPECT_EQ(full.duration, QStringLiteral("12:34"));
    EXPECT_FALSE(full.isAudio);
    EXPECT_EQ(full.pageURL, QUrl(QStringLiteral("https://www.youtube.com/watch?v=abc")));

    // `edit` is applied to fresh details and `check` looks at just the field the case is about.
    struct Case {
        const char* name;
        std::function<void(VideoMetadata&)> edit;
        std::function<void(const PreviewCardContent&)> check;
    };
    // Durations outside 0 to 14400 seconds are pulled to the nearer end: 20000 would read 5:33:20
    // but shows as 4:00:00, and -5 shows as 0:00. A missing duration stays missing and does not
    // turn into zero.
    const Case cases[] = {
        {"an hour", [](VideoMetadata& m) { m.duration = 3600; }, [](auto& c) { EXPECT_EQ(c.duration, "1:00:00"); }},
        {"zero", [](VideoMetadata& m) { m.duration = 0; }, [](auto& c) { EXPECT_EQ(c.duration, "0:00"); }},
        {"over the limit", [](VideoMetadata& m) { m.duration = 20000; },
         [](auto& c) { EXPECT_EQ(c.duration, "4:00:00"); }},
        {"negative", [](VideoMetadata& m) { m.duration = -5; }, [](auto& c) { EXPECT_EQ(c.duration, "0:00"); }},
        {"no duration", [](VideoMetadata& m) { m.duration.reset(); },
         [](auto& c) { EXPECT_EQ(c.duration, std::nullopt); }},
        {"no title", [](VideoMetadata& m) { m.title.reset(); }, [](auto& c) { EXPECT_EQ(c.title, "Untitled"); }},
        {"no site", [](VideoMetadata& m) { m.extractor.reset(); },
         [](auto& c) {
             // The name falls back to a general word, while the tag has no fallback and is left
             // out.
             EXPECT_EQ(c.site, "Video");
             EXPECT_EQ(c.siteTag, std::nullopt);
         }},
        {"empty site", [](VideoMetadata& m) { m.extractor = QString(); },
         [](auto& c) {
             // Only a missing extractor brings the fallback name; one that is present but empty is
             // kept as it is, and just the tag goes away.
             EXPECT_EQ(c.site, "");
             EXPECT_EQ(c.siteTag, std::nullopt);
         }},
        {"empty uploader", [](VideoMetadata& m) { m.uploader = QString(); },
         [](auto& c) { EXPECT_EQ(c.uploader, std::nullopt); }},
        {"no page", [](VideoMetadata& m) { m.webpageUrl.reset(); },
         [](auto& c) { EXPECT_EQ(c.pageURL, std::nullopt); }},
        {"not a web page", [](VideoMetadata& m) { m.webpageUrl = QStringLiteral("javascript:alert(1)"); },
         [](auto& c) { EXPECT_EQ(c.pageURL, std::nullopt); }},
        {"no host", [](VideoMetadata& m) { m.webpageUrl = QStringLiteral("https://"); },
         [](auto& c) { EXPECT_EQ(c.pageURL, std::nullopt); }},
        {"sound only",
         [](VideoMetadata& m) {
             (*m.formats)[0].height.reset();
             (*m.formats)[0].vcodec = QStringLiteral("none");
         },
         [](auto& c) { EXPECT_TRUE(c.isAudio); }},
        // A direct file link: one format without a height or codecs, a video all the same.
        {"formats without a height",
         [](VideoMetadata& m) {
             // Unknown codecs are not the same as the explicit "none" of the sound-only case, so
             // this stays a video. The case after it has no format list at all, and that counts as
             // audio.
             m.formats = QList<VideoFormat>{VideoFormat{QStringLiteral("mp4"), {}, {}, {}}};
         },
         [](auto& c) { EXPECT_FALSE(c.isAudio); }},
        {"no formats", [](VideoMetadata& m) { m.formats.reset(); }, [](auto& c) { EXPECT_TRUE(c.isAudio); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round builds its own details, so no edit carries over into the next case.
        c.check(PreviewCardContent::from(details(c.edit)));
    }
}

// Runs the card through a real read of the scripted details. The markup in the title must come out
// unchanged, because the model neither strips nor escapes it.
TEST_F(FormModels, ThePreviewCardFollowsTheDetailsAndOpensOnlyTheirPage) {
    make();
    PreviewCardModel card;
    card.setVm(vm.get());
    EXPECT_FALSE(card.hasPreview());
    showDetails(
        QStringLiteral(R"({"id":"a","title":"<b>Talk</b>","extractor":"site","duration":61,)"
                       R"("webpage_url":"https://videos.example/abc","formats":[{"height":720,"vcodec":"avc1"}]})"));
    EXPECT_TRUE(card.hasPreview());
    EXPECT_EQ(card.title(), "<b>Talk</b>") << "shown as it is, as plain text";
    // 61 seconds: one minute and one second, with the seconds padded to two digits.
    EXPECT_EQ(card.duration(), "1:01");
    EXPECT_EQ(card.placeholderSymbol(), "play.fill");
    EXPECT_EQ(card.placeholderSymbolOffset(), 1.5);

    std::vector<QUrl> opened;
    // The opener replaces the real browser and records what it is given. It holds a reference to
    // the local `opened`, so it has to be taken out again before the test ends; that happens right
    // after the one call that needs it.
    SafeBrowser::setOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    EXPECT_TRUE(card.openInBrowser());
    SafeBrowser::setOpener({});
    // Comparing the whole list also proves that the page was opened once and not twice.
    EXPECT_EQ(opened, std::vector{QUrl(QStringLiteral("https://videos.example/abc"))});

    // Cancelling drops details that were already read, not just a read under way, and with them
    // the page to open, so the button's call returns false.
    form().cancelPreview();
    EXPECT_FALSE(card.hasPreview());
    EXPECT_FALSE(card.openInBrowser());
}

// Follows the chips from the standard set to the tiers of a video that was read, then through
// choosing audio and going back to video.
TEST_F(FormModels, QualityChipsAreTheStandardOnesUntilTheDetailsOfferTiers) {
    make();
    DownloadOptionsModel options;
    options.setVm(vm.get());
    // Qt's tester checks the model at every change it signals; in Fatal mode an inconsistent row
    // change stops the run instead of only being logged.
    QAbstractItemModelTester tester(options.qualityChips(), QAbstractItemModelTester::FailureReportingMode::Fatal);

    EXPECT_EQ(labels(*options.qualityChips()), (QStringList{"4K", "1080p*", "720p", "Audio", "Best"}));
    EXPECT_TRUE(options.showsStandardHint());
    answerDetails([](const ScriptedRunner::Call&) {
        return test::printing(test::detailsJSON("v", 61, {2160, 1080, 720}));
    });
    form().fetchPreview(kShownLink);
    // Checked before anything is pumped: the hint must go when the read starts, not when the
    // details arrive.
    EXPECT_FALSE(options.showsStandardHint()) << "no hint while reading";
    ASSERT_TRUE(pump([&] { return form().preview().has_value(); }));

    // 1080p chosen before stays chosen on the tier of that height.
    EXPECT_EQ(labels(*options.qualityChips()), (QStringList{"Best (2160p)", "1080p*", "720p", "Audio"}));
    EXPECT_FALSE(options.showsStandardHint());

    // `choose` takes a position in the list as it stands now. Position 3 is Audio; position 0,
    // used further down, is now "Best (2160p)" where the standard list had 4K.
    options.qualityChips()->choose(3);
    EXPECT_EQ(form().selectedQuality(), DownloadQuality::audioOnly());
    EXPECT_TRUE(options.isAudioOnly());
    EXPECT_EQ(labels(*options.audioFormatChips()),
              (QStringList{"MP3 (320 kbps)*", "M4A / AAC", "FLAC (Lossless)", "WAV (Uncompressed)", "Opus"}));
    options.audioFormatChips()->choose(2);
    EXPECT_EQ(form().selectedAudioFormat(), AudioFormat::flac);
    // The help text is made from the chip's full label, so a changed label changes the help as
    // well.
    EXPECT_EQ(options.audioFormatChips()->chips()[2].help, "Extract audio as FLAC (Lossless)");
    options.qualityChips()->choose(0);
    EXPECT_FALSE(options.isAudioOnly());
    EXPECT_EQ(form().selectedAudioFormat(), AudioFormat::flac) << "kept while hidden";
    EXPECT_EQ(options.qualityChips()->chips()[0].help, "Download in Best (2160p)");
}

// The subtitle tag depends on three things: whether subtitles are on, how they are delivered, and
// whether a trim is set, which overrides the other two.
TEST_F(FormModels, SubtitlesWaitOutATrimAndSponsorBlockToggles) {
    make();
    DownloadOptionsModel options;
    options.setVm(vm.get());
    EXPECT_EQ(options.sponsorBlockSymbol(), "shield");
    options.toggleSponsorBlock();
    EXPECT_TRUE(form().enableSponsorBlock());
    EXPECT_EQ(options.sponsorBlockSymbol(), "shield.checkered");
    EXPECT_EQ(options.sponsorBlockTag(), "Skip Sponsors");

    options.toggleSubtitles();
    EXPECT_TRUE(options.subtitlesActive());
    EXPECT_EQ(options.subtitlesTag(), "Embed");
    form().setSubtitleMode(SubtitleMode::separateFile);
    EXPECT_EQ(options.subtitlesTag(), "SRT");

    // A trim, even one-sided, rules subtitles out without touching the choice.
    for (const bool wasOn : {true, false}) {
        // Both starting values are tried, since a block that simply switched subtitles off would
        // pass with `false` alone.
        form().setDownloadSubtitles(wasOn);
        form().setTrimIn(30.0);
        EXPECT_TRUE(options.subtitlesBlocked());
        EXPECT_FALSE(options.subtitlesActive());
        EXPECT_EQ(options.subtitlesTag(), "Not with Trim");
        EXPECT_EQ(options.subtitlesAccessibleName(), "Subtitles, unavailable while the video is trimmed");
        // While blocked the toggle does nothing. If it flipped the hidden choice, the user would
        // find it changed after clearing the trim.
        options.toggleSubtitles();
        EXPECT_EQ(form().downloadSubtitles(), wasOn);
        // With the trim gone the earlier choice is in force again without another click.
        form().setTrimIn(std::nullopt);
        EXPECT_EQ(options.subtitlesActive(), wasOn);
        EXPECT_EQ(options.subtitlesHelp(), "Download video subtitles and closed captions");
    }
}

// An open section shows either the editor or a note, and the note's wording depends on whether
// details have been read yet.
TEST_F(FormModels, TheTrimSectionOpensTheEditorOnlyOverAUsableDuration) {
    make();
    DownloadOptionsModel options;
    options.setVm(vm.get());
    options.setActive(true);
    // The section starts closed, so this one toggle opens it; the checks in the loop below rely on
    // it staying open through each read.
    options.toggleTrimExpanded();
    EXPECT_TRUE(options.showsTrimNote()) << "no details yet";
    EXPECT_EQ(options.trimNote(), "Trim becomes available once the video details are read.");
    EXPECT_FALSE(options.showsTrimEditor());

    // Both ends of the range count as usable: 0 and 14400 seconds, which is four hours, get the
    // editor, and 14400.5 does not. The preview card is more lenient with the same values and
    // shows them pulled into the range, so a duration on the card does not mean the video can be
    // trimmed.
    const std::pair<std::optional<double>, bool> durations[] = {
        {0.0, true}, {14400.0, true}, {14400.5, false}, {-1.0, false}, {std::nullopt, false}};
    int read = 0;
    for (const auto& [duration, editable] : durations) {
        // A missing duration is traced as -99 because -1 is itself one of the cases.
        SCOPED_TRACE(duration.value_or(-99));
        // Each round asks for a link of its own, abc1, abc2 and so on, so that no round repeats
        // the link of the one before.
        showDetails(test::detailsJSON(QStringLiteral("v"), duration), kShownLink + QString::number(++read));
        EXPECT_EQ(options.showsTrimEditor(), editable);
        EXPECT_EQ(options.showsTrimNote(), !editable);
        // Details that are read say why there is no editor.
        if (!editable) {
            EXPECT_EQ(options.trimNote(), "A video of unknown length can't be trimmed.");
        }
    }

    // Coming back with a trim set opens the section; clearing the trim does not close it.
    options.setActive(false);
    // The section is closed and the trim set while the form is inactive, so the opening below can
    // only come from becoming active again. The last details read had no duration, yet the trim
    // still counts as active.
    options.setTrimExpanded(false);
    form().setTrimOut(20.0);
    EXPECT_TRUE(options.hasActiveTrim());
    options.setActive(true);
    EXPECT_TRUE(options.isTrimExpanded());
    form().setTrimOut(std::nullopt);
    EXPECT_TRUE(options.isTrimExpanded());
}

// Takes one form through its states in order: empty, not a link, reading, read, failed, sign-in
// needed. After that it changes the options and finally downloads. The later steps build on the
// state left by the earlier ones.
TEST_F(FormModels, TheSummaryTellsReadinessPlanAndDownloads) {
    make();
    DownloadSummaryModel summary;
    summary.setVm(vm.get());
    EXPECT_EQ(summary.headline(), "Paste a link to begin");
    EXPECT_EQ(summary.qualityLabel(), "1080p");
    EXPECT_FALSE(summary.canDownload());
    EXPECT_FALSE(summary.isActionable());
    EXPECT_EQ(summary.hint(), "Enter a video link to enable downloading");

    form().setPasteURL(QStringLiteral("not a link"));
    EXPECT_EQ(summary.headline(), "Fix the link above to download");
    EXPECT_FALSE(summary.canDownload());

    form().fetchPreview(kShownLink);
    // Looked at before pumping, while the read is still under way: a good link alone does not
    // enable the download during a read.
    EXPECT_EQ(summary.headline(), "Reading video details…");
    EXPECT_FALSE(summary.canDownload());
    // Waits for the read to end and not for details to appear, as `showDetails` does, because the
    // two failing reads below never bring any.
    ASSERT_TRUE(pump([&] { return !form().isFetchingPreview(); }));
    EXPECT_EQ(summary.headline(), "Ready to download");
    EXPECT_TRUE(summary.canDownload());
    EXPECT_EQ(summary.hint(), "Start download now (Return)");

    // A failure with no known cause. It leaves the download enabled, in contrast to the sign-in
    // failure that follows.
    answerDetails(
        [](const ScriptedRunner::Call&) { return ScriptedRunner::exited(1, {}, QStringLiteral("ERROR: boom")); });
    form().fetchPreview(kShownLink + u'2');
    ASSERT_TRUE(pump([&] { return !form().isFetchingPreview(); }));
    EXPECT_EQ(summary.headline(), "Couldn't read this link");
    EXPECT_EQ(summary.detail(), "You can still try downloading it.");
    EXPECT_TRUE(summary.canDownload()) << "worth a try";

    // The same exit code as before; only the message differs, so the sign-in case is recognised by
    // its text. Here the download is disabled.
    answerDetails([](const ScriptedRunner::Call&) {
        return ScriptedRunner::exited(
            1, {},
            QStringLiteral(
                "ERROR: [generic] x: Sign in to confirm your age. This video may be inappropriate for some users."));
    });
    form().fetchPreview(kShownLink + u'3');
    ASSERT_TRUE(pump([&] { return !form().isFetchingPreview(); }));
    EXPECT_EQ(summary.headline(), "This video needs a signed-in browser");
    EXPECT_FALSE(summary.canDownload());

    // The plan: audio with FLAC, SponsorBlock, a trim and subtitles (left out by the trim).
    form().setSelectedQuality(DownloadQuality::audioOnly());
    // The plan comes from the form's options alone: it is complete although the last read failed
    // and nothing can be downloaded at this point.
    form().setSelectedAudioFormat(AudioFormat::flac);
    form().setEnableSponsorBlock(true);
    form().setDownloadSubtitles(true);
    form().setTrimIn(30.0);
    form().setTrimOut(105.0);
    EXPECT_EQ(summary.qualityLabel(), "Audio (FLAC)");
    // 30 seconds read as 0:30 and 105 as 1:45, one minute and 45 seconds. Subtitles are switched
    // on but missing from the list because of the trim.
    EXPECT_EQ(summary.otherClauses(), (QStringList{"Trim 0:30–1:45", "SponsorBlock"}));
    EXPECT_EQ(summary.downloadAccessibleName(), "Download Audio (FLAC)");
    // One side of a trim cuts the download too: the plan names it, and still no subtitles.
    form().setTrimOut(std::nullopt);
    EXPECT_EQ(summary.otherClauses(), (QStringList{"Trim from 0:30", "SponsorBlock"}));
    form().setTrimIn(std::nullopt);
    form().setTrimOut(60.0);
    EXPECT_EQ(summary.otherClauses(), (QStringList{"Trim to 1:00", "SponsorBlock"}));
    // An end at the very start, or a range turned round, cuts nothing.
    form().setTrimOut(0.0);
    // Subtitles are back, which shows that the plan does not take an end at 0 for a trim, even
    // though a value is set.
    EXPECT_EQ(summary.otherClauses(), (QStringList{"SponsorBlock", "Subtitles"}));
    form().setTrimIn(50.0);
    form().setTrimOut(40.0);
    // From 50 to 40 nothing lies between the ends, so the plan treats it like no trim at all and
    // gives the same list as the cleared values below.
    EXPECT_EQ(summary.otherClauses(), (QStringList{"SponsorBlock", "Subtitles"}));
    form().setTrimIn(std::nullopt);
    form().setTrimOut(std::nullopt);
    EXPECT_EQ(summary.otherClauses(), (QStringList{"SponsorBlock", "Subtitles"}));
    // The conversion clause comes from the second argument, not from the form, and goes after all
    // the others.
    EXPECT_EQ(DownloadSummaryModel::plan(form(), true).clauses.last().text, "HEVC for editing");

    // Clears what the failed sign-in read left behind. The new link is then only pasted, never
    // read, and that is enough to enable the download.
    form().cancelPreview();
    form().setPasteURL(QStringLiteral("https://videos.example/new"));
    ASSERT_TRUE(summary.canDownload());
    summary.download();
    EXPECT_EQ(queued(QStringLiteral("https://videos.example/new")), 1);
    // Downloading empties the form, so the summary is back at its opening headline.
    EXPECT_EQ(summary.headline(), "Paste a link to begin");
}

// Sets every input together to pin the order of the rows and to show that no notice pushes out
// another, except where two share the engine's row.
TEST(Advisories, EveryNoticeInItsPlaceWhenAllApplyAtOnce) {
    AdvisoryInputs in;
    // The flag says that the form would produce the same output as the queued item. The progress
    // of 0.427 is chosen to tell cutting from rounding: the notice must say 42%, not 43%.
    in.duplicate = DuplicateDownload{
        DuplicateDownload::Candidate(queueItem(DownloadQuality::tenEighty(), DownloadStatus::paused(0.427))), true};
    in.lowDiskSpaceWarning = QStringLiteral("Low disk space on download drive: only 1 GB free (500 MB required).");
    in.site = SiteStatus{QStringLiteral("VideoSite"),
                         {QStringLiteral("videos.example")},
                         SiteStatus::Level::down,
                         QStringLiteral("Fix on the way")};
    // The first height is the one that won't open, the second a lower one that will; the second
    // supplies the "Choose 1080p" in the detail.
    in.editorNotice = EditorCompatibility::Notice::wontOpen(2160, 1080);
    in.downloadSubtitles = true;
    in.subtitleLanguage = QString();
    // The video's language and its subtitles are both German, so English ones could only be a
    // translation.
    in.preview = details([](VideoMetadata& m) {
        m.language = QStringLiteral("de");
        m.subtitleLanguages = QStringList{QStringLiteral("de")};
    });
    // The height that will be delivered comes first, then the one asked for: "1080p, not 2160p".
    in.resolutionDrop = EditorCompatibility::ResolutionDrop{1080, 2160};
    in.sponsorBlock = true;
    in.sponsorBlockUnavailable = true;
    // The check error and the available update are both set, yet they share one row, which is why
    // the list below has eight entries.
    in.engineCheckError = QStringLiteral("The release page did not answer.");
    in.engineUpdateAvailable = true;

    const QList<Advisory> list = AdvisoriesModel::advisories(in);
    EXPECT_EQ(described(list),
              (QStringList{
                  "pause.circle.fill|Already Paused in Queue",
                  "internaldrive.fill|Low disk space on download drive: only 1 GB free (500 MB required).",
                  "exclamationmark.octagon.fill|VideoSite downloads are not working right now",
                  "film|At 2160p, this video may not open in common video editors",
                  "captions.bubble|English subtitles may not download for this video",
                  "arrow.down.right.and.arrow.up.left|This download will be 1080p, not 2160p",
                  "shield.slash|Sponsor segments will be kept",
                  "exclamationmark.triangle.fill|Couldn't check the extraction engine.",
              }));
    const Advisory& paused = list[0];
    EXPECT_EQ(paused.detail, QStringLiteral("\"A Talk\" is currently paused in your queue at 42% (1080p)."));
    EXPECT_EQ(paused.action->title, "Resume in Queue");
    EXPECT_EQ(paused.action->accessibleName, "Resume paused download in queue");
    EXPECT_EQ(paused.secondaryAction->title, "Download Anyway");
    EXPECT_EQ(paused.secondaryAction->accessibleName, "Download anyway and create duplicate item in queue");
    // A site that is down gets the danger colour; one that is merely degraded gets the warning
    // colour, as the next test checks.
    EXPECT_EQ(list[2].tint, ThemeColor::dangerText);
    EXPECT_EQ(list[2].detail, QStringLiteral("Fix on the way"));
    EXPECT_EQ(list[3].detail,
              QStringLiteral(
                  "Choose 1080p, or turn on Editor-compatible video in Settings to convert it after downloading."));
    // The button shows the language's name, while the detail text keeps the code "de".
    EXPECT_EQ(list[4].action->title, "Use German");
    EXPECT_EQ(list[4].detail,
              QStringLiteral("It's in German, so English is only an automatic translation, which YouTube "
                             "often refuses. Use “de” for the original captions."));
    EXPECT_EQ(list[7].detail, QStringLiteral("The release page did not answer.")) << "the error wins over an update";
    EXPECT_EQ(list[7].action->title, "Retry");
    // Skips the first row: of these notices, just the duplicate one offers a second button.
    for (const Advisory& advisory : list.mid(1))
        EXPECT_FALSE(advisory.secondaryAction) << advisory.message.toStdString();

    // Default inputs give no notice. The next test depends on this, as it starts from them and
    // sets only what one notice needs.
    EXPECT_TRUE(AdvisoriesModel::advisories({}).isEmpty());
}

TEST(Advisories, EachNoticeByItsOwnCondition) {
    // Edits default inputs, so whatever comes back was caused by the edit alone.
    const auto only = [](std::function<void(AdvisoryInputs&)> edit) {
        AdvisoryInputs in;
        edit(in);
        return AdvisoriesModel::advisories(in);
    };
    const auto duplicateOf = [](DownloadQuality quality, DownloadStatus status, bool sameOutput) {
        return DuplicateDownload{DuplicateDownload::Candidate(queueItem(quality, status)), sameOutput};
    };

    auto list = only(
        [&](auto& in) { in.duplicate = duplicateOf(DownloadQuality::sevenTwenty(), DownloadStatus::queued(), false); });
    // The count is asserted before the row is read, because indexing an empty list would stop the
    // whole run.
    ASSERT_EQ(list.size(), 1);
    // The quality named is that of the queued item, not the one chosen in the form.
    EXPECT_EQ(list[0].message, "This video is already in your queue as 720p");
    EXPECT_EQ(list[0].detail, QStringLiteral("Downloading again saves a separate file in the format chosen above."));
    EXPECT_FALSE(list[0].action) << "no buttons: Download adds a separate item";

    list = only([&](auto& in) {
        in.duplicate = duplicateOf(DownloadQuality::tenEighty(), DownloadStatus::downloading(0.5), true);
    });
    EXPECT_EQ(list[0].message, "Already Active in Queue");
    // The progress of 0.5 is left out here; the paused notice is the one that tells a percentage.
    EXPECT_EQ(list[0].detail, QStringLiteral("\"A Talk\" is currently in your download queue (1080p)."));
    EXPECT_EQ(list[0].action->title, "View in Queue");
    EXPECT_EQ(list[0].secondaryAction->title, "Download Anyway");

    list = only(
        [&](auto& in) { in.duplicate = duplicateOf(DownloadQuality::audioOnly(), DownloadStatus::completed(), true); });
    EXPECT_EQ(list[0].message, "Already Downloaded");
    // The item sets only the quality, so the MP3 in the text is the audio format its options start
    // with.
    EXPECT_EQ(list[0].detail, QStringLiteral("\"A Talk\" was already downloaded as Audio (MP3)."));
    EXPECT_EQ(list[0].secondaryAction->title, "Download Again");

    list = only([](auto& in) { in.site = SiteStatus{QStringLiteral("S"), {}, SiteStatus::Level::healthy, {}}; });
    // Having a status is not enough: a healthy site says nothing.
    EXPECT_TRUE(list.isEmpty());
    list = only([](auto& in) { in.site = SiteStatus{QStringLiteral("S"), {}, SiteStatus::Level::degraded, {}}; });
    EXPECT_EQ(list[0].message, "S downloads are unreliable right now");
    EXPECT_EQ(list[0].tint, ThemeColor::warningText);
    // A status without a message gives no detail at all, not an empty line under the notice.
    EXPECT_EQ(list[0].detail, std::nullopt);

    list = only([](auto& in) { in.editorNotice = EditorCompatibility::Notice::willConvert(); });
    // A video that will be converted anyway leaves the user nothing to decide, so there is no
    // notice.
    EXPECT_TRUE(list.isEmpty());
    // With no lower height to offer, the detail drops its "Choose 1080p, or" part and leaves the
    // setting as the one way out.
    list = only([](auto& in) { in.editorNotice = EditorCompatibility::Notice::wontOpen(1440, std::nullopt); });
    EXPECT_EQ(list[0].detail,
              QStringLiteral("Turn on Editor-compatible video in Settings to convert it after downloading."));
    EXPECT_EQ(list[0].action->kind, Advisory::Action::Kind::openSettings);

    // Subtitles: not while trimmed, not when the wanted language is there.
    const auto german = details([](VideoMetadata& m) { m.language = QStringLiteral("de"); });
    // The same video would bring the translation notice if it were not trimmed; the trim already
    // rules subtitles out, so the warning would be pointless.
    list = only([&](auto& in) {
        in.downloadSubtitles = true;
        in.subtitlesBlockedByTrim = true;
        in.preview = german;
    });
    EXPECT_TRUE(list.isEmpty());
    list = only([&](auto& in) {
        in.downloadSubtitles = true;
        // The spaces around the code are ignored in the comparison, so this matches the video's
        // own language and no translation is involved.
        in.subtitleLanguage = QStringLiteral(" de ");
        in.preview = german;
    });
    EXPECT_TRUE(list.isEmpty());

    list = only([](auto& in) { in.sponsorBlockUnavailable = true; });
    EXPECT_TRUE(list.isEmpty()) << "only while SponsorBlock is asked for";

    list = only([](auto& in) { in.engineUpdateAvailable = true; });
    // Without a known version tag the word "new" fills the brackets.
    EXPECT_EQ(list[0].message, "Newer extraction engine available (new)");
    EXPECT_EQ(list[0].action->title, "Update App…");
    list = only([](auto& in) {
        in.engineUpdateAvailable = true;
        in.engineLatestTag = QStringLiteral("2025.01.01");
    });
    EXPECT_EQ(list[0].message, "Newer extraction engine available (2025.01.01)");
}

// Drives the list through the real form and queue. Nothing is pumped between changing the form and
// reading the rows, so the model has to update within the setter itself.
TEST_F(FormModels, NoticesComeAndGoRowByRowAndTheirButtonsAct) {
    // A link of its own keeps the paused item out of the checks on the first link, which count
    // that link's queue entries.
    const QString pausedLink = kShownLink + QStringLiteral("&paused");
    DownloadItem paused = queueItem(DownloadQuality::tenEighty(), DownloadStatus::paused(0.5));
    paused.url = pausedLink;
    // Has to be on disk before `make()`, which loads the queue from there; `get()` waits for the
    // write to finish.
    files->saveItems({paused}).get();
    make();
    AdvisoriesModel advisories;
    // Attached before the view model is set, so that the first filling of the list is checked too.
    QAbstractItemModelTester tester(&advisories, QAbstractItemModelTester::FailureReportingMode::Fatal);
    advisories.setVm(vm.get());
    // The queue already holds the paused item, but the form has no link yet to compare it with.
    EXPECT_TRUE(advisories.isEmpty());

    // The same link in the queue with the same output.
    DownloadEngine::EnqueueRequest request;
    request.url = kShownLink;
    vm->engine()->enqueue(request);
    form().setPasteURL(kShownLink);
    ASSERT_EQ(advisories.rowCount(), 1);
    EXPECT_EQ(advisories.rows()[0].message, "Already Active in Queue");
    EXPECT_TRUE(advisories.data(advisories.index(0), AdvisoriesModel::IsDuplicateNoticeRole).toBool());

    // Another quality turns the notice into the plain row.
    form().setSelectedQuality(DownloadQuality::sevenTwenty());
    ASSERT_EQ(advisories.rowCount(), 1);
    EXPECT_EQ(advisories.rows()[0].kind, Advisory::Kind::sameLink);
    // Back to the matching quality, because the plain row has no buttons and the duplicate
    // notice's second one is pressed further down.
    form().setSelectedQuality(DownloadQuality::tenEighty());

    // The subtitle notice's button switches the language, and the notice goes.
    showDetails(QStringLiteral(R"({"id":"a","title":"T","language":"fr","subtitles":{"fr":[]}})"));
    form().setDownloadSubtitles(true);
    // The duplicate notice keeps the first row and the subtitle notice comes in below it, which
    // makes its row number 1.
    ASSERT_EQ(advisories.rowCount(), 2);
    EXPECT_EQ(advisories.rows()[1].kind, Advisory::Kind::subtitleTranslation);
    // The button is addressed by its current row. Switching to French, the video's own language,
    // removes the reason for the notice, so its row goes and the duplicate stays at 0.
    advisories.performAction(1);
    EXPECT_EQ(form().subtitleLanguage(), "fr");
    EXPECT_EQ(advisories.rowCount(), 1);

    advisories.performSecondaryAction(0);  // Download Anyway
    // The second copy is queued even though the form knows of the first: this button is the way
    // past the duplicate check.
    EXPECT_EQ(queued(kShownLink), 2);
    EXPECT_TRUE(advisories.isEmpty()) << "the form is cleared";

    form().setPasteURL(pausedLink);
    ASSERT_EQ(advisories.rows()[0].message, "Already Paused in Queue");
    advisories.performAction(0);  // Resume in Queue
    // Resuming puts the item back in line as queued, so it waits for its start like any other, and
    // the window moves to the queue to show it.
    EXPECT_EQ(vm->engine()->item(paused.id)->status.kind, DownloadStatus::Kind::queued);
    EXPECT_EQ(vm->selection(), SidebarSelection::queue);
}

// The form's options following the settings, the duplicate notices and the
// low-disk warning.

#include "DownloadFormat.h"
#include "LiveDiskSpaceChecker.h"
#include "PreviewHarness.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

const QString kLink = QStringLiteral("https://video.example/watch?v=1");

using PreviewChoices = test::PreviewHarness;

// The eight options the settings give defaults for, as the form holds them.
struct Options {
    // of(), defaultsOf() and kUserChoice fill these fields by position. A new field has to be
    // added at the same place in all three, and to applyTo() and PrintTo() as well; the comparison
    // picks it up by itself.
    DownloadQuality quality;
    AudioFormat audioFormat;
    bool sponsorBlock;
    SponsorBlockAction sponsorAction;
    QList<SponsorBlockCategory> categories;
    bool subtitles;
    QString subtitleLanguage;
    SubtitleMode subtitleMode;

    static Options of(const PreviewViewModel& m) {
        return {m.selectedQuality(),        m.selectedAudioFormat(), m.enableSponsorBlock(), m.sponsorBlockAction(),
                m.sponsorBlockCategories(), m.downloadSubtitles(),   m.subtitleLanguage(),   m.subtitleMode()};
    }
    // The audio format comes from defaultAudioFormat() because the field in DownloadOptions may be
    // empty, while the form holds a definite format.
    static Options defaultsOf(const AppSettings& s) {
        const DownloadOptions& d = s.defaultOptions;
        return {d.quality,
                s.defaultAudioFormat(),
                d.enableSponsorBlock,
                d.sponsorBlockAction,
                d.sponsorBlockCategories,
                d.downloadSubtitles,
                d.subtitleLanguage,
                d.subtitleMode};
    }
    // Goes through the setters, as picks in the form do. Link, trim and duplicates are left as
    // they are.
    void applyTo(PreviewViewModel& m) const {
        m.setSelectedQuality(quality);
        m.setSelectedAudioFormat(audioFormat);
        m.setEnableSponsorBlock(sponsorBlock);
        m.setSponsorBlockAction(sponsorAction);
        m.setSponsorBlockCategories(categories);
        m.setDownloadSubtitles(subtitles);
        m.setSubtitleLanguage(subtitleLanguage);
        m.setSubtitleMode(subtitleMode);
    }
    // Compares field by field; for the categories the order counts too.
    bool operator==(const Options&) const = default;
};

// What the user picked in the form: differs from every factory default.
const Options kUserChoice{DownloadQuality::audioOnly(),
                          AudioFormat::flac,
                          true,
                          SponsorBlockAction::mark,
                          {SponsorBlockCategory::intro},
                          true,
                          QStringLiteral("de"),
                          SubtitleMode::separateFile};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Options. Of the categories it prints just the number: two lists that differ in order look the
// same in a failure message.
void PrintTo(const Options& o, std::ostream* os) {
    *os << o.quality.rawValue().toStdString() << ", " << rawValue(o.audioFormat).toStdString() << ", " << o.sponsorBlock
        << ", " << rawValue(o.sponsorAction).toStdString() << ", " << o.categories.size() << ", " << o.subtitles << ", "
        << o.subtitleLanguage.toStdString() << ", " << rawValue(o.subtitleMode).toStdString();
}

// Builds an item in whatever status is passed, not just a queued one. The 1080p default matters to
// the duplicate tests, which compare it with the quality picked in the form.
DownloadItem queued(const QString& url, DownloadStatus status, DownloadQuality quality = DownloadQuality::tenEighty()) {
    DownloadItem item =
        DownloadItem::make({.url = url, .title = QStringLiteral("Clip"), .options = {.quality = quality}});
    item.status = std::move(status);
    return item;
}

// Counts a signal's emissions.
template <class Signal>
std::shared_ptr<int> countEmissions(PreviewViewModel* model, Signal signal) {
    // The counter is shared with the connected lambda, so it stays valid whichever goes first, the
    // model or the caller's pointer. With the model as context object, the connection ends when
    // the model does.
    auto count = std::make_shared<int>(0);
    QObject::connect(model, signal, model, [count] { ++*count; });
    return count;
}

}  // namespace

TEST_F(PreviewChoices, ConstructionTakesTheSettingsDefaults) {
    // The settings are changed before make(), since the model takes its defaults when it is built.
    settings.defaultOptions.quality = DownloadQuality::custom(1440);
    settings.defaultOptions.audioFormat = AudioFormat::opus;
    settings.defaultOptions.downloadSubtitles = true;
    settings.defaultOptions.subtitleLanguage = QStringLiteral("fr");
    make();
    EXPECT_EQ(Options::of(*model), Options::defaultsOf(settings));
    // settings still holds the changed values here, so a match with the factory defaults shows
    // that they were not used.
    make(/*withSettings=*/false);
    EXPECT_EQ(Options::of(*model), Options::defaultsOf(AppSettings::defaults()));
}

TEST_F(PreviewChoices, AChangedDefaultReplacesOnlyItsOwnOption) {
    struct Case {
        const char* name;
        // Edits a copy of the settings, while expected makes the matching edit to a copy of the
        // user's choices. An empty expected means that the form must not move.
        std::function<void(AppSettings&)> change;
        std::function<void(Options&)> expected;  // applied to the user's choices
    };
    const Case cases[] = {
        {"nothing", [](AppSettings&) {}, [](Options&) {}},
        {"quality 1080p to a custom 1080 height",
         [](AppSettings& s) { s.defaultOptions.quality = DownloadQuality::custom(1080); },
         [](Options& o) { o.quality = DownloadQuality::custom(1080); }},
        {"audio format", [](AppSettings& s) { s.defaultOptions.audioFormat = AudioFormat::wav; },
         [](Options& o) { o.audioFormat = AudioFormat::wav; }},
        {"sponsor segments on", [](AppSettings& s) { s.defaultOptions.enableSponsorBlock = true; },
         [](Options& o) { o.sponsorBlock = true; }},
        {"sponsor action", [](AppSettings& s) { s.defaultOptions.sponsorBlockAction = SponsorBlockAction::mark; },
         [](Options& o) { o.sponsorAction = SponsorBlockAction::mark; }},
        {"categories reordered",
         [](AppSettings& s) {
             s.defaultOptions.sponsorBlockCategories = {SponsorBlockCategory::selfpromo, SponsorBlockCategory::sponsor,
                                                        SponsorBlockCategory::interaction};
         },
         [](Options& o) {
             o.categories = {SponsorBlockCategory::selfpromo, SponsorBlockCategory::sponsor,
                             SponsorBlockCategory::interaction};
         }},
        {"subtitles on", [](AppSettings& s) { s.defaultOptions.downloadSubtitles = true; },
         [](Options& o) { o.subtitles = true; }},
        {"subtitle language", [](AppSettings& s) { s.defaultOptions.subtitleLanguage = QStringLiteral("ja"); },
         [](Options& o) { o.subtitleLanguage = QStringLiteral("ja"); }},
        {"subtitle mode", [](AppSettings& s) { s.defaultOptions.subtitleMode = SubtitleMode::separateFile; },
         [](Options& o) { o.subtitleMode = SubtitleMode::separateFile; }},
        {"a setting that is no option's default", [](AppSettings& s) { s.isSmartModeEnabled = true; }, [](Options&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one model, so the user's choices are put back before each; otherwise the
        // change of the previous case would still be in the form.
        kUserChoice.applyTo(*model);
        AppSettings changed = settings;
        c.change(changed);
        // The model gets old and new settings and acts on what differs between them. With "de"
        // picked and the default language changed to "ja", the form shows "ja", and the seven
        // other picks stay although they differ from their defaults too.
        model->applyDefaultChanges(settings, changed);
        Options expected = kUserChoice;
        c.expected(expected);
        EXPECT_EQ(Options::of(*model), expected);
    }
}

TEST_F(PreviewChoices, EverySaveResetsTheAudioAndSponsorOptions) {
    kUserChoice.applyTo(*model);
    AppSettings saved = settings;
    saved.defaultOptions.subtitleLanguage = QStringLiteral("es");  // any change of any setting is saved
    // There are no old settings to compare with here. The audio format and the three sponsor
    // options are overwritten whether they changed or not, while quality and subtitle options
    // stay: the form keeps "de" although "es" was just saved.
    model->syncWithSettings(saved);
    Options expected = kUserChoice;
    expected.audioFormat = saved.defaultAudioFormat();
    expected.sponsorBlock = saved.defaultOptions.enableSponsorBlock;
    expected.sponsorAction = saved.defaultOptions.sponsorBlockAction;
    expected.categories = saved.defaultOptions.sponsorBlockCategories;
    EXPECT_EQ(Options::of(*model), expected);
}

TEST_F(PreviewChoices, QueueingEmptiesTheFormForTheNextLink) {
    // One free byte raises the low-disk warning. It concerns the drive, not the link, and is
    // expected to outlast the clearing below.
    disk->free = 1;
    model->checkDiskSpace(QStringLiteral("/srv/downloads"));
    read(kLink);
    model->setTrimIn(3);
    model->refreshDuplicateState({queued(kLink, DownloadStatus::queued())}, kLink);
    kUserChoice.applyTo(*model);
    // Makes sure there is a duplicate to clear; without it the check for nullopt further down
    // could pass for nothing.
    ASSERT_TRUE(model->duplicateActiveItem().has_value());

    AppSettings next = settings;
    next.defaultOptions.audioFormat = AudioFormat::m4a;
    // The form is refilled from the settings passed in, so the user's FLAC gives way to the new
    // M4A default.
    model->clearAfterEnqueue(next);
    EXPECT_EQ(model->pasteURL(), QString());
    EXPECT_EQ(model->preview(), std::nullopt);
    EXPECT_EQ(model->trimIn(), std::nullopt);
    EXPECT_EQ(model->duplicateActiveItem(), std::nullopt);
    EXPECT_TRUE(model->sameLinkCandidates().isEmpty());
    EXPECT_EQ(Options::of(*model), Options::defaultsOf(next));
    // The warning from the start of the test is still up.
    EXPECT_TRUE(model->lowDiskSpaceWarning().has_value());
    EXPECT_FALSE(model->sponsorBlockUnavailable());
}

TEST_F(PreviewChoices, ATrimSectionRulesOutSubtitles) {
    // With both ends given, the end must lie after the start: 5 to 10 is a section, 10 to 10 and
    // 10 to 5 are not. A missing start counts as the beginning, so an end of 5 makes a section and
    // an end of 0 does not. A start of 0 without an end blocks subtitles too, so 0 must not be
    // taken for "not set".
    const struct {
        std::optional<double> in, out;
        bool blocked;
    } cases[] = {
        {0, std::nullopt, true},
        {std::nullopt, 5, true},
        {std::nullopt, 0, false},
        {10, 5, false},
        {10, 10, false},
        {5, 10, true},
        {std::nullopt, std::nullopt, false},
        {-3, std::nullopt, true},
        {20000, std::nullopt, false},
    };
    for (const auto& c : cases) {
        // Both ends are set in each round, as std::nullopt has to remove what the previous case
        // left behind.
        model->setTrimIn(c.in);
        model->setTrimOut(c.out);
        EXPECT_EQ(model->subtitlesBlockedByTrim(), c.blocked) << c.in.value_or(-1) << " " << c.out.value_or(-1);
    }
}

TEST_F(PreviewChoices, ADownloadTakesTheChoicesItCanUse) {
    kUserChoice.applyTo(*model);
    // The result is a copy worked out from the form at this moment. Later setters do not reach it,
    // so it is fetched again below.
    DownloadOptions options = model->downloadOptions();
    EXPECT_EQ(options.quality, DownloadQuality::audioOnly());
    EXPECT_EQ(options.audioFormat, AudioFormat::flac);
    EXPECT_TRUE(options.enableSponsorBlock);
    EXPECT_EQ(options.sponsorBlockAction, SponsorBlockAction::mark);
    EXPECT_EQ(options.sponsorBlockCategories, QList{SponsorBlockCategory::intro});
    EXPECT_TRUE(options.downloadSubtitles);
    EXPECT_EQ(options.subtitleLanguage, "de");
    EXPECT_EQ(options.subtitleMode, SubtitleMode::separateFile);
    // The file name is the pattern's and the sign-in the settings' when the download starts.
    EXPECT_EQ(options.customFilename, std::nullopt);
    EXPECT_EQ(options.browserCookies, std::nullopt);

    // A video keeps no audio format; a section keeps no subtitles.
    model->setSelectedQuality(DownloadQuality::sevenTwenty());
    // 5 to 10 is a valid section, so it switches off the subtitles that are still turned on in the
    // form.
    model->setTrimIn(5);
    model->setTrimOut(10);
    options = model->downloadOptions();
    EXPECT_EQ(options.audioFormat, std::nullopt);
    EXPECT_FALSE(options.downloadSubtitles);
    EXPECT_EQ(options.trimIn, 5);
    EXPECT_EQ(options.trimOut, 10);
    EXPECT_EQ(model->selectedAudioFormat(), AudioFormat::flac) << "the picker keeps its choice";
}

TEST_F(PreviewChoices, TheActiveDuplicateIsAnnouncedOnlyWhenWhatTheFormShowsChanges) {
    // Both counters run on through the whole test and are not reset between steps.
    auto active = countEmissions(model.get(), &PreviewViewModel::duplicateActiveItemChanged);
    auto candidates = countEmissions(model.get(), &PreviewViewModel::sameLinkCandidatesChanged);
    // Scheme and host differ from kLink in case alone and still have to match. The same item is
    // used throughout, so its id stays the same and just the status changes.
    DownloadItem item = queued(QStringLiteral("HTTPS://VIDEO.example/watch?v=1"), DownloadStatus::downloading(0.1));

    struct Step {
        const char* name;
        DownloadStatus status;
        int activeAnnouncements;
        int candidateAnnouncements;
    };
    // The numbers are running totals. Going from downloading to pausing, or from queued to
    // merging, announces nothing; paused and resumed each add one to both. On completion the item
    // stops being active but stays a candidate, and both signals fire. On failure it also stops
    // being a candidate; as it was no longer active, only the second total rises, from 4 to 5.
    const Step steps[] = {
        {"appears", DownloadStatus::downloading(0.1), 1, 1},
        {"progress", DownloadStatus::downloading(0.6, 1000, 50.0, 3), 1, 1},
        {"pausing", DownloadStatus::pausing(0.6), 1, 1},
        {"paused", DownloadStatus::paused(0.6), 2, 2},
        {"resumed", DownloadStatus::queued(), 3, 3},
        {"merging", DownloadStatus::merging(), 3, 3},
        {"completed: a candidate, no longer active", DownloadStatus::completed(), 4, 4},
        {"failed: neither", DownloadStatus::failed("x"), 4, 5},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        item.status = s.status;
        model->refreshDuplicateState({item}, kLink);
        EXPECT_EQ(*active, s.activeAnnouncements);
        EXPECT_EQ(*candidates, s.candidateAnnouncements);
    }
    EXPECT_EQ(model->duplicateActiveItem(), std::nullopt);
    EXPECT_TRUE(model->sameLinkCandidates().isEmpty());

    // The progress the form shows is the one it was last announced with.
    item.status = DownloadStatus::downloading(0.2);
    model->refreshDuplicateState({item}, kLink);
    item.status = DownloadStatus::downloading(0.9);
    model->refreshDuplicateState({item}, kLink);
    // The item has reached 0.9, but that step was not announced, so the model still holds the 0.2
    // from when the item reappeared. Code that needs the current progress must take it from the
    // queue.
    EXPECT_EQ(model->duplicateActiveItem()->status.progress, 0.2);

    // A new title or quality of the same item is announced.
    const int before = *active;
    // Status and progress stay as they were at the last refresh, so the one extra emission is due
    // to the title.
    item.title = QStringLiteral("Renamed");
    model->refreshDuplicateState({item}, kLink);
    EXPECT_EQ(*active, before + 1);
}

TEST_F(PreviewChoices, DuplicatesOfTheLinkInTheQueue) {
    const QList<DownloadItem> queue{
        queued(QStringLiteral("https://video.example/other"), DownloadStatus::queued()),
        queued(kLink, DownloadStatus::failed("gone")),
        queued(kLink + QStringLiteral("/"), DownloadStatus::completed(), DownloadQuality::sevenTwenty()),
        queued(QStringLiteral("https://VIDEO.example/watch?v=1"), DownloadStatus::paused(0.5)),
    };
    // Of the three items with this link, one has failed and one is completed, which leaves the
    // paused one as active. The leading blank, the trailing slash and the upper-case host do not
    // get in the way of a match.
    EXPECT_EQ(PreviewViewModel::checkDuplicateActive(QStringLiteral(" ") + kLink, queue)->id, queue[3].id);
    // Without a scheme the text is no valid link, so it matches nothing even though the rest is
    // the same.
    EXPECT_EQ(PreviewViewModel::checkDuplicateActive(QStringLiteral("video.example/watch?v=1"), queue), std::nullopt);

    model->refreshDuplicateState(queue, kLink);
    // Candidates keep the order of the queue. The failed item is left out, the completed and the
    // paused one stay.
    ASSERT_EQ(model->sameLinkCandidates().size(), 2);
    EXPECT_EQ(model->sameLinkCandidates()[0].id, queue[2].id);
    EXPECT_EQ(model->sameLinkCandidates()[1].id, queue[3].id);

    // Same output blocks; another quality only informs.
    model->setSelectedQuality(DownloadQuality::tenEighty());
    ASSERT_TRUE(model->duplicate().has_value());
    EXPECT_TRUE(model->duplicate()->blocksDownload());
    // The completed 720p item comes first among the candidates, but the paused one has the 1080p
    // picked in the form, and the item with the same output is the one reported.
    EXPECT_EQ(model->duplicate()->existing.id, queue[3].id);
    // Neither candidate has this quality, so the notice remains without blocking.
    model->setSelectedQuality(DownloadQuality::best());
    EXPECT_FALSE(model->duplicate()->blocksDownload());
    // The completed item has the 720p chosen below, but it holds the whole video. A section from
    // 10 to 20 is a different output and may be downloaded.
    model->setTrimIn(10);
    model->setTrimOut(20);
    model->setSelectedQuality(DownloadQuality::sevenTwenty());
    EXPECT_FALSE(model->duplicate()->blocksDownload());

    // Text that is no valid link has no duplicates.
    model->refreshDuplicateState(queue, QStringLiteral("watch?v=1"));
    EXPECT_TRUE(model->sameLinkCandidates().isEmpty());
    EXPECT_EQ(model->duplicateActiveItem(), std::nullopt);
    EXPECT_EQ(model->duplicate(), std::nullopt);
}

TEST_F(PreviewChoices, WithAQueueSourceTheModelFollowsTheQueueAndTheLink) {
    QList<DownloadItem> queue;
    // The source is set before make() because the model receives it when it is built. It captures
    // the list by reference, so later changes to queue are seen at the next call.
    queueItems = [&queue] { return queue; };
    make();
    queue.append(queued(kLink, DownloadStatus::downloading(0.3)));
    // Changing the list does not notify the model; this call does.
    model->queueItemsChanged();
    EXPECT_EQ(model->duplicateActiveItem(), std::nullopt);  // the field is still empty
    // Setting the link is enough to look through the queue again, with no call to
    // refreshDuplicateState().
    model->setPasteURL(kLink);
    ASSERT_TRUE(model->duplicateActiveItem().has_value());
    queue.clear();
    model->queueItemsChanged();
    EXPECT_EQ(model->duplicateActiveItem(), std::nullopt);
}

TEST_F(PreviewChoices, TheQueuesOwnDuplicateKeysDecideWhichItemsHoldTheLink) {
    // The keys the queue keeps are taken as they are: no item's link is read again.
    const QList<DownloadItem> queue{
        queued(QStringLiteral("https://elsewhere.example/a"), DownloadStatus::downloading(0.3)),
        queued(kLink, DownloadStatus::queued())};
    queueItems = [&queue] { return queue; };
    // Keys belong to items by position. Item 0 gets the key of kLink although its own link is
    // another one, and item 1 gets a foreign key although it holds kLink.
    queueKeys = [] { return QList<QString>{DuplicateDownload::normalizeURL(kLink), QStringLiteral("another key")}; };
    make();
    model->setPasteURL(kLink);
    ASSERT_TRUE(model->duplicateActiveItem().has_value());
    // Item 0 is found through its key. Had the links been read, it would have been item 1.
    EXPECT_EQ(model->duplicateActiveItem()->id, queue[0].id);
    ASSERT_EQ(model->sameLinkCandidates().size(), 1);
    EXPECT_EQ(model->sameLinkCandidates()[0].id, queue[0].id);
}

TEST_F(PreviewChoices, TheDiskWarningStartsBelowTheHeadroom) {
    // 500 * 1024 * 1024 bytes. Exactly this much is still enough; one byte less brings the
    // warning.
    const qint64 threshold = 524288000;
    const struct {
        std::optional<qint64> free;
        std::optional<QString> warning;
    } cases[] = {
        {threshold, std::nullopt},
        {threshold - 1, QStringLiteral("Low disk space on download drive: only %1 free (%2 required).")
                            .arg(DownloadFormat::bytes(threshold - 1), DownloadFormat::bytes(threshold))},
        {100 * 1024 * 1024, QStringLiteral("Low disk space on download drive: only 100 MB free (500 MB required).")},
        {-5, QStringLiteral("Low disk space on download drive: only 0 B free (500 MB required).")},
        {std::nullopt, std::nullopt},
    };
    // The cases run on one model, so their order matters: the last one, where the free space is
    // unknown, also has to remove the warning left by the case before it. A negative figure is
    // shown as 0 B.
    for (const auto& c : cases) {
        disk->free = c.free;
        model->checkDiskSpace(QStringLiteral("/srv/downloads"));
        // The check delivers its result later, so the warning is read after settling.
        settle();
        EXPECT_EQ(model->lowDiskSpaceWarning(), c.warning) << c.free.value_or(-1);
    }
}

TEST_F(PreviewChoices, TheWarningFollowsTheDownloadFolder) {
    disk->free = 1;
    AppSettings moved = settings;
    moved.downloadDirectory = QStringLiteral("/mnt/usb/videos");
    // The folder differs between old and new settings, which starts a check of the new one without
    // a call to checkDiskSpace().
    model->applyDefaultChanges(settings, moved);
    settle();
    ASSERT_EQ(disk->asked, std::vector<QString>{moved.downloadDirectory});
    EXPECT_TRUE(model->lowDiskSpaceWarning().has_value());

    moved.defaultOptions.audioFormat = AudioFormat::opus;  // the folder stays: not measured again
    model->applyDefaultChanges(moved, moved);
    settle();
    EXPECT_EQ(disk->asked.size(), 1u);

    // A check still running is overtaken by a newer one.
    disk->freeAt.insert(QStringLiteral("/a"), std::nullopt);
    // For "/a" the free space is unknown, which would take the warning away; "/b" has the single
    // free byte set above. Both checks start before settle(), so a warning at the end means that
    // the result for "/b" is the one that counted.
    model->checkDiskSpace(QStringLiteral("/a"));
    model->checkDiskSpace(QStringLiteral("/b"));
    settle();
    EXPECT_TRUE(model->lowDiskSpaceWarning().has_value());
}

TEST_F(PreviewChoices, TheLiveCheckerMeasuresARealFolder) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::optional<qint64> free = LiveDiskSpaceChecker().availableFreeBytes(folder.path());
    ASSERT_TRUE(free.has_value());
    PreviewViewModel::Services services;
    // The two thread hooks are filled in so that settle() can drive this model as well. The
    // fixture's disk object is not passed on.
    services.mainThread = mainThread;
    services.runInBackground = threads.runner();
    PreviewViewModel live(
        resolver, runner, [] { return DownloadQuality::tenEighty(); }, {}, {}, services);
    // This path does not exist yet, but a folder above it does, and the result has to be the one
    // for the drive that folder is on.
    live.checkDiskSpace(folder.filePath(QStringLiteral("not/yet/made")));
    settle();
    // How much is free depends on the machine, so the expected result is worked out from the
    // figure measured above instead of being fixed.
    EXPECT_EQ(live.lowDiskSpaceWarning().has_value(), *free < PreviewViewModel::lowDiskSpaceThreshold);
}

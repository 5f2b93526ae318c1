// The playlist curation sheet's model: entry keys, filtering by title and
// uploader, the selection and its bulk choices, the sheet's states while the
// preview model reads the playlist, and the batch that Download queues, with
// its numbered and cleaned file names and the links it accepts.

#include "NewDownloadHarness.h"
#include "OutputPathTemplate.h"
#include "PlaylistCurationModel.h"

#include <QAbstractItemModelTester>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace quorvel;
using namespace std::chrono_literals;
using test::ScriptedRunner;

namespace {

// The two links differ in what an id is worth: on this host an entry without a web link can still
// be queued through its id, while under kOtherPlaylist it is dropped.
const QString kMainSitePlaylist = QStringLiteral("https://www.youtube.com/playlist?list=PL1");
const QString kOtherPlaylist = QStringLiteral("https://videos.example/playlist/42");

// An argument left as {} gives a missing field, while "" gives one that is present but empty. The
// key rules are tested with both, so the two must not be merged here.
FlatPlaylistEntry entry(std::optional<QString> id, std::optional<QString> title, std::optional<QString> url = {},
                        std::optional<QString> uploader = {}) {
    FlatPlaylistEntry e;
    e.id = std::move(id);
    e.title = std::move(title);
    e.url = std::move(url);
    e.uploader = std::move(uploader);
    return e;
}

// `count` entries with ids "v1"... and titles "Track 1"..., each with its own link.
QList<FlatPlaylistEntry> numbered(int count) {
    QList<FlatPlaylistEntry> list;
    // Counting from 1 keeps ids, titles and playlist positions in step: the entry at index 2 is
    // "v3", "Track 3", and is expected to be numbered 03.
    for (int i = 1; i <= count; ++i)
        list.append(entry(QStringLiteral("v%1").arg(i), QStringLiteral("Track %1").arg(i),
                          QStringLiteral("https://videos.example/watch/%1").arg(i)));
    return list;
}

// A set carries no order, so wherever a test passes all(keys) the order of the resulting batch has
// to come from the entries.
QSet<QString> all(const QStringList& keys) {
    return QSet<QString>(keys.cbegin(), keys.cend());
}

QStringList customNames(const QList<DownloadItem>& batch) {
    QStringList names;
    for (const DownloadItem& item : batch) names.append(item.options.customFilename.value_or(QStringLiteral("<none>")));
    return names;
}

}  // namespace

// ---- the rules ----

TEST(PlaylistCurationRules, KeysAreIdThenLinkThenPosition) {
    // An empty id or link counts as missing, so the fifth entry falls through to its link and the
    // fourth to its position. Position keys count from 0: the third entry becomes "#2". The
    // position text shown in a row counts from 1, so that "#2" means another entry.
    const QList<FlatPlaylistEntry> entries{entry("a", "A"), entry({}, "B", "https://x.example/b"), entry({}, "C"),
                                           entry("", "D", ""), entry("", "E", "https://x.example/e")};
    EXPECT_EQ(PlaylistCurationModel::keysFor(entries),
              (QStringList{"a", "https://x.example/b", "#2", "#3", "https://x.example/e"}));
    // Made from the list itself: the same list gives the same keys again.
    EXPECT_EQ(PlaylistCurationModel::keysFor(entries), PlaylistCurationModel::keysFor(entries));
}

TEST(PlaylistCurationRules, TheFilterMatchesTitleOrUploaderIgnoringCaseAndAccents) {
    QList<FlatPlaylistEntry> entries = numbered(12);
    entries[3].title = QStringLiteral("Café au lait");
    // The title stays "Track 9", so this entry can match "cafe" through its uploader alone.
    entries[8].uploader = QStringLiteral("CAFE society");
    entries[11].title = QStringLiteral("Le café");
    entries[5].title.reset();  // an untitled entry matches on its uploader only
    entries[5].uploader = QStringLiteral("nobody");
    const QStringList keys = PlaylistCurationModel::keysFor(entries);

    // The expected numbers are zero-based indexes into the unfiltered list, so "Café au lait" at
    // index 3 is reported as 3. Blanks around the filter are dropped first, which is why " \t"
    // behaves like an empty filter and lists everything.
    const struct {
        const char* filter;
        QList<int> positions;
    } cases[] = {
        {"cafe", {3, 8, 11}},
        {"  Café\n", {3, 8, 11}},
        {"NOBODY", {5}},
        {"zzz", {}},
        {"", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {" \t", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlaylistCurationModel::listedPositions(entries, keys, QString::fromUtf8(c.filter)), c.positions)
            << c.filter;
}

TEST(PlaylistCurationRules, NumbersArePaddedToTheDigitsOfTheCountAndAtLeastTwo) {
    // The width is the number of digits in the count, with two as the least. A count of 99 gives
    // 07 for position 7, 100 gives 001 for position 1, and 1000 gives 0003 for position 3.
    const struct {
        int position;
        qsizetype count;
        const char* expected;
    } cases[] = {
        {1, 5, "01 - Song"},    {12, 12, "12 - Song"},    {7, 99, "07 - Song"},
        {1, 100, "001 - Song"}, {150, 150, "150 - Song"}, {3, 1000, "0003 - Song"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlaylistCurationModel::numberedName(c.position, c.count, QStringLiteral("Song")), c.expected);
    // The title is inserted as it is.
    EXPECT_EQ(PlaylistCurationModel::numberedName(2, 3, QStringLiteral("%1 and %2")), "02 - %1 and %2");
}

TEST(PlaylistCurationRules, TheBatchTakesTheChosenEntriesInPlaylistOrderWithNumberedNames) {
    const QList<FlatPlaylistEntry> entries = numbered(12);
    const QStringList keys = PlaylistCurationModel::keysFor(entries);
    // Numbering is left at its default here, and the names below come out numbered, so the default
    // is on.
    PlaylistCurationModel::BatchOptions options;
    options.playlistURL = kOtherPlaylist;

    const QList<DownloadItem> everything = PlaylistCurationModel::buildBatch(entries, keys, all(keys), options);
    ASSERT_EQ(everything.size(), 12);
    EXPECT_EQ(everything.first().options.customFilename, "01 - Track 1");
    EXPECT_EQ(everything.last().options.customFilename, "12 - Track 12");
    EXPECT_EQ(everything.last().metadata->title, "12 - Track 12");

    // The 3rd and the 7th, chosen in the other order: playlist positions, playlist order.
    const QList<DownloadItem> two = PlaylistCurationModel::buildBatch(entries, keys, {"v7", "v3"}, options);
    EXPECT_EQ(customNames(two), (QStringList{"03 - Track 3", "07 - Track 7"}));

    // The width follows the whole playlist, not the number of chosen entries: one entry picked
    // from 150 still gets three digits, "009". Calling numbered() again for the keys works because
    // equal lists give equal keys.
    EXPECT_EQ(
        PlaylistCurationModel::buildBatch(numbered(150), PlaylistCurationModel::keysFor(numbered(150)), {"v9"}, options)
            .first()
            .options.customFilename,
        "009 - Track 9");
    // A count of 5 has one digit, so this is the case where the minimum width of two decides the
    // name.
    EXPECT_EQ(
        PlaylistCurationModel::buildBatch(numbered(5), PlaylistCurationModel::keysFor(numbered(5)), {"v5"}, options)
            .first()
            .options.customFilename,
        "05 - Track 5");

    // Keys no longer listed choose nothing.
    EXPECT_TRUE(PlaylistCurationModel::buildBatch(entries, keys, {"gone", "v99"}, options).isEmpty());
}

TEST(PlaylistCurationRules, NamesWithoutNumberingAndNamesThatWouldLeaveTheFolder) {
    QList<FlatPlaylistEntry> entries{entry("a", "  Spaced title \n"), entry("b", {}), entry("c", "   "),
                                     entry("d", "../../.config/autostart/x"), entry("e", ".hidden")};
    // A link is needed on every entry because this playlist is not on the main video site, where
    // an id alone would do. The id is dereferenced, so each entry in this list must have one.
    for (FlatPlaylistEntry& e : entries) e.url = QStringLiteral("https://videos.example/") + *e.id;
    const QStringList keys = PlaylistCurationModel::keysFor(entries);
    PlaylistCurationModel::BatchOptions options;
    options.playlistURL = kOtherPlaylist;

    // With numbering off the items carry no custom file name at all, and the title appears in the
    // metadata trimmed but otherwise as it was, slashes included.
    options.sequentialNumbering = false;
    const QList<DownloadItem> plain = PlaylistCurationModel::buildBatch(entries, keys, all(keys), options);
    ASSERT_EQ(plain.size(), 5);
    QStringList titles;
    for (const DownloadItem& item : plain) {
        EXPECT_EQ(item.options.customFilename, std::nullopt);
        titles.append(*item.metadata->title);
    }
    // Only a missing title is replaced by "Track". A title of blanks is present, so it is trimmed
    // to an empty string and stays empty.
    EXPECT_EQ(titles, (QStringList{"Spaced title", "Track", "", "../../.config/autostart/x", ".hidden"}));

    options.sequentialNumbering = true;
    const QList<DownloadItem> named = PlaylistCurationModel::buildBatch(entries, keys, all(keys), options);
    ASSERT_EQ(named.size(), 5);
    EXPECT_EQ(named[0].metadata->title, "01 - Spaced title");
    EXPECT_EQ(named[1].metadata->title, "02 - Track");
    // A blank title leaves the number and the dash.
    EXPECT_EQ(named[2].metadata->title, "03 - ");
    for (const DownloadItem& item : named) {
        const QString name = *item.options.customFilename;
        // The metadata keeps the numbered title as written and the file name is that same text
        // after cleaning, so the two may differ for one item. The next checks make sure a name can
        // neither hold a folder separator nor begin with a dot.
        EXPECT_EQ(name, OutputPathTemplate::sanitizedComponent(*item.metadata->title));
        EXPECT_FALSE(name.contains(u'/')) << name.toStdString();
        EXPECT_FALSE(name.startsWith(u'.')) << name.toStdString();
        EXPECT_FALSE(name.isEmpty());
    }
    // The numbered title is "04 - ../../.config/autostart/x", and each slash becomes a dash. The
    // dots may stay because the number now stands in front of them, so the name no longer starts
    // with one.
    EXPECT_EQ(named[3].options.customFilename, "04 - ..-..-.config-autostart-x");
}

TEST(PlaylistCurationRules, OnlyWebLinksAreQueuedAndIdsOnlyOnTheMainVideoSite) {
    // The entries cover the order of choice: a web link is used first, then on the main video site
    // a link built from the id, and an entry with neither is left out.
    const QList<FlatPlaylistEntry> entries{
        entry("a", "web link", "https://cdn.example/a.mp4"),
        entry("b", "id only"),
        entry("c", "other scheme with id", "file:///etc/passwd"),
        entry({}, "other scheme without id", "ftp://files.example/d"),
        entry({}, "nothing"),
        entry("x&list=evil", "id needing escapes"),
        entry({}, "upper-case scheme", "HTTPS://cdn.example/g"),
        entry({}, "link with blanks", "  https://cdn.example/h  "),
    };
    const QStringList keys = PlaylistCurationModel::keysFor(entries);
    // Builds the whole batch for a playlist link and reduces each item to "title -> link". With
    // eight entries the number has two digits, so mid(5) cuts exactly the prefix "01 - " and
    // leaves the title.
    const auto links = [&](const QString& playlist) {
        PlaylistCurationModel::BatchOptions options;
        options.playlistURL = playlist;
        QStringList result;
        for (const DownloadItem& item : PlaylistCurationModel::buildBatch(entries, keys, all(keys), options))
            result.append(item.metadata->title->mid(5) + " -> " + item.url);
        return result;
    };
    // Six of the eight remain: the ftp entry and the empty one have no id to fall back on. The
    // file link is replaced by one made from its id. In "x&list=evil" the & and = are escaped, so
    // the whole id stays the value of v instead of adding a parameter to the link.
    EXPECT_EQ(links(kMainSitePlaylist), (QStringList{
                                            "web link -> https://cdn.example/a.mp4",
                                            "id only -> https://www.youtube.com/watch?v=b",
                                            "other scheme with id -> https://www.youtube.com/watch?v=c",
                                            "id needing escapes -> https://www.youtube.com/watch?v=x%26list%3Devil",
                                            "upper-case scheme -> HTTPS://cdn.example/g",
                                            "link with blanks -> https://cdn.example/h",
                                        }));
    // Elsewhere an id names nothing the engine could fetch.
    EXPECT_EQ(links(kOtherPlaylist), (QStringList{
                                         "web link -> https://cdn.example/a.mp4",
                                         "upper-case scheme -> HTTPS://cdn.example/g",
                                         "link with blanks -> https://cdn.example/h",
                                     }));
    // Subdomains and the short host count as the main video site too, so the ids are usable and
    // the same six entries are queued.
    for (const char* host : {"https://m.youtube.com/playlist?list=1", "https://music.youtube.com/playlist?list=1",
                             "https://youtu.be/abc?list=1"})
        EXPECT_EQ(links(QString::fromLatin1(host)).size(), 6) << host;
    // The host merely ends in the same letters and is a different domain, so matching must respect
    // the dot boundary. Only the three entries with web links remain.
    EXPECT_EQ(links(QStringLiteral("https://notyoutube.com/playlist?list=1")).size(), 3);
}

TEST(PlaylistCurationRules, EveryItemCarriesTheSheetsOptionsAndTheSettings) {
    QList<FlatPlaylistEntry> entries{entry("a", "First", "https://videos.example/a")};
    entries[0].duration = 42;
    entries[0].thumbnail = QStringLiteral("https://img.example/a.jpg");
    entries[0].uploader = QStringLiteral("Uploader");
    const QStringList keys = PlaylistCurationModel::keysFor(entries);

    PlaylistCurationModel::BatchOptions options;
    options.playlistURL = QStringLiteral("https://www.videos.example/playlist/1");
    // Two sources are merged into an item's options. These chosen values decide the quality, the
    // audio format and whether SponsorBlock and subtitles are on; the settings below decide how
    // those two work and which browser's cookies are used.
    options.chosen.quality = DownloadQuality::audioOnly();
    options.chosen.audioFormat = AudioFormat::flac;
    options.chosen.enableSponsorBlock = true;
    options.chosen.downloadSubtitles = true;
    options.settings.defaultOptions.sponsorBlockAction = SponsorBlockAction::mark;
    options.settings.defaultOptions.sponsorBlockCategories = {SponsorBlockCategory::intro};
    options.settings.defaultOptions.subtitleLanguage = QStringLiteral("de");
    options.settings.defaultOptions.subtitleMode = SubtitleMode::separateFile;
    options.settings.defaultOptions.browserCookies = BrowserCookieSource::firefox;

    const QList<DownloadItem> batch = PlaylistCurationModel::buildBatch(entries, keys, all(keys), options);
    ASSERT_EQ(batch.size(), 1);
    const DownloadItem& item = batch.first();
    EXPECT_EQ(item.url, "https://videos.example/a");
    EXPECT_EQ(item.status, DownloadStatus::queued());
    EXPECT_EQ(item.options.quality, DownloadQuality::audioOnly());
    EXPECT_EQ(item.options.audioFormat, AudioFormat::flac);
    EXPECT_TRUE(item.options.enableSponsorBlock);
    EXPECT_EQ(item.options.sponsorBlockAction, SponsorBlockAction::mark);
    EXPECT_EQ(item.options.sponsorBlockCategories, QList<SponsorBlockCategory>{SponsorBlockCategory::intro});
    EXPECT_TRUE(item.options.downloadSubtitles);
    EXPECT_EQ(item.options.subtitleLanguage, "de");
    EXPECT_EQ(item.options.subtitleMode, SubtitleMode::separateFile);
    EXPECT_EQ(item.options.browserCookies, BrowserCookieSource::firefox);
    EXPECT_FALSE(item.hasTrim());
    ASSERT_TRUE(item.metadata.has_value());
    EXPECT_EQ(item.metadata->id, "a");
    EXPECT_EQ(item.metadata->duration, 42);
    EXPECT_EQ(item.metadata->thumbnail, "https://img.example/a.jpg");
    EXPECT_EQ(item.metadata->uploader, "Uploader");
    // The site is the playlist's, not a fixed one.
    EXPECT_EQ(item.metadata->extractor, "videos.example");

    // Any other quality carries no audio format, whatever was chosen before.
    options.chosen.quality = DownloadQuality::sevenTwenty();
    EXPECT_EQ(PlaylistCurationModel::buildBatch(entries, keys, all(keys), options).first().options.audioFormat,
              std::nullopt);
}

// ---- the sheet over the app-wide view model ----

namespace {

// Runs the sheet against a scripted engine. A test fills `listing` or `failure`, the form starts a
// reading, the script answers it, and the sheet follows through the view model it was given.
// Change `listing` and `failure` only while no reading can be looking at them: before one starts,
// after it has ended, or, for `listing`, while `hold` keeps it waiting.
class CurationSheet : public test::NewDownloadHarness {
protected:
    // The listing the engine prints; while `hold` is set a listing waits for its stop or for `hold` to clear.
    QStringList listing;
    // Atomic because the test clears it while a reading is polling it on another thread.
    std::atomic<bool> hold{false};
    // When set, a listing fails with this on its error output.
    QString failure;
    std::unique_ptr<PlaylistCurationModel> sheet;
    std::unique_ptr<QAbstractItemModelTester> tester;

    void SetUp() override {
        answerDetails([this](const ScriptedRunner::Call& call) {
            // Any engine call other than a playlist listing fails with exit code 1, so no test
            // here can come to depend on details of a single video.
            if (!call.arguments.contains(QStringLiteral("--flat-playlist"))) return ScriptedRunner::exited(1);
            while (hold && !call.stop.stop_requested()) std::this_thread::sleep_for(1ms);
            // The wait ends for either of two reasons, so the stop is checked again here. A
            // stopped reading must answer as cancelled and not hand over a listing or the scripted
            // failure.
            if (call.stop.stop_requested())
                return ScriptedRunner::Reply{{}, {ProcessRunner::cancelledExitCode, {}, {}, false, true}};
            if (!failure.isEmpty()) return ScriptedRunner::exited(1, {}, failure);
            return ScriptedRunner::Reply{listing, {}};
        });
        make();
        sheet = std::make_unique<PlaylistCurationModel>();
        // The tester follows the model's signals and rows and aborts the run on the first
        // inconsistency. It is created before setVm(), so it also watches whatever attaching the
        // view model changes.
        tester = std::make_unique<QAbstractItemModelTester>(sheet.get(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        sheet->setVm(vm.get());
    }
    void TearDown() override {
        // Cleared first so that a listing still waiting in the script can return. After that the
        // order follows the pointers: the tester refers to the sheet and the sheet to the view
        // model, so each goes before what it points to.
        hold = false;
        tester.reset();
        sheet.reset();
        NewDownloadHarness::TearDown();
    }

    // The form's playlist link read through "Curate Tracks…" with `entries` listed.
    void curate(const QList<FlatPlaylistEntry>& entries, const QString& link = kOtherPlaylist) {
        listing.clear();
        // One compact JSON object per line, the form in which the script hands a listing over as
        // engine output.
        for (const FlatPlaylistEntry& e : entries)
            listing.append(QString::fromUtf8(QJsonDocument(e.toJson()).toJson(QJsonDocument::Compact)));
        form().setPasteURL(link);
        form().fetchPlaylist();
        // ASSERT returns from this helper alone, so after a timeout the calling test goes on and
        // fails at its own checks.
        ASSERT_TRUE(pump([&] { return !form().isFetchingPlaylist(); }));
    }
    // Reads through the model's rows, so the result shows what the current filter lists, with each
    // entry's place in the whole playlist.
    QStringList positions() const {
        QStringList list;
        for (int row = 0; row < sheet->rowCount(); ++row)
            list.append(sheet->data(sheet->index(row), PlaylistCurationModel::PositionTextRole).toString());
        return list;
    }
    QStringList queuedNames() const {
        QStringList names;
        for (const DownloadItem& item : vm->engine()->items())
            names.append(item.options.customFilename.value_or(item.url));
        // Sorting makes the comparison independent of the order in which the engine keeps its
        // items. The padded numbers make the sorted order the playlist order as well.
        names.sort();
        return names;
    }
};

}  // namespace

TEST_F(CurationSheet, AReadingListsEveryEntrySelectedAndFilteringKeepsPlaylistPositions) {
    // Without the hold the reading could finish before the checks below, and the Reading state
    // might not be seen.
    hold = true;
    form().setPasteURL(kOtherPlaylist);
    form().fetchPlaylist();
    EXPECT_TRUE(sheet->presented());
    EXPECT_EQ(sheet->body(), PlaylistCurationModel::Reading);
    EXPECT_EQ(sheet->headerSubtitle(), "Discovering playlist tracks…");
    EXPECT_FALSE(sheet->canDownload());
    EXPECT_EQ(sheet->downloadTitle(), "Download Tracks");

    QList<FlatPlaylistEntry> entries = numbered(12);
    entries[3].title = QStringLiteral("Verse");
    entries[8].uploader = QStringLiteral("Verses Inc.");
    entries[11].title = QStringLiteral("Last verse");
    for (const FlatPlaylistEntry& e : entries)
        listing.append(QString::fromUtf8(QJsonDocument(e.toJson()).toJson(QJsonDocument::Compact)));
    // The listing is complete before this line, and the script reads it only after seeing `hold`
    // cleared, so the two threads do not touch it at the same time.
    hold = false;
    ASSERT_TRUE(pump([&] { return !form().isFetchingPlaylist(); }));

    EXPECT_EQ(sheet->body(), PlaylistCurationModel::Listing);
    EXPECT_EQ(sheet->rowCount(), 12);
    // Nothing was selected before this reading, which is the condition for a new list to come up
    // fully selected.
    EXPECT_EQ(sheet->selectedCount(), 12);
    EXPECT_EQ(sheet->headerSubtitle(), "12 of 12 tracks selected");
    EXPECT_EQ(sheet->downloadTitle(), "Download 12 Tracks");
    EXPECT_EQ(sheet->downloadAccessibleName(), "Download 12 selected tracks");
    EXPECT_TRUE(sheet->canDownload());

    sheet->setFilterText(QStringLiteral("VERSE"));
    EXPECT_EQ(positions(), (QStringList{"#4", "#9", "#12"}));
    // Row 1 of the filtered list is the playlist's #9. The index can be kept across the toggle
    // below because toggling changes the row's data and not which rows are listed.
    const QModelIndex ninth = sheet->index(1);
    EXPECT_EQ(sheet->data(ninth, PlaylistCurationModel::TitleRole), "Track 9");
    EXPECT_EQ(sheet->data(ninth, PlaylistCurationModel::UploaderRole), "Verses Inc.");
    EXPECT_EQ(sheet->data(ninth, PlaylistCurationModel::CheckAccessibleNameRole), "Deselect \"Track 9\"");
    EXPECT_EQ(sheet->data(ninth, PlaylistCurationModel::CheckSymbolRole), "checkmark.circle.fill");

    // toggle() takes a row of the list as shown, not a playlist position: with this filter row 1
    // means "v9", without one it would be "v2".
    sheet->toggle(1);
    EXPECT_EQ(sheet->data(ninth, PlaylistCurationModel::SelectedRole), false);
    EXPECT_EQ(sheet->data(ninth, PlaylistCurationModel::CheckAccessibleNameRole), "Select \"Track 9\"");
    EXPECT_EQ(sheet->data(ninth, PlaylistCurationModel::CheckSymbolRole), "circle");
    // The header counts every selected key, shown or not; Select All ignores the filter.
    EXPECT_EQ(sheet->headerSubtitle(), "11 of 12 tracks selected");
    sheet->deselectAll();
    sheet->selectAll();
    EXPECT_EQ(sheet->selectedCount(), 12);

    // A filter without matches empties the rows but leaves the entries alone, so clearing it
    // brings all twelve back with their positions.
    sheet->setFilterText(QStringLiteral("nothing like it"));
    EXPECT_EQ(sheet->rowCount(), 0);
    sheet->setFilterText(QString());
    EXPECT_EQ(positions().size(), 12);
    EXPECT_EQ(positions().last(), "#12");
}

TEST_F(CurationSheet, FirstFiveAndTenReplaceTheSelectionWhateverTheFilter) {
    curate(numbered(20));
    sheet->deselectAll();
    // Selects v8, v9 and v10, so that the checks below can tell replacing a selection from adding
    // to it.
    for (int row : {7, 8, 9}) sheet->toggle(row);
    sheet->setFilterText(QStringLiteral("Track 1"));  // 1 and 10 to 19
    sheet->selectFirst(5);
    // Taken from the whole playlist. Counted over the filtered rows, the first five would have
    // been v1 and v10 to v13.
    EXPECT_EQ(sheet->selectedKeys(), (QSet<QString>{"v1", "v2", "v3", "v4", "v5"}));
    sheet->selectFirst(10);
    EXPECT_EQ(sheet->selectedCount(), 10);
    // "v11" is among the first ten filtered rows but not among the playlist's first ten, so it
    // tells the two readings apart.
    EXPECT_FALSE(sheet->selectedKeys().contains("v11"));

    // The sheet is still open, so the ten selected keys survive this reading. Asking for five of
    // three entries then has to stop at the end of the list and drop the older keys.
    curate(numbered(3));
    sheet->selectFirst(5);
    EXPECT_EQ(sheet->selectedCount(), 3);
}

TEST_F(CurationSheet, ANewListSelectsAllOnlyWhenNothingIsSelected) {
    curate(numbered(4));
    // Takes v1 out, which leaves a selection that is neither empty nor complete.
    sheet->toggle(0);
    EXPECT_EQ(sheet->selectedCount(), 3);
    // Retry while the sheet stays open: the kept selection stays, stale keys and all.
    listing.clear();
    for (const FlatPlaylistEntry& e : numbered(6))
        listing.append(QString::fromUtf8(QJsonDocument(e.toJson()).toJson(QJsonDocument::Compact)));
    sheet->retry();
    ASSERT_TRUE(pump([&] { return !form().isFetchingPlaylist(); }));
    EXPECT_EQ(sheet->entryCount(), 6);
    // The newly listed v5 and v6 stay unselected, and v1 stays deselected, because the selection
    // was not empty when the list arrived.
    EXPECT_EQ(sheet->selectedKeys(), (QSet<QString>{"v2", "v3", "v4"}));

    // With the selection emptied, the next reading counts as a fresh start and selects all six.
    sheet->deselectAll();
    sheet->retry();
    ASSERT_TRUE(pump([&] { return !form().isFetchingPlaylist(); }));
    EXPECT_EQ(sheet->selectedCount(), 6);
}

TEST_F(CurationSheet, PresentingStartsAfreshFromTheSettings) {
    AppSettings settings = vm->settings();
    settings.defaultOptions.quality = DownloadQuality::audioOnly();
    settings.defaultOptions.audioFormat = AudioFormat::opus;
    settings.defaultOptions.enableSponsorBlock = true;
    settings.defaultOptions.downloadSubtitles = true;
    // The settings must be in place before curate(), since the sheet takes its starting choices
    // from them when it is presented.
    vm->setSettings(settings);

    curate(numbered(3));
    EXPECT_EQ(sheet->qualityLabels(), (QStringList{"4K", "1080p", "720p", "Audio", "Best"}));
    // Index 3 is "Audio" in the labels above, which matches the audio-only default, and so the
    // format picker is shown as well.
    EXPECT_EQ(sheet->qualityIndex(), 3);
    EXPECT_TRUE(sheet->showsAudioFormat());
    EXPECT_EQ(sheet->audioFormatLabels(),
              (QStringList{"MP3 (320 kbps)", "M4A / AAC", "FLAC (Lossless)", "WAV (Uncompressed)", "Opus"}));
    EXPECT_EQ(sheet->audioFormatIndex(), 4);
    EXPECT_TRUE(sheet->enableSponsorBlock());
    EXPECT_TRUE(sheet->downloadSubtitles());

    // From here every choice is moved away from its starting value, so that the second
    // presentation has something to undo.
    sheet->setFilterText(QStringLiteral("x"));
    sheet->setSequentialNumbering(false);
    sheet->setQualityIndex(0);
    EXPECT_FALSE(sheet->showsAudioFormat());
    sheet->deselectAll();
    // Closing is what makes the next reading a new presentation. If the sheet stayed open, a retry
    // would keep the state set above.
    sheet->cancel();
    EXPECT_FALSE(sheet->presented());

    curate(numbered(3));
    EXPECT_TRUE(sheet->presented());
    EXPECT_EQ(sheet->filterText(), "");
    EXPECT_TRUE(sheet->sequentialNumbering());
    EXPECT_EQ(sheet->qualityIndex(), 3);
    // All three are selected again because the presentation starts with an empty selection, which
    // a new list then fills.
    EXPECT_EQ(sheet->selectedCount(), 3);
}

TEST_F(CurationSheet, ClosingDuringAReadingStopsIt) {
    hold = true;
    form().setPasteURL(kOtherPlaylist);
    form().fetchPlaylist();
    // Waits until the engine has really been called, so that cancel() meets a running listing and
    // not one that has yet to begin.
    ASSERT_TRUE(pump([&] { return !tools->workCalls().empty(); }));
    sheet->cancel();
    // Checked without pumping, so cancel() must have taken effect by the time it returns. `hold`
    // is still set, so the listing cannot have ended by delivering its entries.
    EXPECT_FALSE(form().isFetchingPlaylist());
    EXPECT_FALSE(form().isCuratingPlaylist());
    hold = false;

    // Closed by another way than its own buttons: still stopped.
    hold = true;
    form().fetchPlaylist();
    form().setIsCuratingPlaylist(false);
    EXPECT_FALSE(form().isFetchingPlaylist());
}

TEST_F(CurationSheet, AFailedReadingShowsItsSentenceAndRetryReadsAgain) {
    failure = QStringLiteral("ERROR: [generic] Unable to download webpage: HTTP Error 404: Not Found");
    // While `failure` is set the script does not hand these two entries over, but they stay in
    // `listing` and are what the retry below reads.
    curate(numbered(2));
    EXPECT_EQ(sheet->body(), PlaylistCurationModel::Failed);
    EXPECT_EQ(sheet->fetchError(), "The video wasn't found (404).") << "in words, not the engine's own";
    EXPECT_EQ(sheet->rowCount(), 0);
    EXPECT_FALSE(sheet->canDownload());
    EXPECT_EQ(sheet->headerSubtitle(), "0 of 0 tracks selected");

    failure.clear();
    sheet->retry();
    // The state changes as soon as retry() is called, before any event is processed, so the old
    // error does not linger while the new reading runs.
    EXPECT_EQ(sheet->body(), PlaylistCurationModel::Reading);
    ASSERT_TRUE(pump([&] { return !form().isFetchingPlaylist(); }));
    EXPECT_EQ(sheet->body(), PlaylistCurationModel::Listing);
    EXPECT_EQ(sheet->selectedCount(), 2);
}

TEST_F(CurationSheet, DownloadQueuesOneNumberedBatchResetsTheFormAndShowsTheQueue) {
    QList<FlatPlaylistEntry> entries = numbered(12);
    curate(entries);
    // Gives the form a quality of its own, different from the one picked in the sheet, to show
    // that the items take the sheet's and that the form goes back to the default afterwards.
    form().setSelectedQuality(DownloadQuality::best());
    sheet->deselectAll();
    sheet->setFilterText(QStringLiteral("Track 1"));
    sheet->toggle(0);  // #1
    sheet->setFilterText(QString());
    sheet->toggle(6);  // #7
    // Index 2 is "720p" in the sheet's quality labels, which is what the queued items are checked
    // for.
    sheet->setQualityIndex(2);
    sheet->download();

    // Both picks were made by row, one under a filter and one without, yet the numbers are
    // playlist positions, padded for a list of twelve.
    EXPECT_EQ(queuedNames(), (QStringList{"01 - Track 1", "07 - Track 7"}));
    for (const DownloadItem& item : vm->engine()->items()) {
        EXPECT_EQ(item.options.quality, DownloadQuality::sevenTwenty());
        EXPECT_EQ(item.source, "videos.example");
        EXPECT_EQ(item.title, item.options.customFilename);
    }
    EXPECT_FALSE(form().isCuratingPlaylist());
    EXPECT_EQ(form().pasteURL(), "");
    EXPECT_EQ(form().selectedQuality(), vm->settings().defaultOptions.quality);
    EXPECT_EQ(vm->selection(), SidebarSelection::queue);
}

TEST_F(CurationSheet, DownloadWithOnlyStaleKeysQueuesNothingButStillCloses) {
    curate(numbered(4));
    sheet->deselectAll();
    // Row 2 is "v3", the one key left selected when the list is replaced.
    sheet->toggle(2);
    // The same link read again lists other entries; the kept selection names none of them.
    curate({entry("other", "Other", "https://videos.example/other")});
    // The rest of the test depends on this: the selection is not empty, but its single key matches
    // no listed entry, so the batch comes out empty.
    ASSERT_EQ(sheet->selectedKeys(), QSet<QString>{"v3"});
    sheet->download();
    EXPECT_TRUE(vm->engine()->items().isEmpty());
    EXPECT_FALSE(form().isCuratingPlaylist());
    EXPECT_EQ(form().pasteURL(), "");
    EXPECT_EQ(vm->selection(), SidebarSelection::queue);
}

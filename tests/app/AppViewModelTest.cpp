// The app-wide view model and the delegate around it, over the real file store,
// settings store, library, channel service and preview model; the job runner
// and the engine's runs are scripted, and time is a fake clock.

#include "AppDelegate.h"
#include "AppTestDependencies.h"
#include "AppViewModel.h"
#include "BackgroundWork.h"
#include "DuplicateDownload.h"
#include "EngineDoubles.h"
#include "FileStore.h"
#include "HandOverJournal.h"
#include "ManualMainThreadExecutor.h"
#include "TestSupport.h"
#include "WebLink.h"
#include "YtDlpTestDoubles.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace quorvel;
using namespace std::chrono_literals;
using test::ScriptedJobRunner;
using test::ScriptedRunner;

namespace {

// Scripted as the error output of a details read that exits with 1. The form must tell it from
// other failures, such as the plain "ERROR: 500" used further down, which does not count as
// age-gated.
const QString kAgeGate =
    QStringLiteral("ERROR: [generic] x: Sign in to confirm your age. This video may be inappropriate for some users.");

bool isListing(const ScriptedRunner::Call& call) {
    return call.arguments.contains(QStringLiteral("--flat-playlist"));
}
// A listing may carry the JSON flag as well, so listings are excluded here; otherwise one call
// could be counted both as a listing and as a details read.
bool isDetailsRead(const ScriptedRunner::Call& call) {
    return call.arguments.contains(QStringLiteral("--dump-json")) && !isListing(call);
}

// Members are initialised in the order they are declared, and that order matters: the paths need
// `temp`, the file store and the job runner need the paths, and the runner needs the executor. The
// view model is not built with the fixture, so a test can first put documents on disk and then
// call make() or loaded() to have them read.
class Composition : public ::testing::Test {
protected:
    QTemporaryDir temp;
    const QString dataDir = temp.path() + QStringLiteral("/data");
    const QString workspaces = temp.path() + QStringLiteral("/jobs");
    std::shared_ptr<ManualMainThreadExecutor> executor = std::make_shared<ManualMainThreadExecutor>();
    std::shared_ptr<FileStore> files =
        std::make_shared<FileStore>(dataDir, std::make_shared<LiveArtifactStore>(workspaces));
    std::shared_ptr<ScriptedJobRunner> jobs = std::make_shared<ScriptedJobRunner>(executor, workspaces);
    // What a details read answers; listings find nothing, version queries succeed.
    std::function<ScriptedRunner::Reply(const ScriptedRunner::Call&)> detailsReply = [](const ScriptedRunner::Call&) {
        return ScriptedRunner::exited(0, R"({"id":"v","title":"A video"})");
    };
    // `detailsReply` is looked up at the moment of each call, so a test can replace it halfway and
    // the next read gets the new answer. Version queries and listings are answered before it;
    // whatever else is run reaches it.
    std::shared_ptr<ScriptedRunner> tools = std::make_shared<ScriptedRunner>([this](const ScriptedRunner::Call& call) {
        if (ScriptedRunner::isVersionQuery(call)) return ScriptedRunner::versionAnswer();
        if (isListing(call)) return ScriptedRunner::exited(0);
        return detailsReply(call);
    });
    // make() hands the view model a function that reads this member, so a test sets it just before
    // pasteFromClipboard() and may change it between two pastes.
    std::optional<QString> clipboard;
    std::unique_ptr<AppViewModel> vm;

    ~Composition() override {
        // The view model goes while the members it uses still exist, and background work is waited
        // for before `temp` removes its folder. Without the wait, a late write could meet a folder
        // that is being deleted.
        vm.reset();
        BackgroundWork::waitForAll();
    }

    // Differs from the defaults only in the download folder, which keeps downloads under `temp`.
    // Tests change further fields on the returned copy before they store it.
    AppSettings storedSettings() const {
        AppSettings settings = AppSettings::defaults();
        settings.downloadDirectory = temp.path() + QStringLiteral("/downloads");
        return settings;
    }
    // Another store on the same folder, for what the application wrote or will read.
    std::unique_ptr<FileStore> disk() const {
        // A store of its own means that a read here cannot be answered from something `files`
        // still holds in memory: what it returns has reached the folder.
        return std::make_unique<FileStore>(dataDir, std::make_shared<LiveArtifactStore>(workspaces));
    }
    // get() blocks until the write has ended, so a make() that follows finds these settings on
    // disk.
    void store(const AppSettings& settings) { disk()->saveSettings(settings).get(); }

    // Only the view model is new after a second call: `files`, `tools`, `jobs` and the executor
    // live on, and so do their recorded calls. The assignment destroys an old view model after the
    // new one is built, so tests that play a restart reset `vm` first and never have two working
    // on one folder.
    AppViewModel& make() {
        AppViewModel::Dependencies deps = test::scriptedAppDependencies(files, tools, jobs, executor);
        deps.clipboardText = [this] { return clipboard; };
        vm = std::make_unique<AppViewModel>(std::move(deps));
        return *vm;
    }

    // Runs the fake main thread (and the real threads that answer it) until `done`.
    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 60s) {
        // The condition is asked after the pending work has run, so it may look at state that only
        // this work changes. The fake clock does not move here: something that waits for a delay
        // needs executor->advance(), either before the call or inside the condition. Tests assert
        // the result, because a timeout shows only there.
        return test::waitUntil(
            [&] {
                executor->runPending();
                return done();
            },
            timeout);
    }
    // Lets work already started settle, for checks that nothing more happens.
    void settle() {
        // Each round waits for the file store, gives real threads 20 ms (the condition is never
        // true, so the whole time passes) and then runs what they posted. Five rounds, about 100
        // ms, let work that starts further work come through. Saves that are due later on the fake
        // clock are not triggered.
        for (int round = 0; round < 5; ++round) {
            files->lastWriteFailed().get();
            test::waitUntil([] { return false; }, 20ms);
            executor->runPending();
        }
    }
    AppViewModel& loaded() {
        // A view model that the test made itself is kept, so connections and delegates tied to it
        // stay valid. The load is checked with EXPECT because ASSERT cannot be used in a function
        // that returns a value.
        if (!vm) make();
        EXPECT_TRUE(pumpUntil([&] { return vm->hasLoaded(); }));
        return *vm;
    }

    // Goes straight to the engine, past the form and the request handler, so the item is queued
    // whatever Smart Mode says and without a change of the sidebar selection.
    QUuid enqueue(const QString& url) {
        DownloadEngine::EnqueueRequest request;
        request.url = url;
        return vm->engine()->enqueue(request);
    }
    // The pointer leads into the engine's own list, so read what is needed before the queue
    // changes again. The comparison is exact and the first match wins, which for a link queued
    // twice is the newer item, since new items go on top.
    const DownloadItem* itemWithURL(const QString& url) const {
        for (const DownloadItem& item : vm->engine()->items())
            if (item.url == url) return &item;
        return nullptr;
    }
    // Counts over the whole test, restarts included, because `tools` outlives the view model. A
    // test that cares about later reads takes the number first and compares with it.
    qsizetype detailsReads() const {
        qsizetype count = 0;
        for (const auto& call : tools->calls()) count += isDetailsRead(call);
        return count;
    }
    qsizetype listings() const {
        qsizetype count = 0;
        for (const auto& call : tools->calls()) count += isListing(call);
        return count;
    }
};

}  // namespace

// The rows also cover a path that contains %1 and %2: if the message were put together with
// chained QString::arg() calls, a later call would replace those marks and the notice would name a
// file that does not exist.
TEST(AppViewModel, RecoveryNoticeDescribesEveryDocumentThatDidNotLoadCleanly) {
    const QString channelsBackup = QStringLiteral("/data/channels.json.corrupt-1");
    const QString libraryBackup = QStringLiteral("/data/library.json.corrupt-1");
    const QString settingsBackup = QStringLiteral("/data/settings.json.corrupt-1");
    struct Case {
        LoadOutcomes outcomes;
        AppViewModel::RecoveryNotice expected;
    };
    // partial(40, 2) means 40 restored and 2 skipped and needs "entries" and "were"; partial(1, 1)
    // needs "entry" and "was". Where channels and settings were both reset, the settings kept no
    // copy, so the path offered stays the channels' one. The first row, with nothing wrong, gives
    // an empty notice.
    const Case cases[] = {
        {{}, {}},
        {{.items = LoadOutcome::partial(40, 2)},
         {QStringLiteral("2 queue entries could not be read and were skipped. 40 entries restored."), {}}},
        {{.library = LoadOutcome::partial(1, 1)},
         {QStringLiteral("1 library entry could not be read and was skipped. 1 entry restored."), {}}},
        {{.channels = LoadOutcome::reset(channelsBackup), .settings = LoadOutcome::reset(std::nullopt)},
         {QStringLiteral("Your channel could not be read and was reset. The original was kept at ") + channelsBackup +
              QStringLiteral(". Your settings could not be read and was reset."),
          channelsBackup}},
        // The last document's copy is the one offered.
        {{.settings = LoadOutcome::reset(settingsBackup), .library = LoadOutcome::reset(libraryBackup)},
         {QStringLiteral("Your settings could not be read and was reset. The original was kept at ") + settingsBackup +
              QStringLiteral(". Your library could not be read and was reset. The original was kept at ") +
              libraryBackup + u'.',
          libraryBackup}},
        // A path is inserted as it is.
        {{.items = LoadOutcome::reset(QStringLiteral("/odd/%1 %2.json"))},
         {QStringLiteral("Your queue could not be read and was reset. The original was kept at /odd/%1 %2.json."),
          QStringLiteral("/odd/%1 %2.json")}},
    };
    for (const Case& c : cases) {
        const auto notice = AppViewModel::recoveryNotice(c.outcomes);
        EXPECT_EQ(notice.message, c.expected.message);
        EXPECT_EQ(notice.backupPath, c.expected.backupPath);
    }
}

TEST_F(Composition, LaunchRunsOnceAndStartsTheQueueOnlyAfterItHasLoaded) {
    // The item keeps its default status, which is one the queue starts. Together with the channel
    // below, launch has one job to start and one listing to run, so both can be counted.
    DownloadItem waiting;
    waiting.url = QStringLiteral("https://example.com/waiting");
    disk()->saveItems({waiting}).get();
    MonitoredChannel channel;
    channel.url = QStringLiteral("https://example.com/@someone");
    disk()->saveChannels({channel}).get();
    store(storedSettings());

    // The launch is asked for while the stored documents are still being read. It has to be
    // remembered and carried out after the load, which is why the starts are checked once before
    // anything is pumped and once after.
    make().onLaunch();
    EXPECT_TRUE(vm->hasLaunched());
    EXPECT_TRUE(jobs->starts.empty()) << "nothing starts before the stored queue is in";

    loaded();
    ASSERT_TRUE(pumpUntil([&] { return jobs->starts.size() == 1 && listings() == 1; }));
    EXPECT_EQ(jobs->starts[0].request.id, waiting.id);

    // The window shown again launches nothing more.
    vm->onLaunch();
    // A wait for "one start" would return at once, since that already holds. Settling gives a
    // wrong second start or listing the time to show up before the counts are compared.
    settle();
    EXPECT_EQ(jobs->starts.size(), 1u);
    EXPECT_EQ(listings(), 1);
}

TEST_F(Composition, QueueCountChangesOnlyWhenUnfinishedItemsComeOrGo) {
    loaded().onLaunch();
    int changes = 0;
    // Connected after the load, so changes announced by loading the stored queue are not in the
    // number.
    QObject::connect(vm.get(), &AppViewModel::queueCountChanged, [&] { ++changes; });
    const QUuid first = enqueue(QStringLiteral("https://example.com/1"));
    const QUuid second = enqueue(QStringLiteral("https://example.com/2"));
    const QUuid third = enqueue(QStringLiteral("https://example.com/3"));
    // All three jobs have to be running before events are sent for them, so that the events belong
    // to jobs the engine has started.
    ASSERT_TRUE(pumpUntil([&] { return jobs->starts.size() == 3; }));
    EXPECT_EQ(vm->queueCount(), 3);
    EXPECT_EQ(changes, 3);

    // Progress, a conversion and a pause leave the count as it is: nothing is announced.
    jobs->send(JobEvents::StatusChanged{first, DownloadStatus::downloading(0.2)});
    jobs->send(JobEvents::StatusChanged{first, DownloadStatus::downloading(0.6)});
    jobs->send(JobEvents::StatusChanged{second, DownloadStatus::converting(0.5)});
    jobs->send(JobEvents::StatusChanged{third, DownloadStatus::downloading(0.1)});
    vm->engine()->pause(third);
    // Lets the pause take effect and gives a wrong announcement time to arrive. The check that the
    // third item really is paused keeps the unchanged count from passing merely because nothing
    // has happened yet.
    settle();
    ASSERT_TRUE(vm->engine()->item(third)->status.isPaused());
    EXPECT_EQ(vm->queueCount(), 3);
    EXPECT_EQ(changes, 3);

    jobs->send(JobEvents::Completed{first, temp.path() + QStringLiteral("/1.mp4")});
    jobs->send(JobEvents::Failed{second, QStringLiteral("It broke.")});
    settle();
    // Completed and failed both end an item, so each takes one away: 3 - 2 = 1, the paused item
    // still counting as unfinished. Each departure is announced, which brings the changes from 3
    // to 5.
    EXPECT_EQ(vm->queueCount(), 1);
    EXPECT_EQ(changes, 5);
}

TEST_F(Composition, ACompletedDownloadIsRecordedInTheLibraryOncePerCompletion) {
    loaded().onLaunch();
    const QUuid done = enqueue(QStringLiteral("https://example.com/done"));
    const QUuid broken = enqueue(QStringLiteral("https://example.com/broken"));
    ASSERT_TRUE(pumpUntil([&] { return jobs->starts.size() == 2; }));
    // Counts the announcements as well as the entries, because an entry rewritten with the same
    // content would leave the size at 1 and yet cause another change and another save.
    int recorded = 0;
    QObject::connect(vm->library(), &LibraryService::entriesChanged, [&] { ++recorded; });

    const QString file = temp.path() + QStringLiteral("/done.mp4");
    ASSERT_TRUE(test::writeFile(file, "media"));
    jobs->send(JobEvents::Completed{done, file});
    settle();
    ASSERT_EQ(vm->library()->entries().size(), 1);
    EXPECT_EQ(vm->library()->entries()[0].id, done);
    EXPECT_EQ(vm->library()->entries()[0].filePath, file);
    // How many announcements the first completion makes is left open; the number is taken as it
    // stands, and only what follows must not add to it.
    const int afterCompletion = recorded;

    // A repeated completion and a failure record nothing.
    jobs->send(JobEvents::Completed{done, file});
    jobs->send(JobEvents::Failed{broken, QStringLiteral("It broke.")});
    settle();
    EXPECT_EQ(vm->library()->entries().size(), 1);
    EXPECT_EQ(recorded, afterCompletion);
    // The library saves itself some time after the change, so the file is read again until the
    // entry is there. The load gives an optional, which has to be tested before its size is asked
    // for.
    ASSERT_TRUE(pumpUntil([&] {
        const auto stored = disk()->loadLibrary().get();
        return stored && stored->size() == 1;
    }));
}

TEST_F(Composition, ADownloadTheLibraryMissedInACrashIsRecordedAtTheNextLaunch) {
    // The queue was saved with the download finished; the library never was.
    const QString file = temp.path() + QStringLiteral("/done.mp4");
    ASSERT_TRUE(test::writeFile(file, "media"));
    DownloadItem done;
    done.url = QStringLiteral("https://example.com/done");
    done.status = DownloadStatus::completed();
    done.filePath = file;
    disk()->saveItems({done}).get();
    // An empty library is written on purpose: the load then finds a sound document that merely
    // lacks the entry, which is a different case from finding no library at all.
    disk()->saveLibrary({}).get();

    // onLaunch() is not called here. Loading alone compares the finished downloads with the
    // library and adds the one it lacks.
    loaded();
    ASSERT_EQ(vm->library()->entries().size(), 1);
    EXPECT_EQ(vm->library()->entries()[0].id, done.id);
    // The size is that of the file on disk, the 5 bytes of "media", and not something the queue
    // had stored. This is why the file is really written above.
    EXPECT_EQ(vm->library()->entries()[0].fileSize, 5);
    ASSERT_TRUE(pumpUntil([&] {
        const auto stored = disk()->loadLibrary().get();
        return stored && stored->size() == 1;
    }));
}

TEST_F(Composition, ANewBrowserSignInRereadsOnlyAnAgeGatedPreview) {
    loaded();
    PreviewViewModel& form = *vm->previewVM();
    // Starts from the settings in force and changes a single field, so choosing the same browser
    // again hands over equal settings and must count as no change.
    const auto changeCookies = [&](BrowserCookieSource source) {
        AppSettings settings = vm->settings();
        settings.defaultOptions.browserCookies = source;
        vm->setSettings(settings);
        executor->runPending();
    };

    // A failure of another kind: a new sign-in reads nothing again.
    detailsReply = [](const ScriptedRunner::Call&) {
        return ScriptedRunner::exited(1, {}, QStringLiteral("ERROR: 500"));
    };
    form.fetchPreview(QStringLiteral("https://example.com/other"));
    // Both conditions are needed: an error with the fetch over means that the read has finally
    // failed, so the number taken next already includes it.
    ASSERT_TRUE(pumpUntil([&] { return !form.isFetchingPreview() && form.previewError(); }));
    qsizetype reads = detailsReads();
    // This choice stays in force for the second half, where choosing the same browser again is the
    // case of "nothing changed" and firefox is the first real change.
    changeCookies(BrowserCookieSource::chrome);
    settle();
    EXPECT_EQ(detailsReads(), reads);

    detailsReply = [](const ScriptedRunner::Call&) { return ScriptedRunner::exited(1, {}, kAgeGate); };
    form.fetchPreview(QStringLiteral("https://example.com/adult"));
    ASSERT_TRUE(pumpUntil([&] { return form.isPreviewErrorAgeGated(); }));
    reads = detailsReads();

    changeCookies(BrowserCookieSource::chrome);  // the same browser again
    settle();
    EXPECT_EQ(detailsReads(), reads);
    changeCookies(BrowserCookieSource::firefox);
    ASSERT_TRUE(pumpUntil([&] { return detailsReads() > reads; }));
    // The newest call has to carry the age-gated link. A reread of the earlier link, which failed
    // for another reason, would raise the count just as well.
    EXPECT_TRUE(tools->calls().back().arguments.contains(QStringLiteral("https://example.com/adult")));
}

TEST_F(Composition, SettingsEditedBeforeTheStoredOnesAreReadAreRefused) {
    AppSettings stored = storedSettings();
    // These fields are set away from what `early` contains, so the comparison after the load can
    // tell the stored settings from the refused ones.
    stored.isSmartModeEnabled = true;
    stored.defaultOptions.quality = DownloadQuality::sevenTwenty();
    store(stored);

    make();
    EXPECT_FALSE(vm->settingsLoaded());
    int announced = 0;
    QObject::connect(vm.get(), &AppViewModel::settingsChanged, [&] { ++announced; });
    AppSettings early = AppSettings::defaults();
    early.autoQueueChannels = true;
    // A refused edit still sends settingsChanged once. A control that already shows the new value
    // gets a reason to read the old one again; without the signal it would keep showing a value
    // that was not taken.
    vm->setSettings(early);
    EXPECT_EQ(announced, 1) << "a bound control goes back to the value that stands";
    EXPECT_FALSE(vm->settings().autoQueueChannels);

    loaded();
    EXPECT_TRUE(vm->settingsLoaded());
    EXPECT_EQ(vm->settings(), stored);
    // The flush writes whatever is still waiting to be saved. If the refused edit had been kept
    // for later, it would reach the disk here and the next comparison would fail.
    vm->settingsStore()->flush().get();
    EXPECT_EQ(disk()->loadSettings().get(), stored);

    // Once read, edits are taken and saved.
    AppSettings edited = stored;
    edited.autoQueueChannels = true;
    vm->setSettings(edited);
    EXPECT_EQ(vm->settings(), edited);
    // Saves are held back by this delay on the fake clock, which pumpUntil() does not move, so the
    // time has to pass here before the wait.
    executor->advance(SettingsStore::defaultSaveDelay);
    ASSERT_TRUE(pumpUntil([&] { return disk()->loadSettings().get() == edited; }));
}

TEST_F(Composition, IncomingRequestsQueueAtOnceWithSmartModeElseFillTheForm) {
    // The defaults differ from the request in quality and fill in what the request leaves open, so
    // an expected value below shows which side it came from.
    AppSettings settings = storedSettings();
    settings.isSmartModeEnabled = true;
    settings.defaultOptions.quality = DownloadQuality::audioOnly();
    settings.defaultOptions.audioFormat = AudioFormat::flac;
    settings.defaultOptions.enableSponsorBlock = true;
    settings.defaultOptions.downloadSubtitles = true;
    settings.defaultOptions.subtitleLanguage = QStringLiteral("de");
    settings.defaultOptions.browserCookies = BrowserCookieSource::firefox;
    store(settings);
    loaded();

    // The sender's choices win; the rest comes from the settings. A trim rules
    // out subtitles, and the name is cleaned whoever built the request.
    IncomingDownloadRequest request{QStringLiteral("  https://example.com/a  ")};
    request.quality = DownloadQuality::sevenTwenty();
    request.trimIn = 10;
    request.trimOut = 20;
    request.customFilename = QStringLiteral("../-evil\nname");
    vm->requests().processIncomingRequest(request);
    const DownloadItem* a = itemWithURL(QStringLiteral("https://example.com/a"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->options.quality, DownloadQuality::sevenTwenty());
    EXPECT_EQ(a->options.trimIn, 10);
    EXPECT_EQ(a->options.trimOut, 20);
    // The flac default goes with an audio-only download. The request asks for 720p video, so the
    // format is dropped instead of being attached to a video.
    EXPECT_FALSE(a->options.audioFormat);
    EXPECT_TRUE(a->options.enableSponsorBlock);
    EXPECT_FALSE(a->options.downloadSubtitles);
    EXPECT_EQ(a->options.subtitleLanguage, QStringLiteral("de"));
    // Compared with what cleanFilename() gives and not with a fixed text: the point is that the
    // name went through the cleaning although the request was built by hand. The exact result is
    // not pinned down here.
    EXPECT_EQ(a->options.customFilename, IncomingDownloadRequest::cleanFilename(*request.customFilename));
    EXPECT_EQ(a->options.browserCookies, BrowserCookieSource::firefox);
    EXPECT_EQ(vm->selection(), SidebarSelection::queue);

    // A plain link and a link of the URL scheme take every default.
    vm->requests().handleIncomingURL(QStringLiteral("https://example.com/b"));
    vm->requests().handleIncomingURL(QStringLiteral("quorvel://download?url=https%3A%2F%2Fexample.com%2Fc&subs=no"));
    // Looked up after both links are in, because the second one changes the list and could leave
    // an earlier pointer dangling.
    const DownloadItem* b = itemWithURL(QStringLiteral("https://example.com/b"));
    const DownloadItem* c = itemWithURL(QStringLiteral("https://example.com/c"));
    ASSERT_TRUE(b && c);
    EXPECT_EQ(b->options.quality, DownloadQuality::audioOnly());
    EXPECT_EQ(b->options.audioFormat, AudioFormat::flac);
    EXPECT_TRUE(b->options.downloadSubtitles);
    EXPECT_FALSE(c->options.downloadSubtitles);

    // Nothing that is no web link gets in.
    const qsizetype count = vm->engine()->items().size();
    for (const char* link : {"javascript:alert(1)", "file:///etc/passwd", "quorvel://download", "ftp://example.com/x"})
        vm->requests().handleIncomingURL(QString::fromLatin1(link));
    // Nor a link past the length cap, nor one that could make its title read backwards.
    vm->requests().handleIncomingURL(
        QStringLiteral("https://example.com/v?id=").leftJustified(WebLink::maxLength + 1, u'x'));
    // U+202E reverses the direction of the text after it, so "4pm.exe" would be shown as
    // "exe.mp4".
    vm->requests().handleIncomingURL(QStringLiteral("https://example.com/") + QChar(0x202E) +
                                     QStringLiteral("4pm.exe"));
    // U+2068 opens a stretch of text with a direction of its own. This one goes in as a ready-made
    // request, which shows that the check also holds behind handleIncomingURL() and not only in
    // it.
    IncomingDownloadRequest isolated{QStringLiteral("https://example.com/") + QChar(0x2068) + QStringLiteral("x")};
    vm->requests().processIncomingRequest(isolated);
    // One comparison covers seven refused links: four from the list, one that is a single
    // character over the length cap, and two with direction marks.
    EXPECT_EQ(vm->engine()->items().size(), count);

    // Smart Mode off: the form takes the link and the sender's choices and reads
    // the details; the requested quality outlasts their arrival as the video's
    // own 720 tier, although the default (1080p) is offered too.
    settings.isSmartModeEnabled = false;
    settings.defaultOptions.quality = DownloadQuality::tenEighty();
    vm->setSettings(settings);
    vm->previewVM()->setSelectedAudioFormat(AudioFormat::opus);
    detailsReply = [](const ScriptedRunner::Call&) {
        return ScriptedRunner::Reply{
            {QStringLiteral(R"({"id":"d","title":"D","formats":[)"
                            R"({"format_id":"hi","height":1440,"vcodec":"avc1","acodec":"mp4a"},)"
                            R"({"format_id":"fhd","height":1080,"vcodec":"avc1","acodec":"mp4a"},)"
                            R"({"format_id":"hd","height":720,"vcodec":"avc1","acodec":"mp4a"}]})")},
            {}};
    };
    IncomingDownloadRequest toForm{QStringLiteral("https://example.com/d")};
    toForm.quality = DownloadQuality::sevenTwenty();
    toForm.trimIn = 5;
    vm->requests().processIncomingRequest(toForm);
    EXPECT_EQ(vm->engine()->items().size(), count);
    EXPECT_EQ(vm->selection(), SidebarSelection::newDownload);
    PreviewViewModel& form = *vm->previewVM();
    EXPECT_EQ(form.pasteURL(), QStringLiteral("https://example.com/d"));
    ASSERT_TRUE(pumpUntil([&] { return form.preview().has_value(); }));
    EXPECT_EQ(form.selectedQuality(), DownloadQuality::custom(720));
    EXPECT_EQ(form.trimIn(), 5);
    // The request named no audio format, so the one chosen in the form beforehand stays, even
    // after the details have arrived.
    EXPECT_EQ(form.selectedAudioFormat(), AudioFormat::opus);
}

TEST_F(Composition, LinksOpenedTogetherJoinTheQueueInOneChange) {
    AppSettings settings = storedSettings();
    settings.isSmartModeEnabled = true;
    store(settings);
    loaded();
    const QString running = QStringLiteral("https://example.com/running");
    vm->requests().handleIncomingURL(running);
    // Holds one pair per itemsInserted signal, with the first and the last row both included: {0,
    // 1} stands for two rows. The number of pairs is the number of separate changes to the list.
    std::vector<std::pair<int, int>> inserted;
    QObject::connect(vm->engine(), &DownloadEngine::itemsInserted,
                     [&](int first, int last) { inserted.emplace_back(first, last); });

    // As if each had come alone: newest first, no link twice, nothing but web links.
    vm->requests().handleIncomingURLs({QStringLiteral("https://example.com/a"), QStringLiteral("javascript:alert(1)"),
                                       QStringLiteral("quorvel://download?url=https%3A%2F%2Fexample.com%2Fb"), running,
                                       QStringLiteral("https://example.com/a/")});
    // Of five links two remain: the script link is no web link, `running` is already in the queue,
    // and a/ is the same as a. They go on top with the later one first, so b is row 0, a is row 1,
    // and `running` makes three items.
    ASSERT_EQ(inserted, (std::vector<std::pair<int, int>>{{0, 1}}));
    ASSERT_EQ(vm->engine()->items().size(), 3);
    EXPECT_EQ(vm->engine()->items()[0].url, QStringLiteral("https://example.com/b"));
    EXPECT_EQ(vm->engine()->items()[1].url, QStringLiteral("https://example.com/a"));
    EXPECT_EQ(vm->selection(), SidebarSelection::queue);

    // Files of links opened at once: one change for all of them.
    inserted.clear();
    const QString first = temp.path() + QStringLiteral("/first.txt");
    const QString second = temp.path() + QStringLiteral("/second.txt");
    test::writeFile(first, "https://example.com/f1\nhttps://example.com/f2\n");
    test::writeFile(second, "https://example.com/f3\n");
    vm->requests().handleIncomingFiles({first, second});
    // The files are read in the background, so nothing is in the list yet when
    // handleIncomingFiles() returns. Three links give rows 0 to 2, and the last line of the last
    // file ends up on top.
    ASSERT_TRUE(pumpUntil([&] { return !inserted.empty(); }));
    EXPECT_EQ(inserted, (std::vector<std::pair<int, int>>{{0, 2}}));
    EXPECT_EQ(vm->engine()->items()[0].url, QStringLiteral("https://example.com/f3"));
    // The engine keeps these keys alongside its list, so they are compared with keys worked out
    // afresh from it. A batch that left one out would let the same link in again later.
    EXPECT_EQ(vm->engine()->duplicateKeys(), DuplicateDownload::keysOf(vm->engine()->items()));
}

TEST_F(Composition, NewChannelUploadsAreQueuedUpToTheLimitAndOnlyAsWebLinks) {
    AppSettings settings = storedSettings();
    settings.autoQueueChannels = true;
    settings.maxChannelAutoQueueLimit = 5;
    store(settings);
    loaded();
    MonitoredChannel channel;
    channel.url = QStringLiteral("https://example.com/@someone");

    // Both fields are optional because a listing may lack either. An entry without a usable link
    // can still be queued through its id; an entry with neither is dropped.
    const auto entry = [](std::optional<QString> url, std::optional<QString> id = std::nullopt) {
        FlatPlaylistEntry e;
        e.url = std::move(url);
        e.id = std::move(id);
        return e;
    };
    const QString busy = QStringLiteral("https://example.com/busy");
    enqueue(busy);
    // Five of these ten are queued: the watch page of the id, then 1, 2, 3 and 4. Entries that are
    // unusable, repeated or already downloading do not use up the limit of 5; if they did, 4 would
    // no longer fit.
    const QList<FlatPlaylistEntry> entries = {
        entry(QStringLiteral("javascript:alert(1)"), QStringLiteral("a&b=c")),  // the id's watch page
        entry(QStringLiteral("file:///etc/passwd")),                            // nothing to queue
        entry(std::nullopt),                                                    // never the channel's link
        entry(QStringLiteral("https://example.com/1")),
        entry(QStringLiteral("https://example.com/1")),  // the same link once
        entry(busy + u'/'),                              // already downloading
        entry(QStringLiteral("https://example.com/2")),
        entry(QStringLiteral("https://example.com/3")),
        entry(QStringLiteral("https://example.com/4")),
        entry(QStringLiteral("https://example.com/5")),  // past the limit
    };
    const qsizetype before = vm->engine()->items().size();
    vm->requests().handleNewVideos(channel, entries);
    QStringList queued;
    // New items sit on top with the newest first, so the rows are read backwards to get the order
    // of queueing. With 6 items now and 1 before, the loop starts at row 6 - 1 - 1 = 4 and ends at
    // row 0.
    for (qsizetype i = vm->engine()->items().size() - before - 1; i >= 0; --i) queued << vm->engine()->items()[i].url;
    // The id is percent-encoded, & as %26 and = as %3D. Put in as it is, "a&b=c" would become a
    // video "a" with a second parameter b.
    EXPECT_EQ(queued, (QStringList{QStringLiteral("https://www.youtube.com/watch?v=a%26b%3Dc"),
                                   QStringLiteral("https://example.com/1"), QStringLiteral("https://example.com/2"),
                                   QStringLiteral("https://example.com/3"), QStringLiteral("https://example.com/4")}));
    const DownloadItem* one = itemWithURL(QStringLiteral("https://example.com/1"));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->options.quality, settings.defaultOptions.quality);
    EXPECT_FALSE(one->options.enableSponsorBlock);
    // What the listing said about a video is not passed off as its details; the item starts
    // without any.
    EXPECT_FALSE(one->metadata);

    // A limit below 1 still queues one; with auto-queue off nothing is queued.
    settings.maxChannelAutoQueueLimit = 0;
    // The view model reads the limit and the switch from its current settings at each call, so
    // these changes hold for the very next batch without a new launch.
    vm->setSettings(settings);
    vm->requests().handleNewVideos(
        channel, {entry(QStringLiteral("https://example.com/6")), entry(QStringLiteral("https://example.com/7"))});
    EXPECT_TRUE(itemWithURL(QStringLiteral("https://example.com/6")));
    EXPECT_FALSE(itemWithURL(QStringLiteral("https://example.com/7")));
    settings.autoQueueChannels = false;
    vm->setSettings(settings);
    vm->requests().handleNewVideos(channel, {entry(QStringLiteral("https://example.com/8"))});
    EXPECT_FALSE(itemWithURL(QStringLiteral("https://example.com/8")));
}

TEST_F(Composition, AFinishedOrFailedCopyOfANewUploadDoesNotStopItsQueueing) {
    AppSettings settings = storedSettings();
    settings.autoQueueChannels = true;
    store(settings);
    const QStringList links{QStringLiteral("https://example.com/done"), QStringLiteral("https://example.com/failed"),
                            QStringLiteral("https://example.com/cut-failed")};
    // Goes with `links` by index, so both lists need the same length and order.
    const DownloadStatus ends[] = {DownloadStatus::completed(), DownloadStatus::failed(QStringLiteral("x")),
                                   DownloadStatus::trimFailed(QStringLiteral("y"))};
    QList<DownloadItem> earlier;
    for (qsizetype i = 0; i < links.size(); ++i) {
        DownloadItem item;
        item.url = links[i];
        item.status = ends[i];
        earlier.append(item);
    }
    disk()->saveItems(earlier).get();
    loaded();

    QList<FlatPlaylistEntry> entries;
    for (const QString& link : links) {
        FlatPlaylistEntry entry;
        entry.url = link;
        entries.append(entry);
    }
    // A default channel is enough, since queueing goes by the entries and the settings. The limit
    // is left at its default, which has to let three uploads through for this test to hold.
    vm->requests().handleNewVideos(MonitoredChannel{}, entries);
    for (const QString& link : links) {
        const auto copies = std::count_if(vm->engine()->items().cbegin(), vm->engine()->items().cend(),
                                          [&](const DownloadItem& item) { return item.url == link; });
        // Two copies are the old, ended item and the newly queued one. One would mean that the old
        // item had blocked the upload or had been replaced by it.
        EXPECT_EQ(copies, 2) << link.toStdString();
    }
}

TEST_F(Composition, DownloadNowQueuesTheFormOrResumesTheSamePausedOutput) {
    loaded().onLaunch();
    PreviewViewModel& form = *vm->previewVM();

    form.setPasteURL(QStringLiteral("not a link"));
    vm->downloadNow();
    EXPECT_EQ(form.previewError(), QStringLiteral("Paste a valid video URL first."));
    EXPECT_TRUE(vm->engine()->items().isEmpty());

    // The spaces around the link are there on purpose: the later comparison with the bare link
    // only finds the same output if they were removed on queueing.
    form.setPasteURL(QStringLiteral(" https://example.com/v "));
    form.setSelectedQuality(DownloadQuality::sevenTwenty());
    vm->downloadNow();
    ASSERT_EQ(vm->engine()->items().size(), 1);
    const QUuid first = vm->engine()->items()[0].id;
    EXPECT_EQ(vm->engine()->items()[0].options.quality, DownloadQuality::sevenTwenty());
    EXPECT_EQ(form.pasteURL(), QString()) << "the form is cleared for the next link";
    EXPECT_EQ(vm->selection(), SidebarSelection::queue);
    // The item is paused while its job is running, and the paused state is then waited for,
    // because stopping a job takes a moment. The next part needs an item that is really paused.
    ASSERT_TRUE(pumpUntil([&] { return jobs->isRunning(first); }));
    jobs->send(JobEvents::StatusChanged{first, DownloadStatus::downloading(0.3)});
    vm->engine()->pause(first);
    ASSERT_TRUE(pumpUntil([&] { return vm->engine()->item(first)->status.isPaused(); }));

    // The same output again resumes the paused copy.
    vm->setSelection(SidebarSelection::newDownload);
    form.setPasteURL(QStringLiteral("https://example.com/v"));
    // Queueing cleared the form, so the link and the quality are both set again. Both have to
    // match the paused item for it to count as the same output; the audio-only case at the end
    // differs in quality alone.
    form.setSelectedQuality(DownloadQuality::sevenTwenty());
    vm->downloadNow();
    EXPECT_EQ(vm->engine()->items().size(), 1);
    // The item keeps its id and goes back to waiting in the queue; whether its job has already
    // started again is not looked at. The unchanged size shows that no second item was made.
    EXPECT_EQ(vm->engine()->item(first)->status.kind, DownloadStatus::Kind::queued);
    EXPECT_EQ(vm->selection(), SidebarSelection::queue);

    // Another quality of the same link is a download of its own.
    form.setPasteURL(QStringLiteral("https://example.com/v"));
    form.setSelectedQuality(DownloadQuality::audioOnly());
    vm->downloadNow();
    EXPECT_EQ(vm->engine()->items().size(), 2);
}

TEST_F(Composition, DownloadNowReportsWhatItDidWithTheLink) {
    using Outcome = AppViewModel::DownloadOutcome;
    const QString link = QStringLiteral("https://example.com/told");
    const QString done = QStringLiteral("https://example.com/done");
    DownloadItem finished;
    finished.url = done;
    // No file path is recorded for this item. In the last part it still answers alreadyDownloaded,
    // going by its finished status in the queue.
    finished.status = DownloadStatus::completed();
    disk()->saveItems({finished}).get();
    loaded().onLaunch();
    PreviewViewModel& form = *vm->previewVM();

    // A field with nothing but white space counts as empty, not as wrong: the outcome is noLink
    // and no error is shown. A text without a scheme, as in the next step, is invalidLink.
    form.setPasteURL(QStringLiteral("  \n"));
    EXPECT_EQ(vm->downloadNow(), Outcome::noLink);
    EXPECT_EQ(form.previewError(), std::nullopt);

    form.setPasteURL(QStringLiteral("example.com/told"));
    EXPECT_EQ(vm->downloadNow(), Outcome::invalidLink);
    EXPECT_EQ(form.pasteURL(), QStringLiteral("example.com/told")) << "the field keeps what was typed";

    // Details that need a browser sign-in, with none chosen.
    detailsReply = [](const ScriptedRunner::Call&) { return ScriptedRunner::exited(1, {}, kAgeGate); };
    form.fetchPreview(link);
    ASSERT_TRUE(pumpUntil([&] { return !form.isFetchingPreview() && form.needsBrowserSignIn(); }));
    EXPECT_EQ(vm->downloadNow(), Outcome::needsSignIn);
    EXPECT_EQ(vm->engine()->items().size(), 1);

    // The sign-in was asked for by the failed preview and not by the link itself. Once that
    // preview is gone, the very same link is queued.
    form.cancelPreview();
    form.setPasteURL(link);
    EXPECT_EQ(vm->downloadNow(), Outcome::queued);
    ASSERT_EQ(vm->engine()->items().size(), 2);
    const QUuid first = vm->engine()->items()[0].id;
    EXPECT_EQ(form.pasteURL(), QString());

    // The same output while it runs: nothing is added and the link stays.
    ASSERT_TRUE(pumpUntil([&] { return jobs->isRunning(first); }));
    jobs->send(JobEvents::StatusChanged{first, DownloadStatus::downloading(0.2)});
    form.setPasteURL(link);
    EXPECT_EQ(vm->downloadNow(), Outcome::blockedByDuplicate);
    EXPECT_EQ(vm->engine()->items().size(), 2);
    EXPECT_EQ(form.pasteURL(), link);
    // The blocked attempt left the link in the form, so the second call, with true to allow a
    // duplicate, needs no new input. It adds a third item beside the finished one and the running
    // one.
    EXPECT_EQ(vm->downloadNow(true), Outcome::queued) << "Download Anyway";
    EXPECT_EQ(vm->engine()->items().size(), 3);

    vm->engine()->pause(first);
    ASSERT_TRUE(pumpUntil([&] { return vm->engine()->item(first)->status.isPaused(); }));
    // Row 0 is the copy just added with "Download Anyway". With it gone, the paused item is the
    // only one left with this output, so the next attempt resumes it and is not blocked by a
    // second copy.
    vm->engine()->remove(vm->engine()->items()[0].id);
    form.setPasteURL(link);
    EXPECT_EQ(vm->downloadNow(), Outcome::resumed);
    EXPECT_EQ(vm->engine()->item(first)->status.kind, DownloadStatus::Kind::queued);
    EXPECT_EQ(form.pasteURL(), QString());

    // A finished copy of the same output blocks too, until Download Again.
    form.setPasteURL(done);
    EXPECT_EQ(vm->downloadNow(), Outcome::alreadyDownloaded);
    EXPECT_EQ(vm->downloadNow(true), Outcome::queued);
    EXPECT_EQ(form.pasteURL(), QString());
}

// A download whose output was downloaded before, and whose file is still there,
// is not queued again by any door that queues at once: the form's rule holds at
// each, whether the queue still lists the download or only the library keeps it.
// New uploads of a channel are queued whatever was downloaded before.
TEST_F(Composition, EveryDoorThatQueuesAtOnceLeavesADownloadedOutputAlone) {
    using Outcome = AppViewModel::DownloadOutcome;
    const QString downloads = temp.path() + QStringLiteral("/downloads");
    ASSERT_TRUE(QDir().mkpath(downloads));
    const auto link = [](const char* name) { return QStringLiteral("https://example.com/") + QLatin1String(name); };
    // Builds a library entry as a finished download would leave it, without touching the disk:
    // whether the file exists is decided separately below. A height is given for video only, since
    // audio has none.
    const auto kept = [&](const char* name, const char* file, LibraryMediaKind kind, bool cut = false) {
        LibraryEntry entry;
        entry.id = QUuid::createUuid();
        entry.title = QString::fromLatin1(name);
        entry.sourceURL = link(name);
        entry.filePath = downloads + u'/' + QLatin1String(file);
        entry.kind = kind;
        entry.height = kind == LibraryMediaKind::video ? std::optional<qint64>(720) : std::nullopt;
        entry.wasTrimmed = cut;
        entry.addedAt = Timestamp{double(1000)};
        return entry;
    };
    // A channel's upload is stored as the engine listed it, with its own data after the address.
    const QString engineData = QStringLiteral("#__youtubedl_smuggle=%7B%22force_videoid%22%3A+%22g1%22%7D");
    // Only the library keeps these; the first one's file is gone.
    QList<LibraryEntry> library = {
        kept("gone", "gone.mp4", LibraryMediaKind::video),
        kept("kept", "kept.mp4", LibraryMediaKind::video),
        kept("song", "song.flac", LibraryMediaKind::audio),
        kept("cut", "cut.mp4", LibraryMediaKind::video, true),
        kept("listed-kept", "listed-kept.mp4", LibraryMediaKind::video),
    };
    // Entries are addressed by place: this line needs "listed-kept" to be the last one, and the
    // wait for the missing file further down needs "gone" to be the first.
    library.last().sourceURL = link("listed-kept") + engineData;
    // gone.mp4 is left out of the files written here, which is what makes its entry one whose file
    // is missing.
    for (const char* file : {"kept.mp4", "song.flac", "cut.mp4", "finished.mp4", "listed-kept.mp4", "listed.mp4"})
        ASSERT_TRUE(test::writeFile(downloads + u'/' + QLatin1String(file), "media"));
    // The queue still lists these.
    DownloadItem finished;
    finished.url = link("finished");
    finished.status = DownloadStatus::completed();
    finished.filePath = downloads + QStringLiteral("/finished.mp4");
    DownloadItem listed = finished;
    // A copied item carries the id of its original, and two items with one id could not be told
    // apart in the queue.
    listed.id = QUuid::createUuid();
    listed.url = link("listed") + engineData;
    listed.filePath = downloads + QStringLiteral("/listed.mp4");

    enum class Door { form, clipboard, incoming, channel };
    // The flag is the answer expected at the form, the clipboard and the incoming door. The
    // channel door queues the same links regardless, so its expectation is worked out in the loop.
    const struct {
        const char* link;
        bool queued;  // at the doors that apply the form's rule
    } links[] = {
        {"kept", false},     {"finished", false},    {"gone", true},  // its file is not there
        {"listed", false},   {"listed-kept", false},                  // a channel's, known by its address
        {"song", true},                                               // audio in another format than the default video
        {"cut", true},                                                // a cut copy is not the whole video
        {"elsewhere", true},                                          // never downloaded
    };
    for (const Door door : {Door::form, Door::clipboard, Door::incoming, Door::channel}) {
        SCOPED_TRACE(int(door));
        // Each door starts from the same documents. The old view model has to be gone and its
        // writes finished before they are stored again, or a late save from the previous door
        // could overwrite them.
        vm.reset();
        BackgroundWork::waitForAll();
        files->lastWriteFailed().get();
        disk()->saveItems({finished, listed}).get();
        disk()->saveLibrary(library).get();
        AppSettings settings = storedSettings();
        settings.isSmartModeEnabled = true;
        settings.autoQueueChannels = true;
        store(settings);
        loaded().onLaunch();
        // Which files are missing is found out in the background. Until "gone" is known to be
        // missing it would look like a download that is still there, and its link would be
        // refused.
        ASSERT_TRUE(pumpUntil([&] { return vm->library()->missingIDs().contains(library[0].id); }));
        PreviewViewModel& form = *vm->previewVM();

        for (const auto& c : links) {
            SCOPED_TRACE(c.link);
            const QString url = link(c.link);
            const qsizetype before = vm->engine()->items().size();
            const bool formsRule = door != Door::channel;
            // The form's own doors act where it is shown; the others bring it forward.
            vm->setSelection(door == Door::form ? SidebarSelection::newDownload : SidebarSelection::library);
            switch (door) {
                case Door::form:  // a Smart Mode paste, drop, Return, clipboard offer, the tray's link box
                    form.setPasteURL(url);
                    form.prepareSmartDownload();
                    EXPECT_EQ(vm->downloadNow(), c.queued ? Outcome::queued : Outcome::alreadyDownloaded);
                    break;
                case Door::clipboard:  // the Paste button, File > Paste Link
                    clipboard = url;
                    vm->pasteFromClipboard();
                    break;
                case Door::incoming:  // links and files opened, the URL scheme, hand-overs
                    vm->requests().handleIncomingURL(url);
                    break;
                case Door::channel: {
                    FlatPlaylistEntry upload;
                    upload.url = url;
                    vm->requests().handleNewVideos(MonitoredChannel{}, {upload});
                    settle();
                    break;
                }
            }
            // For a channel `formsRule` is false, so this is true for every link, "kept" and
            // "finished" included.
            const bool queued = c.queued || !formsRule;
            EXPECT_EQ(vm->engine()->items().size(), before + (queued ? 1 : 0));
            if (queued) {
                // Leaves an empty form for the next link, as the end of the loop does after a
                // refusal. A link left over from one round could otherwise be mistaken for the
                // result of the next.
                form.clearAfterEnqueue(vm->settings());
                continue;
            }
            // The form keeps the link and tells what it would duplicate.
            EXPECT_EQ(vm->selection(), SidebarSelection::newDownload);
            EXPECT_EQ(form.pasteURL().trimmed(), url);
            const std::optional<DuplicateDownload> duplicate = form.duplicate();
            ASSERT_TRUE(duplicate.has_value());
            EXPECT_TRUE(duplicate->isSameOutput);
            EXPECT_EQ(duplicate->existing.state, DuplicateDownload::State::downloaded());
            // "finished" and "listed" are still in the queue, and the duplicate is reported from
            // there even though a load also records finished items in the library. Only "kept" and
            // "listed-kept" are known from the library alone.
            EXPECT_EQ(duplicate->inLibrary, url != link("finished") && url != link("listed"));
            form.clearAfterEnqueue(vm->settings());
        }
    }
}

TEST_F(Composition, DetailsTheFormReadTravelWithTheQueuedItemToItsJob) {
    detailsReply = [](const ScriptedRunner::Call&) {
        // The uploader serves as the marker: finding it in a job's request shows that the details
        // came along from this reply.
        return ScriptedRunner::Reply{{QStringLiteral(R"({"id":"v","title":"A video","uploader":"A channel"})")}, {}};
    };
    loaded().onLaunch();
    PreviewViewModel& form = *vm->previewVM();
    form.fetchPreview(QStringLiteral("https://example.com/read"));
    ASSERT_TRUE(pumpUntil([&] { return form.preview().has_value(); }));
    vm->downloadNow();
    // A second link, read earlier and queued from another door (Smart Mode).
    AppSettings smart = vm->settings();
    smart.isSmartModeEnabled = true;
    vm->setSettings(smart);
    form.fetchPreview(QStringLiteral("https://example.com/cached"));
    ASSERT_TRUE(
        pumpUntil([&] { return form.cachedMetadata(QStringLiteral("https://example.com/cached")).has_value(); }));
    // This empties the form but must leave the details it has read in the cache. The link that
    // comes in next through the request handler finds them there, so its job need not read them
    // again.
    form.clearAfterEnqueue(smart);
    vm->requests().handleIncomingURL(QStringLiteral("https://example.com/cached"));
    ASSERT_TRUE(pumpUntil([&] { return jobs->starts.size() == 2; }));

    for (const auto& start : jobs->starts) {
        ASSERT_TRUE(start.request.metadata.has_value()) << start.request.url.toStdString();
        EXPECT_EQ(start.request.metadata->uploader, QStringLiteral("A channel"));
    }
    EXPECT_EQ(detailsReads(), 2) << "one read by the form for each link, none by a job";
}

TEST_F(Composition, PasteFromClipboardTakesOnlyAWebLink) {
    AppSettings settings = storedSettings();
    settings.isSmartModeEnabled = true;
    store(settings);
    loaded();
    clipboard = QStringLiteral("just words");
    vm->pasteFromClipboard();
    EXPECT_EQ(vm->previewVM()->pasteURL(), QString());
    EXPECT_EQ(vm->previewVM()->previewError(),
              QStringLiteral("That doesn't look like a link. Paste an http(s) video URL."));
    clipboard = QStringLiteral("https://example.com/one\nhttps://example.com/two");
    // Set to another page first, so that the form being selected afterwards is the work of the
    // refused paste.
    vm->setSelection(SidebarSelection::queue);
    vm->pasteFromClipboard();
    EXPECT_EQ(vm->selection(), SidebarSelection::newDownload) << "the form says why";
    EXPECT_EQ(vm->previewVM()->previewError(), QStringLiteral("That's 2 links. Paste one link at a time."));
    EXPECT_TRUE(vm->engine()->items().isEmpty());
    // Blank space and line breaks around a single link are trimmed and do not make it several
    // links. With Smart Mode on it goes straight into the queue.
    clipboard = QStringLiteral("\n https://example.com/clip \n");
    vm->pasteFromClipboard();
    EXPECT_TRUE(itemWithURL(QStringLiteral("https://example.com/clip")));
}

TEST_F(Composition, LinksOpenedAtStartWaitForTheWindowAndTheStoredSettings) {
    AppSettings settings = storedSettings();
    settings.isSmartModeEnabled = true;
    store(settings);
    make();
    // The delegate reports how a quit ended through this callback instead of ending the process.
    // In this test it has to stay empty, since opening links must not lead to a quit.
    std::vector<QuitController::Ending> endings;
    AppDelegate delegate(*vm, executor, [&](QuitController::Ending ending) { endings.push_back(ending); });
    const QString link = QStringLiteral("https://example.com/at-start");
    delegate.open(IncomingArguments{{link}, {}});

    // The window is up before the settings are read: Smart Mode is not known yet.
    delegate.windowShown();
    // Whether the link is queued or put into the form depends on a stored setting, so it must
    // still be waiting here. Handled too early, it would go by the default and not by the Smart
    // Mode that was stored.
    EXPECT_EQ(delegate.router().pendingLinks(), QStringList{link});
    ASSERT_TRUE(pumpUntil([&] { return itemWithURL(link) != nullptr; }));
    EXPECT_TRUE(delegate.router().pendingLinks().isEmpty());

    // Later starts are handled at once.
    delegate.receiveForwarded({temp.path(), {}, {QStringLiteral("https://example.com/later")}});
    EXPECT_TRUE(itemWithURL(QStringLiteral("https://example.com/later")));
    EXPECT_TRUE(endings.empty());
}

// What later starts hand over waits in the journal until the queue holding it is
// written, and is opened at launch: also what came over the socket before the
// window, and again after a kill between that write and the journal's trim,
// which then adds nothing the queue holds.
TEST_F(Composition, HandOversInTheJournalAreOpenedAtLaunchAndAddNothingTwice) {
    AppSettings settings = storedSettings();
    settings.isSmartModeEnabled = true;
    store(settings);
    const QString folder = temp.path() + QStringLiteral("/handover");
    const QString list = temp.path() + QStringLiteral("/list.txt");
    ASSERT_TRUE(test::writeFile(list, "https://example.com/from-file\n"));
    const InstanceMessage left{
        temp.path(), {}, {QStringLiteral("https://example.com/left"), list}, QUuid::createUuid()};
    const InstanceMessage early{temp.path(), {}, {QStringLiteral("https://example.com/early")}, QUuid::createUuid()};
    // A second journal object on the same folder plays the part of the other process: the two
    // share nothing but the files.
    HandOverJournal laterStart(folder);
    ASSERT_TRUE(laterStart.write(left));
    const QStringList links{QStringLiteral("https://example.com/left"), QStringLiteral("https://example.com/from-file"),
                            QStringLiteral("https://example.com/early")};
    const auto allQueued = [&] {
        return std::all_of(links.begin(), links.end(), [&](const QString& link) { return itemWithURL(link); });
    };
    // An entry is removed some time after its links are queued, and that time runs on the fake
    // clock. Moving it by one second at each try is what lets the wait come to an end.
    const auto journalEmpty = [&] {
        executor->advance(1s);
        return QDir(folder).isEmpty();
    };

    make();
    auto delegate = std::make_unique<AppDelegate>(*vm, executor, [](QuitController::Ending) {});
    auto journal = std::make_shared<HandOverJournal>(folder);
    // Set before windowShown(), because entries that are already in the folder are opened at
    // launch.
    delegate->useHandOverJournal(journal);
    // As the socket's listener does: into the journal, then on to the delegate.
    ASSERT_TRUE(journal->write(early));
    // As in the tests below, true goes with a message that was written to the journal first. This
    // one is therefore found twice, in this call and in the folder, and must still be queued once.
    delegate->receiveForwarded(early, true);
    delegate->windowShown();
    ASSERT_TRUE(pumpUntil(allQueued));
    // The three are the plain link and the link from the file in `left`, and the one in `early`.
    EXPECT_EQ(vm->engine()->items().size(), 3);
    EXPECT_TRUE(QFileInfo::exists(journal->pathOf(left.handOver))) << "kept until the queue is written";
    ASSERT_TRUE(pumpUntil(journalEmpty));
    QList<DownloadItem> saved = disk()->loadItems().get();
    EXPECT_EQ(saved.size(), 3);

    // Killed right after that write, with the jobs running: the next launch
    // finds the entries again and the items failed.
    delegate.reset();
    vm.reset();
    for (DownloadItem& item : saved) item.status = DownloadStatus::failed(DownloadEngine::interruptedMessage);
    disk()->saveItems(saved).get();
    // The same messages with the same ids are written again, so the folder looks as if their
    // entries had not been removed before the kill.
    ASSERT_TRUE(laterStart.write(left));
    ASSERT_TRUE(laterStart.write(early));
    make();
    delegate = std::make_unique<AppDelegate>(*vm, executor, [](QuitController::Ending) {});
    delegate->useHandOverJournal(std::make_shared<HandOverJournal>(folder));
    delegate->windowShown();
    ASSERT_TRUE(pumpUntil([&] { return vm->hasLoaded(); }));
    // An empty folder shows that the entries have been dealt with. Counting the items any earlier
    // would pass simply because nothing had been opened yet.
    ASSERT_TRUE(pumpUntil(journalEmpty));
    EXPECT_EQ(vm->engine()->items().size(), 3);
}

// A later start that got no answer leaves its links in the journal: the running
// instance opens them without a restart.
TEST_F(Composition, AHandOverLeftInTheJournalIsOpenedWhileRunning) {
    AppSettings settings = storedSettings();
    settings.isSmartModeEnabled = true;
    store(settings);
    const QString folder = temp.path() + QStringLiteral("/handover");
    make();
    AppDelegate delegate(*vm, executor, [](QuitController::Ending) {});
    delegate.useHandOverJournal(std::make_shared<HandOverJournal>(folder));
    delegate.windowShown();
    // The running instance creates the folder itself. Waiting for it, and then settling, makes
    // sure that the look into the journal at launch is over, so the entry written next can only be
    // found by a later one.
    ASSERT_TRUE(pumpUntil([&] { return vm->hasLoaded() && QFileInfo(folder).isDir(); }));
    settle();

    const InstanceMessage left{
        temp.path(), {}, {QStringLiteral("https://example.com/unanswered")}, QUuid::createUuid()};
    // Nothing is forwarded to the delegate here, so the file in the folder is the only trace of
    // the link.
    ASSERT_TRUE(HandOverJournal(folder).write(left));
    ASSERT_TRUE(pumpUntil([&] { return itemWithURL(QStringLiteral("https://example.com/unanswered")); }));
    ASSERT_TRUE(pumpUntil([&] {
        executor->advance(1s);
        return QDir(folder).isEmpty();
    }));
}

// With Smart Mode off a handed-over link waits in the form for the user, and the
// links handed over after it, a file's included, wait their turn behind it: the
// form says how many, and brings the next when the shown one is cleared or
// downloaded. Only the journal keeps them: each entry stays, across kills and
// restarts that put its links back in their order and the way they went, until
// each of its links is queued (and the queue on disk) or cleared.
TEST_F(Composition, HandedOverLinksForTheFormWaitTheirTurnUntilTheUserActs) {
    store(storedSettings());
    const QString folder = temp.path() + QStringLiteral("/handover");
    const QString list = temp.path() + QStringLiteral("/list.txt");
    ASSERT_TRUE(test::writeFile(list, "https://example.com/f1\nhttps://example.com/f2\n"));
    std::unique_ptr<AppDelegate> delegate;
    std::shared_ptr<HandOverJournal> journal;
    // Plays one start of the application on whatever the last one left on disk. An ASSERT that
    // fails in here ends this lambda and not the test.
    const auto launch = [&] {
        make();
        delegate = std::make_unique<AppDelegate>(*vm, executor, [](QuitController::Ending) {});
        journal = std::make_shared<HandOverJournal>(folder);
        delegate->useHandOverJournal(journal);
        delegate->windowShown();
        ASSERT_TRUE(pumpUntil([&] { return vm->hasLoaded(); }));
    };
    // Returns the path of the entry, so that the test can follow when exactly this one is removed.
    const auto handOver = [&](const QStringList& arguments) {
        const InstanceMessage message{temp.path(), {}, arguments, QUuid::createUuid()};
        EXPECT_TRUE(journal->write(message));
        delegate->receiveForwarded(message, true);
        return journal->pathOf(message.handOver);
    };
    PreviewViewModel* form = nullptr;
    // `form` is looked up again here because each launch has a new view model and the old pointer
    // would dangle. After a launch, shows() therefore has to come before any direct use of `form`.
    const auto shows = [&](const QString& link, int waiting) {
        form = vm->previewVM();
        return pumpUntil([&] { return form->pasteURL() == link && form->waitingLinkCount() == waiting; });
    };
    const auto goes = [&](const QString& entry) {
        return pumpUntil([&] {
            executor->advance(1s);
            return !QFileInfo::exists(entry);
        });
    };
    // Time passes and every save is done: what was to go has gone.
    const auto later = [&] {
        // The checks after this look for entries that must still be there. That says something
        // only once the queue is written and the time in which a wrong removal would have happened
        // has passed.
        bool written = false;
        vm->engine()->flushPersist([&](bool) { written = true; });
        EXPECT_TRUE(pumpUntil([&] { return written; }));
        executor->advance(5s);
        settle();
    };
    const auto kill = [&] {
        // Whatever was due is finished first, so the kill falls on a quiet moment and what remains
        // on disk is what the application means to keep.
        later();
        delegate.reset();
        vm.reset();
    };
    const QString a = QStringLiteral("https://example.com/a");
    const QString b1 = QStringLiteral("https://example.com/b1");
    const QString b2 = QStringLiteral("https://example.com/b2");
    const QString f1 = QStringLiteral("https://example.com/f1");
    const QString f2 = QStringLiteral("https://example.com/f2");

    launch();
    const QString first = handOver({a});
    ASSERT_TRUE(shows(a, 0));
    const QString second = handOver({b1, b2});
    const QString third = handOver({list});
    // The four are b1 and b2 from the second hand-over and f1 and f2 from the file in the third.
    ASSERT_TRUE(shows(a, 4)) << "the later ones wait behind it";
    later();
    EXPECT_TRUE(QFileInfo::exists(first) && QFileInfo::exists(second) && QFileInfo::exists(third));
    // A details read has its link as the last argument. Apart from version queries, every call so
    // far must be for `a`; links that wait are not read ahead of their turn.
    for (const auto& call : tools->calls())
        EXPECT_TRUE(ScriptedRunner::isVersionQuery(call) || call.arguments.last() == a)
            << "only the shown link is read";
    kill();

    launch();
    ASSERT_TRUE(shows(a, 4)) << "back in their order";
    form->setPasteURL(QString());
    ASSERT_TRUE(shows(b1, 3)) << "cleared: the next one comes";
    EXPECT_TRUE(goes(first));
    // This queues b1. Its entry also holds b2, which now moves into the form, so the file has to
    // outlive the kill that follows although half of it is done.
    EXPECT_EQ(vm->downloadNow(), AppViewModel::DownloadOutcome::queued);
    ASSERT_TRUE(shows(b2, 2)) << "downloaded: the next one comes";
    EXPECT_EQ(vm->selection(), SidebarSelection::queue) << "the Queue shows what was downloaded";
    kill();
    EXPECT_TRUE(QFileInfo::exists(second)) << "b2 is not done with";

    launch();
    ASSERT_TRUE(shows(b2, 2)) << "b1 is queued, not back in the form";
    EXPECT_TRUE(itemWithURL(b1));
    // The one item is b1, read back from the saved queue. Had its entry been opened again from the
    // start, b1 would be in the form or in the queue twice.
    EXPECT_EQ(vm->engine()->items().size(), 1);

    // Typed over by the user: done with, and the next waits until the form is free.
    form->setPasteURL(QStringLiteral("https://example.com/typed"));
    // b1 is queued and b2 was replaced by the typed link, so nothing in the second entry is open
    // any more.
    EXPECT_TRUE(goes(second));
    later();
    EXPECT_EQ(form->pasteURL(), QStringLiteral("https://example.com/typed"));
    // f1 and f2 wait. The typed link holds the form just as a handed-over one would, and f1 comes
    // up only after it has been downloaded.
    EXPECT_EQ(form->waitingLinkCount(), 2);
    EXPECT_EQ(vm->downloadNow(), AppViewModel::DownloadOutcome::queued);
    ASSERT_TRUE(shows(f1, 1));

    // Smart Mode on: what went to the form goes there again.
    AppSettings smart = vm->settings();
    smart.isSmartModeEnabled = true;
    vm->setSettings(smart);
    // The next launch reads its settings from disk, so the change has to be there before the kill.
    vm->settingsStore()->flush().wait();
    kill();
    launch();
    ASSERT_TRUE(shows(f1, 1));
    // With Smart Mode on, a fresh link would be queued at once. These two were sent to the form in
    // an earlier run, and that decision is kept with the entry.
    EXPECT_FALSE(itemWithURL(f1));
    EXPECT_FALSE(itemWithURL(f2));
    form->setPasteURL(QString());
    ASSERT_TRUE(shows(f2, 0));
    form->setPasteURL(QString());
    EXPECT_TRUE(goes(third));
    // b1 and the typed link. `a`, b2, f1 and f2 were cleared or replaced in the form, which ends
    // their entries without queueing them.
    EXPECT_EQ(vm->engine()->items().size(), 2);
}

// A link queued at once stays queued when it is opened again, whatever Smart Mode
// says by then: here its queue could not be saved, and Smart Mode was turned off
// before the kill.
TEST_F(Composition, AHandedOverLinkQueuedAtOnceIsQueuedAgainWithSmartModeOff) {
    AppSettings settings = storedSettings();
    settings.isSmartModeEnabled = true;
    store(settings);
    const QString folder = temp.path() + QStringLiteral("/handover");
    // A folder stands where the queue file belongs, so the queue cannot be written while this
    // lasts. The entry in the journal is then the only thing on disk that knows the link.
    test::RefusedWrites refused(dataDir + QStringLiteral("/queue.json"), test::Refusal::folderInItsPlace);
    ASSERT_TRUE(refused.available());
    make();
    auto delegate = std::make_unique<AppDelegate>(*vm, executor, [](QuitController::Ending) {});
    auto journal = std::make_shared<HandOverJournal>(folder);
    delegate->useHandOverJournal(journal);
    delegate->windowShown();
    ASSERT_TRUE(pumpUntil([&] { return vm->hasLoaded(); }));
    const QString link = QStringLiteral("https://example.com/queued");
    const InstanceMessage message{temp.path(), {}, {link}, QUuid::createUuid()};
    ASSERT_TRUE(journal->write(message));
    delegate->receiveForwarded(message, true);
    ASSERT_TRUE(pumpUntil([&] { return itemWithURL(link) != nullptr; }));
    // Its way is on disk with its entry.
    ASSERT_TRUE(pumpUntil([&] { return test::readFile(journal->pathOf(message.handOver)).startsWith("QRVJ"); }));
    // Changed only after the entry on disk has been seen to record how its link went. From here on
    // the setting and the record disagree, and the next launch has to follow the record.
    settings.isSmartModeEnabled = false;
    vm->setSettings(settings);
    vm->settingsStore()->flush().wait();
    delegate.reset();
    vm.reset();
    // Lifted after the view model is gone, so the first run has no chance to save its queue after
    // all. The second run needs a queue file that it can write, or the entry could never be
    // removed.
    refused.lift();

    make();
    delegate = std::make_unique<AppDelegate>(*vm, executor, [](QuitController::Ending) {});
    delegate->useHandOverJournal(std::make_shared<HandOverJournal>(folder));
    delegate->windowShown();
    // The queue on disk does not have this link, so the item can only come from the journal. It is
    // queued although the settings that were just loaded have Smart Mode off.
    ASSERT_TRUE(pumpUntil([&] { return vm->hasLoaded() && itemWithURL(link) != nullptr; }));
    EXPECT_FALSE(vm->settings().isSmartModeEnabled);
    EXPECT_TRUE(vm->previewVM()->pasteURL().isEmpty());
    // The journal object of the first run is used for nothing but the path. The entry may go now
    // that the queue with its link can be written.
    EXPECT_TRUE(pumpUntil([&] {
        executor->advance(1s);
        return !QFileInfo::exists(journal->pathOf(message.handOver));
    }));
}

TEST_F(Composition, QuitBeforeTheWindowEndsAtOnce) {
    loaded();
    std::vector<QuitController::Ending> endings;
    AppDelegate delegate(*vm, executor, [&](QuitController::Ending ending) { endings.push_back(ending); });
    // windowShown() was not called and nothing is pumped afterwards, so the ending has to be
    // reported within this call, and exactly once.
    delegate.quitController().requestQuit();
    EXPECT_EQ(endings, std::vector{QuitController::Ending::immediate});
}

TEST_F(Composition, QuitStopsTheJobsAndWritesEveryDocument) {
    make();
    std::vector<QuitController::Ending> endings;
    AppDelegate delegate(*vm, executor, [&](QuitController::Ending ending) { endings.push_back(ending); });
    delegate.windowShown();
    ASSERT_TRUE(pumpUntil([&] { return vm->hasLoaded(); }));
    const QUuid running = enqueue(QStringLiteral("https://example.com/running"));
    ASSERT_TRUE(pumpUntil([&] { return jobs->isRunning(running); }));
    jobs->send(JobEvents::StatusChanged{running, DownloadStatus::downloading(0.5)});

    delegate.quitController().requestQuit();
    // With the window up, a quit stops the jobs and writes the documents before it reports its
    // ending, so it has to be waited for and ends as completed, not immediate.
    ASSERT_TRUE(pumpUntil([&] { return !endings.empty(); }));
    EXPECT_EQ(endings, std::vector{QuitController::Ending::completed});
    EXPECT_EQ(jobs->cancelAllCalls, 1);
    const QList<DownloadItem> saved = disk()->loadItems().get();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].status.kind, DownloadStatus::Kind::downloading) << "the next start repairs it";
    // This test stored nothing beforehand, so the four files exist only if the quit writes the
    // documents that were not changed as well.
    for (const char* name : {"queue.json", "library.json", "channels.json", "settings.json"})
        EXPECT_TRUE(QFile::exists(dataDir + u'/' + QLatin1StringView(name))) << name;
}

TEST_F(Composition, AQuitDuringTheLoadWritesEachDocumentOnlyAfterReadingIt) {
    AppSettings settings = storedSettings();
    settings.isSmartModeEnabled = true;
    store(settings);
    // Settings, queue and channels all hold something other than an empty document. If one were
    // written before it was read, its content would be lost and show up in the comparisons below.
    DownloadItem stored;
    stored.url = QStringLiteral("https://example.com/stored");
    stored.status = DownloadStatus::completed();
    disk()->saveItems({stored}).get();
    MonitoredChannel channel;
    channel.url = QStringLiteral("https://example.com/@someone");
    disk()->saveChannels({channel}).get();

    make();
    std::vector<QuitController::Ending> endings;
    AppDelegate delegate(*vm, executor, [&](QuitController::Ending ending) { endings.push_back(ending); });
    delegate.windowShown();
    // Nothing is pumped between the start and this call, so the quit arrives before the load has
    // been reported to the main thread.
    delegate.quitController().requestQuit();
    ASSERT_TRUE(pumpUntil([&] { return !endings.empty(); }));
    EXPECT_EQ(endings, std::vector{QuitController::Ending::completed});
    EXPECT_EQ(disk()->loadSettings().get(), settings);
    const QList<DownloadItem> items = disk()->loadItems().get();
    ASSERT_EQ(items.size(), 1);
    // The ids are compared as well as the sizes, which shows that these are the stored documents
    // themselves and not newly made ones of the same length.
    EXPECT_EQ(items[0].id, stored.id);
    const QList<MonitoredChannel> channels = disk()->loadChannels().get();
    ASSERT_EQ(channels.size(), 1);
    EXPECT_EQ(channels[0].id, channel.id);
}

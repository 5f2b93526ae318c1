// The link rules of the New Download form: the pause before a read, Return,
// the Smart Mode paste, drops and the clipboard offer, over the app-wide view
// model with the engine's runs scripted and the test's clipboard.

#include "IncomingArguments.h"
#include "IncomingDownloadRequest.h"
#include "NewDownloadFormController.h"
#include "NewDownloadHarness.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>

using namespace quorvel;
using namespace std::chrono_literals;
using test::ScriptedRunner;

namespace {

// The two links differ in their last three characters. Tests append a digit or swap the last
// letter to get more distinct links.
const QString kTypedLink = QStringLiteral("https://videos.example/watch?v=abc");
const QString kOtherLink = QStringLiteral("https://videos.example/watch?v=xyz");

// Puts the form controller over the harness's view model, with a fake clipboard and delays short
// enough to wait out. As a member of the derived class, the controller is destroyed before the
// members of the harness.
class FormRules : public test::NewDownloadHarness {
protected:
    // Shared with the controller through its environment, so what a test copies is what the next
    // check finds.
    std::shared_ptr<test::FakeClipboard> clipboard = std::make_shared<test::FakeClipboard>();
    // Read through a lambda whenever the controller asks, so a test can send the application to
    // the back after open().
    bool inFront = true;
    std::unique_ptr<NewDownloadFormController> controller;

    // Smart Mode is off unless asked for. The one-hour interval keeps the timed check out of the
    // way, so tests call checkClipboard themselves or pass a short interval.
    NewDownloadFormController& open(AppSettings settings = smart(false),
                                    std::chrono::milliseconds clipboardInterval = 1h) {
        // A test can call make() itself beforehand, to script answers for instance. That view
        // model is then kept, and the settings passed here have no effect.
        if (!vm) make(settings);
        NewDownloadFormController::Environment environment;
        environment.clipboard = clipboard;
        environment.isApplicationActive = [this] { return inFront; };
        // Short enough to wait for, yet long enough for fetchPending to be seen right after a
        // change.
        environment.fetchDelay = 5ms;
        environment.clipboardInterval = clipboardInterval;
        controller = std::make_unique<NewDownloadFormController>(environment);
        controller->setVm(vm.get());
        controller->setActive(true);
        return *controller;
    }
    // Clipboard suggestions on, Smart Mode as asked.
    static AppSettings smart(bool on = true) {
        AppSettings settings = AppSettings::defaults();
        settings.autoDetectClipboardURLs = true;
        settings.isSmartModeEnabled = on;
        return settings;
    }
    // Typed one character at a time.
    void type(const QString& text) {
        // Each call makes the link one character longer, which is what the controller takes for
        // typing. Handing setLink the whole text in one call is how these tests paste.
        for (const QChar c : text) controller->setLink(controller->link() + c);
    }
    bool readStarted() {
        // A scripted read may be over before the condition is looked at, so a preview that is
        // already there counts as started too.
        return pump([&] { return form().isFetchingPreview() || form().preview(); });
    }
};

}  // namespace

TEST_F(FormRules, ASmartModePasteQueuesAtOnceAndReadsNothing) {
    open(smart());
    controller->setLink(kTypedLink);
    // Checked without pumping: the link has to reach the queue within the setLink call itself.
    EXPECT_EQ(queued(kTypedLink), 1);
    EXPECT_EQ(form().pasteURL(), QString()) << "the form is cleared for the next link";
    EXPECT_EQ(vm->selection(), SidebarSelection::queue);
    EXPECT_FALSE(controller->fetchPending());
    // Gives a read that was wrongly scheduled the time to run before the count is expected to be
    // zero.
    settle();
    EXPECT_EQ(detailsReads(), 0);
}

TEST_F(FormRules, TypingIsNeverAPasteAndIsReadOnceAfterThePause) {
    open(smart());
    // These are 34 separate changes, and even the last one, which completes a valid link, must not
    // queue it although Smart Mode is on.
    type(kTypedLink);
    EXPECT_EQ(queued(kTypedLink), 0);
    EXPECT_TRUE(controller->fetchPending()) << "each keystroke restarts the pause";
    EXPECT_FALSE(form().isFetchingPreview());
    ASSERT_TRUE(pump([&] { return form().preview().has_value(); }));
    EXPECT_EQ(form().previewURL(), kTypedLink);
    settle();
    // A read for a half-typed link would show here as a higher count.
    EXPECT_EQ(detailsReads(), 1);

    // Pasting over one character inserts one character: no download either.
    controller->setLink(kTypedLink.left(kTypedLink.size() - 1) + u'z');
    // The last letter went from c to z, so the length is unchanged and a single character differs.
    // That is an edit, which waits for a read like typing.
    EXPECT_EQ(vm->engine()->items().size(), 0);
    EXPECT_TRUE(controller->fetchPending());
}

TEST_F(FormRules, APasteThatQueuesNothingKeepsTheLinkAndReadsItAfterThePause) {
    open(smart());
    // The first paste is queued and leaves the field empty, so the second one starts from the same
    // state and differs just in what the queue holds.
    controller->setLink(kTypedLink);
    ASSERT_EQ(queued(kTypedLink), 1);

    // The same download is already in the queue: the field keeps the link.
    controller->setLink(kTypedLink);
    EXPECT_EQ(queued(kTypedLink), 1);
    EXPECT_EQ(form().pasteURL(), kTypedLink);
    EXPECT_TRUE(controller->fetchPending());
    ASSERT_TRUE(readStarted());
    // The refused paste falls back to the ordinary path, where the read form can tell the user
    // about the duplicate.
    ASSERT_TRUE(form().duplicate().has_value());
}

TEST_F(FormRules, ClearingCancelsThePauseAndThePreview) {
    open();
    type(kTypedLink);
    ASSERT_TRUE(controller->fetchPending());
    // The pause has to end with the text, or the link would be read after it had left the field.
    controller->clearInput();
    EXPECT_FALSE(controller->fetchPending());
    settle();
    EXPECT_EQ(detailsReads(), 0);

    controller->setLink(kTypedLink);
    ASSERT_TRUE(pump([&] { return form().preview().has_value(); }));
    controller->setLink(QStringLiteral("   "));
    EXPECT_FALSE(form().preview().has_value()) << "only blanks: the preview goes";
    EXPECT_FALSE(controller->fetchPending());

    // The same link again comes from the cache; a link being shown is not read again.
    controller->setLink(kTypedLink);
    ASSERT_TRUE(pump([&] { return form().preview().has_value(); }));
    // A baseline, because the next step is about adding no read, whatever the total is so far.
    const qsizetype reads = detailsReads();
    // The trailing space changes the text but not the link inside it, so the preview stays and no
    // new pause begins.
    controller->setLink(kTypedLink + u' ');
    EXPECT_FALSE(controller->fetchPending());
    settle();
    EXPECT_EQ(detailsReads(), reads);
}

TEST_F(FormRules, ReturnReadsAtOnceOrQueuesWithSmartMode) {
    open();
    type(kTypedLink);
    // Return takes the place of the pause and must cancel it, or the link would be read again when
    // the time ran out.
    controller->submit();
    EXPECT_FALSE(controller->fetchPending());
    EXPECT_TRUE(form().isFetchingPreview()) << "no pause after Return";

    controller->clearInput();
    type(QStringLiteral("not a link"));
    // Text that is no link is turned down here with a message, and no read starts.
    controller->submit();
    EXPECT_EQ(form().previewError(), QStringLiteral("That doesn't look like a link. Paste an http(s) video URL."));
    EXPECT_FALSE(controller->canFetch());

    controller->clearInput();
    // Changed under the open form, which has to follow the view model's current settings and not a
    // value kept from open().
    changeSettings([](AppSettings& s) { s.isSmartModeEnabled = true; });
    type(kOtherLink);
    // Typing leaves the link in the field even in Smart Mode; Return is the user's word that it is
    // complete.
    controller->submit();
    EXPECT_EQ(queued(kOtherLink), 1);
    EXPECT_EQ(form().pasteURL(), QString());
}

TEST_F(FormRules, TheClipboardOfferFollowsCopiesUseAndDismissal) {
    open();
    EXPECT_FALSE(controller->showsClipboardOffer());
    // The blanks and the line end around the link must not hide it, and the offer holds the
    // trimmed link.
    clipboard->copy(QStringLiteral("  ") + kTypedLink + u'\n');
    controller->checkClipboard();
    ASSERT_TRUE(controller->showsClipboardOffer());
    EXPECT_EQ(controller->clipboardURL(), kTypedLink);
    EXPECT_EQ(controller->clipboardOfferTitle(), QStringLiteral("Paste & Fetch"));

    // Any character in the field hides it, a space too.
    controller->setLink(QStringLiteral(" "));
    EXPECT_FALSE(controller->showsClipboardOffer());
    // The offer was hidden, not used up, so emptying the field brings it back without another look
    // at the clipboard.
    controller->setLink(QString());
    EXPECT_TRUE(controller->showsClipboardOffer());

    // Dismissed: quiet until something new is copied.
    controller->dismissClipboardOffer();
    EXPECT_FALSE(controller->showsClipboardOffer());
    // The clipboard still holds the dismissed link, so this check has to recognise it as already
    // dealt with.
    controller->checkClipboard();
    EXPECT_FALSE(controller->showsClipboardOffer());
    clipboard->copy(kOtherLink);
    controller->checkClipboard();
    ASSERT_TRUE(controller->showsClipboardOffer());

    // "Paste & Fetch" fills the field and reads at once.
    controller->acceptClipboardOffer();
    EXPECT_EQ(form().pasteURL(), kOtherLink);
    // Nothing is pumped before this line, so the read has to start inside the call and not after
    // the pause.
    EXPECT_TRUE(form().isFetchingPreview());
    EXPECT_FALSE(controller->clipboardURL().has_value());
    controller->checkClipboard();
    EXPECT_FALSE(controller->clipboardURL().has_value()) << "used: not offered again";

    // Words are never offered; nor is the link already in the field.
    controller->clearInput();
    clipboard->copy(QStringLiteral("two words"));
    controller->checkClipboard();
    EXPECT_FALSE(controller->clipboardURL().has_value());
    // With Smart Mode off the link stays in the field, so an offer of the same link would add
    // nothing.
    controller->setLink(kTypedLink);
    clipboard->copy(kTypedLink);
    controller->checkClipboard();
    EXPECT_FALSE(controller->clipboardURL().has_value());
}

TEST_F(FormRules, WithSmartModeTheOfferDownloadsAndAManualPasteOfItCountsAsUsed) {
    open(smart());
    clipboard->copy(kTypedLink);
    controller->checkClipboard();
    // The title follows Smart Mode, because accepting the offer then queues the link instead of
    // reading it.
    EXPECT_EQ(controller->clipboardOfferTitle(), QStringLiteral("Paste & Download"));
    controller->acceptClipboardOffer();
    EXPECT_EQ(queued(kTypedLink), 1);
    EXPECT_EQ(form().pasteURL(), QString());

    clipboard->copy(kOtherLink);
    controller->checkClipboard();
    ASSERT_TRUE(controller->showsClipboardOffer());
    controller->setLink(kOtherLink);  // pasted by hand
    EXPECT_EQ(queued(kOtherLink), 1);
    // The clipboard still holds this link. Unless the paste by hand is noted as a use, the check
    // would offer it again.
    controller->checkClipboard();
    EXPECT_FALSE(controller->clipboardURL().has_value());
}

TEST_F(FormRules, NoOfferInTheBackgroundOrWithSuggestionsOffAndNoneWhileCurating) {
    // With an interval of 5 ms the timed check runs during this test. It can't upset the
    // background steps, since looking at the clipboard depends on the application being in front.
    open(smart(false), 5ms);
    clipboard->copy(kTypedLink);
    inFront = false;
    controller->checkClipboard();
    EXPECT_FALSE(controller->showsClipboardOffer());
    inFront = true;
    // Coming to the front checks the clipboard at once, so the offer is there without waiting for
    // the timer.
    controller->applicationBecameActive();
    EXPECT_TRUE(controller->showsClipboardOffer());

    changeSettings([](AppSettings& s) { s.autoDetectClipboardURLs = false; });
    EXPECT_FALSE(controller->showsClipboardOffer()) << "an offer on screen goes";
    // The check made on coming to the front has to respect the setting as well.
    controller->applicationBecameActive();
    EXPECT_FALSE(controller->showsClipboardOffer());
    changeSettings([](AppSettings& s) { s.autoDetectClipboardURLs = true; });

    // The once-a-second check finds a copy, except while the curation sheet is open.
    ASSERT_TRUE(pump([&] { return controller->showsClipboardOffer(); }));
    controller->dismissClipboardOffer();
    form().setIsCuratingPlaylist(true);
    clipboard->copy(kOtherLink);
    // Time for the 5 ms check to find the new copy, had the open sheet not held it back.
    settle();
    EXPECT_FALSE(controller->showsClipboardOffer());
    controller->applicationBecameActive();
    EXPECT_TRUE(controller->showsClipboardOffer()) << "coming to the front still checks";

    // Gone from the screen: nothing watched.
    controller->dismissClipboardOffer();
    // The sheet is closed first, so that the inactive form is the one thing left that can stop the
    // check.
    form().setIsCuratingPlaylist(false);
    controller->setActive(false);
    clipboard->copy(kTypedLink);
    settle();
    EXPECT_FALSE(controller->showsClipboardOffer());
}

TEST_F(FormRules, DroppedLinksAreTakenInTurn) {
    open();
    // With Smart Mode off each link replaces the one before it in the field. The last one is read
    // without the pause.
    controller->acceptDrop({QUrl(kTypedLink), QUrl(kOtherLink)}, QString());
    EXPECT_EQ(form().pasteURL(), kOtherLink) << "the last one stays";
    EXPECT_EQ(form().previewURL(), kOtherLink);
    EXPECT_TRUE(form().isFetchingPreview());
    EXPECT_TRUE(vm->engine()->items().isEmpty());

    // With no URLs in the drop its text is used, trimmed before it goes into the field.
    controller->acceptDrop({}, QStringLiteral("\n  ") + kTypedLink + QStringLiteral("  \n"));
    EXPECT_EQ(form().pasteURL(), kTypedLink);

    controller->acceptDrop({}, QStringLiteral("  "));
    EXPECT_EQ(form().previewError(), QStringLiteral("Failed to read dropped text."));
    EXPECT_EQ(form().pasteURL(), kTypedLink) << "the field keeps its text";

    changeSettings([](AppSettings& s) { s.isSmartModeEnabled = true; });
    // Smart Mode queues a link as it is taken, so the second one no longer pushes out the first.
    controller->acceptDrop({QUrl(kTypedLink), QUrl(kOtherLink)}, QString());
    EXPECT_EQ(queued(kTypedLink), 1);
    EXPECT_EQ(queued(kOtherLink), 1);
}

TEST_F(FormRules, ADroppedFileIsAFileOfLinksOrNothing) {
    open(smart());
    const QString list = temp.path() + QStringLiteral("/links.txt");
    ASSERT_TRUE(test::writeFile(list, (kTypedLink + u'\n').toUtf8()));
    const QString movie = temp.path() + QStringLiteral("/clip.mp4");
    ASSERT_TRUE(test::writeFile(movie, "not a link"));

    // A local file counts for the links it holds. This one holds none, and its own address must
    // not end up in the field.
    controller->acceptDrop({QUrl::fromLocalFile(movie)}, QString());
    // The path is that of the real list, so the file would open if the host were ignored. A file
    // URL that names another host must not be read from this machine.
    controller->acceptDrop({QUrl(QStringLiteral("file://elsewhere") + list)}, QString());
    settle();
    EXPECT_TRUE(vm->engine()->items().isEmpty());
    EXPECT_EQ(form().pasteURL(), QString()) << "a file is never the link";

    controller->acceptDrop({QUrl::fromLocalFile(list)}, QString());
    // Waited for, since the file need not have been read by the time acceptDrop returns.
    EXPECT_TRUE(pump([&] { return queued(kTypedLink) == 1; }));
}

TEST_F(FormRules, ComingBackToTheFormIsNotAPaste) {
    open(smart());
    controller->setActive(false);
    form().setPasteURL(kTypedLink);  // the tray's field, while the form is away
    EXPECT_TRUE(vm->engine()->items().isEmpty());
    // Becoming active has to take the form's present text as the starting point. Compared with the
    // empty field from before, the next change would look like a whole link arriving at once, and
    // Smart Mode would queue it.
    controller->setActive(true);
    controller->setLink(kTypedLink + u'1');  // typed on
    EXPECT_TRUE(vm->engine()->items().isEmpty());
    EXPECT_TRUE(controller->fetchPending());
}

TEST_F(FormRules, TheCardShowsTheLinkItsErrorAndPlaylistNotice) {
    // The view model has to exist before its answers are scripted. It gets the harness's own
    // settings, and open() then keeps it.
    make();
    answerDetails([](const ScriptedRunner::Call&) {
        // A failed run: exit code 1, no output, and an error text that asks for a sign-in. That is
        // what leads to the settings button further down.
        return ScriptedRunner::exited(
            1, {},
            QStringLiteral(
                "ERROR: [generic] x: Sign in to confirm your age. This video may be inappropriate for some users."));
    });
    open();
    EXPECT_FALSE(controller->showsClearButton());
    EXPECT_EQ(controller->smartModeState(), QStringLiteral("OFF"));
    EXPECT_EQ(controller->smartModeAccessibleName(), QStringLiteral("Smart Mode is disabled. Click to toggle."));
    controller->toggleSmartMode();
    EXPECT_TRUE(vm->settings().isSmartModeEnabled);
    EXPECT_EQ(controller->smartModeState(), QStringLiteral("ON"));
    // Back to off, or the link set next would go to the queue instead of staying in the field.
    controller->toggleSmartMode();

    // This address names both a video and a playlist, which is the case the playlist box is for.
    controller->setLink(QStringLiteral("https://www.youtube.com/watch?v=a&list=PL1"));
    EXPECT_TRUE(controller->linkValid());
    EXPECT_TRUE(controller->showsClearButton());
    EXPECT_TRUE(controller->showsPlaylistBox());
    controller->submit();
    EXPECT_TRUE(controller->isFetching());
    // A read is already running for this link, so another can't be asked for.
    EXPECT_FALSE(controller->canFetch());
    ASSERT_TRUE(pump([&] { return !controller->isFetching(); }));
    EXPECT_TRUE(controller->hasError());
    EXPECT_FALSE(controller->errorText().isEmpty());
    EXPECT_TRUE(controller->showsOpenSettings()) << "no browser is chosen to sign in with";
    controller->openSettings();
    EXPECT_EQ(vm->selection(), SidebarSelection::settings);

    controller->curateTracks();
    EXPECT_TRUE(controller->isCuratingPlaylist());
    controller->setIsCuratingPlaylist(false);
    EXPECT_FALSE(form().isFetchingPlaylist()) << "closing the sheet stops the reading";
}

TEST_F(FormRules, ARequestsTrimAndQualityOutlastThePause) {
    open();
    // The link's details were read earlier.
    type(kTypedLink);
    ASSERT_TRUE(pump([&] { return form().preview().has_value(); }));
    // Clearing empties the form but not what was read about the link. The immediate recall below
    // depends on that.
    controller->clearInput();

    IncomingDownloadRequest request{kTypedLink};
    request.quality = DownloadQuality::sevenTwenty();
    request.trimIn = 10;
    request.trimOut = 20;
    vm->requests().processIncomingRequest(request);
    ASSERT_TRUE(form().preview().has_value()) << "recalled at once";
    // Waits the pause out on purpose: when it ends, it must neither read the link again nor reset
    // what the request chose.
    ASSERT_TRUE(pump([&] { return !controller->fetchPending(); }));
    settle();
    EXPECT_EQ(form().trimIn(), 10);
    EXPECT_EQ(form().trimOut(), 20);
    EXPECT_EQ(form().selectedQuality(), DownloadQuality::custom(720));
    // The one read is from the typing at the start; the request added none.
    EXPECT_EQ(detailsReads(), 1);
}

TEST_F(FormRules, ReturnOnShownDetailsDownloadsThemAndFetchKeepsTheChoices) {
    open();
    type(kTypedLink);
    ASSERT_TRUE(pump([&] { return form().preview().has_value(); }));
    // The quality and the trim are set by hand, so that a reset to the defaults would show in the
    // checks below.
    form().setSelectedQuality(DownloadQuality::custom(720));
    form().setTrimIn(10.0);
    form().setTrimOut(20.0);

    // The details are already on show, so there is nothing to read. Loading them afresh would
    // throw the choices away.
    controller->fetch();
    settle();
    EXPECT_EQ(form().selectedQuality(), DownloadQuality::custom(720));
    EXPECT_EQ(form().trimIn(), 10);
    EXPECT_EQ(form().trimOut(), 20);
    EXPECT_EQ(detailsReads(), 1);

    // With details on show Return downloads instead of fetching, and the item takes over the
    // quality and trim chosen in the form.
    controller->submit();
    ASSERT_EQ(queued(kTypedLink), 1);
    const DownloadOptions& options = vm->engine()->items().first().options;
    EXPECT_EQ(options.quality, DownloadQuality::custom(720));
    EXPECT_EQ(options.trimIn, 10);
    EXPECT_EQ(options.trimOut, 20);
    EXPECT_EQ(form().pasteURL(), QString());
}

TEST_F(FormRules, ADropThatIsNoLinkIsReported) {
    const QString notALink = QStringLiteral("That doesn't look like a link. Paste an http(s) video URL.");
    const QString movie = temp.path() + QStringLiteral("/clip.mp4");
    open();
    ASSERT_TRUE(test::writeFile(movie, "not a link"));
    // Both modes are tried because Smart Mode sends links on by another route, yet a useless drop
    // has to give the same message.
    for (const bool smartMode : {false, true}) {
        SCOPED_TRACE(smartMode);
        changeSettings([&](AppSettings& s) { s.isSmartModeEnabled = smartMode; });
        // A row brings either URLs or text. Two links on separate lines of text are counted for
        // the message and neither is taken, unlike two links dropped as URLs.
        const struct {
            const char* what;
            QList<QUrl> urls;
            QString text;
            QString error;
        } drops[] = {
            {"words", {}, QStringLiteral("hello world"), notALink},
            {"another scheme as text", {}, QStringLiteral("ftp://files.example/clip.mp4"), notALink},
            {"links a line",
             {},
             QStringLiteral("https://videos.example/a\n https://videos.example/b\n"),
             QStringLiteral("That's 2 links. Paste one link at a time.")},
            {"another scheme as a link", {QUrl(QStringLiteral("ftp://files.example/clip.mp4"))}, {}, notALink},
            {"a file that holds no links",
             {QUrl::fromLocalFile(movie)},
             {},
             QStringLiteral("Not a link or a file of links")},
            {"a file elsewhere",
             {QUrl(QStringLiteral("file://elsewhere/links.txt"))},
             {},
             QStringLiteral("Not a link or a file of links")},
        };
        for (const auto& drop : drops) {
            SCOPED_TRACE(drop.what);
            // Starts from an empty form, so that the message checked below belongs to this drop
            // and not to the row before.
            controller->clearInput();
            controller->acceptDrop(drop.urls, drop.text);
            EXPECT_EQ(form().previewError(), drop.error);
            // The message was there at once; after this wait it must still be there, with no late
            // read or timer replacing it.
            settle();
            EXPECT_EQ(form().previewError(), drop.error) << "nothing takes it back";
        }
        EXPECT_TRUE(vm->engine()->items().isEmpty());
        EXPECT_EQ(detailsReads(), 0);
    }
}

TEST_F(FormRules, ASmartModeDownloadTakesTheDefaultQualityAndNothingOfAnotherLink) {
    // A video offered only at 720p: the default 1080p is not among its tiers, so Best is chosen for it.
    answerDetails([](const ScriptedRunner::Call& call) {
        // The link is the last argument of the run, so each link gets details of its own, with 720
        // as the single tier.
        return test::printing(test::detailsJSON(call.arguments.last(), 65.0, {720}));
    });
    open(smart());
    // Ways in which a new link can reach a form that shows another one. Some replace the shown
    // link directly and others clear the field first, but the queued options have to come out the
    // same.
    const struct {
        const char* path;
        std::function<void(const QString&)> bring;
    } paths[] = {
        {"pasted over the shown link", [&](const QString& link) { controller->setLink(link); }},
        {"dropped on the shown link", [&](const QString& link) { controller->acceptDrop({QUrl(link)}, {}); }},
        {"taken from the clipboard offer",
         [&](const QString& link) {
             controller->clearInput();
             clipboard->copy(link);
             controller->checkClipboard();
             controller->acceptClipboardOffer();
         }},
        {"pasted with the Paste button",
         [&](const QString& link) {
             // This path is fed through the application's own clipboard; the fake one serves the
             // offer.
             QGuiApplication::clipboard()->setText(link);
             controller->pasteFromClipboard();
         }},
        {"typed and sent with Return",
         [&](const QString& link) {
             controller->clearInput();
             type(link);
             controller->submit();
         }},
    };
    int n = 0;
    for (const auto& path : paths) {
        SCOPED_TRACE(path.path);
        // The number makes both links new in every pass, abc1 and xyz1 in the first, so none is
        // refused as a duplicate of an earlier one.
        const QString shown = kTypedLink + QString::number(++n);
        const QString next = kOtherLink + QString::number(n);
        controller->clearInput();
        type(shown);
        ASSERT_TRUE(pump([&] { return form().preview().has_value(); }));
        // The form has moved off the default here, so a 1080p item below can't have taken its
        // quality from the form.
        ASSERT_EQ(form().selectedQuality(), DownloadQuality::best());
        // A trim for the shown link, there to be left behind: the next link must be queued without
        // it.
        form().setTrimIn(10.0);
        form().setTrimOut(20.0);

        path.bring(next);
        ASSERT_EQ(queued(next), 1);
        const DownloadOptions& options = vm->engine()->items().first().options;
        EXPECT_EQ(options.quality, DownloadQuality::tenEighty());
        EXPECT_EQ(options.trimIn, std::nullopt);
        EXPECT_EQ(options.trimOut, std::nullopt);
    }

    // A link whose own details are shown is queued as chosen for them.
    controller->clearInput();
    type(kTypedLink);
    ASSERT_TRUE(pump([&] { return form().preview().has_value(); }));
    form().setTrimIn(10.0);
    controller->submit();
    ASSERT_EQ(queued(kTypedLink), 1);
    // The opposite case: the details on show are those of the link being queued, so Best and the
    // trim go along with it.
    EXPECT_EQ(vm->engine()->items().first().options.quality, DownloadQuality::best());
    EXPECT_EQ(vm->engine()->items().first().options.trimIn, 10);
}

// Links from outside for the form wait behind the one it shows, and the card says
// how many in words. A link that went to the form before comes back to it with
// Smart Mode on too, and the shown form takes it as no paste of the user's.
TEST_F(FormRules, TheCardSaysHowManyLinksFromOutsideWaitTheirTurn) {
    // Zero gives no sentence at all, and one needs the singular in the noun, the verb and the
    // pronoun.
    const std::pair<int, const char*> sentences[] = {{0, ""},
                                                     {1, "1 more link waits its turn"},
                                                     {2, "2 more links wait their turn"},
                                                     {12, "12 more links wait their turn"}};
    for (const auto& [count, sentence] : sentences)
        EXPECT_EQ(NewDownloadFormController::waitingLinksSentence(count), QString::fromLatin1(sentence)) << count;

    open(smart());
    EXPECT_FALSE(controller->showsWaitingLinks());
    IncomingArguments arguments;
    arguments.links = {kTypedLink, kOtherLink};
    // The first link goes into the form and the second waits, so the count of 1 leaves out the
    // link on show.
    vm->requests().handleHandOver(arguments, QUuid::createUuid(), {"ff", {}}, {});
    EXPECT_EQ(controller->link(), kTypedLink);
    EXPECT_TRUE(controller->showsWaitingLinks());
    EXPECT_EQ(controller->waitingLinksText(), QStringLiteral("1 more link waits its turn"));
    // Smart Mode is on and a whole link appeared at once, yet it came from outside, so it is read
    // and not queued.
    ASSERT_TRUE(readStarted());
    EXPECT_EQ(queued(kTypedLink), 0) << "no Smart Mode paste";

    controller->clearInput();
    // An emptied field makes room for the next link. It is waited for, as it need not arrive
    // within the clearInput call.
    ASSERT_TRUE(pump([&] { return controller->link() == kOtherLink; }));
    EXPECT_FALSE(controller->showsWaitingLinks());
    // Leaves time for a late Smart Mode download of either link to show up in the queue.
    settle();
    EXPECT_EQ(queued(kOtherLink), 0);
    EXPECT_TRUE(vm->engine()->items().isEmpty());
}

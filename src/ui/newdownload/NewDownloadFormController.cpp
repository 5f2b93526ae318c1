/*
 * Turns edits of the link into previews or downloads and offers links found on the clipboard. The
 * link and its state live in the preview model; the getters read them from there, and the model's
 * signals are passed on as changed(). An edit arrives at linkChanged(), which compares it with
 * lastLinkValue_ and then downloads at once, starts fetchTimer_ or gives up. The form's own
 * actions run inside writingLink(), which raises ownWrites_ to silence that rule and settles
 * lastLinkValue_ and the timer afterwards. Clipboard polling needs both a model and an active
 * form, so setVm() and setActive() may come in either order.
 */
#include "NewDownloadFormController.h"

#include "AppLog.h"
#include "LinkFiles.h"
#include "LinkRules.h"
#include "PreviewViewModel.h"
#include "WebLink.h"

#include <QGuiApplication>

namespace quorvel {

namespace {

// The cast fails when there is no application object or it is not a GUI one. The answer is then
// false, and checkClipboard() offers nothing.
bool applicationInFront() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
           QGuiApplication::applicationState() == Qt::ApplicationActive;
}

}  // namespace

// An empty Environment makes the other constructor fill in the live clipboard and the live
// application state; the two delays come from the struct's own defaults.
NewDownloadFormController::NewDownloadFormController(QObject* parent)
    : NewDownloadFormController(Environment{}, parent) {}

NewDownloadFormController::NewDownloadFormController(Environment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment)) {
    if (!environment_.clipboard) environment_.clipboard = std::make_shared<LiveClipboard>();
    // With a supplied check no application signal is connected, so a return to the front is
    // noticed at the next poll or by calling applicationBecameActive() directly.
    if (!environment_.isApplicationActive) {
        environment_.isApplicationActive = &applicationInFront;
        if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
                // Only coming to the front needs an immediate check. After leaving it, the next
                // poll finds the application inactive and withdraws the offer.
                if (state == Qt::ApplicationActive) applicationBecameActive();
            });
    }
    // One shot, restarted by each edit, so a run of quick edits ends in a single read. With the
    // default 350 ms, edits at 0, 200 and 400 ms lead to one read at about 750 ms.
    fetchTimer_.setSingleShot(true);
    fetchTimer_.setInterval(environment_.fetchDelay);
    connect(&fetchTimer_, &QTimer::timeout, this, [this] {
        // A request or a read may have shown the link meanwhile: its details and
        // the choices that came with them stay.
        if (PreviewViewModel* form = preview(); form && !form->isPreviewFreshOrFetching(form->pasteURL().trimmed()))
            form->fetchPreview();
    });
    // Repeats until disappear() stops it, by default once a second.
    clipboardTimer_.setInterval(environment_.clipboardInterval);
    connect(&clipboardTimer_, &QTimer::timeout, this, [this] {
        // The curation sheet is in front of the form meanwhile.
        if (PreviewViewModel* form = preview(); form && !form->isCuratingPlaylist()) checkClipboard();
    });
}

NewDownloadFormController::~NewDownloadFormController() {
    // Done while the members still exist: QObject's own destructor drops connections only after
    // the members of this class are gone.
    connections_.disconnectAll();
}

// Swaps the model in a fixed order: stop the timers, drop the old connections, connect the new
// model, announce it, then start again. Null is allowed and leaves the getters on their empty or
// default values.
void NewDownloadFormController::setVm(AppViewModel* vm) {
    if (vm_ == vm) return;
    const bool wasLive = active_ && vm_;
    if (wasLive) disappear();
    connections_.disconnectAll();
    vm_ = vm;
    if (vm_) {
        PreviewViewModel* form = vm_->previewVM();
        connections_ << connect(form, &PreviewViewModel::pasteURLChanged, this, [this] { linkChanged(); });
        // These signals share one signature, so one loop can tie them all to changed(), the
        // notifier of the card's properties.
        for (auto signal :
             {&PreviewViewModel::isFetchingPreviewChanged, &PreviewViewModel::previewErrorChanged,
              &PreviewViewModel::previewErrorAdviceChanged, &PreviewViewModel::isPreviewErrorAgeGatedChanged,
              &PreviewViewModel::previewURLChanged, &PreviewViewModel::isCuratingPlaylistChanged,
              &PreviewViewModel::isFetchingPlaylistChanged, &PreviewViewModel::waitingLinkCountChanged})
            connections_ << connect(form, signal, this, &NewDownloadFormController::changed);
        // Smart Mode and the title of the clipboard offer come from the settings, so a change
        // there has to be announced as well.
        connections_ << connect(vm_, &AppViewModel::settingsChanged, this, [this] {
            // Suggestions turned off take the offer away at once.
            if (!settings().autoDetectClipboardURLs) setClipboardURL(std::nullopt);
            emit changed();
        });
    }
    emit vmChanged();
    emit changed();
    // Last, so that lastLinkValue_ is taken from the new model and a link already in it is not
    // mistaken for a paste.
    if (active_ && vm_) appear();
}

// Without a model only the flag is stored; setVm() calls appear() later if the form is still
// active.
void NewDownloadFormController::setActive(bool active) {
    if (active_ == active) return;
    active_ = active;
    emit activeChanged();
    if (!vm_) return;
    if (active_)
        appear();
    else
        disappear();
}

void NewDownloadFormController::appear() {
    // Coming back to the form is not a paste.
    lastLinkValue_ = link();
    // The timer first fires after a whole interval, so the first check is made here.
    checkClipboard();
    clipboardTimer_.start();
}

// Drops a delayed read that has not started. The offer is kept, and appear() checks it anew when
// the form returns.
void NewDownloadFormController::disappear() {
    fetchTimer_.stop();
    clipboardTimer_.stop();
}

// Null without a model. Once vm_ is set a preview model is taken to exist: getters such as link()
// test only vm_ before using the result.
PreviewViewModel* NewDownloadFormController::preview() const {
    return vm_ ? vm_->previewVM() : nullptr;
}

// The defaults stand in until a model is set, so smartMode() and the texts built on it need no
// check of their own.
AppSettings NewDownloadFormController::settings() const {
    return vm_ ? vm_->settings() : AppSettings::defaults();
}

// ---- what the card shows ----

QString NewDownloadFormController::link() const {
    return vm_ ? preview()->pasteURL() : QString();
}

// Keeps no copy here. The model's pasteURLChanged signal leads back to linkChanged(), which treats
// this as an edit by the user.
void NewDownloadFormController::setLink(const QString& text) {
    if (PreviewViewModel* form = preview()) form->setPasteURL(text);
}

bool NewDownloadFormController::linkValid() const {
    return WebLink::isValid(link());
}

bool NewDownloadFormController::canFetch() const {
    return linkValid() && !isFetching();
}

bool NewDownloadFormController::isFetching() const {
    return vm_ && preview()->isFetchingPreview();
}

bool NewDownloadFormController::smartMode() const {
    return settings().isSmartModeEnabled;
}

QString NewDownloadFormController::smartModeState() const {
    return smartMode() ? tr("ON") : tr("OFF");
}

QString NewDownloadFormController::smartModeAccessibleName() const {
    return smartMode() ? tr("Smart Mode is enabled. Click to toggle.") : tr("Smart Mode is disabled. Click to toggle.");
}

bool NewDownloadFormController::hasError() const {
    return vm_ && preview()->previewError().has_value();
}

QString NewDownloadFormController::errorText() const {
    return vm_ ? preview()->previewError().value_or(QString()) : QString();
}

// Tied to the error, so advice held without one is not shown.
QString NewDownloadFormController::errorAdvice() const {
    return hasError() ? preview()->previewErrorAdvice().value_or(QString()) : QString();
}

bool NewDownloadFormController::showsOpenSettings() const {
    return hasError() && preview()->needsBrowserSignIn();
}

// Judged from the text of the link alone, so the box does not wait for the details to be read.
bool NewDownloadFormController::showsPlaylistBox() const {
    return PreviewViewModel::isPlaylistURL(link());
}

bool NewDownloadFormController::isCuratingPlaylist() const {
    return vm_ && preview()->isCuratingPlaylist();
}

void NewDownloadFormController::setIsCuratingPlaylist(bool curating) {
    PreviewViewModel* form = preview();
    // Stops here when the model already holds the value, so a sheet that merely reports the state
    // back does not cancel a reading.
    if (!form || form->isCuratingPlaylist() == curating) return;
    // A sheet closed while reading stops the reading.
    if (!curating) form->cancelPlaylistFetch();
    form->setIsCuratingPlaylist(curating);
}

bool NewDownloadFormController::isReadingPlaylist() const {
    return vm_ && preview()->isFetchingPlaylist();
}

// Hiding the offer does not clear clipboardURL_, so emptying the field can bring it back without
// another look at the clipboard.
bool NewDownloadFormController::showsClipboardOffer() const {
    // Any character in the field, a space too, hides the offer.
    return clipboardURL_ && *clipboardURL_ != link() && link().isEmpty();
}

QString NewDownloadFormController::clipboardURLText() const {
    return clipboardURL_.value_or(QString());
}

// Must name the same choice that acceptClipboardOffer() makes from Smart Mode.
QString NewDownloadFormController::clipboardOfferTitle() const {
    return smartMode() ? tr("Paste & Download") : tr("Paste & Fetch");
}

// ---- the link rule ----

void NewDownloadFormController::linkChanged() {
    // Sent before the checks below, because the card must follow the link even when the form is
    // inactive or is writing the link itself.
    emit changed();
    if (!active_ || !vm_ || ownWrites_ > 0) return;
    PreviewViewModel& form = *preview();
    // Stops a signal for text already dealt with, such as the value writingLink() has just
    // recorded.
    if (form.pasteURL() == lastLinkValue_) return;
    // The pending read was meant for the previous text.
    fetchTimer_.stop();
    // Recorded before the calls below, since they may change the link and bring this method in
    // again, which then needs the right earlier value. `after` is a copy for the same reason:
    // lastLinkValue_ may move on.
    const QString before = std::exchange(lastLinkValue_, form.pasteURL());
    const QString after = lastLinkValue_;
    const QString trimmed = after.trimmed();
    if (trimmed.isEmpty()) {
        form.cancelPreview();
        return;
    }
    // Tried before any read is planned: a link that was queued or resumed needs no preview.
    if (downloadIfPasted(before, after)) return;
    // Compares without the surrounding spaces, so adding a space after the link keeps its details,
    // while changing a letter drops them.
    if (form.previewURL() != trimmed) form.cancelPreview();
    // Half-typed text ends in this branch without an error and without a read.
    if (!WebLink::isValid(trimmed)) {
        // Several links pasted at once make one string that is no link: the
        // field takes one, and says so rather than wait in silence.
        if (PreviewViewModel::insertedCharacterCount(before, after) >= 2 && LinkRules::linkCount(trimmed) > 1)
            form.setPreviewError(PreviewViewModel::whyNotALink(trimmed));
        return;
    }
    // A link whose details are shown or being read is not read again.
    if (!form.isPreviewFreshOrFetching(trimmed)) fetchTimer_.start();
}

// No model counts as no waiting links, which gives an empty text and so hides the line through
// showsWaitingLinks().
QString NewDownloadFormController::waitingLinksText() const {
    return waitingLinksSentence(vm_ ? preview()->waitingLinkCount() : 0);
}

QString NewDownloadFormController::waitingLinksSentence(int count) {
    // Zero and below give an empty text, 1 has its own singular sentence, and 3 gives "3 more
    // links wait their turn".
    if (count <= 0) return {};
    if (count == 1) return tr("1 more link waits its turn");
    return tr("%1 more links wait their turn").arg(count);
}

// Returns true only if the link was queued or resumed, which ends linkChanged(). The clipboard
// offer is marked as used before Smart Mode is looked at, so a hand-pasted offer goes away with
// Smart Mode off too.
bool NewDownloadFormController::downloadIfPasted(const QString& before, const QString& after) {
    const AppSettings current = settings();
    // A link from outside is shown for the user to act on, whatever Smart Mode says.
    if (preview()->isTakingIncomingLink()) return false;
    // The offered link pasted by hand is the offer used.
    if (current.autoDetectClipboardURLs && clipboardURL_ == after.trimmed()) markClipboardHandled();
    // Typing brings one character at a time; more at once is a paste or a drop.
    if (!current.isSmartModeEnabled || !WebLink::isValid(after) ||
        PreviewViewModel::insertedCharacterCount(before, after) < 2)
        return false;
    // With any other outcome linkChanged() carries on and may plan a read, so the link does not
    // stay in the field without details.
    const AppViewModel::DownloadOutcome outcome = downloadAtOnce();
    return outcome == AppViewModel::DownloadOutcome::queued || outcome == AppViewModel::DownloadOutcome::resumed;
}

// The preparation has to come before the download it is for. Callers make sure that vm_ is set.
AppViewModel::DownloadOutcome NewDownloadFormController::downloadAtOnce() {
    preview()->prepareSmartDownload();
    return vm_->downloadNow(false);
}

// The action must write the link before it returns; a write that comes later is handled as an
// ordinary edit.
void NewDownloadFormController::writingLink(const std::function<void()>& action) {
    fetchTimer_.stop();
    // A count rather than a flag, so a nested call could not switch the link rule back on before
    // the outer one ends.
    ++ownWrites_;
    action();
    --ownWrites_;
    // The action dealt with the link it wrote (read it, reported it, queued it);
    // the link rule would only undo that. A link it left unread, because its
    // download was not queued, is read after the pause.
    PreviewViewModel& form = *preview();
    // Read after the action, which may have replaced or cleared the link.
    lastLinkValue_ = form.pasteURL();
    const QString trimmed = lastLinkValue_.trimmed();
    // An error the action reported also holds the read back, so the message stays in view.
    if (WebLink::isValid(trimmed) && !form.isPreviewFreshOrFetching(trimmed) && !form.previewError())
        fetchTimer_.start();
}

// ---- actions ----

void NewDownloadFormController::toggleSmartMode() {
    if (!vm_) return;
    // Changes a copy and hands the whole set back. The card updates when the model answers with
    // settingsChanged.
    AppSettings changedSettings = vm_->settings();
    changedSettings.isSmartModeEnabled = !changedSettings.isSmartModeEnabled;
    vm_->setSettings(changedSettings);
}

void NewDownloadFormController::submit() {
    if (!vm_) return;
    // Run as an own write so that a delayed read still pending is stopped before the link is
    // downloaded or read here.
    writingLink([this] {
        PreviewViewModel& form = *preview();
        const QString link = form.pasteURL().trimmed();
        // With this link's details shown the form is ready: Return downloads, as its hint says.
        const bool shown = form.previewURL() == link && form.preview();
        // Smart Mode comes first, even when the details are already shown.
        if (smartMode() && linkValid())
            downloadAtOnce();
        else if (shown)
            vm_->downloadNow(false);
        else
            form.fetchPreview();
    });
}

void NewDownloadFormController::clearInput() {
    if (!vm_) return;
    // The link rule is silent during this write, so the preview it would cancel for an empty field
    // is cancelled here.
    writingLink([this] {
        preview()->setPasteURL(QString());
        preview()->cancelPreview();
    });
}

void NewDownloadFormController::pasteFromClipboard() {
    if (!vm_) return;
    // The button uses what is on the clipboard now, so the same copy is not offered afterwards.
    markClipboardHandled();
    writingLink([this] { vm_->pasteFromClipboard(); });
}

void NewDownloadFormController::fetch() {
    // The link is not written, so writingLink() is not needed. A delayed read still pending checks
    // for itself whether the details are there or on their way.
    PreviewViewModel* form = preview();
    // The link shown, or being read, keeps its details and the choices made for them.
    if (!form || form->isPreviewFreshOrFetching(form->pasteURL().trimmed())) return;
    form->fetchPreview();
}

void NewDownloadFormController::openSettings() {
    if (vm_) vm_->setSelection(SidebarSelection::settings);
}

void NewDownloadFormController::curateTracks() {
    if (PreviewViewModel* form = preview()) form->fetchPlaylist();
}

void NewDownloadFormController::acceptClipboardOffer() {
    if (!vm_ || !clipboardURL_) return;
    // Copied first, because markClipboardHandled() clears clipboardURL_.
    const QString offered = *clipboardURL_;
    markClipboardHandled();
    writingLink([this, offered] {
        // Both branches below work on the link in the model, so it has to be written before
        // either.
        preview()->setPasteURL(offered);
        if (smartMode())
            downloadAtOnce();
        else
            preview()->fetchPreview();
    });
}

void NewDownloadFormController::dismissClipboardOffer() {
    // Silences this change of the clipboard, not this link: once the change count moves on, the
    // same text can be offered again.
    markClipboardHandled();
}

void NewDownloadFormController::acceptDrop(const QList<QUrl>& urls, const QString& text) {
    if (!vm_) return;
    // The text counts only when the drop holds no URLs.
    if (urls.isEmpty()) {
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty()) return failDrop(tr("Failed to read dropped text."), "Failed to read dropped text: ");
        return acceptDroppedLink(trimmed);
    }
    // A bad entry does not stop the others: a broken link followed by a web link reports the error
    // and still takes the web link.
    for (const QUrl& url : urls) {
        if (!url.isValid() || url.isEmpty()) {
            failDrop(tr("Failed to read dropped link."), "Failed to read dropped URL: ");
            continue;
        }
        if (url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0) {
            // A dropped file is a file of links or nothing, never a link to
            // download; a file on another machine is not read at all.
            const QString host = url.host();
            // A file URL written with three slashes has an empty host and is local, as is one
            // naming localhost; one naming a server is refused.
            const bool local = host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
            if (local && LinkFiles::isLinkFile(url.path()))
                vm_->requests().handleIncomingFiles({url.path()});
            else
                failDrop(tr("Not a link or a file of links"), "Failed to read dropped URL: ");
            continue;
        }
        acceptDroppedLink(url.toString());
    }
}

// A drop skips the count of inserted characters that linkChanged() uses to recognise a paste. Text
// that is not a valid link goes to fetchPreview() even with Smart Mode on.
void NewDownloadFormController::acceptDroppedLink(const QString& dropped) {
    writingLink([this, dropped] {
        preview()->setPasteURL(dropped);
        if (smartMode() && WebLink::isValid(dropped))
            downloadAtOnce();
        else
            preview()->fetchPreview();
    });
}

// The translated message is for the user; the fixed prefix before it makes the log line
// recognisable in every language. Needs a model, which acceptDrop() has checked.
void NewDownloadFormController::failDrop(const QString& message, const char* logPrefix) {
    qCCritical(AppLog::job()).noquote() << QLatin1String(logPrefix) + message;
    preview()->setPreviewError(message);
}

// ---- the clipboard offer ----

void NewDownloadFormController::checkClipboard() {
    if (!vm_) return;
    // Tested before the clipboard is touched, so it is not read while suggestions are off or
    // another application is in front.
    if (!settings().autoDetectClipboardURLs || !environment_.isApplicationActive())
        return setClipboardURL(std::nullopt);
    // The count is compared before the text is fetched, so a clipboard already dealt with is not
    // read again.
    const quint64 count = environment_.clipboard->changeCount();
    // Used or dismissed: quiet until something new is copied.
    if (handledClipboardChange_ == count) return setClipboardURL(std::nullopt);
    const std::optional<QString> text = environment_.clipboard->text();
    const QString trimmed = text ? text->trimmed() : QString();
    // A link already in the field is no news, so it is not offered.
    if (!text || !WebLink::isValid(trimmed) || trimmed == link()) return setClipboardURL(std::nullopt);
    setClipboardURL(trimmed);
}

void NewDownloadFormController::applicationBecameActive() {
    // The application's signal stays connected while the form is hidden, hence the check.
    if (active_) checkClipboard();
}

void NewDownloadFormController::markClipboardHandled() {
    handledClipboardChange_ = environment_.clipboard->changeCount();
    setClipboardURL(std::nullopt);
}

void NewDownloadFormController::setClipboardURL(std::optional<QString> url) {
    // Polling brings the same value again and again; only a real change is announced.
    if (clipboardURL_ == url) return;
    clipboardURL_ = std::move(url);
    emit changed();
}

}  // namespace quorvel

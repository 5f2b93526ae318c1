/*
 * Joins link inspection, download options and the playlist listing into the one object the form
 * talks to, and adds the duplicate and disk space notices. A change of the link text goes through
 * setPasteURL(), which refreshes the duplicate state; fetchPreview() then decides between an
 * error, cached details and a new read. When details are shown, the options choose a quality among
 * the video's tiers. The three parts share reads_ for their engine work, and their signals are
 * passed on as this object's own. The queue, library and settings are reached through functions,
 * several of which may be empty.
 */
#include "PreviewViewModel.h"

#include "DiskSpacePolicy.h"
#include "DownloadFormat.h"
#include "LinkRules.h"
#include "LiveDiskSpaceChecker.h"
#include "Publish.h"
#include "WebLink.h"

#include <algorithm>

namespace quorvel {

const qint64 PreviewViewModel::lowDiskSpaceThreshold = DiskSpacePolicy::minimumHeadroomBytes;

namespace {

// Two active duplicates look the same to the form: the same item, title,
// quality and paused state. Progress alone must not republish the notice.
bool alike(const std::optional<DownloadItem>& a, const std::optional<DownloadItem>& b) {
    // Two absent items count as alike, while one absent and one present do not, so both the
    // appearance and the disappearance of a duplicate are announced.
    if (!a || !b) return !a && !b;
    return a->id == b->id && a->displayTitle() == b->displayTitle() && a->options.quality == b->options.quality &&
           a->status.isPaused() == b->status.isPaused();
}

bool isUnfinished(const DownloadStatus& status) {
    return status.kind != DownloadStatus::Kind::completed && !status.isUnsuccessful();
}

std::function<std::optional<BrowserCookieSource>()> cookieSourceOf(const std::function<AppSettings()>& settings) {
    // An empty function is passed on as empty; wrapped in the lambda below, it would throw when
    // called. The lambda asks for the settings at each call, so a cookie source changed later is
    // picked up.
    if (!settings) return {};
    return [settings]() -> std::optional<BrowserCookieSource> { return settings().browserCookieSource(); };
}

}  // namespace

// The initializers read the members defaultSettings_ and services_, because the parameters have
// been moved from by then. Members are built in the order the class declares them, so those two
// must stay declared ahead of reads_, and reads_ ahead of the three parts that use it.
PreviewViewModel::PreviewViewModel(std::shared_ptr<BinaryResolving> binaryResolver,
                                   std::shared_ptr<ProcessRunning> runner,
                                   std::function<DownloadQuality()> defaultQuality,
                                   std::function<void(bool)> recordHealth, std::function<AppSettings()> defaultSettings,
                                   Services services, QObject* parent)
    : QObject(parent),
      defaultQuality_(std::move(defaultQuality)),
      defaultSettings_(std::move(defaultSettings)),
      services_(std::move(services)),
      reads_(std::move(binaryResolver), std::move(runner), services_.mainThread, services_.runInBackground,
             cookieSourceOf(defaultSettings_)),
      inspection_(
          reads_, [this] { return pasteURL_.trimmed(); }, std::move(recordHealth)),
      options_(reads_, defaultSettings_ ? defaultSettings_() : AppSettings::defaults()),
      playlist_(reads_) {
    // Set before any disk check can run, since checkDiskSpace() uses the checker without testing
    // it.
    if (!services_.diskSpace) services_.diskSpace = std::make_shared<LiveDiskSpaceChecker>();
    forwardChanges();
    // The explicit this-> is needed because the constructor's parameter of the same name hides the
    // method.
    connect(&inspection_, &LinkInspection::detailsShown, this,
            [this] { options_.chooseAmong(inspection_.availableQualities(), this->defaultQuality()); });
    // Clears more than the inspection: the trim, the requested quality and the listing belong to
    // the abandoned link as well.
    connect(&inspection_, &LinkInspection::overtaken, this, &PreviewViewModel::cancelPreview);
}

void PreviewViewModel::forwardChanges() {
    // Connects signal to signal, so a part's change reaches the form without a slot between. A
    // signal added to one of the parts stays unseen by the form until it gets a line here.
    const auto forward = [this](auto* part, auto partSignal, void (PreviewViewModel::*own)()) {
        connect(part, partSignal, this, own);
    };
    forward(&inspection_, &LinkInspection::previewURLChanged, &PreviewViewModel::previewURLChanged);
    forward(&inspection_, &LinkInspection::previewChanged, &PreviewViewModel::previewChanged);
    forward(&inspection_, &LinkInspection::isFetchingChanged, &PreviewViewModel::isFetchingPreviewChanged);
    forward(&inspection_, &LinkInspection::errorChanged, &PreviewViewModel::previewErrorChanged);
    forward(&inspection_, &LinkInspection::errorAdviceChanged, &PreviewViewModel::previewErrorAdviceChanged);
    forward(&inspection_, &LinkInspection::isErrorAgeGatedChanged, &PreviewViewModel::isPreviewErrorAgeGatedChanged);
    forward(&inspection_, &LinkInspection::availableQualitiesChanged, &PreviewViewModel::availableQualitiesChanged);
    forward(&inspection_, &LinkInspection::availableMaxHeightChanged, &PreviewViewModel::availableMaxHeightChanged);

    forward(&options_, &PreviewOptions::selectedQualityChanged, &PreviewViewModel::selectedQualityChanged);
    forward(&options_, &PreviewOptions::trimInChanged, &PreviewViewModel::trimInChanged);
    forward(&options_, &PreviewOptions::trimOutChanged, &PreviewViewModel::trimOutChanged);
    forward(&options_, &PreviewOptions::selectedAudioFormatChanged, &PreviewViewModel::selectedAudioFormatChanged);
    forward(&options_, &PreviewOptions::enableSponsorBlockChanged, &PreviewViewModel::enableSponsorBlockChanged);
    forward(&options_, &PreviewOptions::sponsorBlockUnavailableChanged,
            &PreviewViewModel::sponsorBlockUnavailableChanged);
    forward(&options_, &PreviewOptions::sponsorBlockActionChanged, &PreviewViewModel::sponsorBlockActionChanged);
    forward(&options_, &PreviewOptions::sponsorBlockCategoriesChanged,
            &PreviewViewModel::sponsorBlockCategoriesChanged);
    forward(&options_, &PreviewOptions::downloadSubtitlesChanged, &PreviewViewModel::downloadSubtitlesChanged);
    forward(&options_, &PreviewOptions::subtitleLanguageChanged, &PreviewViewModel::subtitleLanguageChanged);
    forward(&options_, &PreviewOptions::subtitleModeChanged, &PreviewViewModel::subtitleModeChanged);

    forward(&playlist_, &PlaylistListing::isCuratingChanged, &PreviewViewModel::isCuratingPlaylistChanged);
    forward(&playlist_, &PlaylistListing::isFetchingChanged, &PreviewViewModel::isFetchingPlaylistChanged);
    forward(&playlist_, &PlaylistListing::entriesChanged, &PreviewViewModel::playlistEntriesChanged);
    forward(&playlist_, &PlaylistListing::fetchErrorChanged, &PreviewViewModel::playlistFetchErrorChanged);
}

// --- Link tests ---

bool PreviewViewModel::isValidURL(const QString& text) {
    return WebLink::isValid(text);
}

bool PreviewViewModel::isPlaylistURL(const QString& text) {
    return LinkRules::isPlaylistURL(text);
}

int PreviewViewModel::insertedCharacterCount(const QString& oldText, const QString& newText) {
    return LinkRules::insertedCharacterCount(oldText, newText);
}

QString PreviewViewModel::whyNotALink(const QString& text) {
    // A count of 0 or 1 falls through to the general message: one link among other words is still
    // not a link by itself. Two links give "That's 2 links".
    const int links = LinkRules::linkCount(text);
    if (links > 1) return tr("That's %1 links. Paste one link at a time.").arg(links);
    return tr("That doesn't look like a link. Paste an http(s) video URL.");
}

// --- Preview ---

void PreviewViewModel::fetchPreview(const std::optional<QString>& url) {
    if (url) setPasteURL(*url);
    const QString link = pasteURL_.trimmed();
    // An empty field is no mistake, so the preview is cleared without an error.
    if (link.isEmpty()) {
        cancelPreview();
        return;
    }
    if (!isValidURL(link)) {
        // Clearing comes first so that it cannot wipe the message set next.
        cancelPreview();
        inspection_.setError(whyNotALink(link));
        return;
    }
    // The sheet may have been opened for this very link in the pause before its
    // details are read: that listing stays.
    const bool keepListing = playlist_.isCurating() && playlist_.link() == link;
    // Cached details need no engine run, but the previous link's state still has to go before they
    // are shown. Clearing also forgets the requested quality, so a request meant for the new link
    // must be made after this method, not before it.
    if (const std::optional<VideoMetadata> cached = inspection_.cachedMetadata(link)) {
        clearPreview(keepListing);
        inspection_.show(*cached, link);
        return;
    }
    // The same link with a fresh or running read returns before any clearing, which keeps its trim
    // bounds, requested quality and listing.
    if (inspection_.isFreshOrFetching(link)) return;

    clearPreview(keepListing);
    inspection_.start(link);
}

void PreviewViewModel::takeIncomingLink(const QString& link) {
    // The flag covers everything fetchPreview() triggers synchronously, signals included. The
    // earlier value is put back rather than false, so a nested call restores true and only the
    // outermost one ends the state.
    const bool outer = std::exchange(takingIncomingLink_, true);
    fetchPreview(link);
    takingIncomingLink_ = outer;
}

void PreviewViewModel::cancelPreview() {
    clearPreview(false);
}

void PreviewViewModel::prepareSmartDownload() {
    const QString link = pasteURL_.trimmed();
    // Three cases: details of another link are dropped and the default quality applies; details
    // shown for this link keep the quality chosen among its tiers; this link without details takes
    // the default unless a quality was requested. In the first case the request has just been
    // forgotten, so the default is certain to apply.
    if (inspection_.previewURL() != link)
        cancelPreview();
    else if (inspection_.preview())
        return;
    options_.takeDefaultQuality(defaultQuality());
}

DownloadQuality PreviewViewModel::defaultQuality() const {
    // Without a supplied default, 1080p stands in.
    return defaultQuality_ ? defaultQuality_() : DownloadQuality::tenEighty();
}

void PreviewViewModel::clearPreview(bool keepListing) {
    // The playlist is the only part a caller may keep. Trim and requested quality go each time,
    // because they were meant for one particular link.
    inspection_.cancel();
    options_.clearTrim();
    options_.forgetRequestedQuality();
    if (!keepListing) playlist_.cancel();
}

QList<DownloadQuality> PreviewViewModel::qualitiesToShow() const {
    const QList<DownloadQuality>& tiers = inspection_.availableQualities();
    // No tiers means none are known for this link, so the full general list is offered instead of
    // an empty picker.
    return tiers.isEmpty() ? DownloadQuality::allCases() : tiers;
}

// --- Options, duplicates, disk space ---

void PreviewViewModel::applyDefaultChanges(const AppSettings& previous, const AppSettings& current) {
    options_.applyDefaultChanges(previous, current);
    // The warning is about the folder downloads go to now.
    const QString folder = current.downloadFolder();
    // The settings' folder is compared first, so unrelated changes start no disk check.
    if (previous.downloadFolder() != folder) checkDiskSpace(folder);
}

void PreviewViewModel::clearAfterEnqueue(const AppSettings& settings) {
    // Comes before resetTo() because it clears the trim, which resetTo() leaves alone, and forgets
    // the requested quality, which setSelectedQuality() would otherwise replace and keep alive for
    // the next link.
    cancelPreview();
    setPasteURL(QString());
    // setPasteURL() refreshes the notices only when the text really changes and a queue is
    // supplied, so both are cleared here directly.
    if (duplicateActiveItem_) {
        duplicateActiveItem_.reset();
        emit duplicateActiveItemChanged();
    }
    publish(this, sameLinkCandidates_, {}, &PreviewViewModel::sameLinkCandidatesChanged);
    options_.resetTo(settings);
}

void PreviewViewModel::refreshDuplicateState(const QList<DownloadItem>& items, const std::optional<QString>& url) {
    // Computes the keys for callers that have none at hand; the other overload takes them
    // ready-made, which spares normalizing the whole queue at each report.
    refreshDuplicateState(items, DuplicateDownload::keysOf(items), url);
}

void PreviewViewModel::refreshDuplicateState(const QList<DownloadItem>& items, const QList<QString>& keys,
                                             const std::optional<QString>& url) {
    const QString link = url.value_or(pasteURL_);
    // The queue changes at every progress report, the library seldom: it is
    // asked again only for a link given here.
    if (url) refreshLibraryCopies(link);
    const QList<DuplicateDownload::Candidate> candidates =
        isValidURL(link) ? DuplicateDownload::candidates(link, items, keys) : QList<DuplicateDownload::Candidate>();
    publish(this, sameLinkCandidates_, candidates, &PreviewViewModel::sameLinkCandidatesChanged);

    std::optional<DownloadItem> active = checkDuplicateActive(link, items, keys);
    // When nothing visible has changed, the stored copy is left as it is. Its progress may
    // therefore lag behind the queue and should not be read as current.
    if (alike(duplicateActiveItem_, active)) return;
    duplicateActiveItem_ = std::move(active);
    emit duplicateActiveItemChanged();
}

std::optional<DownloadItem> PreviewViewModel::checkDuplicateActive(const QString& url,
                                                                   const QList<DownloadItem>& items) {
    return checkDuplicateActive(url, items, DuplicateDownload::keysOf(items));
}

// Row n of keys must be the key of row n of items, and keys must be at least as long, since at()
// requires a valid index.
std::optional<DownloadItem> PreviewViewModel::checkDuplicateActive(const QString& url, const QList<DownloadItem>& items,
                                                                   const QList<QString>& keys) {
    const QString link = url.trimmed();
    if (!isValidURL(link)) return std::nullopt;
    const QString key = DuplicateDownload::normalizeURL(link);
    for (qsizetype row = 0; row < items.size(); ++row) {
        // The first unfinished match wins and finished ones are passed over: with a completed copy
        // in row 0 and a running one in row 3, row 3 is returned.
        if (keys.at(row) == key && isUnfinished(items.at(row).status)) return items.at(row);
    }
    return std::nullopt;
}

std::optional<DuplicateDownload> PreviewViewModel::duplicate() const {
    // Works from the stored candidates and library copies together with the options as they stand
    // now, so a change of quality or trim alters the answer without asking the queue or library
    // again.
    return DuplicateDownload::resolve(sameLinkCandidates_, libraryCopies_, options_.selectedQuality(),
                                      options_.selectedAudioFormat(), options_.trimIn(), options_.trimOut());
}

std::optional<DuplicateDownload> PreviewViewModel::duplicateOf(const QString& link,
                                                               const DownloadOptions& options) const {
    // Unlike duplicate(), this asks the queue and library afresh and stores nothing, so it can
    // judge a link that is not in the field.
    if (!isValidURL(link)) return std::nullopt;
    QList<DuplicateDownload::Candidate> candidates;
    if (services_.queueItems) {
        const QList<DownloadItem> items = services_.queueItems();
        candidates = services_.queueKeys ? DuplicateDownload::candidates(link, items, services_.queueKeys())
                                         : DuplicateDownload::candidates(link, items);
    }
    // A video download carries no audio format, because forDownload() removes it; mp3 is the same
    // fallback that selectedAudioFormat() uses.
    return DuplicateDownload::resolve(candidates, libraryCopiesOf(link), options.quality,
                                      options.audioFormat.value_or(AudioFormat::mp3), options.trimIn, options.trimOut);
}

void PreviewViewModel::checkDiskSpace(const QString& destinationPath) {
    // Numbers the check so that only the newest one may publish. If the folder changes from a slow
    // drive to a fast one, the slow answer arrives last with an old number and is dropped.
    const quint64 id = ++diskCheckID_;
    // The worker gets its own shared pointer, so the checker stays alive for the whole check
    // without touching this object.
    std::shared_ptr<const DiskSpaceChecking> checker = services_.diskSpace;
    reads_.run<std::optional<qint64>>(
        [checker, destinationPath] { return checker->availableFreeBytes(destinationPath); },
        [this, id](std::optional<qint64> free) {
            if (id != diskCheckID_) return;
            std::optional<QString> warning;
            // An unknown amount gives no warning, and exactly the threshold is still enough. The
            // empty value is published too, which removes an earlier warning. A negative amount is
            // displayed as 0.
            if (free && *free < lowDiskSpaceThreshold)
                warning = tr("Low disk space on download drive: only %1 free (%2 required).")
                              .arg(DownloadFormat::bytes(std::max<qint64>(0, *free)),
                                   DownloadFormat::bytes(lowDiskSpaceThreshold));
            publish(this, lowDiskSpaceWarning_, warning, &PreviewViewModel::lowDiskSpaceWarningChanged);
        });
}

bool PreviewViewModel::needsBrowserSignIn() const {
    if (!inspection_.isErrorAgeGated()) return false;
    // Without a settings function no cookie source can be configured, which counts the same as
    // having chosen none.
    return !defaultSettings_ || defaultSettings_().browserCookieSource() == BrowserCookieSource::none;
}

void PreviewViewModel::queueItemsChanged() {
    // Passing no link means the current text is used and the library is not asked, which keeps
    // frequent progress reports cheap.
    refreshFromQueue(std::nullopt);
}

void PreviewViewModel::libraryChanged() {
    refreshLibraryCopies(pasteURL_);
}

QList<LibraryEntry> PreviewViewModel::libraryCopiesOf(const QString& link) const {
    // Without a library, or for text that is no link, the list is empty, so refreshLibraryCopies()
    // clears the copies of the previous link.
    if (!services_.libraryCopies || !isValidURL(link)) return {};
    return services_.libraryCopies(link.trimmed());
}

void PreviewViewModel::refreshLibraryCopies(const QString& link) {
    publish(this, libraryCopies_, libraryCopiesOf(link), &PreviewViewModel::libraryCopiesChanged);
}

void PreviewViewModel::refreshFromQueue(const std::optional<QString>& url) {
    if (!services_.queueItems) return;
    const QList<DownloadItem> items = services_.queueItems();
    // Ready-made keys are used when the queue supplies them; they must describe the same items, in
    // the same order, as the list just taken.
    if (services_.queueKeys)
        refreshDuplicateState(items, services_.queueKeys(), url);
    else
        refreshDuplicateState(items, url);
}

// --- Playlist ---

void PreviewViewModel::fetchPlaylist() {
    // Trimmed the same way as in fetchPreview(), which compares its own link with the listing's to
    // decide whether the open sheet stays.
    const QString link = pasteURL_.trimmed();
    if (!isValidURL(link)) return;
    playlist_.fetch(link);
}

// --- Published state ---

void PreviewViewModel::setWaitingLinkCount(int count) {
    // A negative count is published as 0.
    publish(this, waitingLinkCount_, std::max(0, count), &PreviewViewModel::waitingLinkCountChanged);
}

void PreviewViewModel::setPasteURL(const QString& text) {
    // Setting the same text again does nothing, so fetchPreview() can pass a link already in the
    // field without repeating the signal and the lookups.
    if (pasteURL_ == text) return;
    pasteURL_ = text;
    emit pasteURLChanged();
    // Asked here directly because refreshFromQueue() returns early when there is no queue, and
    // library copies must follow the text even then.
    refreshLibraryCopies(pasteURL_);
    refreshFromQueue(pasteURL_);
}

}  // namespace quorvel

/*
 * Holds the state behind the download form: the link, its details, the options, duplicate notices,
 * the disk-space warning and the playlist entries. Slow work goes through runRead, which computes
 * in the background and posts the answer to the main-thread executor, where publish stores it and
 * signals a change. Engine reads go through startEngineRead, which adds a stop token and a cookie
 * source fixed at the start. Request numbers and stop tokens let the finish methods drop overtaken
 * answers. A new preview or playlist read first cancels the earlier one, and applyPreview then
 * settles the quality against the tiers of the video.
 */
#include "PreviewViewModel.h"

#include "BinaryResolving.h"
#include "DefaultDiskSpaceChecker.h"
#include "DiskSpacePolicy.h"
#include "DownloadErrorPresenter.h"
#include "DownloadFormat.h"
#include "LiveMainThreadExecutor.h"
#include "ProcessRunning.h"
#include "WebLink.h"
#include "YtDlpCommandLines.h"
#include "YtDlpService.h"

#include <QSet>
#include <QStringView>
#include <QTextBoundaryFinder>
#include <QUrl>

#include <algorithm>
#include <thread>
#include <type_traits>

namespace quorvel {

// Taken from DiskSpacePolicy rather than set here, so a change to the headroom there also moves
// the form's warning.
const qint64 PreviewViewModel::lowDiskSpaceThreshold = DiskSpacePolicy::minimumHeadroomBytes;

namespace {

// How a site's links mark a playlist or collection, from the lower-cased path and query.
using PlaylistRule = bool (*)(const QString& path, const QString& query);

// A link to one video inside a playlist counts too: the query "v=abc&list=xyz" contains "list=",
// so the answer is true although the path is only "/watch".
bool videoSitePlaylist(const QString& path, const QString& query) {
    return query.contains(QLatin1String("list=")) || path.contains(QLatin1String("/playlist"));
}

// The query plays no part here: "/artist/sets/name" is a playlist, while "/artist/track?list=1" is
// not.
bool audioSitePlaylist(const QString& path, const QString&) {
    return path.contains(QLatin1String("/sets/"));
}

bool otherSitePlaylist(const QString& path, const QString& query) {
    return path.contains(QLatin1String("/playlist")) || path.contains(QLatin1String("/album/")) ||
           query.contains(QLatin1String("list="));
}

// Matched as parts of the lower-cased host, first match wins: the main video
// site under any of its country domains and its short-link host, and the audio site.
struct SiteRule {
    // Must be written in lower case, because the host is lower-cased before a case-sensitive
    // search for this text.
    QLatin1StringView hostFragment;
    PlaylistRule isPlaylist;
};
// The first matching entry gives the final answer, even when that answer is no; the link does not
// go on to otherSitePlaylist.
constexpr SiteRule kPlaylistSites[] = {
    {QLatin1StringView("youtube."), videoSitePlaylist},
    {QLatin1StringView("youtu.be"), videoSitePlaylist},
    {QLatin1StringView("soundcloud.com"), audioSitePlaylist},
};

// Splits the text into what a reader sees as single characters, so an emoji made of several code
// units is one element. The views point into the text, which must therefore outlive the list; do
// not pass a temporary string.
QList<QStringView> graphemes(const QString& text) {
    QList<QStringView> clusters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // toNextBoundary returns -1 once there is no further boundary, which ends the loop; an empty
    // text gives an empty list.
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        clusters.append(QStringView(text).mid(start, end - start));
        start = end;
    }
    return clusters;
}

// Two active duplicates look the same to the form: the same item, title,
// quality and paused state. Progress alone must not republish the notice.
bool alike(const std::optional<DownloadItem>& a, const std::optional<DownloadItem>& b) {
    // Two missing items are alike; a missing and a present one are not, so a notice that appears
    // or goes away is still announced.
    if (!a || !b) return !a && !b;
    return a->id == b->id && a->displayTitle() == b->displayTitle() && a->quality == b->quality &&
           a->status.isPaused() == b->status.isPaused();
}

// The offered tier a quality stands for. A video's own tiers are custom heights,
// so a named 720p is its 720 tier.
std::optional<DownloadQuality> tierMatching(const QList<DownloadQuality>& tiers, const DownloadQuality& quality) {
    const auto found =
        std::find_if(tiers.cbegin(), tiers.cend(), [&](const DownloadQuality& tier) { return tier.matches(quality); });
    return found == tiers.cend() ? std::nullopt : std::optional<DownloadQuality>(*found);
}

bool isUnfinished(const DownloadStatus& status) {
    return status.kind != DownloadStatus::Kind::completed && !status.isUnsuccessful();
}

}  // namespace

// The missing services are filled in first, because refreshSponsorBlockSupport at the end already
// needs the background runner and the main-thread executor. The options are assigned directly from
// one copy of the settings, without change signals.
PreviewViewModel::PreviewViewModel(std::shared_ptr<BinaryResolving> binaryResolver,
                                   std::shared_ptr<ProcessRunning> runner,
                                   std::function<DownloadQuality()> defaultQuality,
                                   std::function<void(bool)> recordHealth, std::function<AppSettings()> defaultSettings,
                                   Services services, QObject* parent)
    : QObject(parent),
      binaryResolver_(std::move(binaryResolver)),
      runner_(std::move(runner)),
      defaultQuality_(std::move(defaultQuality)),
      recordHealth_(std::move(recordHealth)),
      defaultSettings_(std::move(defaultSettings)),
      services_(std::move(services)) {
    if (!services_.mainThread) services_.mainThread = std::make_shared<LiveMainThreadExecutor>();
    // The thread is detached, so nothing waits for it and it may outlive this model. Work handed
    // to it must own what it uses, such as shared pointers and copied strings, and must not reach
    // for members.
    if (!services_.runInBackground)
        services_.runInBackground = [](std::function<void()> work) { std::thread(std::move(work)).detach(); };
    if (!services_.diskSpace) services_.diskSpace = std::make_shared<DefaultDiskSpaceChecker>();

    const AppSettings settings = defaultSettings_ ? defaultSettings_() : AppSettings::defaults();
    selectedQuality_ = settings.defaultQuality;
    selectedAudioFormat_ = settings.defaultAudioFormat;
    enableSponsorBlock_ = settings.enableSponsorBlockByDefault;
    sponsorBlockAction_ = settings.sponsorBlockAction;
    sponsorBlockCategories_ = settings.sponsorBlockCategories;
    downloadSubtitles_ = settings.downloadSubtitlesByDefault;
    subtitleLanguage_ = settings.defaultSubtitleLanguage;
    subtitleMode_ = settings.defaultSubtitleMode;

    refreshSponsorBlockSupport();
}

// Asks running engine reads to stop but does not wait for them. An answer that still comes in is
// dropped by runRead's token. The disk-space and sponsor-segment checks have no stop token and
// rely on that alone.
PreviewViewModel::~PreviewViewModel() {
    if (previewTask_) previewTask_->request_stop();
    if (playlistTask_) playlistTask_->request_stop();
}

// Stores a value and signals it only if it differs, so callers may publish freely without causing
// repeated updates. The type is deduced from the field alone, which lets callers pass {} or
// std::nullopt as the value. The field is set before the signal, so slots already read the new
// value.
template <class T>
void PreviewViewModel::publish(T& field, const std::type_identity_t<T>& value, void (PreviewViewModel::*changed)()) {
    if (field == value) return;
    field = value;
    emit(this->*changed)();
}

// Runs work in the background and done through the main-thread executor. Work must not touch the
// model; done may, because it runs only while the model's token is alive. The token is held weakly
// here, so a pending read does not keep it alive.
template <class T>
void PreviewViewModel::runRead(std::function<T()> work, std::function<void(T)> done) {
    std::weak_ptr<int> alive = alive_;
    std::shared_ptr<MainThreadExecutor> mainThread = services_.mainThread;
    services_.runInBackground([work = std::move(work), done = std::move(done), alive, mainThread]() mutable {
        T answer = work();
        mainThread->post([alive, done = std::move(done), answer = std::move(answer)]() mutable {
            // This test protects done only if the model is destroyed on the same thread: then it
            // cannot vanish between the test and the call.
            if (alive.expired()) return;
            done(std::move(answer));
        });
    });
}

// Starts a read that needs the engine and returns its stop handle. The resolver, runner, token and
// cookie source are copied into the job, so a settings change during the read does not affect it.
// The outcome also carries that cookie source, which lets an error be explained against the
// sign-in really used.
template <class T, class Read>
PreviewViewModel::TaskHandle PreviewViewModel::startEngineRead(
    Read read, std::function<void(ReadOutcome<T>, const TaskHandle&)> done) {
    auto task = std::make_shared<std::stop_source>();
    std::function<ReadOutcome<T>()> work = [resolver = binaryResolver_, runner = runner_,
                                            cookies = currentCookieSource(), stop = task->get_token(), read] {
        ReadOutcome<T> outcome;
        outcome.cookies = cookies;
        // Overtaken before it started (a burst of edits): not even the engine's checksum.
        if (stop.stop_requested()) {
            outcome.cancelled = true;
            return outcome;
        }
        const SidecarResolution engine = resolver->ytDlpPath();
        if (!engine) {
            // A lookup can end without an engine by failing or by being cancelled; the error is
            // read only in the first case, and a cancelled outcome is later dropped without a
            // message.
            outcome.failure = engine.isFailure() ? engine.error().description() : QString();
            outcome.cancelled = engine.isCancelled();
            return outcome;
        }
        const Result<T, YtDlpService::YtDlpError> answer = read(engine.value().path, cookies, *runner, *resolver, stop);
        if (answer.isOk())
            outcome.value = answer.value();
        else if (answer.isCancelled())
            outcome.cancelled = true;
        else {
            outcome.failure = answer.error().errorDescription();
            outcome.countsAgainstEngine = answer.error().countsAgainstEngine();
            outcome.engineOutput = answer.error().engineOutput();
        }
        return outcome;
    };
    // The handle travels with the answer, so the finish method can ask whether this very read was
    // stopped, even after the member holds a newer handle or none.
    runRead<ReadOutcome<T>>(std::move(work),
                            [task, done = std::move(done)](ReadOutcome<T> outcome) { done(std::move(outcome), task); });
    return task;
}

// --- Link tests ---

bool PreviewViewModel::isValidURL(const QString& text) {
    return WebLink::isValid(text);
}

// Judges by the link's text alone, without any network read. A link without a scheme, such as
// "youtube.com/watch?list=x", parses with an empty host and falls to the plain search at the end,
// which is case-sensitive and knows fewer signs.
bool PreviewViewModel::isPlaylistURL(const QString& text) {
    const QString trimmed = text.trimmed();
    const QUrl url(trimmed);
    if (url.isValid() && !url.host().isEmpty()) {
        const QString host = url.host().toLower();
        const QString path = url.path().toLower();
        const QString query = url.query().toLower();
        for (const SiteRule& site : kPlaylistSites) {
            if (host.contains(site.hostFragment)) return site.isPlaylist(path, query);
        }
        return otherSitePlaylist(path, query);
    }
    return trimmed.contains(QLatin1String("list=")) || trimmed.contains(QLatin1String("/playlist"));
}

// Counts the characters of the new text that lie between the start and the end it shares with the
// old one. From "abc" to "abXYc" the shared start is 2 and the shared end 1, so 5 - 2 - 1 = 2 were
// inserted. Outer spaces are ignored.
int PreviewViewModel::insertedCharacterCount(const QString& oldText, const QString& newText) {
    const QString oldTrimmed = oldText.trimmed();
    const QString newTrimmed = newText.trimmed();
    const QList<QStringView> before = graphemes(oldTrimmed);
    const QList<QStringView> after = graphemes(newTrimmed);
    qsizetype prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) ++prefix;
    qsizetype suffix = 0;
    // The suffix may not run into the prefix, or repeated characters would count twice: from "aa"
    // to "aaa" the prefix is 2, no suffix is left to match, and the result is 1.
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    return static_cast<int>(std::max<qsizetype>(0, after.size() - prefix - suffix));
}

// --- Preview ---

void PreviewViewModel::fetchPreview(const std::optional<QString>& url) {
    // A given link replaces the form's text first, so the rest works from one source and
    // finishPreviewRead can later compare the answer with that text. Blank and invalid links also
    // end the read in progress and clear its details.
    if (url) setPasteURL(*url);
    const QString link = pasteURL_.trimmed();
    if (link.isEmpty()) {
        cancelPreview();
        return;
    }
    if (!isValidURL(link)) {
        cancelPreview();
        publish(previewError_, tr("That doesn't look like a link. Paste an http(s) video URL."),
                &PreviewViewModel::previewErrorChanged);
        return;
    }
    if (const auto cached = previewCache_.constFind(link); cached != previewCache_.constEnd()) {
        // Copied before cancelPreview, whose signals may run slots that change the cache and
        // invalidate the iterator.
        const VideoMetadata details = *cached;
        cancelPreview();
        applyPreview(details, link);
        return;
    }
    // Asking again for the link already shown or being read changes nothing, so its trim points
    // and requested quality stay.
    if (isPreviewFreshOrFetching(link)) return;

    cancelPreview();
    // Must be taken after cancelPreview, which raises the number; an earlier copy would make this
    // read look overtaken from the start.
    const quint64 id = previewRequestID_;
    // The link and the busy flag are set before the read starts, so even an executor that answers
    // at once finds them in place and its final false is not overwritten.
    publish(previewURL_, link, &PreviewViewModel::previewURLChanged);
    publish(isFetchingPreview_, true, &PreviewViewModel::isFetchingPreviewChanged);

    previewTask_ = startEngineRead<VideoMetadata>(
        [link](const QString& engine, std::optional<BrowserCookieSource> cookies, ProcessRunning& runner,
               BinaryResolving& resolver, std::stop_token stop) {
            return YtDlpService::fetchMetadata(link, engine, cookies, runner, resolver, stop);
        },
        [this, id, link](ReadOutcome<VideoMetadata> outcome, const TaskHandle& task) {
            finishPreviewRead(id, link, task, std::move(outcome));
        });
}

void PreviewViewModel::finishPreviewRead(quint64 id, const QString& link, const TaskHandle& task,
                                         ReadOutcome<VideoMetadata> outcome) {
    // Both tests matter: the handle tells that this read was stopped, the number that another
    // request or a cancel came after it. An overtaken answer must leave the busy flag alone, since
    // it may already belong to a newer read.
    const auto isCurrent = [&] { return !task->stop_requested() && previewRequestID_ == id; };
    if (outcome.cancelled || !isCurrent()) return;
    if (pasteURL_.trimmed() != link) {
        // The link was replaced by a writer that did not cancel this read: end
        // the read, or its spinner would never stop and the link could never be
        // read again.
        cancelPreview();
        return;
    }

    if (outcome.value) {
        cachePreview(*outcome.value, link);
        applyPreview(*outcome.value, link);
        if (recordHealth_) recordHealth_(true);
    } else {
        // After a failure no tiers are known, so qualitiesToShow falls back to the general list.
        // The selected quality is left as it was.
        publish(availableQualities_, {}, &PreviewViewModel::availableQualitiesChanged);
        publish(availableMaxHeight_, std::nullopt, &PreviewViewModel::availableMaxHeightChanged);
        const QString& message = outcome.failure;
        const bool ageGated = DownloadErrorPresenter::isAgeGated(outcome.engineOutput);
        // Published before the message, so a slot reacting to the new error text already sees the
        // right age-gate flag.
        publish(isPreviewErrorAgeGated_, ageGated, &PreviewViewModel::isPreviewErrorAgeGatedChanged);
        DownloadErrorPresenter::Presentation presentation;
        if (ageGated)
            presentation = DownloadErrorPresenter::present(outcome.engineOutput, outcome.cookies);
        else if (DownloadErrorPresenter::isAgeGated(message))
            // Our own sentence names an age gate only as one possibility: it stands as written.
            presentation = {message, std::nullopt, message};
        else
            presentation = DownloadErrorPresenter::present(message, outcome.cookies);
        publish(previewError_, presentation.summary, &PreviewViewModel::previewErrorChanged);
        publish(previewErrorAdvice_, presentation.advice, &PreviewViewModel::previewErrorAdviceChanged);
        // Failures that do not count against the engine are not recorded, so they leave the health
        // record as it was.
        if (recordHealth_ && outcome.countsAgainstEngine) recordHealth_(false);
    }
    // Asked again because the signals above may have run slots that cancelled this read or began
    // another, whose busy flag must stay on.
    if (isCurrent()) publish(isFetchingPreview_, false, &PreviewViewModel::isFetchingPreviewChanged);
}

// Shows details from a finished read or from the cache, then fits the selected quality to them.
// previewChanged is emitted without a comparison and before the tiers are published, so a slot on
// it may still see the previous tiers.
void PreviewViewModel::applyPreview(const VideoMetadata& details, const QString& link) {
    publish(previewURL_, link, &PreviewViewModel::previewURLChanged);
    preview_ = details;
    emit previewChanged();

    const QList<qint64> heights = details.videoHeights();
    const QList<DownloadQuality> tiers =
        DownloadQuality::availableTiers(heights, details.formats.has_value(), details.hasAudioStream());
    // Takes the first height as the greatest, so it depends on videoHeights listing the tallest
    // first.
    publish(availableMaxHeight_, heights.isEmpty() ? std::nullopt : std::optional<qint64>(heights.first()),
            &PreviewViewModel::availableMaxHeightChanged);
    publish(availableQualities_, tiers, &PreviewViewModel::availableQualitiesChanged);

    const DownloadQuality preferred = defaultQuality_ ? defaultQuality_() : DownloadQuality::tenEighty();
    std::optional<DownloadQuality> chosen;
    // The order of preference is the request, the default, the current selection, then the first
    // tier. With tiers 720 and 480, no request, a default of 1080 and a selection of 480, the
    // result is 480; had the selection been 1080 as well, it would be 720.
    if (requestedQuality_) chosen = tierMatching(tiers, *requestedQuality_);
    if (!chosen) chosen = tierMatching(tiers, preferred);
    if (!chosen) chosen = tierMatching(tiers, selectedQuality_);
    // Without tiers (formats not probed) a request still stands.
    if (!chosen) chosen = tiers.isEmpty() ? requestedQuality_.value_or(preferred) : tiers.first();
    // Published directly and not through setSelectedQuality, which would overwrite a standing
    // request with the tier found for this video.
    publish(selectedQuality_, *chosen, &PreviewViewModel::selectedQualityChanged);
}

// Keeps the cache within its limit by dropping the link stored longest ago. Storing a link again
// moves it to the end; merely reading it does not. The old position is removed first, or a later
// eviction through it would delete the newer details.
void PreviewViewModel::cachePreview(const VideoMetadata& details, const QString& link) {
    previewCache_.insert(link, details);
    previewCacheOrder_.removeAll(link);
    previewCacheOrder_.append(link);
    while (previewCacheOrder_.size() > previewCacheLimit) previewCache_.remove(previewCacheOrder_.takeFirst());
}

// Returns the preview to its empty state: details, error, tiers, trim points and requested
// quality, and it stops a playlist read too. The link text and the selected quality stay. A
// request made before this call is lost, so requestQuality belongs after fetchPreview.
void PreviewViewModel::cancelPreview() {
    if (previewTask_) previewTask_->request_stop();
    previewTask_.reset();
    // Raised even when no read is running, so an answer already posted to the main thread no
    // longer matches its number.
    ++previewRequestID_;
    publish(isFetchingPreview_, false, &PreviewViewModel::isFetchingPreviewChanged);
    if (preview_) {
        preview_.reset();
        emit previewChanged();
    }
    publish(previewURL_, std::nullopt, &PreviewViewModel::previewURLChanged);
    publish(previewError_, std::nullopt, &PreviewViewModel::previewErrorChanged);
    publish(isPreviewErrorAgeGated_, false, &PreviewViewModel::isPreviewErrorAgeGatedChanged);
    publish(previewErrorAdvice_, std::nullopt, &PreviewViewModel::previewErrorAdviceChanged);
    publish(availableQualities_, {}, &PreviewViewModel::availableQualitiesChanged);
    publish(availableMaxHeight_, std::nullopt, &PreviewViewModel::availableMaxHeightChanged);
    setTrimIn(std::nullopt);
    setTrimOut(std::nullopt);
    requestedQuality_.reset();
    cancelPlaylistFetch();
}

// After a failed read the link is still stored, but there are no details and the busy flag is off,
// so this is false and the same link can be tried again.
bool PreviewViewModel::isPreviewFreshOrFetching(const QString& trimmedLink) const {
    return previewURL_ == trimmedLink && (preview_.has_value() || isFetchingPreview_);
}

std::optional<VideoMetadata> PreviewViewModel::cachedMetadata(const QString& link) const {
    const auto found = previewCache_.constFind(link);
    if (found == previewCache_.constEnd()) return std::nullopt;
    return *found;
}

QList<DownloadQuality> PreviewViewModel::qualitiesToShow() const {
    return availableQualities_.isEmpty() ? DownloadQuality::allCases() : availableQualities_;
}

// Looks up ffprobe in the background, starting from the ffmpeg path if there is one, and marks
// sponsor-segment handling unavailable when none is found. A failed ffmpeg lookup does not end the
// check; it goes on without a path.
void PreviewViewModel::refreshSponsorBlockSupport() {
    std::shared_ptr<BinaryResolving> resolver = binaryResolver_;
    runRead<bool>(
        [resolver] {
            const SidecarResolution ffmpeg = resolver->ffmpegPath();
            const std::optional<QString> path = ffmpeg ? std::optional<QString>(ffmpeg.value().path) : std::nullopt;
            return !YtDlpService::ffprobePath(path, *resolver).has_value();
        },
        [this](bool unavailable) {
            publish(sponsorBlockUnavailable_, unavailable, &PreviewViewModel::sponsorBlockUnavailableChanged);
        });
}

// Asks the settings anew on each call, so the next read uses a sign-in chosen since the last one.
// Without a settings source there is no cookie source at all.
std::optional<BrowserCookieSource> PreviewViewModel::currentCookieSource() const {
    if (!defaultSettings_) return std::nullopt;
    return defaultSettings_().browserCookieSource;
}

// --- Options, duplicates, disk space ---

void PreviewViewModel::syncWithSettings(const AppSettings& settings) {
    // Covers the audio format and sponsor-segment options only; quality and subtitle choices made
    // in the form stay as they are.
    setSelectedAudioFormat(settings.defaultAudioFormat);
    setEnableSponsorBlock(settings.enableSponsorBlockByDefault);
    setSponsorBlockAction(settings.sponsorBlockAction);
    setSponsorBlockCategories(settings.sponsorBlockCategories);
}

// Carries over only the defaults that differ between the two settings, so a choice made in the
// form survives an unrelated change. If the user picked 480p and only the default audio format
// changes, the quality remains 480p.
void PreviewViewModel::applyDefaultChanges(const AppSettings& previous, const AppSettings& current) {
    if (previous.defaultQuality != current.defaultQuality) setSelectedQuality(current.defaultQuality);
    if (previous.defaultAudioFormat != current.defaultAudioFormat) setSelectedAudioFormat(current.defaultAudioFormat);
    if (previous.enableSponsorBlockByDefault != current.enableSponsorBlockByDefault)
        setEnableSponsorBlock(current.enableSponsorBlockByDefault);
    if (previous.sponsorBlockAction != current.sponsorBlockAction) setSponsorBlockAction(current.sponsorBlockAction);
    if (previous.sponsorBlockCategories != current.sponsorBlockCategories)
        setSponsorBlockCategories(current.sponsorBlockCategories);
    if (previous.downloadSubtitlesByDefault != current.downloadSubtitlesByDefault)
        setDownloadSubtitles(current.downloadSubtitlesByDefault);
    if (previous.defaultSubtitleLanguage != current.defaultSubtitleLanguage)
        setSubtitleLanguage(current.defaultSubtitleLanguage);
    if (previous.defaultSubtitleMode != current.defaultSubtitleMode) setSubtitleMode(current.defaultSubtitleMode);
    // The warning is about the folder downloads go to now.
    const QString folder = current.downloadFolder();
    if (previous.downloadFolder() != folder) checkDiskSpace(folder);
}

// Readies the form for the next link. cancelPreview comes first because it drops the requested
// quality; otherwise setSelectedQuality would turn the default into a standing request.
void PreviewViewModel::clearAfterEnqueue(const AppSettings& settings) {
    cancelPreview();
    setPasteURL(QString());
    // Cleared here as well, since setPasteURL refreshes the duplicates only when the text changes
    // and a source of queue items exists.
    if (duplicateActiveItem_) {
        duplicateActiveItem_.reset();
        emit duplicateActiveItemChanged();
    }
    publish(sameLinkCandidates_, {}, &PreviewViewModel::sameLinkCandidatesChanged);
    setSelectedQuality(settings.defaultQuality);
    setSelectedAudioFormat(settings.defaultAudioFormat);
    setEnableSponsorBlock(settings.enableSponsorBlockByDefault);
    setSponsorBlockAction(settings.sponsorBlockAction);
    setSponsorBlockCategories(settings.sponsorBlockCategories);
    setDownloadSubtitles(settings.downloadSubtitlesByDefault);
    setSubtitleLanguage(settings.defaultSubtitleLanguage);
    setSubtitleMode(settings.defaultSubtitleMode);
}

// Asks the function that formats the section itself, so this test and the formatter cannot
// disagree on which trim points count as a trim.
bool PreviewViewModel::subtitlesBlockedByTrim() const {
    return YtDlpService::formatDownloadSection(trimIn_, trimOut_).has_value();
}

// Updates two separate results: the items that share the link, from which duplicate picks later,
// and the one still unfinished. A link that is not valid empties both.
void PreviewViewModel::refreshDuplicateState(const QList<DownloadItem>& items, const std::optional<QString>& url) {
    const QString link = url.value_or(pasteURL_);
    const QList<DuplicateDownload::Candidate> candidates =
        isValidURL(link) ? DuplicateDownload::candidates(link, items) : QList<DuplicateDownload::Candidate>();
    publish(sameLinkCandidates_, candidates, &PreviewViewModel::sameLinkCandidatesChanged);

    std::optional<DownloadItem> active = checkDuplicateActive(link, items);
    // The stored copy is left untouched when the items look alike, so its progress can lag behind
    // the queue.
    if (alike(duplicateActiveItem_, active)) return;
    duplicateActiveItem_ = std::move(active);
    emit duplicateActiveItemChanged();
}

// Returns the first unfinished item, in list order, whose normalized link equals that of the given
// one. Completed and unsuccessful items are passed over, so they do not raise the active notice.
std::optional<DownloadItem> PreviewViewModel::checkDuplicateActive(const QString& url,
                                                                   const QList<DownloadItem>& items) {
    const QString link = url.trimmed();
    if (!isValidURL(link)) return std::nullopt;
    const QString key = DuplicateDownload::normalizeURL(link);
    for (const DownloadItem& item : items) {
        if (isUnfinished(item.status) && DuplicateDownload::normalizeURL(item.url) == key) return item;
    }
    return std::nullopt;
}

// Worked out on each call from the stored candidates and the current quality, audio format and
// trim points, so a changed option can change the answer without another look through the queue.
std::optional<DuplicateDownload> PreviewViewModel::duplicate() const {
    return DuplicateDownload::resolve(sameLinkCandidates_, selectedQuality_, selectedAudioFormat_, trimIn_, trimOut_);
}

// Checks may finish out of order, for example when the folder changes twice quickly. With numbers
// 1 and 2 handed out, the answer to 1 finds 2 current and is dropped, whichever comes first.
void PreviewViewModel::checkDiskSpace(const QString& destinationPath) {
    const quint64 id = ++diskCheckID_;
    std::shared_ptr<const DiskSpaceChecking> checker = services_.diskSpace;
    runRead<std::optional<qint64>>([checker, destinationPath] { return checker->availableFreeBytes(destinationPath); },
                                   [this, id](std::optional<qint64> free) {
                                       if (id != diskCheckID_) return;
                                       // Stays empty when there is enough room or the free space
                                       // is unknown, and publishing it then removes an earlier
                                       // warning. A negative figure is shown as zero.
                                       std::optional<QString> warning;
                                       if (free && *free < lowDiskSpaceThreshold)
                                           warning = tr("Low disk space on download drive: only %1 free (%2 "
                                                        "required).")
                                                         .arg(DownloadFormat::bytes(std::max<qint64>(0, *free)),
                                                              DownloadFormat::bytes(lowDiskSpaceThreshold));
                                       publish(lowDiskSpaceWarning_, warning,
                                               &PreviewViewModel::lowDiskSpaceWarningChanged);
                                   });
}

// Changes the message alone; the age-gate flag and the advice keep their values.
void PreviewViewModel::setPreviewError(const std::optional<QString>& message) {
    publish(previewError_, message, &PreviewViewModel::previewErrorChanged);
}

// Looks at the settings of the moment, so it turns false as soon as a browser is chosen, even
// while the age-gate error is still shown.
bool PreviewViewModel::needsBrowserSignIn() const {
    if (!isPreviewErrorAgeGated_) return false;
    return !defaultSettings_ || defaultSettings_().browserCookieSource == BrowserCookieSource::none;
}

void PreviewViewModel::queueItemsChanged() {
    if (services_.queueItems) refreshDuplicateState(services_.queueItems());
}

// --- Playlist ---

void PreviewViewModel::fetchPlaylist() {
    const QString link = pasteURL_.trimmed();
    if (!isValidURL(link)) return;
    // Runs before the new number is read, since it raises it. An invalid link has already returned
    // above, leaving a running read and the listed entries untouched.
    cancelPlaylistFetch();
    const quint64 id = playlistRequestID_;
    publish(isFetchingPlaylist_, true, &PreviewViewModel::isFetchingPlaylistChanged);
    publish(playlistFetchError_, std::nullopt, &PreviewViewModel::playlistFetchErrorChanged);
    publish(playlistEntries_, {}, &PreviewViewModel::playlistEntriesChanged);
    // The curating flag comes last, so whoever reacts to the opening sheet finds the reading under
    // way, with no old entries and no old error.
    publish(isCuratingPlaylist_, true, &PreviewViewModel::isCuratingPlaylistChanged);

    playlistTask_ = startEngineRead<QList<FlatPlaylistEntry>>(
        [link](const QString& engine, std::optional<BrowserCookieSource> cookies, ProcessRunning& runner,
               BinaryResolving& resolver, std::stop_token stop) {
            return YtDlpService::fetchFlatPlaylist(link, engine, playlistEntryLimit, cookies, runner, resolver, stop);
        },
        [this, id](ReadOutcome<QList<FlatPlaylistEntry>> outcome, const TaskHandle& task) {
            finishPlaylistRead(id, task, std::move(outcome));
        });
}

void PreviewViewModel::finishPlaylistRead(quint64 id, const TaskHandle& task,
                                          ReadOutcome<QList<FlatPlaylistEntry>> outcome) {
    // The number and the handle decide alone whether the answer still counts; unlike the preview
    // read, the current link text is not compared.
    if (outcome.cancelled || task->stop_requested() || playlistRequestID_ != id) return;
    // Entries or error go out before the busy flag drops, so a slot on that flag sees the result.
    // An empty playlist publishes no entry change, because the list was already emptied at the
    // start.
    if (outcome.value)
        publish(playlistEntries_, *outcome.value, &PreviewViewModel::playlistEntriesChanged);
    else
        publish(playlistFetchError_, outcome.failure, &PreviewViewModel::playlistFetchErrorChanged);
    publish(isFetchingPlaylist_, false, &PreviewViewModel::isFetchingPlaylistChanged);
}

// Stops the read but leaves the entries, the error and the curating flag alone, so cancelling does
// not by itself close the sheet.
void PreviewViewModel::cancelPlaylistFetch() {
    if (playlistTask_) playlistTask_->request_stop();
    playlistTask_.reset();
    ++playlistRequestID_;
    publish(isFetchingPlaylist_, false, &PreviewViewModel::isFetchingPlaylistChanged);
}

// Pairs each listed entry with its zero-based position in the whole playlist, not in the filtered
// list. Entries sharing an id are listed together: with ids A, B, C, B and one B in the filtered
// list, positions 1 and 3 come back.
QList<QPair<int, FlatPlaylistEntry>> PreviewViewModel::listedPlaylistEntries(const QList<FlatPlaylistEntry>& entries,
                                                                             const QList<FlatPlaylistEntry>& filtered) {
    QSet<QString> shown;
    for (const FlatPlaylistEntry& entry : filtered) shown.insert(entry.stableId);
    QList<QPair<int, FlatPlaylistEntry>> listed;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (shown.contains(entries[i].stableId)) listed.append({static_cast<int>(i), entries[i]});
    }
    return listed;
}

// --- Published state ---

void PreviewViewModel::setPasteURL(const QString& text) {
    // Keeps the text as typed, spaces included; readers trim it themselves. A running preview read
    // is not cancelled here, which is why finishPreviewRead compares the link again.
    if (pasteURL_ == text) return;
    pasteURL_ = text;
    emit pasteURLChanged();
    if (services_.queueItems) refreshDuplicateState(services_.queueItems(), pasteURL_);
}

// While a request stands, a new choice takes its place, so details that arrive later do not bring
// the older request back.
void PreviewViewModel::setSelectedQuality(const DownloadQuality& quality) {
    if (requestedQuality_) requestedQuality_ = quality;
    publish(selectedQuality_, quality, &PreviewViewModel::selectedQualityChanged);
}

// Keeps the wish itself, even if no tier fits yet, so applyPreview can try it first when the
// details arrive. Until then the wish is shown as the selected quality.
void PreviewViewModel::requestQuality(const DownloadQuality& quality) {
    requestedQuality_ = quality;
    // Details recalled from the cache are already shown: pick among their tiers now.
    publish(selectedQuality_, tierMatching(availableQualities_, quality).value_or(quality),
            &PreviewViewModel::selectedQualityChanged);
}

void PreviewViewModel::setTrimIn(std::optional<double> seconds) {
    publish(trimIn_, seconds, &PreviewViewModel::trimInChanged);
}

void PreviewViewModel::setTrimOut(std::optional<double> seconds) {
    publish(trimOut_, seconds, &PreviewViewModel::trimOutChanged);
}

void PreviewViewModel::setSelectedAudioFormat(AudioFormat format) {
    publish(selectedAudioFormat_, format, &PreviewViewModel::selectedAudioFormatChanged);
}

void PreviewViewModel::setEnableSponsorBlock(bool enabled) {
    publish(enableSponsorBlock_, enabled, &PreviewViewModel::enableSponsorBlockChanged);
}

void PreviewViewModel::setSponsorBlockAction(SponsorBlockAction action) {
    publish(sponsorBlockAction_, action, &PreviewViewModel::sponsorBlockActionChanged);
}

void PreviewViewModel::setSponsorBlockCategories(const QList<SponsorBlockCategory>& categories) {
    publish(sponsorBlockCategories_, categories, &PreviewViewModel::sponsorBlockCategoriesChanged);
}

void PreviewViewModel::setDownloadSubtitles(bool enabled) {
    publish(downloadSubtitles_, enabled, &PreviewViewModel::downloadSubtitlesChanged);
}

void PreviewViewModel::setSubtitleLanguage(const QString& language) {
    publish(subtitleLanguage_, language, &PreviewViewModel::subtitleLanguageChanged);
}

void PreviewViewModel::setSubtitleMode(SubtitleMode mode) {
    publish(subtitleMode_, mode, &PreviewViewModel::subtitleModeChanged);
}

// Turning the flag off does not stop a playlist read; that takes cancelPlaylistFetch.
void PreviewViewModel::setIsCuratingPlaylist(bool curating) {
    publish(isCuratingPlaylist_, curating, &PreviewViewModel::isCuratingPlaylistChanged);
}

}  // namespace quorvel

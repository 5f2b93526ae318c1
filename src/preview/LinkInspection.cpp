/*
 * Reads one link's details through EngineReads and turns the outcome into the properties the form
 * shows. A read carries the value requestID_ had when it started, and finish() drops its outcome
 * once cancel() has moved that number on or the read's stop was requested. start() neither stops
 * an earlier read nor advances the number, so cancel() has to come first when one is running.
 * Details that were read enter a bounded cache before show() publishes them.
 */
#include "LinkInspection.h"

#include "DownloadErrorPresenter.h"
#include "Publish.h"
#include "YtDlpService.h"

namespace quorvel {

LinkInspection::LinkInspection(EngineReads& reads, std::function<QString()> wantedLink,
                               std::function<void(bool)> recordHealth, QObject* parent)
    : QObject(parent), reads_(reads), wantedLink_(std::move(wantedLink)), recordHealth_(std::move(recordHealth)) {}

LinkInspection::~LinkInspection() {
    if (task_) task_->request_stop();
}

void LinkInspection::start(const QString& link) {
    const quint64 id = requestID_;
    // Set before the read begins, so isFreshOrFetching() already answers true for this link while
    // the worker is busy.
    publish(this, previewURL_, link, &LinkInspection::previewURLChanged);
    publish(this, isFetching_, true, &LinkInspection::isFetchingChanged);
    task_ = reads_.start<VideoMetadata>(
        [link](const QString& engine, std::optional<BrowserCookieSource> cookies, ProcessRunning& runner,
               BinaryResolving& resolver, std::stop_token stop) {
            return YtDlpService::fetchMetadata(link, engine, cookies, runner, resolver, stop);
        },
        [this, id, link](EngineReads::Outcome<VideoMetadata> outcome, const EngineReads::Stop& task) {
            finish(id, link, task, std::move(outcome));
        });
}

void LinkInspection::finish(quint64 id, const QString& link, const EngineReads::Stop& task,
                            EngineReads::Outcome<VideoMetadata> outcome) {
    // Evaluated anew at each call, because the signals and callbacks below can change the answer
    // halfway through finish().
    const auto isCurrent = [&] { return !task->stop_requested() && requestID_ == id; };
    if (outcome.cancelled || !isCurrent()) return;
    // The number still matches when the form's text changed without a cancel(): a read of link A
    // can end while the form holds B.
    if (wantedLink_() != link) {
        // Its spinner would never stop and the link could never be read again.
        emit overtaken();
        return;
    }

    if (outcome.value) {
        // Stored first, so whoever reacts to the signals of show() already finds the details in
        // cachedMetadata().
        remember(*outcome.value, link);
        show(*outcome.value, link);
        if (recordHealth_) recordHealth_(true);
    } else {
        publish(this, availableQualities_, {}, &LinkInspection::availableQualitiesChanged);
        publish(this, availableMaxHeight_, std::nullopt, &LinkInspection::availableMaxHeightChanged);
        publish(this, isErrorAgeGated_, DownloadErrorPresenter::isAgeGated(outcome.engineOutput),
                &LinkInspection::isErrorAgeGatedChanged);
        const DownloadErrorPresenter::Presentation presentation = EngineReads::presentFailure(outcome);
        publish(this, error_, presentation.summary, &LinkInspection::errorChanged);
        publish(this, errorAdvice_, presentation.advice, &LinkInspection::errorAdviceChanged);
        // A failure that concerns only the link or the video reports nothing at all, neither good
        // nor bad health.
        if (recordHealth_ && outcome.countsAgainstEngine) recordHealth_(false);
    }
    // A handler called above may have cancelled this read and started another; isFetching_ then
    // belongs to the newer one and must stay true.
    if (isCurrent()) publish(this, isFetching_, false, &LinkInspection::isFetchingChanged);
}

void LinkInspection::show(const VideoMetadata& details, const QString& link) {
    publish(this, previewURL_, link, &LinkInspection::previewURLChanged);
    preview_ = details;
    emit previewChanged();

    const QList<qint64> heights = details.videoHeights();
    // Takes the first height as the maximum, so it relies on videoHeights() listing the tallest
    // first. No heights leave the maximum absent.
    publish(this, availableMaxHeight_, heights.isEmpty() ? std::nullopt : std::optional<qint64>(heights.first()),
            &LinkInspection::availableMaxHeightChanged);
    // An empty list of heights alone could not tell missing format information from formats
    // without video, hence the separate flag for the formats.
    publish(this, availableQualities_,
            DownloadQuality::availableTiers(heights, details.formats.has_value(), details.hasAudioStream()),
            &LinkInspection::availableQualitiesChanged);
    // Emitted last, so its listeners see the link, details and tiers of the same video.
    emit detailsShown();
}

void LinkInspection::remember(const VideoMetadata& details, const QString& link) {
    cache_.insert(link, details);
    // A link read again moves to the newest end. Without the removal it would stand twice, and
    // evicting the older entry would delete details still in use. Storing A, B, A leaves the order
    // B, A.
    cacheOrder_.removeAll(link);
    cacheOrder_.append(link);
    while (cacheOrder_.size() > cacheLimit) cache_.remove(cacheOrder_.takeFirst());
}

void LinkInspection::cancel() {
    if (task_) task_->request_stop();
    task_.reset();
    // Advanced before anything is published, so a handler that starts a new read gets a fresh
    // number. The cache is kept, and a link read earlier can be shown again after a cancel.
    ++requestID_;
    publish(this, isFetching_, false, &LinkInspection::isFetchingChanged);
    if (preview_) {
        preview_.reset();
        emit previewChanged();
    }
    publish(this, previewURL_, std::nullopt, &LinkInspection::previewURLChanged);
    publish(this, error_, std::nullopt, &LinkInspection::errorChanged);
    publish(this, isErrorAgeGated_, false, &LinkInspection::isErrorAgeGatedChanged);
    publish(this, errorAdvice_, std::nullopt, &LinkInspection::errorAdviceChanged);
    publish(this, availableQualities_, {}, &LinkInspection::availableQualitiesChanged);
    publish(this, availableMaxHeight_, std::nullopt, &LinkInspection::availableMaxHeightChanged);
}

void LinkInspection::setError(const std::optional<QString>& message) {
    publish(this, error_, message, &LinkInspection::errorChanged);
}

bool LinkInspection::isFreshOrFetching(const QString& trimmedLink) const {
    // An absent previewURL_ equals no text, not even an empty one. After a failed read the link
    // still matches but there are neither details nor a running read, so the answer is false and
    // the link can be read again.
    return previewURL_ == trimmedLink && (preview_.has_value() || isFetching_);
}

std::optional<VideoMetadata> LinkInspection::cachedMetadata(const QString& link) const {
    const auto found = cache_.constFind(link);
    if (found == cache_.constEnd()) return std::nullopt;
    return *found;
}

}  // namespace quorvel

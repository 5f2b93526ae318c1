/*
 * Holds the form's download choices in one DownloadOptions value, chosen_, and announces each
 * change through the setters. Defaults come in through the constructor, syncWithSettings(),
 * applyDefaultChanges() and resetTo(), which differ in how much of the user's choice they
 * overwrite. requestedQuality_ stands beside chosen_ and outranks the preferred quality in
 * chooseAmong() until it is forgotten. forDownload() hands out an adjusted copy, so the form
 * itself keeps choices that do not apply at the moment.
 */
#include "PreviewOptions.h"

#include "FFmpegService.h"
#include "Publish.h"
#include "YtDlpCommandLines.h"
#include "YtDlpService.h"

#include <algorithm>

namespace quorvel {

namespace {

// The offered tier a quality stands for. A video's own tiers are custom heights,
// so a named 720p is its 720 tier.
std::optional<DownloadQuality> tierMatching(const QList<DownloadQuality>& tiers, const DownloadQuality& quality) {
    // The first match in list order wins; an empty list gives no tier.
    const auto found =
        std::find_if(tiers.cbegin(), tiers.cend(), [&](const DownloadQuality& tier) { return tier.matches(quality); });
    return found == tiers.cend() ? std::nullopt : std::optional<DownloadQuality>(*found);
}

}  // namespace

PreviewOptions::PreviewOptions(EngineReads& reads, const AppSettings& settings, QObject* parent)
    : QObject(parent), chosen_(DownloadOptions::fromSettings(settings)) {
    chosen_.browserCookies.reset();
    // The worker captures the shared resolver and not this object; only the second function, which
    // receives the result, writes a member. The ffprobe search is given the ffmpeg path when there
    // is one and still runs without it.
    reads.run<bool>(
        [resolver = reads.sharedResolver()] {
            const SidecarResolution ffmpeg = resolver->ffmpegPath();
            const std::optional<QString> path = ffmpeg ? std::optional<QString>(ffmpeg.value().path) : std::nullopt;
            return !FFmpegService::ffprobePath(path, *resolver).has_value();
        },
        [this](bool unavailable) {
            publish(this, sponsorBlockUnavailable_, unavailable, &PreviewOptions::sponsorBlockUnavailableChanged);
        });
}

void PreviewOptions::chooseAmong(const QList<DownloadQuality>& tiers, const DownloadQuality& preferred) {
    // For example, with tiers 1080, 720 and 480, no request, a preferred quality that matches none
    // of them and a current 480, the first two lookups come back empty and the third keeps 480.
    std::optional<DownloadQuality> chosen;
    if (requestedQuality_) chosen = tierMatching(tiers, *requestedQuality_);
    if (!chosen) chosen = tierMatching(tiers, preferred);
    if (!chosen) chosen = tierMatching(tiers, chosen_.quality);
    // With an empty list every lookup above has failed, so the quality is taken as it was asked
    // for. Testing for emptiness also guards first(), which needs an element.
    if (!chosen) chosen = tiers.isEmpty() ? requestedQuality_.value_or(preferred) : tiers.first();
    publish(this, chosen_.quality, *chosen, &PreviewOptions::selectedQualityChanged);
}

void PreviewOptions::requestQuality(const DownloadQuality& quality, const QList<DownloadQuality>& tiers) {
    // The request is kept as it was asked for, not as the tier found, so chooseAmong() can match
    // it again against another video's tiers.
    requestedQuality_ = quality;
    publish(this, chosen_.quality, tierMatching(tiers, quality).value_or(quality),
            &PreviewOptions::selectedQualityChanged);
}

void PreviewOptions::clearTrim() {
    setTrimIn(std::nullopt);
    setTrimOut(std::nullopt);
}

void PreviewOptions::syncWithSettings(const AppSettings& settings) {
    const DownloadOptions defaults = DownloadOptions::fromSettings(settings);
    // Relies on fromSettings() having filled in the audio format, since the optional is read
    // without a check. Quality, subtitles and trim are left as the user set them.
    setSelectedAudioFormat(*defaults.audioFormat);
    setEnableSponsorBlock(defaults.enableSponsorBlock);
    setSponsorBlockAction(defaults.sponsorBlockAction);
    setSponsorBlockCategories(defaults.sponsorBlockCategories);
}

void PreviewOptions::applyDefaultChanges(const AppSettings& previousSettings, const AppSettings& currentSettings) {
    // Old defaults are compared with new ones, not with chosen_. A user who picked another audio
    // format keeps it when only the subtitle language changes in the settings, but loses it once
    // the default audio format itself changes.
    const DownloadOptions previous = DownloadOptions::fromSettings(previousSettings);
    const DownloadOptions current = DownloadOptions::fromSettings(currentSettings);
    // Goes through setSelectedQuality(), so a changed default also replaces a pending request.
    if (previous.quality != current.quality) setSelectedQuality(current.quality);
    if (previous.audioFormat != current.audioFormat) setSelectedAudioFormat(*current.audioFormat);
    if (previous.enableSponsorBlock != current.enableSponsorBlock) setEnableSponsorBlock(current.enableSponsorBlock);
    if (previous.sponsorBlockAction != current.sponsorBlockAction) setSponsorBlockAction(current.sponsorBlockAction);
    if (previous.sponsorBlockCategories != current.sponsorBlockCategories)
        setSponsorBlockCategories(current.sponsorBlockCategories);
    if (previous.downloadSubtitles != current.downloadSubtitles) setDownloadSubtitles(current.downloadSubtitles);
    if (previous.subtitleLanguage != current.subtitleLanguage) setSubtitleLanguage(current.subtitleLanguage);
    if (previous.subtitleMode != current.subtitleMode) setSubtitleMode(current.subtitleMode);
}

void PreviewOptions::resetTo(const AppSettings& settings) {
    const DownloadOptions defaults = DownloadOptions::fromSettings(settings);
    // The trim bounds are not reset here, and a pending request would be replaced by the default
    // rather than dropped. The caller clears both first, as PreviewViewModel::clearAfterEnqueue()
    // does through cancelPreview().
    setSelectedQuality(defaults.quality);
    setSelectedAudioFormat(*defaults.audioFormat);
    setEnableSponsorBlock(defaults.enableSponsorBlock);
    setSponsorBlockAction(defaults.sponsorBlockAction);
    setSponsorBlockCategories(defaults.sponsorBlockCategories);
    setDownloadSubtitles(defaults.downloadSubtitles);
    setSubtitleLanguage(defaults.subtitleLanguage);
    setSubtitleMode(defaults.subtitleMode);
}

DownloadOptions PreviewOptions::forDownload() const {
    // Changes go into a copy: chosen_ must keep its audio format for the picker, and its subtitle
    // wish for when the trim is removed.
    DownloadOptions options = chosen_;
    if (!options.isAudioOnly()) options.audioFormat.reset();
    options.downloadSubtitles = options.downloadSubtitles && !subtitlesBlockedByTrim();
    return options;
}

bool PreviewOptions::subtitlesBlockedByTrim() const {
    // The command-line formatter decides whether the bounds make a section, so this answer cannot
    // drift from it. Bounds for which it returns nothing leave subtitles allowed.
    return YtDlpCommandLines::formatDownloadSection(chosen_.trimIn, chosen_.trimOut).has_value();
}

void PreviewOptions::setSelectedQuality(const DownloadQuality& quality) {
    // Only an existing request is replaced. Without one, the choice is not turned into a request,
    // so it gains no precedence over the preferred quality in a later chooseAmong().
    if (requestedQuality_) requestedQuality_ = quality;
    publish(this, chosen_.quality, quality, &PreviewOptions::selectedQualityChanged);
}

void PreviewOptions::setTrimIn(std::optional<double> seconds) {
    publish(this, chosen_.trimIn, seconds, &PreviewOptions::trimInChanged);
}

void PreviewOptions::setTrimOut(std::optional<double> seconds) {
    publish(this, chosen_.trimOut, seconds, &PreviewOptions::trimOutChanged);
}

void PreviewOptions::setSelectedAudioFormat(AudioFormat format) {
    publish(this, chosen_.audioFormat, std::optional(format), &PreviewOptions::selectedAudioFormatChanged);
}

void PreviewOptions::setEnableSponsorBlock(bool enabled) {
    publish(this, chosen_.enableSponsorBlock, enabled, &PreviewOptions::enableSponsorBlockChanged);
}

void PreviewOptions::setSponsorBlockAction(SponsorBlockAction action) {
    publish(this, chosen_.sponsorBlockAction, action, &PreviewOptions::sponsorBlockActionChanged);
}

void PreviewOptions::setSponsorBlockCategories(const QList<SponsorBlockCategory>& categories) {
    publish(this, chosen_.sponsorBlockCategories, categories, &PreviewOptions::sponsorBlockCategoriesChanged);
}

void PreviewOptions::setDownloadSubtitles(bool enabled) {
    publish(this, chosen_.downloadSubtitles, enabled, &PreviewOptions::downloadSubtitlesChanged);
}

void PreviewOptions::setSubtitleLanguage(const QString& language) {
    publish(this, chosen_.subtitleLanguage, language, &PreviewOptions::subtitleLanguageChanged);
}

void PreviewOptions::setSubtitleMode(SubtitleMode mode) {
    publish(this, chosen_.subtitleMode, mode, &PreviewOptions::subtitleModeChanged);
}

}  // namespace quorvel

#include "PreviewOptions.h"

#include "Publish.h"
#include "YtDlpService.h"

#include <algorithm>

namespace quorvel {

namespace {

// The offered tier a quality stands for. A video's own tiers are custom heights,
// so a named 720p is its 720 tier.
std::optional<DownloadQuality> tierMatching(const QList<DownloadQuality>& tiers, const DownloadQuality& quality) {
    const auto found =
        std::find_if(tiers.cbegin(), tiers.cend(), [&](const DownloadQuality& tier) { return tier.matches(quality); });
    return found == tiers.cend() ? std::nullopt : std::optional<DownloadQuality>(*found);
}

}  // namespace

PreviewOptions::PreviewOptions(EngineReads& reads, const AppSettings& settings, QObject* parent)
    : QObject(parent),
      selectedQuality_(settings.defaultQuality),
      selectedAudioFormat_(settings.defaultAudioFormat),
      enableSponsorBlock_(settings.enableSponsorBlockByDefault),
      sponsorBlockAction_(settings.sponsorBlockAction),
      sponsorBlockCategories_(settings.sponsorBlockCategories),
      downloadSubtitles_(settings.downloadSubtitlesByDefault),
      subtitleLanguage_(settings.defaultSubtitleLanguage),
      subtitleMode_(settings.defaultSubtitleMode) {
    reads.run<bool>(
        [resolver = reads.sharedResolver()] {
            const SidecarResolution ffmpeg = resolver->ffmpegPath();
            const std::optional<QString> path = ffmpeg ? std::optional<QString>(ffmpeg.value().path) : std::nullopt;
            return !YtDlpService::ffprobePath(path, *resolver).has_value();
        },
        [this](bool unavailable) {
            publish(this, sponsorBlockUnavailable_, unavailable, &PreviewOptions::sponsorBlockUnavailableChanged);
        });
}

void PreviewOptions::chooseAmong(const QList<DownloadQuality>& tiers, const DownloadQuality& preferred) {
    std::optional<DownloadQuality> chosen;
    if (requestedQuality_) chosen = tierMatching(tiers, *requestedQuality_);
    if (!chosen) chosen = tierMatching(tiers, preferred);
    if (!chosen) chosen = tierMatching(tiers, selectedQuality_);
    if (!chosen) chosen = tiers.isEmpty() ? requestedQuality_.value_or(preferred) : tiers.first();
    publish(this, selectedQuality_, *chosen, &PreviewOptions::selectedQualityChanged);
}

void PreviewOptions::requestQuality(const DownloadQuality& quality, const QList<DownloadQuality>& tiers) {
    requestedQuality_ = quality;
    publish(this, selectedQuality_, tierMatching(tiers, quality).value_or(quality),
            &PreviewOptions::selectedQualityChanged);
}

void PreviewOptions::clearTrim() {
    setTrimIn(std::nullopt);
    setTrimOut(std::nullopt);
}

void PreviewOptions::syncWithSettings(const AppSettings& settings) {
    setSelectedAudioFormat(settings.defaultAudioFormat);
    setEnableSponsorBlock(settings.enableSponsorBlockByDefault);
    setSponsorBlockAction(settings.sponsorBlockAction);
    setSponsorBlockCategories(settings.sponsorBlockCategories);
}

void PreviewOptions::applyDefaultChanges(const AppSettings& previous, const AppSettings& current) {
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
}

void PreviewOptions::resetTo(const AppSettings& settings) {
    setSelectedQuality(settings.defaultQuality);
    setSelectedAudioFormat(settings.defaultAudioFormat);
    setEnableSponsorBlock(settings.enableSponsorBlockByDefault);
    setSponsorBlockAction(settings.sponsorBlockAction);
    setSponsorBlockCategories(settings.sponsorBlockCategories);
    setDownloadSubtitles(settings.downloadSubtitlesByDefault);
    setSubtitleLanguage(settings.defaultSubtitleLanguage);
    setSubtitleMode(settings.defaultSubtitleMode);
}

bool PreviewOptions::subtitlesBlockedByTrim() const {
    return YtDlpService::formatDownloadSection(trimIn_, trimOut_).has_value();
}

void PreviewOptions::setSelectedQuality(const DownloadQuality& quality) {
    if (requestedQuality_) requestedQuality_ = quality;
    publish(this, selectedQuality_, quality, &PreviewOptions::selectedQualityChanged);
}

void PreviewOptions::setTrimIn(std::optional<double> seconds) {
    publish(this, trimIn_, seconds, &PreviewOptions::trimInChanged);
}

void PreviewOptions::setTrimOut(std::optional<double> seconds) {
    publish(this, trimOut_, seconds, &PreviewOptions::trimOutChanged);
}

void PreviewOptions::setSelectedAudioFormat(AudioFormat format) {
    publish(this, selectedAudioFormat_, format, &PreviewOptions::selectedAudioFormatChanged);
}

void PreviewOptions::setEnableSponsorBlock(bool enabled) {
    publish(this, enableSponsorBlock_, enabled, &PreviewOptions::enableSponsorBlockChanged);
}

void PreviewOptions::setSponsorBlockAction(SponsorBlockAction action) {
    publish(this, sponsorBlockAction_, action, &PreviewOptions::sponsorBlockActionChanged);
}

void PreviewOptions::setSponsorBlockCategories(const QList<SponsorBlockCategory>& categories) {
    publish(this, sponsorBlockCategories_, categories, &PreviewOptions::sponsorBlockCategoriesChanged);
}

void PreviewOptions::setDownloadSubtitles(bool enabled) {
    publish(this, downloadSubtitles_, enabled, &PreviewOptions::downloadSubtitlesChanged);
}

void PreviewOptions::setSubtitleLanguage(const QString& language) {
    publish(this, subtitleLanguage_, language, &PreviewOptions::subtitleLanguageChanged);
}

void PreviewOptions::setSubtitleMode(SubtitleMode mode) {
    publish(this, subtitleMode_, mode, &PreviewOptions::subtitleModeChanged);
}

}  // namespace quorvel

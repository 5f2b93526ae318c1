#pragma once

#include "AppSettings.h"
#include "DownloadOptions.h"
#include "DownloadQuality.h"
#include "EngineReads.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace quorvel {

// The per-download choices of the form: the quality (and one asked for together
// with the link), the audio format, sponsor-segment handling, subtitles and the
// trim bounds, with the defaults they follow from the settings; and whether
// sponsor-segment handling can work with the tools at hand. GUI thread only.
class PreviewOptions : public QObject {
    Q_OBJECT

public:
    // Starts with the settings' defaults and the background check of the tools
    // that sponsor-segment handling needs.
    PreviewOptions(EngineReads& reads, const AppSettings& settings, QObject* parent = nullptr);

    // The choice among a video's tiers once its details are shown: the quality
    // asked for with the link, else `preferred`, else the current one, each as
    // the tier it matches; else the first tier. Without tiers (formats not
    // probed) a request or `preferred` stands.
    void chooseAmong(const QList<DownloadQuality>& tiers, const DownloadQuality& preferred);
    // A quality asked for together with the link: chosen now as the tier it
    // matches among `tiers`, and ahead of the default until forgotten.
    void requestQuality(const DownloadQuality& quality, const QList<DownloadQuality>& tiers);
    void forgetRequestedQuality() { requestedQuality_.reset(); }
    // `quality`, unless one was asked for with the link.
    void takeDefaultQuality(const DownloadQuality& quality) {
        if (!requestedQuality_) setSelectedQuality(quality);
    }
    void clearTrim();

    // Copies the audio format and the sponsor-segment options from the settings.
    void syncWithSettings(const AppSettings& settings);
    // Follows each default that changed between the two settings.
    void applyDefaultChanges(const AppSettings& previous, const AppSettings& current);
    // Every option back to its default, for the next link.
    void resetTo(const AppSettings& settings);

    // The trim bounds form a download section, which keeps no subtitles.
    bool subtitlesBlockedByTrim() const;

    // The choices as a download asks for them: the audio format only for audio
    // only and no subtitles when the trim keeps none. The cookie source is the
    // settings' when the download starts, so none is set here.
    DownloadOptions forDownload() const;

    const DownloadQuality& selectedQuality() const { return chosen_.quality; }
    // The user's choice; it also replaces a quality requested with the link.
    void setSelectedQuality(const DownloadQuality& quality);
    std::optional<double> trimIn() const { return chosen_.trimIn; }
    void setTrimIn(std::optional<double> seconds);
    std::optional<double> trimOut() const { return chosen_.trimOut; }
    void setTrimOut(std::optional<double> seconds);
    AudioFormat selectedAudioFormat() const { return chosen_.audioFormat.value_or(AudioFormat::mp3); }
    void setSelectedAudioFormat(AudioFormat format);
    bool enableSponsorBlock() const { return chosen_.enableSponsorBlock; }
    void setEnableSponsorBlock(bool enabled);
    bool sponsorBlockUnavailable() const { return sponsorBlockUnavailable_; }
    SponsorBlockAction sponsorBlockAction() const { return chosen_.sponsorBlockAction; }
    void setSponsorBlockAction(SponsorBlockAction action);
    const QList<SponsorBlockCategory>& sponsorBlockCategories() const { return chosen_.sponsorBlockCategories; }
    void setSponsorBlockCategories(const QList<SponsorBlockCategory>& categories);
    bool downloadSubtitles() const { return chosen_.downloadSubtitles; }
    void setDownloadSubtitles(bool enabled);
    const QString& subtitleLanguage() const { return chosen_.subtitleLanguage; }
    void setSubtitleLanguage(const QString& language);
    SubtitleMode subtitleMode() const { return chosen_.subtitleMode; }
    void setSubtitleMode(SubtitleMode mode);

signals:
    void selectedQualityChanged();
    void trimInChanged();
    void trimOutChanged();
    void selectedAudioFormatChanged();
    void enableSponsorBlockChanged();
    void sponsorBlockUnavailableChanged();
    void sponsorBlockActionChanged();
    void sponsorBlockCategoriesChanged();
    void downloadSubtitlesChanged();
    void subtitleLanguageChanged();
    void subtitleModeChanged();

private:
    // The form's choices; the audio format is always set (it shows in the
    // picker whatever the quality), and no file name or cookie source is kept.
    DownloadOptions chosen_;
    std::optional<DownloadQuality> requestedQuality_;
    bool sponsorBlockUnavailable_ = false;
};

}  // namespace quorvel

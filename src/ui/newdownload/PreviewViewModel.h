#pragma once

#include "AppSettings.h"
#include "DiskSpaceChecking.h"
#include "DownloadItem.h"
#include "DownloadQuality.h"
#include "DuplicateDownload.h"
#include "MainThreadExecutor.h"
#include "VideoMetadata.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>

namespace quorvel {

class BinaryResolving;
class ProcessRunning;

// The model behind the New Download form, shared with the tray popover's quick
// download and the playlist curation sheet: the link being edited, the video's
// details read for it, the quality choices those details allow, the per-download
// options, the duplicate and disk-space notices, and a playlist's listing.
//
// Lives on the GUI thread and is only called there. Reads of details and
// listings run the engine on worker threads, each with a stop that kills the
// engine's process group; their results come back through the main-thread
// executor and are applied only while their generation counter is still
// current, so a superseded or cancelled read never writes anything.
class PreviewViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString pasteURL READ pasteURL WRITE setPasteURL NOTIFY pasteURLChanged)
    Q_PROPERTY(bool isFetchingPreview READ isFetchingPreview NOTIFY isFetchingPreviewChanged)
    Q_PROPERTY(bool isPreviewErrorAgeGated READ isPreviewErrorAgeGated NOTIFY isPreviewErrorAgeGatedChanged)
    Q_PROPERTY(
        bool enableSponsorBlock READ enableSponsorBlock WRITE setEnableSponsorBlock NOTIFY enableSponsorBlockChanged)
    Q_PROPERTY(bool sponsorBlockUnavailable READ sponsorBlockUnavailable NOTIFY sponsorBlockUnavailableChanged)
    Q_PROPERTY(bool downloadSubtitles READ downloadSubtitles WRITE setDownloadSubtitles NOTIFY downloadSubtitlesChanged)
    Q_PROPERTY(QString subtitleLanguage READ subtitleLanguage WRITE setSubtitleLanguage NOTIFY subtitleLanguageChanged)
    Q_PROPERTY(
        bool isCuratingPlaylist READ isCuratingPlaylist WRITE setIsCuratingPlaylist NOTIFY isCuratingPlaylistChanged)
    Q_PROPERTY(bool isFetchingPlaylist READ isFetchingPlaylist NOTIFY isFetchingPlaylistChanged)

public:
    // Most links whose details are remembered.
    static constexpr int previewCacheLimit = 20;
    // Most entries a playlist listing asks for.
    static constexpr qint64 playlistEntryLimit = 500;
    // Free space below which the form warns (the download headroom).
    static const qint64 lowDiskSpaceThreshold;

    // Runs one blocking piece of work off the GUI thread.
    using BackgroundRunner = std::function<void(std::function<void()>)>;

    // The platform around the model; every member has a live default.
    struct Services {
        // Where results come back to; default: the event loop of the application's thread.
        std::shared_ptr<MainThreadExecutor> mainThread;
        // Default: a thread of its own per read, so a hanging engine holds up nothing.
        BackgroundRunner runInBackground;
        // Default: DefaultDiskSpaceChecker.
        std::shared_ptr<const DiskSpaceChecking> diskSpace;
        // The queue's current items. When given, queueItemsChanged() and every
        // change of the link refresh the duplicate state from it.
        std::function<QList<DownloadItem>()> queueItems;
    };

    // `defaultQuality`, `recordHealth` and `defaultSettings` are called on the
    // GUI thread; `defaultSettings` may be empty (the factory settings apply).
    // Starts the background check whether sponsor-segment handling can work.
    PreviewViewModel(std::shared_ptr<BinaryResolving> binaryResolver, std::shared_ptr<ProcessRunning> runner,
                     std::function<DownloadQuality()> defaultQuality, std::function<void(bool)> recordHealth,
                     std::function<AppSettings()> defaultSettings, Services services = {}, QObject* parent = nullptr);
    // Stops every read; nothing they find is written afterwards.
    ~PreviewViewModel() override;

    // --- Link tests (use no state of the model) ---

    // Whether the text is a web link (WebLink).
    static bool isValidURL(const QString& text);
    // Whether the link looks like a playlist or collection.
    static bool isPlaylistURL(const QString& text);
    // How many user-perceived characters an edit from `oldText` to `newText`
    // inserted, ignoring blanks at either end; never negative.
    static int insertedCharacterCount(const QString& oldText, const QString& newText);

    // --- Preview ---

    // Reads or recalls the details of the link; a given link first replaces pasteURL.
    void fetchPreview(const std::optional<QString>& url = std::nullopt);
    // Stops the current read and clears the preview, its trim and any playlist reading.
    void cancelPreview();
    bool isPreviewFreshOrFetching(const QString& trimmedLink) const;
    // The cached details under exactly this text (the caller trims).
    std::optional<VideoMetadata> cachedMetadata(const QString& link) const;
    // availableQualities, else the five presets.
    QList<DownloadQuality> qualitiesToShow() const;
    // The cache's keys, oldest stored first.
    const QStringList& previewCacheOrder() const { return previewCacheOrder_; }

    // --- Options, duplicates, disk space ---

    // Copies the audio format and the sponsor-segment options from the settings.
    void syncWithSettings(const AppSettings& settings);
    // Follows each default that changed between the two settings; a changed
    // download folder is measured again.
    void applyDefaultChanges(const AppSettings& previous, const AppSettings& current);
    // Empties the form for the next link.
    void clearAfterEnqueue(const AppSettings& settings);
    bool subtitlesBlockedByTrim() const;
    void refreshDuplicateState(const QList<DownloadItem>& items, const std::optional<QString>& url = std::nullopt);
    static std::optional<DownloadItem> checkDuplicateActive(const QString& url, const QList<DownloadItem>& items);
    std::optional<DuplicateDownload> duplicate() const;
    // Measures the folder's volume off the GUI thread and sets or clears the
    // warning; a later check wins over an earlier one still running.
    void checkDiskSpace(const QString& destinationPath);
    bool needsBrowserSignIn() const;

    // --- Playlist ---

    // Opens the curation sheet and reads the entries of the link in pasteURL.
    void fetchPlaylist();
    // Stops the current reading; the sheet, its entries and its error stay.
    void cancelPlaylistFetch();
    // The entries the sheet lists for its filtered entries: each with its
    // position in `entries`, in list order, matched by stable identity.
    static QList<QPair<int, FlatPlaylistEntry>> listedPlaylistEntries(const QList<FlatPlaylistEntry>& entries,
                                                                      const QList<FlatPlaylistEntry>& filtered);

    // --- Published state ---

    const QString& pasteURL() const { return pasteURL_; }
    void setPasteURL(const QString& text);
    const std::optional<VideoMetadata>& preview() const { return preview_; }
    bool isFetchingPreview() const { return isFetchingPreview_; }
    const std::optional<QString>& previewError() const { return previewError_; }
    // A message under the link field from outside a read (the Download action's check).
    void setPreviewError(const std::optional<QString>& message);
    const DownloadQuality& selectedQuality() const { return selectedQuality_; }
    // The user's choice; it also replaces a quality requested with the link.
    void setSelectedQuality(const DownloadQuality& quality);
    // A quality asked for together with the link (a request from outside), given
    // after fetchPreview(): until the link changes it is chosen ahead of the
    // default, as the offered tier it matches.
    void requestQuality(const DownloadQuality& quality);
    const QList<DownloadQuality>& availableQualities() const { return availableQualities_; }
    std::optional<qint64> availableMaxHeight() const { return availableMaxHeight_; }
    std::optional<double> trimIn() const { return trimIn_; }
    void setTrimIn(std::optional<double> seconds);
    std::optional<double> trimOut() const { return trimOut_; }
    void setTrimOut(std::optional<double> seconds);
    const std::optional<QString>& previewURL() const { return previewURL_; }
    const std::optional<DownloadItem>& duplicateActiveItem() const { return duplicateActiveItem_; }
    const QList<DuplicateDownload::Candidate>& sameLinkCandidates() const { return sameLinkCandidates_; }
    const std::optional<QString>& lowDiskSpaceWarning() const { return lowDiskSpaceWarning_; }
    bool isPreviewErrorAgeGated() const { return isPreviewErrorAgeGated_; }
    const std::optional<QString>& previewErrorAdvice() const { return previewErrorAdvice_; }
    AudioFormat selectedAudioFormat() const { return selectedAudioFormat_; }
    void setSelectedAudioFormat(AudioFormat format);
    bool enableSponsorBlock() const { return enableSponsorBlock_; }
    void setEnableSponsorBlock(bool enabled);
    bool sponsorBlockUnavailable() const { return sponsorBlockUnavailable_; }
    SponsorBlockAction sponsorBlockAction() const { return sponsorBlockAction_; }
    void setSponsorBlockAction(SponsorBlockAction action);
    const QList<SponsorBlockCategory>& sponsorBlockCategories() const { return sponsorBlockCategories_; }
    void setSponsorBlockCategories(const QList<SponsorBlockCategory>& categories);
    bool downloadSubtitles() const { return downloadSubtitles_; }
    void setDownloadSubtitles(bool enabled);
    const QString& subtitleLanguage() const { return subtitleLanguage_; }
    void setSubtitleLanguage(const QString& language);
    SubtitleMode subtitleMode() const { return subtitleMode_; }
    void setSubtitleMode(SubtitleMode mode);
    bool isCuratingPlaylist() const { return isCuratingPlaylist_; }
    void setIsCuratingPlaylist(bool curating);
    bool isFetchingPlaylist() const { return isFetchingPlaylist_; }
    const QList<FlatPlaylistEntry>& playlistEntries() const { return playlistEntries_; }
    const std::optional<QString>& playlistFetchError() const { return playlistFetchError_; }

public slots:
    // For the composition: the queue's items changed (needs Services::queueItems).
    void queueItemsChanged();

signals:
    void pasteURLChanged();
    void previewChanged();
    void isFetchingPreviewChanged();
    void previewErrorChanged();
    void selectedQualityChanged();
    void availableQualitiesChanged();
    void availableMaxHeightChanged();
    void trimInChanged();
    void trimOutChanged();
    void previewURLChanged();
    void duplicateActiveItemChanged();
    void sameLinkCandidatesChanged();
    void lowDiskSpaceWarningChanged();
    void isPreviewErrorAgeGatedChanged();
    void previewErrorAdviceChanged();
    void selectedAudioFormatChanged();
    void enableSponsorBlockChanged();
    void sponsorBlockUnavailableChanged();
    void sponsorBlockActionChanged();
    void sponsorBlockCategoriesChanged();
    void downloadSubtitlesChanged();
    void subtitleLanguageChanged();
    void subtitleModeChanged();
    void isCuratingPlaylistChanged();
    void isFetchingPlaylistChanged();
    void playlistEntriesChanged();
    void playlistFetchErrorChanged();

private:
    // What a read through the engine found, or the sentence of why it found nothing.
    template <class T>
    struct ReadOutcome {
        std::optional<T> value;
        QString failure;       // the sentence for the user
        QString engineOutput;  // what the engine itself said about the failure
        // The failure says something about the engine, not the link or the video.
        bool countsAgainstEngine = true;
        bool cancelled = false;
        std::optional<BrowserCookieSource> cookies;  // the browser sign-in the read used
    };
    using TaskHandle = std::shared_ptr<std::stop_source>;

    // Starts `read` (engine path, cookies, runner, resolver, stop) on a worker
    // with the engine resolved first; `done` gets its outcome and the read's stop
    // on the GUI thread. Returns that stop.
    template <class T, class Read>
    TaskHandle startEngineRead(Read read, std::function<void(ReadOutcome<T>, const TaskHandle&)> done);

    void refreshSponsorBlockSupport();
    void finishPreviewRead(quint64 id, const QString& link, const TaskHandle& task, ReadOutcome<VideoMetadata> outcome);
    void finishPlaylistRead(quint64 id, const TaskHandle& task, ReadOutcome<QList<FlatPlaylistEntry>> outcome);
    void applyPreview(const VideoMetadata& details, const QString& link);
    void cachePreview(const VideoMetadata& details, const QString& link);
    std::optional<BrowserCookieSource> currentCookieSource() const;
    // Runs `work` in the background and hands its answer to `done` on the GUI
    // thread, unless the model is gone by then.
    template <class T>
    void runRead(std::function<T()> work, std::function<void(T)> done);

    // Writes the field and announces it, when the value differs.
    template <class T>
    void publish(T& field, const std::type_identity_t<T>& value, void (PreviewViewModel::*changed)());

    QString pasteURL_;
    std::optional<VideoMetadata> preview_;
    bool isFetchingPreview_ = false;
    std::optional<QString> previewError_;
    DownloadQuality selectedQuality_ = DownloadQuality::tenEighty();
    QList<DownloadQuality> availableQualities_;
    std::optional<qint64> availableMaxHeight_;
    std::optional<double> trimIn_;
    std::optional<double> trimOut_;
    std::optional<QString> previewURL_;
    std::optional<DownloadItem> duplicateActiveItem_;
    QList<DuplicateDownload::Candidate> sameLinkCandidates_;
    std::optional<QString> lowDiskSpaceWarning_;
    bool isPreviewErrorAgeGated_ = false;
    std::optional<QString> previewErrorAdvice_;
    AudioFormat selectedAudioFormat_ = AudioFormat::mp3;
    bool enableSponsorBlock_ = false;
    bool sponsorBlockUnavailable_ = false;
    SponsorBlockAction sponsorBlockAction_ = SponsorBlockAction::remove;
    QList<SponsorBlockCategory> sponsorBlockCategories_ = defaultSponsorBlockCategories();
    bool downloadSubtitles_ = false;
    QString subtitleLanguage_ = QStringLiteral("en");
    SubtitleMode subtitleMode_ = SubtitleMode::embedded;
    bool isCuratingPlaylist_ = false;
    bool isFetchingPlaylist_ = false;
    QList<FlatPlaylistEntry> playlistEntries_;
    std::optional<QString> playlistFetchError_;
    std::optional<DownloadQuality> requestedQuality_;

    TaskHandle previewTask_;
    quint64 previewRequestID_ = 0;
    TaskHandle playlistTask_;
    quint64 playlistRequestID_ = 0;
    QHash<QString, VideoMetadata> previewCache_;
    QStringList previewCacheOrder_;
    quint64 diskCheckID_ = 0;

    const std::shared_ptr<BinaryResolving> binaryResolver_;
    const std::shared_ptr<ProcessRunning> runner_;
    const std::function<DownloadQuality()> defaultQuality_;
    const std::function<void(bool)> recordHealth_;
    const std::function<AppSettings()> defaultSettings_;
    Services services_;
    // Work that outlives a call checks this before touching the model.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace quorvel

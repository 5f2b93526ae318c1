#pragma once

#include "AppSettings.h"
#include "DiskSpaceChecking.h"
#include "DownloadItem.h"
#include "DownloadQuality.h"
#include "DuplicateDownload.h"
#include "EngineReads.h"
#include "LibraryEntry.h"
#include "LinkInspection.h"
#include "MainThreadExecutor.h"
#include "PlaylistListing.h"
#include "PreviewOptions.h"
#include "VideoMetadata.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

// The model behind the New Download form, shared with the tray popover's quick
// download and the playlist curation sheet: the link being edited, the video's
// details read for it, the quality choices those details allow, the per-download
// options, the duplicate and disk-space notices, and a playlist's listing.
//
// Lives on the GUI thread and is only called there. It holds the link field,
// the duplicate and disk-space state, and ties together the link's inspection
// (LinkInspection), the options (PreviewOptions) and the playlist listing
// (PlaylistListing), whose state it publishes as its own. Reads of details and
// listings run the engine on worker threads, each with a stop that kills the
// engine's process group; a superseded or cancelled read never writes anything.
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
    // Links from outside waiting for the form after the one it shows.
    Q_PROPERTY(int waitingLinkCount READ waitingLinkCount NOTIFY waitingLinkCountChanged)

public:
    // Most links whose details are remembered.
    static constexpr int previewCacheLimit = LinkInspection::cacheLimit;
    // Most entries a playlist listing asks for.
    static constexpr qint64 playlistEntryLimit = PlaylistListing::entryLimit;
    // Free space below which the form warns (the download headroom).
    static const qint64 lowDiskSpaceThreshold;

    using BackgroundRunner = EngineReads::BackgroundRunner;

    // The platform around the model; every member has a live default.
    struct Services {
        // Where results come back to; default: the event loop of the application's thread.
        std::shared_ptr<MainThreadExecutor> mainThread;
        // Default: a thread of its own per read, so a hanging engine holds up nothing.
        BackgroundRunner runInBackground;
        // Default: LiveDiskSpaceChecker.
        std::shared_ptr<const DiskSpaceChecking> diskSpace;
        // The queue's current items. When given, queueItemsChanged() and every
        // change of the link refresh the duplicate state from it.
        std::function<QList<DownloadItem>()> queueItems;
        // Their duplicate keys, row for row, as the engine keeps them; when
        // absent they are made from the links at each refresh.
        std::function<QList<QString>()> queueKeys;
        // The library's copies of a link whose files are there, newest first;
        // when given, a download the library keeps counts as downloaded.
        std::function<QList<LibraryEntry>(const QString&)> libraryCopies;
    };

    // `defaultQuality`, `recordHealth` and `defaultSettings` are called on the
    // GUI thread; `defaultSettings` may be empty (the factory settings apply).
    // Starts the background check whether sponsor-segment handling can work.
    PreviewViewModel(std::shared_ptr<BinaryResolving> binaryResolver, std::shared_ptr<ProcessRunning> runner,
                     std::function<DownloadQuality()> defaultQuality, std::function<void(bool)> recordHealth,
                     std::function<AppSettings()> defaultSettings, Services services = {}, QObject* parent = nullptr);

    // --- Link tests (use no state of the model) ---

    // Whether the text is a web link (WebLink).
    static bool isValidURL(const QString& text);
    // Whether the link looks like a playlist or collection (LinkRules).
    static bool isPlaylistURL(const QString& text);
    // How many user-perceived characters an edit from `oldText` to `newText`
    // inserted, ignoring blanks at either end; never negative.
    static int insertedCharacterCount(const QString& oldText, const QString& newText);
    // What the form says of text that is no link: several links at once are
    // told from words, so that neither reads as a broken link.
    static QString whyNotALink(const QString& text);

    // --- Preview ---

    // Reads or recalls the details of the link; a given link first replaces pasteURL.
    void fetchPreview(const std::optional<QString>& url = std::nullopt);
    // A link from outside the form (another start, a file, the URL scheme) into
    // the field, its details read as fetchPreview() reads them. While the field
    // changes, isTakingIncomingLink() is true: the change is no paste of the user's.
    void takeIncomingLink(const QString& link);
    bool isTakingIncomingLink() const { return takingIncomingLink_; }
    // Stops the current read and clears the preview, its trim and any playlist reading.
    void cancelPreview();
    // Before Smart Mode queues the link at once: what the form shows or holds
    // for another link (its details, its trim) goes, and the quality is the
    // default one, unless it was chosen among this link's own details or asked
    // for with this link.
    void prepareSmartDownload();
    bool isPreviewFreshOrFetching(const QString& trimmedLink) const {
        return inspection_.isFreshOrFetching(trimmedLink);
    }
    // The cached details under exactly this text (the caller trims).
    std::optional<VideoMetadata> cachedMetadata(const QString& link) const { return inspection_.cachedMetadata(link); }
    // availableQualities, else the five presets.
    QList<DownloadQuality> qualitiesToShow() const;
    // The cache's keys, oldest stored first.
    const QStringList& previewCacheOrder() const { return inspection_.cacheOrder(); }

    // --- Options, duplicates, disk space ---

    // Copies the audio format and the sponsor-segment options from the settings.
    void syncWithSettings(const AppSettings& settings) { options_.syncWithSettings(settings); }
    // Follows each default that changed between the two settings; a changed
    // download folder is measured again.
    void applyDefaultChanges(const AppSettings& previous, const AppSettings& current);
    // Empties the form for the next link.
    void clearAfterEnqueue(const AppSettings& settings);
    bool subtitlesBlockedByTrim() const { return options_.subtitlesBlockedByTrim(); }
    // The form's choices as a download asks for them (see PreviewOptions::forDownload).
    DownloadOptions downloadOptions() const { return options_.forDownload(); }
    void refreshDuplicateState(const QList<DownloadItem>& items, const std::optional<QString>& url = std::nullopt);
    // The same with the items' duplicate keys, row for row.
    void refreshDuplicateState(const QList<DownloadItem>& items, const QList<QString>& keys,
                               const std::optional<QString>& url = std::nullopt);
    static std::optional<DownloadItem> checkDuplicateActive(const QString& url, const QList<DownloadItem>& items);
    static std::optional<DownloadItem> checkDuplicateActive(const QString& url, const QList<DownloadItem>& items,
                                                            const QList<QString>& keys);
    std::optional<DuplicateDownload> duplicate() const;
    // What queueing `link` with these choices would duplicate, by the same rule,
    // in the queue and the library as they are now.
    std::optional<DuplicateDownload> duplicateOf(const QString& link, const DownloadOptions& options) const;
    // Measures the folder's volume off the GUI thread and sets or clears the
    // warning; a later check wins over an earlier one still running.
    void checkDiskSpace(const QString& destinationPath);
    bool needsBrowserSignIn() const;

    // --- Playlist ---

    // Opens the curation sheet and reads the entries of the link in pasteURL.
    void fetchPlaylist();
    // Stops the current reading; the sheet, its entries and its error stay.
    void cancelPlaylistFetch() { playlist_.cancel(); }
    // The entries the sheet lists for its filtered entries: each with its
    // position in `entries`, in list order, matched by stable identity.
    static QList<QPair<int, FlatPlaylistEntry>> listedPlaylistEntries(const QList<FlatPlaylistEntry>& entries,
                                                                      const QList<FlatPlaylistEntry>& filtered) {
        return PlaylistListing::listedEntries(entries, filtered);
    }

    // --- Published state ---

    const QString& pasteURL() const { return pasteURL_; }
    void setPasteURL(const QString& text);
    const std::optional<VideoMetadata>& preview() const { return inspection_.preview(); }
    bool isFetchingPreview() const { return inspection_.isFetching(); }
    const std::optional<QString>& previewError() const { return inspection_.error(); }
    // A message under the link field from outside a read (the Download action's check).
    void setPreviewError(const std::optional<QString>& message) { inspection_.setError(message); }
    const DownloadQuality& selectedQuality() const { return options_.selectedQuality(); }
    // The user's choice; it also replaces a quality requested with the link.
    void setSelectedQuality(const DownloadQuality& quality) { options_.setSelectedQuality(quality); }
    // A quality asked for together with the link (a request from outside), given
    // after fetchPreview(): until the link changes it is chosen ahead of the
    // default, as the offered tier it matches.
    void requestQuality(const DownloadQuality& quality) {
        options_.requestQuality(quality, inspection_.availableQualities());
    }
    const QList<DownloadQuality>& availableQualities() const { return inspection_.availableQualities(); }
    std::optional<qint64> availableMaxHeight() const { return inspection_.availableMaxHeight(); }
    std::optional<double> trimIn() const { return options_.trimIn(); }
    void setTrimIn(std::optional<double> seconds) { options_.setTrimIn(seconds); }
    std::optional<double> trimOut() const { return options_.trimOut(); }
    void setTrimOut(std::optional<double> seconds) { options_.setTrimOut(seconds); }
    const std::optional<QString>& previewURL() const { return inspection_.previewURL(); }
    const std::optional<DownloadItem>& duplicateActiveItem() const { return duplicateActiveItem_; }
    const QList<DuplicateDownload::Candidate>& sameLinkCandidates() const { return sameLinkCandidates_; }
    const std::optional<QString>& lowDiskSpaceWarning() const { return lowDiskSpaceWarning_; }
    bool isPreviewErrorAgeGated() const { return inspection_.isErrorAgeGated(); }
    const std::optional<QString>& previewErrorAdvice() const { return inspection_.errorAdvice(); }
    AudioFormat selectedAudioFormat() const { return options_.selectedAudioFormat(); }
    void setSelectedAudioFormat(AudioFormat format) { options_.setSelectedAudioFormat(format); }
    bool enableSponsorBlock() const { return options_.enableSponsorBlock(); }
    void setEnableSponsorBlock(bool enabled) { options_.setEnableSponsorBlock(enabled); }
    bool sponsorBlockUnavailable() const { return options_.sponsorBlockUnavailable(); }
    SponsorBlockAction sponsorBlockAction() const { return options_.sponsorBlockAction(); }
    void setSponsorBlockAction(SponsorBlockAction action) { options_.setSponsorBlockAction(action); }
    const QList<SponsorBlockCategory>& sponsorBlockCategories() const { return options_.sponsorBlockCategories(); }
    void setSponsorBlockCategories(const QList<SponsorBlockCategory>& categories) {
        options_.setSponsorBlockCategories(categories);
    }
    bool downloadSubtitles() const { return options_.downloadSubtitles(); }
    void setDownloadSubtitles(bool enabled) { options_.setDownloadSubtitles(enabled); }
    const QString& subtitleLanguage() const { return options_.subtitleLanguage(); }
    void setSubtitleLanguage(const QString& language) { options_.setSubtitleLanguage(language); }
    SubtitleMode subtitleMode() const { return options_.subtitleMode(); }
    void setSubtitleMode(SubtitleMode mode) { options_.setSubtitleMode(mode); }
    bool isCuratingPlaylist() const { return playlist_.isCurating(); }
    void setIsCuratingPlaylist(bool curating) { playlist_.setIsCurating(curating); }
    bool isFetchingPlaylist() const { return playlist_.isFetching(); }
    const QList<FlatPlaylistEntry>& playlistEntries() const { return playlist_.entries(); }
    const std::optional<QString>& playlistFetchError() const { return playlist_.fetchError(); }
    int waitingLinkCount() const { return waitingLinkCount_; }
    // For whoever keeps the waiting links (the composition's request router).
    void setWaitingLinkCount(int count);

public slots:
    // For the composition: the queue's items changed (needs Services::queueItems).
    void queueItemsChanged();
    // The library's entries or its files' presence changed (needs Services::libraryCopies).
    void libraryChanged();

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
    void libraryCopiesChanged();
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
    void waitingLinkCountChanged();

private:
    // The duplicate state from the queue's services, for `url` or the pasted link.
    void refreshFromQueue(const std::optional<QString>& url);
    // The library's copies of `link` (none for text that is no link).
    QList<LibraryEntry> libraryCopiesOf(const QString& link) const;
    void refreshLibraryCopies(const QString& link);
    DownloadQuality defaultQuality() const;
    // cancelPreview(), keeping a playlist listing when asked.
    void clearPreview(bool keepListing);
    // The parts' changes, announced as this model's own.
    void forwardChanges();

    QString pasteURL_;
    std::optional<DownloadItem> duplicateActiveItem_;
    QList<DuplicateDownload::Candidate> sameLinkCandidates_;
    QList<LibraryEntry> libraryCopies_;
    std::optional<QString> lowDiskSpaceWarning_;
    quint64 diskCheckID_ = 0;
    int waitingLinkCount_ = 0;
    bool takingIncomingLink_ = false;

    const std::function<DownloadQuality()> defaultQuality_;
    const std::function<AppSettings()> defaultSettings_;
    Services services_;
    // Declared first of the parts: they read through it, and its answers stop
    // arriving once it is gone.
    EngineReads reads_;
    LinkInspection inspection_;
    PreviewOptions options_;
    PlaylistListing playlist_;
};

}  // namespace quorvel

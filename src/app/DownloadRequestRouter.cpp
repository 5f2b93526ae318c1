#include "DownloadRequestRouter.h"

#include "URLSchemeHandler.h"
#include "YtDlpCommandLines.h"

#include <QSet>

#include <utility>

namespace quorvel {

namespace {

// A request queued at once: the sender's choices, the rest from the settings.
DownloadOptions queuedOptions(const IncomingDownloadRequest& request, const AppSettings& current) {
    DownloadOptions options = DownloadOptions::fromSettings(current);
    if (request.quality) options.quality = *request.quality;
    // The request's own audio format, else the settings' when the download is audio only.
    if (request.audioFormat)
        options.audioFormat = request.audioFormat;
    else if (!options.isAudioOnly())
        options.audioFormat.reset();
    options.trimIn = request.trimIn;
    options.trimOut = request.trimOut;
    options.enableSponsorBlock = request.enableSponsorBlock.value_or(options.enableSponsorBlock);
    options.downloadSubtitles = request.downloadSubtitles.value_or(options.downloadSubtitles) &&
                                !YtDlpService::formatDownloadSection(request.trimIn, request.trimOut);
    // A request may come from any web page: the name gets the same clean-up
    // whichever way the request was made.
    if (request.customFilename)
        options.customFilename = IncomingDownloadRequest::cleanFilename(*request.customFilename);
    return options;
}

bool wasDownloaded(const std::optional<DuplicateDownload>& duplicate) {
    return duplicate && duplicate->isSameOutput &&
           duplicate->existing.state.kind == DuplicateDownload::State::Kind::downloaded;
}

}  // namespace

DownloadRequestRouter::DownloadRequestRouter(DownloadEngine& engine, PreviewViewModel& form,
                                             const SettingsStore& settings,
                                             std::shared_ptr<MainThreadExecutor> mainThread, Window window)
    : engine_(engine), form_(form), settings_(settings), window_(std::move(window)), linkFiles_(std::move(mainThread)) {
    formWatch_ = QObject::connect(&form_, &PreviewViewModel::pasteURLChanged, [this] { formLinkChanged(); });
}

DownloadRequestRouter::~DownloadRequestRouter() {
    QObject::disconnect(formWatch_);
}

void DownloadRequestRouter::handleIncomingURL(const QString& url) {
    handleIncomingURLs({url});
}

void DownloadRequestRouter::handleIncomingURLs(const QStringList& urls) {
    handleLinks(urls, {});
}

std::optional<QString> DownloadRequestRouter::handleLinks(const QStringList& urls, const QList<QUuid>& ids) {
    QList<IncomingDownloadRequest> requests;
    QList<QUuid> kept;
    for (qsizetype i = 0; i < urls.size(); ++i) {
        auto request = URLSchemeHandler::linkRequest(urls[i]);
        if (!request) continue;
        requests.append(std::move(*request));
        if (!ids.isEmpty()) kept.append(ids[i]);
    }
    return process(requests, kept);
}

void DownloadRequestRouter::handleHandOver(const IncomingArguments& arguments, const QUuid& handOver,
                                           std::function<void()> doneWith) {
    // The same link of the same hand-over gets the same id each time it is opened.
    const auto idsFor = [handOver](QLatin1StringView part, qsizetype count) {
        QList<QUuid> ids;
        ids.reserve(count);
        for (qsizetype i = 0; i < count; ++i) ids.append(QUuid::createUuidV5(handOver, part + QString::number(i)));
        return ids;
    };
    const std::optional<QString> inForm =
        handleLinks(arguments.links, idsFor(QLatin1StringView("link "), arguments.links.size()));
    if (arguments.files.isEmpty()) return letGoOnceKept(inForm, std::move(doneWith));
    linkFiles_.read(arguments.files, [this, idsFor, inForm, doneWith = std::move(doneWith)](const QStringList& links) {
        const std::optional<QString> last = handleLinks(links, idsFor(QLatin1StringView("file "), links.size()));
        letGoOnceKept(last ? last : inForm, doneWith);
    });
}

void DownloadRequestRouter::letGoOnceKept(const std::optional<QString>& inForm, std::function<void()> doneWith) {
    if (!doneWith) return;
    // The link waits in the form for the user: only the hand-over keeps it until
    // it leaves there.
    if (inForm && form_.pasteURL().trimmed() == *inForm) {
        formHolds_.push_back({*inForm, std::move(doneWith)});
        return;
    }
    engine_.whenSaved(std::move(doneWith));
}

void DownloadRequestRouter::formLinkChanged() {
    const QString link = form_.pasteURL().trimmed();
    for (auto hold = formHolds_.begin(); hold != formHolds_.end();) {
        if (hold->link == link) {
            ++hold;
            continue;
        }
        // Replaced, cleared, or downloaded: in the last case the queue holds it
        // once the next save is on disk.
        engine_.whenSaved(std::move(hold->doneWith));
        hold = formHolds_.erase(hold);
    }
}

void DownloadRequestRouter::handleIncomingFiles(const QStringList& paths) {
    if (paths.isEmpty()) return;
    linkFiles_.read(paths, [this](const QStringList& links) { handleIncomingURLs(links); });
}

void DownloadRequestRouter::processIncomingRequest(const IncomingDownloadRequest& request) {
    processIncomingRequests({request});
}

void DownloadRequestRouter::processIncomingRequests(const QList<IncomingDownloadRequest>& requests) {
    process(requests, {});
}

std::optional<QString> DownloadRequestRouter::process(const QList<IncomingDownloadRequest>& requests,
                                                      const QList<QUuid>& ids) {
    const AppSettings& current = settings_.settings();
    PreviewViewModel& form = form_;
    bool shown = false;
    std::optional<QString> inForm;
    QList<DownloadEngine::EnqueueRequest> queued;
    for (qsizetype i = 0; i < requests.size(); ++i) {
        const IncomingDownloadRequest& request = requests[i];
        const std::optional<QUuid> id = ids.isEmpty() ? std::nullopt : std::optional<QUuid>(ids[i]);
        const QString link = request.mediaURL.trimmed();
        if (!PreviewViewModel::isValidURL(link)) continue;
        // Opened before, and its item saved: a hand-over opened again after a restart.
        if (id && engine_.item(*id)) continue;
        if (!std::exchange(shown, true)) window_.show();

        // The same output downloaded before is not queued again at once: the
        // form takes the link and says so, as it does with a pasted one.
        DownloadOptions options = queuedOptions(request, current);
        if (!current.isSmartModeEnabled || wasDownloaded(form.duplicateOf(link, options))) {
            window_.select(SidebarSelection::newDownload);
            // The read starts first: starting it clears the trim of the link before.
            form.fetchPreview(link);
            if (request.quality) form.requestQuality(*request.quality);
            if (request.audioFormat) form.setSelectedAudioFormat(*request.audioFormat);
            if (request.enableSponsorBlock) form.setEnableSponsorBlock(*request.enableSponsorBlock);
            if (request.downloadSubtitles) form.setDownloadSubtitles(*request.downloadSubtitles);
            if (request.trimIn) form.setTrimIn(request.trimIn);
            if (request.trimOut) form.setTrimOut(request.trimOut);
            inForm = link;
            continue;
        }

        DownloadEngine::EnqueueRequest next;
        next.id = id;
        next.url = link;
        next.metadata = form.cachedMetadata(link);
        next.options = std::move(options);
        queued.append(std::move(next));
    }
    if (queued.isEmpty()) return inForm;

    if (queued.size() == 1) {
        engine_.enqueue(queued.first());
    } else {
        // Many links at once are one change of the queue, whatever its length.
        QList<DownloadItem> batch;
        batch.reserve(queued.size());
        for (const DownloadEngine::EnqueueRequest& request : std::as_const(queued))
            batch.append(DownloadEngine::itemFor(request));
        engine_.enqueueBatch(batch);
    }
    window_.select(SidebarSelection::queue);
    return inForm;
}

void DownloadRequestRouter::handleNewVideos(const MonitoredChannel& channel, const QList<FlatPlaylistEntry>& entries) {
    Q_UNUSED(channel);  // its own link is never queued in place of an upload
    const AppSettings& current = settings_.settings();
    if (!current.autoQueueChannels) return;
    const qint64 limit = std::max<qint64>(1, current.maxChannelAutoQueueLimit);
    qint64 queued = 0;
    QSet<QString> seen;
    for (const FlatPlaylistEntry& entry : entries) {
        if (queued >= limit) break;
        // Monitored channels are on the main video site, where an id names a video.
        const std::optional<QString> link = entry.queueableLink(true);
        if (!link || seen.contains(*link)) continue;
        seen.insert(*link);
        const QString key = DownloadEngine::normalizeURL(*link);
        const QList<DownloadItem>& items = engine_.items();
        const QList<QString>& keys = engine_.duplicateKeys();
        bool active = false;
        for (qsizetype row = 0; row < items.size() && !active; ++row)
            active = keys.at(row) == key && items.at(row).status.isActive();
        if (active) continue;

        DownloadEngine::EnqueueRequest request;
        request.url = *link;
        request.options.quality = current.defaultOptions.quality;
        request.options.browserCookies = current.browserCookieSource();
        engine_.enqueue(request);
        ++queued;
    }
}

}  // namespace quorvel

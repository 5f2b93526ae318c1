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
                                !YtDlpCommandLines::formatDownloadSection(request.trimIn, request.trimOut);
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

using Routes = HandOverJournal::Routes;

// A hand-over whose links are being dealt with.
struct DownloadRequestRouter::HandOver {
    QUuid id;
    Routes routes;
    HandOverKeeping keeping;
    // Links gone to the form or the queue and not yet done with.
    qsizetype open = 0;
    // Its files are being read: what it keeps is written once they are.
    bool reading = false;
    bool finished = false;
};

DownloadRequestRouter::DownloadRequestRouter(DownloadEngine& engine, PreviewViewModel& form,
                                             const SettingsStore& settings,
                                             std::shared_ptr<MainThreadExecutor> mainThread, Window window)
    : engine_(engine),
      form_(form),
      settings_(settings),
      mainThread_(mainThread),
      window_(std::move(window)),
      linkFiles_(std::move(mainThread)) {
    formWatch_ = QObject::connect(&form_, &PreviewViewModel::pasteURLChanged, [this] { formLinkChanged(); });
}

DownloadRequestRouter::~DownloadRequestRouter() {
    QObject::disconnect(formWatch_);
}

void DownloadRequestRouter::handleIncomingURL(const QString& url) {
    handleIncomingURLs({url});
}

void DownloadRequestRouter::handleIncomingURLs(const QStringList& urls) {
    QList<Incoming> incoming;
    for (const QString& url : urls)
        if (auto request = URLSchemeHandler::linkRequest(url)) incoming.append({std::move(*request), {}, {}, {}});
    process(incoming);
}

void DownloadRequestRouter::handleHandOver(const IncomingArguments& arguments, const QUuid& handOver,
                                           const Routes& routes, HandOverKeeping keeping) {
    auto state = std::make_shared<HandOver>();
    state->id = handOver;
    state->routes = routes;
    state->keeping = std::move(keeping);
    routeLinks(state, arguments.links, false);
    if (arguments.files.isEmpty()) return keep(*state);
    state->reading = true;
    linkFiles_.read(arguments.files, [this, state](const QStringList& links) {
        state->reading = false;
        routeLinks(state, links, true);
        keep(*state);
    });
}

void DownloadRequestRouter::routeLinks(const std::shared_ptr<HandOver>& handOver, const QStringList& urls,
                                       bool fromFiles) {
    QByteArray& routes = fromFiles ? handOver->routes.files : handOver->routes.links;
    const qsizetype count = std::min(urls.size(), fromFiles ? Routes::maxFileLinks : Routes::maxLinks);
    // The same link of the same hand-over gets the same id each time it is opened.
    const QLatin1StringView part = fromFiles ? QLatin1StringView("file ") : QLatin1StringView("link ");
    QList<Incoming> incoming;
    QList<qsizetype> places;
    for (qsizetype i = 0; i < count; ++i) {
        const char before = i < routes.size() ? routes.at(i) : '\0';
        if (before == Routes::done) continue;
        auto request = URLSchemeHandler::linkRequest(urls[i]);
        if (!request) continue;
        Incoming next{std::move(*request),
                      QUuid::createUuidV5(handOver->id, part + QString::number(i)),
                      {},
                      Slot{handOver, fromFiles, i}};
        if (before) next.route = before;
        incoming.append(std::move(next));
        places.append(i);
    }
    const QByteArray outcome = process(incoming);
    // What was passed over (done with before, or no link) stays away.
    routes = QByteArray(count, Routes::done);
    for (qsizetype i = 0; i < places.size(); ++i) {
        routes[places[i]] = outcome.at(i);
        if (outcome.at(i) != Routes::done) ++handOver->open;
    }
}

void DownloadRequestRouter::keep(HandOver& handOver) {
    if (handOver.reading || handOver.finished) return;
    if (handOver.open > 0) {
        if (handOver.keeping.route) handOver.keeping.route(handOver.routes);
        return;
    }
    handOver.finished = true;
    if (handOver.keeping.doneWith) handOver.keeping.doneWith();
}

void DownloadRequestRouter::doneOnceSaved(QList<Slot> places) {
    if (places.isEmpty()) return;
    engine_.whenSaved([this, alive = lifetime_.watch(), places = std::move(places)] {
        if (!alive.expired()) done(places);
    });
}

void DownloadRequestRouter::done(const QList<Slot>& places) {
    QList<std::shared_ptr<HandOver>> changed;
    for (const Slot& slot : places) {
        HandOver& handOver = *slot.handOver;
        QByteArray& routes = slot.fromFile ? handOver.routes.files : handOver.routes.links;
        if (slot.index >= routes.size() || routes.at(slot.index) == Routes::done) continue;
        routes[slot.index] = Routes::done;
        --handOver.open;
        if (!changed.contains(slot.handOver)) changed.append(slot.handOver);
    }
    // One write for each hand-over, however many of its links went at once.
    for (const std::shared_ptr<HandOver>& handOver : std::as_const(changed)) keep(*handOver);
}

std::optional<QUuid> DownloadRequestRouter::handedOverID(const QString& link) const {
    if (!shown_ || !shown_->id || shown_->link != link.trimmed() || engine_.item(*shown_->id)) return std::nullopt;
    return shown_->id;
}

void DownloadRequestRouter::formLinkChanged() {
    const QString link = form_.pasteURL().trimmed();
    if (shown_ && shown_->link != link) {
        // Downloaded, cleared or typed over: in the first case the queue holds it
        // once the next save is on disk.
        const std::optional<Slot> slot = std::exchange(shown_, std::nullopt)->slot;
        if (slot) doneOnceSaved({*slot});
    }
    // The form is free for the next: after the change, so that whatever cleared
    // the form (a download resets its options) has finished.
    if (!shown_ && !waiting_.empty() && link.isEmpty())
        mainThread_->post([this, alive = lifetime_.watch()] {
            if (!alive.expired()) showNextWhenFree();
        });
}

void DownloadRequestRouter::showNextWhenFree() {
    while (!shown_ && !waiting_.empty() && form_.pasteURL().trimmed().isEmpty()) {
        FormLink next = std::move(waiting_.front());
        waiting_.pop_front();
        publishWaiting();
        // Downloaded meanwhile under its own id: nothing left to show.
        if (next.id && engine_.item(*next.id)) {
            if (next.slot) doneOnceSaved({*next.slot});
            continue;
        }
        show(next);
    }
}

void DownloadRequestRouter::toForm(FormLink link) {
    window_.select(SidebarSelection::newDownload);
    if (shown_ || !waiting_.empty()) {
        waiting_.push_back(std::move(link));
        publishWaiting();
        return;
    }
    show(link);
}

void DownloadRequestRouter::show(const FormLink& link) {
    const IncomingDownloadRequest& request = link.request;
    // The read starts first: starting it clears the trim of the link before.
    form_.takeIncomingLink(link.link);
    if (request.quality) form_.requestQuality(*request.quality);
    if (request.audioFormat) form_.setSelectedAudioFormat(*request.audioFormat);
    if (request.enableSponsorBlock) form_.setEnableSponsorBlock(*request.enableSponsorBlock);
    if (request.downloadSubtitles) form_.setDownloadSubtitles(*request.downloadSubtitles);
    if (request.trimIn) form_.setTrimIn(request.trimIn);
    if (request.trimOut) form_.setTrimOut(request.trimOut);
    shown_ = link;
}

void DownloadRequestRouter::publishWaiting() {
    form_.setWaitingLinkCount(int(waiting_.size()));
}

void DownloadRequestRouter::handleIncomingFiles(const QStringList& paths) {
    if (paths.isEmpty()) return;
    linkFiles_.read(paths, [this](const QStringList& links) { handleIncomingURLs(links); });
}

void DownloadRequestRouter::processIncomingRequest(const IncomingDownloadRequest& request) {
    processIncomingRequests({request});
}

void DownloadRequestRouter::processIncomingRequests(const QList<IncomingDownloadRequest>& requests) {
    QList<Incoming> incoming;
    for (const IncomingDownloadRequest& request : requests) incoming.append({request, {}, {}, {}});
    process(incoming);
}

QByteArray DownloadRequestRouter::process(const QList<Incoming>& incoming) {
    const AppSettings& current = settings_.settings();
    bool shown = false;
    QByteArray outcome(incoming.size(), Routes::done);
    QList<DownloadEngine::EnqueueRequest> queued;
    QList<Slot> queuedSlots;
    for (qsizetype i = 0; i < incoming.size(); ++i) {
        const Incoming& next = incoming[i];
        const QString link = next.request.mediaURL.trimmed();
        if (!PreviewViewModel::isValidURL(link)) continue;
        // Opened before, and its item saved: a hand-over opened again after a restart.
        if (next.id && engine_.item(*next.id)) continue;
        if (!std::exchange(shown, true)) window_.show();

        // The same output downloaded before is not queued again at once: the
        // form takes the link and says so, as it does with a pasted one. A link
        // that went to the form before goes there again, whatever Smart Mode says.
        DownloadOptions options = queuedOptions(next.request, current);
        const bool queueing = next.route ? *next.route == Routes::queue : current.isSmartModeEnabled;
        if (!queueing || wasDownloaded(form_.duplicateOf(link, options))) {
            outcome[i] = Routes::form;
            toForm({next.request, link, next.id, next.slot});
            continue;
        }

        outcome[i] = Routes::queue;
        DownloadEngine::EnqueueRequest request;
        request.id = next.id;
        request.url = link;
        request.metadata = form_.cachedMetadata(link);
        request.options = std::move(options);
        queued.append(std::move(request));
        if (next.slot) queuedSlots.append(*next.slot);
    }
    if (queued.isEmpty()) return outcome;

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
    doneOnceSaved(std::move(queuedSlots));
    return outcome;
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

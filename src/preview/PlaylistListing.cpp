/*
 * Keeps one flat playlist read going at a time and publishes its state for the curation sheet.
 * fetch() drops the previous read, empties the list and starts the engine through reads_; the
 * answer comes back through finish(), which publishes either entries or an error sentence.
 * requestID_ ties an answer to the fetch that asked for it, and cancel() raises it, so a late
 * answer finds a different number and is ignored.
 */
#include "PlaylistListing.h"

#include "Publish.h"
#include "YtDlpService.h"

#include <QSet>

namespace quorvel {

namespace {

// The summary, and the advice after it when there is some: the sheet has one text for both.
QString failureSentence(const DownloadErrorPresenter::Presentation& presentation) {
    return presentation.advice ? presentation.summary + u' ' + *presentation.advice : presentation.summary;
}

}  // namespace

PlaylistListing::PlaylistListing(EngineReads& reads, QObject* parent) : QObject(parent), reads_(reads) {}

PlaylistListing::~PlaylistListing() {
    if (task_) task_->request_stop();
}

void PlaylistListing::fetch(const QString& link) {
    cancel();
    link_ = link;
    // Taken after cancel() has raised requestID_; a number read earlier would make finish() reject
    // this very read.
    const quint64 id = requestID_;
    publish(this, isFetching_, true, &PlaylistListing::isFetchingChanged);
    publish(this, fetchError_, std::nullopt, &PlaylistListing::fetchErrorChanged);
    publish(this, entries_, {}, &PlaylistListing::entriesChanged);
    // The sheet opens last, so it finds the fetching state set and the old entries and error
    // already gone.
    publish(this, isCurating_, true, &PlaylistListing::isCuratingChanged);

    task_ = reads_.start<QList<FlatPlaylistEntry>>(
        [link](const QString& engine, std::optional<BrowserCookieSource> cookies, ProcessRunning& runner,
               BinaryResolving& resolver, std::stop_token stop) {
            return YtDlpService::fetchFlatPlaylist(link, engine, entryLimit, cookies, runner, resolver, stop);
        },
        [this, id](EngineReads::Outcome<QList<FlatPlaylistEntry>> outcome, const EngineReads::Stop& task) {
            finish(id, task, std::move(outcome));
        });
}

void PlaylistListing::finish(quint64 id, const EngineReads::Stop& task,
                             EngineReads::Outcome<QList<FlatPlaylistEntry>> outcome) {
    // A dropped read must not touch isFetching_ either: cancel() has lowered it already, and a
    // newer fetch may have raised it for itself.
    if (outcome.cancelled || task->stop_requested() || requestID_ != id) return;
    if (outcome.value)
        publish(this, entries_, *outcome.value, &PlaylistListing::entriesChanged);
    else
        publish(this, fetchError_, failureSentence(EngineReads::presentFailure(outcome)),
                &PlaylistListing::fetchErrorChanged);
    publish(this, isFetching_, false, &PlaylistListing::isFetchingChanged);
}

void PlaylistListing::cancel() {
    if (task_) task_->request_stop();
    task_.reset();
    ++requestID_;
    publish(this, isFetching_, false, &PlaylistListing::isFetchingChanged);
}

QList<QPair<int, FlatPlaylistEntry>> PlaylistListing::listedEntries(const QList<FlatPlaylistEntry>& entries,
                                                                    const QList<FlatPlaylistEntry>& filtered) {
    // With entries a, b, c and filtered c, a the result is (0, a), (2, c): the order and positions
    // come from the full list, not the filter.
    QSet<QString> shown;
    for (const FlatPlaylistEntry& entry : filtered) shown.insert(entry.stableId);
    QList<QPair<int, FlatPlaylistEntry>> listed;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (shown.contains(entries[i].stableId)) listed.append({static_cast<int>(i), entries[i]});
    }
    return listed;
}

void PlaylistListing::setIsCurating(bool curating) {
    publish(this, isCurating_, curating, &PlaylistListing::isCuratingChanged);
}

}  // namespace quorvel

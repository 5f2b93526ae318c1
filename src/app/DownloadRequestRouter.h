#pragma once

#include "ChannelMonitorService.h"
#include "DownloadEngine.h"
#include "IncomingArguments.h"
#include "IncomingDownloadRequest.h"
#include "LinkFileReader.h"
#include "MainThreadExecutor.h"
#include "PreviewViewModel.h"
#include "SettingsStore.h"
#include "SidebarSelection.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

// Turns download requests that arrive from outside the New Download form (links
// and files opened with the application, requests of the URL scheme, a monitored
// channel's new uploads) into queue items, or into the form's contents when Smart
// Mode is off. Only web links get through, whoever sent them.
//
// Lives on the main thread and never waits: files of links are read on a worker.
class DownloadRequestRouter {
public:
    // What the router asks of the main window.
    struct Window {
        std::function<void()> show;
        std::function<void(SidebarSelection)> select;
    };

    DownloadRequestRouter(DownloadEngine& engine, PreviewViewModel& form, const SettingsStore& settings,
                          std::shared_ptr<MainThreadExecutor> mainThread, Window window);
    ~DownloadRequestRouter();
    DownloadRequestRouter(const DownloadRequestRouter&) = delete;
    DownloadRequestRouter& operator=(const DownloadRequestRouter&) = delete;

    // A link opened with the application: a request of the URL scheme or a web link.
    void handleIncomingURL(const QString& url);
    // Links opened together (a command line, a file of links), in order.
    void handleIncomingURLs(const QStringList& urls);
    // Link and text files opened with the application, read off the main thread.
    void handleIncomingFiles(const QStringList& paths);
    // Links and files another start handed over as `handOver`: opened as links
    // and files are, the queue items they make having ids derived from it, so
    // that opening the same hand-over again adds only what the queue lacks.
    // `doneWith` runs once nothing would be lost without it: what it queued is
    // on disk, and a link it left in the form has left it (replaced or cleared,
    // by the user or by a later link) and the queue as it was then is on disk.
    // Never when the router is gone first.
    void handleHandOver(const IncomingArguments& arguments, const QUuid& handOver, std::function<void()> doneWith);
    // Queues at once with Smart Mode on, else fills the form; a download whose
    // output was downloaded before (the queue's or the library's copy) fills the
    // form in either case, which tells so.
    void processIncomingRequest(const IncomingDownloadRequest& request);
    // The same for requests that came together: with Smart Mode on they join the
    // queue in one change of it, else each fills the form in turn.
    void processIncomingRequests(const QList<IncomingDownloadRequest>& requests);
    // The channel service's report of new uploads: queued when the settings ask.
    void handleNewVideos(const MonitoredChannel& channel, const QList<FlatPlaylistEntry>& entries);

private:
    // With `ids` (one per link, from a hand-over), a link whose item the queue
    // already holds is passed over. Both give the link they left in the form, if any.
    std::optional<QString> handleLinks(const QStringList& urls, const QList<QUuid>& ids);
    std::optional<QString> process(const QList<IncomingDownloadRequest>& requests, const QList<QUuid>& ids);
    // `doneWith` of a hand-over that has been handed on, `inForm` the link it left there.
    void letGoOnceKept(const std::optional<QString>& inForm, std::function<void()> doneWith);
    void formLinkChanged();

    struct FormHold {
        QString link;
        std::function<void()> doneWith;
    };

    DownloadEngine& engine_;
    PreviewViewModel& form_;
    const SettingsStore& settings_;
    Window window_;
    // Hand-overs whose link stands in the form, unsaved anywhere else.
    std::vector<FormHold> formHolds_;
    QMetaObject::Connection formWatch_;
    // Its links come back only while it (and so the router) exists.
    LinkFileReader linkFiles_;
};

}  // namespace quorvel

#pragma once

#include "ChannelMonitorService.h"
#include "DownloadEngine.h"
#include "HandOverJournal.h"
#include "IncomingArguments.h"
#include "IncomingDownloadRequest.h"
#include "Lifetime.h"
#include "LinkFileReader.h"
#include "MainThreadExecutor.h"
#include "PreviewViewModel.h"
#include "SettingsStore.h"
#include "SidebarSelection.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

// Turns download requests that arrive from outside the New Download form (links
// and files opened with the application, requests of the URL scheme, a monitored
// channel's new uploads) into queue items, or into the form's contents when Smart
// Mode is off. Only web links get through, whoever sent them.
//
// A link for the form never pushes out one that came from outside before it and
// still stands there untouched: it waits its turn, and the form says how many
// wait. The next one comes once the form's link has been downloaded or cleared
// (one the user typed over the shown link included), in the order they came.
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
    // `routes` are the ways its links went when it was opened before (empty the
    // first time): a link goes the same way again, to the form or to the queue,
    // whatever Smart Mode says now, and one done with stays away. `keeping` keeps
    // the ways with its entry as they are taken and done with, and lets it go
    // once nothing would be lost without it: each link it queued is on disk, and
    // each it left for the form has left it (downloaded, with the queue then on
    // disk, or cleared or typed over by the user). Nothing once the router is gone.
    void handleHandOver(const IncomingArguments& arguments, const QUuid& handOver,
                        const HandOverJournal::Routes& routes, HandOverKeeping keeping);
    // The id a download of `link` from the form takes: that of the hand-over's
    // link while it stands there as it was handed over, so that opening the
    // hand-over again finds it queued. Absent for any other link.
    std::optional<QUuid> handedOverID(const QString& link) const;
    // Queues at once with Smart Mode on, else fills the form (or waits for it); a
    // download whose output was downloaded before (the queue's or the library's
    // copy) goes to the form in either case, which tells so.
    void processIncomingRequest(const IncomingDownloadRequest& request);
    // The same for requests that came together: with Smart Mode on they join the
    // queue in one change of it, else the first fills the form and the others
    // wait their turn.
    void processIncomingRequests(const QList<IncomingDownloadRequest>& requests);
    // The channel service's report of new uploads: queued when the settings ask.
    void handleNewVideos(const MonitoredChannel& channel, const QList<FlatPlaylistEntry>& entries);

private:
    struct HandOver;
    // One link of a hand-over: its place among those it names or its files hold.
    struct Slot {
        std::shared_ptr<HandOver> handOver;
        bool fromFile = false;
        qsizetype index = 0;
    };
    struct Incoming {
        IncomingDownloadRequest request;
        std::optional<QUuid> id;
        // The way it went before (a route of HandOverJournal::Routes); absent: as the settings say.
        std::optional<char> route;
        std::optional<Slot> slot;
    };
    // A link for the form, shown or waiting its turn.
    struct FormLink {
        IncomingDownloadRequest request;
        QString link;  // trimmed
        std::optional<QUuid> id;
        std::optional<Slot> slot;
    };

    // What became of each request, a route of HandOverJournal::Routes (`done`:
    // passed over).
    QByteArray process(const QList<Incoming>& incoming);
    void toForm(FormLink link);
    void show(const FormLink& link);
    void showNextWhenFree();
    void publishWaiting();
    void formLinkChanged();
    void routeLinks(const std::shared_ptr<HandOver>& handOver, const QStringList& urls, bool fromFiles);
    // The hand-overs' links are done with once the queue as it is now is on disk.
    void doneOnceSaved(QList<Slot> places);
    void done(const QList<Slot>& places);
    static void keep(HandOver& handOver);

    DownloadEngine& engine_;
    PreviewViewModel& form_;
    const SettingsStore& settings_;
    const std::shared_ptr<MainThreadExecutor> mainThread_;
    Window window_;
    // The link from outside that stands untouched in the form, and those waiting their turn.
    std::optional<FormLink> shown_;
    std::deque<FormLink> waiting_;
    QMetaObject::Connection formWatch_;
    // Its links come back only while it (and so the router) exists.
    LinkFileReader linkFiles_;
    // Answers that come back later find the router gone.
    LifetimeToken lifetime_;
};

}  // namespace quorvel

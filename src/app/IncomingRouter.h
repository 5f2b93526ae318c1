#pragma once

#include "IncomingArguments.h"
#include "InstanceMessage.h"

#include <QStringList>

#include <functional>

namespace quorvel {

// Where links and files opened with the application go. Until the main window's
// content has come on screen there is nobody to take them, so the newest 100
// links and the newest 100 files are kept and replayed, links first, when it has.
// Lives on the main thread.
class IncomingRouter {
public:
    static constexpr qsizetype maxPending = 100;

    // The app-wide view model's link handling (links opened together, as given;
    // requests of the URL scheme included) and its handling of opened files (the
    // whole list). Neither is called with an empty list.
    using LinkHandler = std::function<void(const QStringList&)>;
    using FilesHandler = std::function<void(const QStringList&)>;
    // Brings the main window forward, with the activation token of the start that
    // asked (empty when it had none).
    using Activate = std::function<void(const QString& activationToken)>;

    void openLinks(const QStringList& links);
    void openFiles(const QStringList& paths);
    // Links, then files.
    void open(const IncomingArguments& arguments);
    // A second start handed its command line over: the window comes forward as
    // the start asked (also when it names nothing to open), then its links and
    // files are opened, read exactly as this process's own command line.
    void openForwarded(const InstanceMessage& message);
    // Brings the window forward for a second start; nothing before attach().
    void activate(const QString& activationToken);

    // The window content is on screen; from now on nothing is buffered. Does not
    // replay: call drainPendingIncoming() after it.
    void attach(LinkHandler handleLink, FilesHandler handleFiles, Activate activate = {});
    bool isAttached() const { return handleLink_ && handleFiles_; }

    // Hands over what was kept, links first, files in one call. Nothing before
    // attach(); nothing the second time.
    void drainPendingIncoming();

    const QStringList& pendingLinks() const { return pendingLinks_; }
    const QStringList& pendingFiles() const { return pendingFiles_; }

private:
    LinkHandler handleLink_;
    FilesHandler handleFiles_;
    Activate activate_;
    QStringList pendingLinks_;
    QStringList pendingFiles_;
};

}  // namespace quorvel

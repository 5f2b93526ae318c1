#pragma once

#include "IncomingArguments.h"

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

    // The app-wide view model's link handling (one link, as given; requests of the
    // URL scheme included) and its handling of opened files (the whole list).
    using LinkHandler = std::function<void(const QString&)>;
    using FilesHandler = std::function<void(const QStringList&)>;

    void openLinks(const QStringList& links);
    void openFiles(const QStringList& paths);
    // Links, then files.
    void open(const IncomingArguments& arguments);

    // The window content is on screen; from now on nothing is buffered. Does not
    // replay: call drainPendingIncoming() after it.
    void attach(LinkHandler handleLink, FilesHandler handleFiles);
    bool isAttached() const { return handleLink_ && handleFiles_; }

    // Hands over what was kept, links first, files in one call. Nothing before
    // attach(); nothing the second time.
    void drainPendingIncoming();

    const QStringList& pendingLinks() const { return pendingLinks_; }
    const QStringList& pendingFiles() const { return pendingFiles_; }

private:
    LinkHandler handleLink_;
    FilesHandler handleFiles_;
    QStringList pendingLinks_;
    QStringList pendingFiles_;
};

}  // namespace quorvel

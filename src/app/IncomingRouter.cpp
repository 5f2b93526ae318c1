/*
 * Passes opened links and files to their handlers, or holds them while no handlers are set. The
 * command line and forwarded starts both end in openLinks() and openFiles(), which either buffer
 * the list or pass it on. attach() only stores the handlers, so held entries stay put until
 * drainPendingIncoming() is called after it.
 */
#include "IncomingRouter.h"

namespace quorvel {

namespace {

void keepNewest(QStringList& buffer, const QStringList& arrived, qsizetype limit) {
    // With limit 100, 60 held and 150 arriving, the last 100 are appended, then the oldest 60 of
    // the 160 go.
    buffer += arrived.mid(std::max<qsizetype>(0, arrived.size() - limit));
    if (buffer.size() > limit) buffer.remove(0, buffer.size() - limit);
}

}  // namespace

void IncomingRouter::openLinks(const QStringList& links) {
    if (links.isEmpty()) return;
    if (!isAttached()) return keepNewest(pendingLinks_, links, maxPending);
    handleLink_(links);
}

void IncomingRouter::openFiles(const QStringList& paths) {
    if (paths.isEmpty()) return;
    if (!isAttached()) return keepNewest(pendingFiles_, paths, maxPending);
    handleFiles_(paths);
}

void IncomingRouter::open(const IncomingArguments& arguments) {
    openLinks(arguments.links);
    openFiles(arguments.files);
}

void IncomingRouter::openForwarded(const InstanceMessage& message) {
    activate(message.activationToken);
    open(IncomingArguments::fromCommandLine(message.arguments, message.workingDirectory));
}

void IncomingRouter::activate(const QString& activationToken) {
    // Before the window exists there is nothing to bring forward; it comes up anyway.
    if (isAttached() && activate_) activate_(activationToken);
}

void IncomingRouter::attach(LinkHandler handleLink, FilesHandler handleFiles, Activate activate) {
    handleLink_ = std::move(handleLink);
    handleFiles_ = std::move(handleFiles);
    activate_ = std::move(activate);
}

void IncomingRouter::drainPendingIncoming() {
    if (!isAttached()) return;
    // Both lists are emptied before a handler runs, so a drain started from inside a handler
    // replays nothing twice.
    const QStringList links = std::exchange(pendingLinks_, {});
    const QStringList files = std::exchange(pendingFiles_, {});
    if (!links.isEmpty()) handleLink_(links);
    if (!files.isEmpty()) handleFiles_(files);
}

}  // namespace quorvel

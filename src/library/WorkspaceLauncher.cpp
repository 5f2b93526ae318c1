/*
 * Opens files and folders through the desktop's own tools and shows files in its file manager.
 * Opening and querying run a child process and block until it ends or times out. Revealing sends
 * an asynchronous D-Bus call instead, and an error reply leads back to the opening path, on a pool
 * thread, with a folder as the target. Paths are turned into percent-encoded URLs before they
 * reach either route.
 */
#include "WorkspaceLauncher.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QThreadPool>

namespace quorvel::MediaOpener {

namespace {

constexpr qint64 kOutputLimit = 65536;
constexpr int kRevealCallTimeoutMs = 5000;

}  // namespace

WorkspaceLauncher::WorkspaceLauncher(std::shared_ptr<ProcessRunning> runner)
    : WorkspaceLauncher(std::move(runner), openTimeoutSeconds, queryTimeoutSeconds) {}

WorkspaceLauncher::WorkspaceLauncher(std::shared_ptr<ProcessRunning> runner, double openTimeout, double queryTimeout)
    : runner_(runner ? std::move(runner) : ProcessRunner::defaultRunner()),
      openTimeout_(openTimeout),
      queryTimeout_(queryTimeout) {}

QByteArray WorkspaceLauncher::encodedFileUrl(const QString& path) {
    return QByteArrayLiteral("file://") + QFile::encodeName(path).toPercentEncoding("/");
}

std::pair<QString, QStringList> WorkspaceLauncher::openCommand(const QByteArray& target) {
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (xdgOpen.isEmpty()) return {};
    const QString url = QString::fromLatin1(target);
    // The runner ends the child's process group on a time-out and when this
    // application goes away; a new session keeps the opened application out of it.
    // "--wait" hands back xdg-open's own exit status.
    const QString setsid = QStandardPaths::findExecutable(QStringLiteral("setsid"));
    // Without setsid the file can still be opened, only in this application's session.
    if (setsid.isEmpty()) return {xdgOpen, {url}};
    return {setsid, {QStringLiteral("--wait"), xdgOpen, url}};
}

bool WorkspaceLauncher::openTarget(const QByteArray& target) {
    const auto [program, arguments] = openCommand(target);
    if (program.isEmpty()) return false;
    const ProcessRunner::Result result =
        runner_->run(program, arguments, openTimeout_, ProcessRunner::OutputLimit::capped(kOutputLimit), {}, {});
    // The time-out is tested first because a run ended that way need not have exit status 0. A
    // cancelled run counts as a failure even with status 0.
    return result.timedOut || (result.exitCode == 0 && !result.cancelled);
}

bool WorkspaceLauncher::open(const QUrl& fileUrl) {
    if (!fileUrl.isLocalFile()) return false;
    return openTarget(encodedFileUrl(fileUrl.toLocalFile()));
}

std::optional<QString> WorkspaceLauncher::applicationURL(const QUrl& fileUrl) {
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty() || !fileUrl.isLocalFile()) return std::nullopt;
    const QString type = QMimeDatabase().mimeTypeForFile(fileUrl.toLocalFile()).name();
    if (type.isEmpty()) return std::nullopt;
    // The answer is the name of a desktop entry, such as "player.desktop", followed by a line
    // break. Empty output means that no default application is set, which gives nothing, as a
    // failed query does.
    const ProcessRunner::Result result =
        runner_->run(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), type}, queryTimeout_,
                     ProcessRunner::OutputLimit::capped(kOutputLimit), {}, {});
    if (result.exitCode != 0 || result.timedOut || result.cancelled) return std::nullopt;
    const QString application = result.standardOutput.trimmed();
    if (application.isEmpty()) return std::nullopt;
    return application;
}

void WorkspaceLauncher::reveal(const QUrl& fileUrl, Shown shown) {
    revealItems({fileUrl}, std::move(shown));
}

// URLs that aren't local files are skipped. For a web link, /a/x.mp4 and /b/y.mp4, the call names
// the last two and the fallback folder is /a. With no local file left, `shown` gets false at once,
// on the caller's thread.
void WorkspaceLauncher::revealItems(const QList<QUrl>& fileUrls, Shown shown) {
    QStringList encoded;
    QString first;
    for (const QUrl& url : fileUrls) {
        if (!url.isLocalFile()) continue;
        if (first.isEmpty()) first = url.toLocalFile();
        encoded.append(QString::fromLatin1(encodedFileUrl(url.toLocalFile())));
    }
    if (encoded.isEmpty()) {
        if (shown) shown(false);
        return;
    }
    callFileManager(QStringLiteral("ShowItems"), encoded, QFileInfo(first).absolutePath(), std::move(shown));
}

void WorkspaceLauncher::showFolder(const QUrl& folderUrl) {
    if (!folderUrl.isLocalFile()) return;
    const QString folder = folderUrl.toLocalFile();
    callFileManager(QStringLiteral("ShowFolders"), {QString::fromLatin1(encodedFileUrl(folder))}, folder, {});
}

void WorkspaceLauncher::callFileManager(const QString& method, const QStringList& encodedUrls,
                                        const QString& fallbackFolder, Shown shown) {
    // Copies what it needs instead of `this`, because the reply can arrive after the launcher is
    // gone.
    auto openFolder = [runner = runner_, open = openTimeout_, query = queryTimeout_, folder = fallbackFolder, shown] {
        // open() blocks for as long as the opening time-out, so it runs on the pool. In this case
        // `shown` is called on a pool thread, not on the thread that receives D-Bus replies.
        QThreadPool::globalInstance()->start([runner, open, query, folder, shown] {
            const bool opened = WorkspaceLauncher(runner, open, query).open(QUrl::fromLocalFile(folder));
            if (shown) shown(opened);
        });
    };

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"), method);
    // The interface takes a list of URLs and a startup id; the id is left empty.
    call << encodedUrls << QString();
    // The call returns at once, and its reply needs a running event loop on this thread. A missing
    // service, an unknown method and 5000 ms without an answer all arrive as an error.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kRevealCallTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [openFolder, shown](QDBusPendingCallWatcher* finished) {
                         if (finished->isError())
                             openFolder();
                         else if (shown)
                             shown(true);
                         // The watcher is still emitting its signal here, so it can't be deleted
                         // directly.
                         finished->deleteLater();
                     });
}

}  // namespace quorvel::MediaOpener

#pragma once

#include "MediaOpener.h"
#include "ProcessRunning.h"

#include <QByteArray>
#include <QStringList>

#include <memory>

namespace quorvel::MediaOpener {

// The desktop's launcher: xdg-open and xdg-mime through the process runner (no
// shell), and the file manager's D-Bus interface for revealing.
class WorkspaceLauncher final : public Launching {
public:
    // xdg-open may wait for the application it started; past this it counts as accepted.
    static constexpr double openTimeoutSeconds = 10;
    static constexpr double queryTimeoutSeconds = 10;

    // Null: the shared runner.
    explicit WorkspaceLauncher(std::shared_ptr<ProcessRunning> runner = {});
    // Time-outs in seconds, for a caller that must tell a slow desktop from one that accepted.
    WorkspaceLauncher(std::shared_ptr<ProcessRunning> runner, double openTimeout, double queryTimeout);

    // Exit status 0 of xdg-open, or a time-out.
    bool open(const QUrl& fileUrl) override;
    // org.freedesktop.FileManager1.ShowItems; when no file manager answers, the
    // containing folder is opened instead (in the background). Shown when the
    // file manager answered, or the folder's application was started.
    void reveal(const QUrl& fileUrl, Shown shown) override;
    // One ShowItems call for all of them; without a file manager, the folder of
    // the first is opened.
    void revealItems(const QList<QUrl>& fileUrls, Shown shown) override;
    // org.freedesktop.FileManager1.ShowFolders; when no file manager answers, the
    // folder is opened with its default application (in the background).
    void showFolder(const QUrl& folderUrl) override;
    // `xdg-mime query default` for the file's type.
    std::optional<QString> applicationURL(const QUrl& fileUrl) override;

    // "file://" and the path with every byte outside A-Z a-z 0-9 - . _ ~ / percent-encoded,
    // so that no character of a file name means anything to the opener's scripts.
    static QByteArray encodedFileUrl(const QString& path);
    // The program and arguments that open `target` (an encoded URL) in a session of
    // its own, so that the application outlives the run's time-out and this process.
    static std::pair<QString, QStringList> openCommand(const QByteArray& target);

private:
    bool openTarget(const QByteArray& target);
    // Calls the file manager's `method` with the encoded URLs; without an answer
    // opens `fallbackFolder` instead.
    void callFileManager(const QString& method, const QStringList& encodedUrls, const QString& fallbackFolder,
                         Shown shown);

    std::shared_ptr<ProcessRunning> runner_;
    double openTimeout_;
    double queryTimeout_;
};

}  // namespace quorvel::MediaOpener

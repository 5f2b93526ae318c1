#pragma once

#include "MediaActionPresenter.h"
#include "SidebarSelection.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <stop_token>

namespace quorvel {

class AppViewModel;

// The menu commands and the shell's own actions (the tray's, the banners'): each
// is one call into the app-wide view model or a service it owns. Every command is
// always available; the two that start work ("Refresh Status Feed", "Check
// Monitored Channels") start a new run on each activation, also while an earlier
// one still runs. Main thread only.
class AppCommands : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString applicationName READ applicationName CONSTANT)
    Q_PROPERTY(QString versionLine READ versionLine CONSTANT)
    // Failures of "Show Backup", for the alert.
    Q_PROPERTY(quorvel::MediaActionPresenter* mediaActions READ mediaActions CONSTANT)

public:
    // `quit` starts the quit sequence. `launcher` shows files in the file manager
    // (default: the desktop's). `info` holds the version and build keys.
    AppCommands(AppViewModel& viewModel, std::function<void()> quit,
                std::shared_ptr<MediaOpener::Launching> launcher = {}, const QJsonObject& info = bundleInfo(),
                QObject* parent = nullptr);
    ~AppCommands() override;

    // The installation's information file.
    static QJsonObject bundleInfo();
    // The "Version" when it is text, else "1.0".
    static QString version(const QJsonObject& bundleInfo);

    QString applicationName() const { return QStringLiteral("Quorvel"); }
    // "Version 1.2.3 (812)", or without a build number "Version 1.2.3", for the
    // About window.
    QString versionLine() const;
    MediaActionPresenter* mediaActions() const { return mediaActions_.get(); }

    // Brings the main window forward on a destination ("New Download",
    // "Settings…", the "Navigate" menu).
    void show(SidebarSelection destination);
    Q_INVOKABLE void showNewDownload() { show(SidebarSelection::newDownload); }
    Q_INVOKABLE void showSettings() { show(SidebarSelection::settings); }
    // `destination` is a SidebarSelection value; any other number does nothing.
    Q_INVOKABLE void showDestination(int destination);
    // Brings the main window forward where it was.
    Q_INVOKABLE void openMainWindow();

    Q_INVOKABLE void checkForUpdates();
    // Takes a web link from the clipboard into the New Download form (queued at
    // once with Smart Mode), and brings the window forward to show it.
    Q_INVOKABLE void pasteLinkFromClipboard();
    Q_INVOKABLE void clearCompleted();
    // Fetches the status feed, then recomputes the engine's health.
    Q_INVOKABLE void refreshStatusFeed();
    // Checks every monitored channel once, one after another in list order.
    Q_INVOKABLE void checkMonitoredChannels();
    // Shows the preserved copy of a state file selected in the file manager.
    Q_INVOKABLE void showBackup(const QString& path);
    Q_INVOKABLE void quit();

private:
    AppViewModel& viewModel_;
    const std::function<void()> quit_;
    const QString version_;
    std::unique_ptr<MediaActionPresenter> mediaActions_;
    // Stops the channel checks still running when the commands go.
    std::stop_source stop_;
};

}  // namespace quorvel

/*
 * Forwards user commands to the view model and the services reached through it. The view model is
 * held by reference, so it must outlive this object. One stop source is shared by the channel
 * checks started here, and the version text is fixed at construction.
 */
#include "AppCommands.h"

#include "AppVersion.h"
#include "AppViewModel.h"
#include "InstallLayout.h"
#include "WorkspaceLauncher.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

namespace quorvel {

AppCommands::AppCommands(AppViewModel& viewModel, std::function<void()> quit,
                         std::shared_ptr<MediaOpener::Launching> launcher, const QJsonObject& info, QObject* parent)
    : QObject(parent),
      viewModel_(viewModel),
      quit_(std::move(quit)),
      version_(AppVersion::from(info).text()),
      mediaActions_(std::make_unique<MediaActionPresenter>(
          launcher ? std::move(launcher) : std::make_shared<MediaOpener::WorkspaceLauncher>())) {}

AppCommands::~AppCommands() {
    // Destroying a stop source doesn't request a stop by itself, so without this call the tokens
    // handed to the channel checks would never signal.
    stop_.request_stop();
}

QJsonObject AppCommands::bundleInfo() {
    return InstallLayout::bundleInfo();
}

QString AppCommands::version(const QJsonObject& bundleInfo) {
    return AppVersion::from(bundleInfo).version;
}

QString AppCommands::versionLine() const {
    return QCoreApplication::translate("AppCommands", "Version %1").arg(version_);
}

void AppCommands::show(SidebarSelection destination) {
    viewModel_.showMainWindow(destination);
}

void AppCommands::showDestination(int destination) {
    if (const auto selection = toSidebarSelection(destination)) show(*selection);
}

void AppCommands::openMainWindow() {
    viewModel_.showMainWindow();
}

void AppCommands::checkForUpdates() {
    viewModel_.updater()->check();
}

void AppCommands::pasteLinkFromClipboard() {
    viewModel_.pasteFromClipboard();
    viewModel_.showMainWindow();
}

void AppCommands::clearCompleted() {
    viewModel_.engine()->removeCompleted();
}

void AppCommands::refreshStatusFeed() {
    // The refresh may end after the view model is gone. The callback captures a guarded pointer
    // and not this object, so it works even if the commands go first.
    QPointer<AppViewModel> vm = &viewModel_;
    viewModel_.updates()->refreshStatusFeed([vm] {
        if (vm) vm->refreshHealth();
    });
}

void AppCommands::checkMonitoredChannels() {
    viewModel_.channels()->checkAll(stop_.get_token());
}

void AppCommands::showBackup(const QString& path) {
    mediaActions_->reveal(path, QFileInfo(path).fileName());
}

void AppCommands::quit() {
    // Calling an empty std::function throws, so without a quit function the command does nothing.
    if (quit_) quit_();
}

}  // namespace quorvel

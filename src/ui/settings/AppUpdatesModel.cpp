/*
 * Passes the update rows' requests to the view model's UpdaterBridge and reads the switch back
 * from it, keeping no copy here. Without a view model the switch reads as off and requests do
 * nothing.
 */
#include "AppUpdatesModel.h"

#include "UpdaterBridge.h"

namespace quorvel {

AppUpdatesModel::AppUpdatesModel(AppVersion version, QObject* parent) : QObject(parent), version_(std::move(version)) {}

void AppUpdatesModel::setVm(AppViewModel* vm) {
    if (vm_ == vm) return;
    // Otherwise the previous view model's bridge would go on signalling here.
    connections_.disconnectAll();
    vm_ = vm;
    if (vm)
        connections_ << connect(vm->updater(), &UpdaterBridge::automaticChanged, this,
                                &AppUpdatesModel::automaticChanged);
    emit automaticChanged();
}

bool AppUpdatesModel::automaticUpdates() const {
    return vm_ && vm_->updater()->automatic();
}

// Nothing is emitted here: the switch hears of the outcome through the bridge's automaticChanged.
void AppUpdatesModel::setAutomaticUpdates(bool on) {
    if (vm_) vm_->updater()->setAutomatic(on);
}

QString AppUpdatesModel::automaticUpdatesCaption() const {
    return automaticUpdates() ? tr("Automatic checks on") : tr("Automatic checks off");
}

void AppUpdatesModel::checkForAppUpdate() {
    if (vm_) vm_->updater()->check();
}

QString AppUpdatesModel::versionCaption() const {
    return tr("Version %1").arg(version_.text());
}

QString AppUpdatesModel::versionAccessibleName() const {
    if (version_.build.isEmpty()) return tr("App version %1").arg(version_.version);
    return tr("App version %1, build %2").arg(version_.version, version_.build);
}

}  // namespace quorvel

/*
 * Ties a switch to one boolean setting looked up by its key. The value isn't kept here: checked
 * reads it from the view model's settings, and setChecked sends a changed copy back through
 * SettingsEdits. The view model and the key may be set in either order, as each announces
 * checkedChanged.
 */
#include "SettingSwitch.h"

#include "AppSettings.h"
#include "SettingsEdits.h"

#include <QJsonValue>

namespace quorvel {

SettingSwitch::SettingSwitch(QObject* parent) : QObject(parent) {}

void SettingSwitch::setVm(AppViewModel* vm) {
    if (vm_ == vm) return;
    connections_.disconnectAll();
    vm_ = vm;
    if (vm) connections_ << connect(vm, &AppViewModel::settingsChanged, this, &SettingSwitch::checkedChanged);
    emit vmChanged();
    emit checkedChanged();
}

void SettingSwitch::setKey(const QString& key) {
    if (key_ == key) return;
    key_ = key;
    emit keyChanged();
    emit checkedChanged();
}

bool SettingSwitch::checked() const {
    const AppSettings::Key* stored = AppSettings::findKey(key_);
    // A key's write turns the setting into a JSON value and its read takes one back in. toBool
    // gives false for a value that isn't a boolean.
    return vm_ && stored && stored->write(vm_->settings()).toBool();
}

void SettingSwitch::setChecked(bool checked) {
    const AppSettings::Key* stored = AppSettings::findKey(key_);
    // Testing the present value's type keeps a key that holds text or a number from being
    // overwritten with true or false.
    if (!vm_ || !stored || !stored->write(vm_->settings()).isBool()) return;
    SettingsEdits::write(vm_, [&](AppSettings& settings) { stored->read(settings, checked); });
}

}  // namespace quorvel

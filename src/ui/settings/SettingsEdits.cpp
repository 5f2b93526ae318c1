/*
 * Changes settings by copying the record, editing the copy and handing it back in one setSettings
 * call, so several fields can change together.
 */
#include "SettingsEdits.h"

namespace quorvel::SettingsEdits {

const AppSettings& current(const AppViewModel* vm) {
    // Static, because callers get a reference to it.
    static const AppSettings none;
    return vm ? vm->settings() : none;
}

void write(AppViewModel* vm, const std::function<void(AppSettings&)>& change) {
    if (!vm) return;
    AppSettings changed = vm->settings();
    change(changed);
    vm->setSettings(changed);
}

}  // namespace quorvel::SettingsEdits

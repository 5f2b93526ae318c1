#pragma once

#include "AppSettings.h"
#include "AppViewModel.h"

#include <QList>
#include <QStringList>

#include <functional>

namespace quorvel {

// How the Settings screen's models read the app-wide settings and write a
// change: always a whole copy with that change, which the settings store saves
// shortly after the last one.
namespace SettingsEdits {

// The app-wide settings, or the defaults of the record without a view model.
const AppSettings& current(const AppViewModel* vm);

// Writes a copy of the settings changed by `change`; nothing without a view model.
void write(AppViewModel* vm, const std::function<void(AppSettings&)>& change);

// A picker's position of the stored value among `choices` (-1: not offered).
template <class T>
int shownChoice(const QList<T>& choices, const T& stored) {
    return int(choices.indexOf(stored));
}

// Stores the choice at `index` in a field of the settings or of the defaults of
// new downloads. An index the picker doesn't have stores nothing and returns
// false: the picker must then be told to show what stands.
template <class T, class Field>
bool storeChoice(AppViewModel* vm, const QList<T>& choices, int index, Field AppSettings::*field) {
    if (index < 0 || index >= choices.size()) return false;
    write(vm, [&](AppSettings& s) { s.*field = choices.at(index); });
    return true;
}

template <class T, class Field>
bool storeChoice(AppViewModel* vm, const QList<T>& choices, int index, Field DownloadOptions::*field) {
    if (index < 0 || index >= choices.size()) return false;
    write(vm, [&](AppSettings& s) { s.defaultOptions.*field = choices.at(index); });
    return true;
}

// The pickers' labels: each choice's display name, in order.
template <class T>
QStringList displayNames(const QList<T>& values) {
    QStringList names;
    for (const T& value : values) names << displayName(value);
    return names;
}

}  // namespace SettingsEdits
}  // namespace quorvel

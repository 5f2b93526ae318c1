#pragma once

// The desktops whose palettes the pictures are taken under, each set up the way
// the desktop itself does it: Qt's platform theme of that desktop reading the
// desktop's own configuration.

#include <QString>

#include <optional>

namespace quorvel::test {

struct Desktop {
    const char* name;
    bool dark;
    const char* platformTheme;       // QT_QPA_PLATFORMTHEME
    const char* gtkTheme = nullptr;  // GTK_THEME
};

// The one this process runs under, named by QUORVEL_DESKTOP; none for another name.
std::optional<Desktop> currentDesktop();

// Writes the desktop's configuration into `configHome` (made the process's
// XDG_CONFIG_HOME) and sets the variables its platform theme reads. False when
// a file could not be written.
bool setUpDesktop(const Desktop& desktop, const QString& configHome);

}  // namespace quorvel::test

#pragma once

#include "DownloadQuality.h"

#include <QString>

#include <optional>

namespace quorvel {

// Whether the engine can borrow a browser's sign-in on this computer: it reads
// the cookie database of a profile in the browser's own folder (Firefox under
// ~/.mozilla/firefox, the Chromium family under the configuration folder).
// Installs the engine does not look into (Flatpak, Snap) do not count.
namespace BrowserProfiles {

// Where the profiles are looked for; the engine sees the same environment.
struct Folders {
    QString home;
    QString config;  // $XDG_CONFIG_HOME, else ~/.config
    // This process's.
    static Folders current();
};

// The folder holding the browser's profiles; absent for none and for a browser
// that has no Linux version (Safari).
std::optional<QString> profileRoot(BrowserCookieSource browser, const Folders& folders);

// Whether a profile in that folder (or the folder itself) holds a cookie
// database. Reads the disk: call it off the GUI thread. True for none, which
// needs no sign-in.
bool hasSignIn(BrowserCookieSource browser, const Folders& folders);

}  // namespace BrowserProfiles
}  // namespace quorvel

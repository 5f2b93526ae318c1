/*
 * Maps a browser to the folder of its profiles and looks there for a cookie database. The home and
 * configuration folders are passed in as a value, so the lookup itself reads no environment
 * variables. hasSignIn asks profileRoot for the folder, tests it directly and then tests its
 * immediate subfolders, stopping at the first database found.
 */
#include "BrowserProfiles.h"

#include <QDir>
#include <QFileInfo>

namespace quorvel::BrowserProfiles {

Folders Folders::current() {
    const QString home = QDir::homePath();
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An empty variable counts as unset; otherwise the configuration folder would become an empty
    // string and the roots would start at "/".
    return {home, config.isEmpty() ? home + QStringLiteral("/.config") : config};
}

// Only builds the path, without checking that it exists: with the configuration folder "/c",
// chrome gives "/c/google-chrome".
std::optional<QString> profileRoot(BrowserCookieSource browser, const Folders& folders) {
    const auto underConfig = [&](const char* folder) { return folders.config + u'/' + QLatin1StringView(folder); };
    switch (browser) {
        case BrowserCookieSource::none:
        case BrowserCookieSource::safari:
            return std::nullopt;
        case BrowserCookieSource::firefox:
            return folders.home + QStringLiteral("/.mozilla/firefox");
        case BrowserCookieSource::chrome:
            return underConfig("google-chrome");
        case BrowserCookieSource::chromium:
            return underConfig("chromium");
        case BrowserCookieSource::brave:
            return underConfig("BraveSoftware/Brave-Browser");
        case BrowserCookieSource::edge:
            return underConfig("microsoft-edge");
        case BrowserCookieSource::vivaldi:
            return underConfig("vivaldi");
    }
    return std::nullopt;
}

bool hasSignIn(BrowserCookieSource browser, const Folders& folders) {
    // Must come before the root lookup, which has no folder for none and would turn the answer
    // into false.
    if (browser == BrowserCookieSource::none) return true;
    const std::optional<QString> root = profileRoot(browser, folders);
    if (!root) return false;
    // A profile is a folder of the root; Chromium keeps newer databases in "Network".
    const QStringList databases = browser == BrowserCookieSource::firefox
                                      ? QStringList{QStringLiteral("cookies.sqlite")}
                                      : QStringList{QStringLiteral("Cookies"), QStringLiteral("Network/Cookies")};
    const auto holdsDatabase = [&](const QString& folder) {
        for (const QString& database : databases)
            if (QFileInfo(folder + u'/' + database).isFile()) return true;
        return false;
    };
    if (holdsDatabase(*root)) return true;
    const QDir dir(*root);
    // One level deep only, hidden folders included. A root that does not exist lists nothing, so
    // the answer is false.
    for (const QString& profile : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        if (holdsDatabase(dir.filePath(profile))) return true;
    return false;
}

}  // namespace quorvel::BrowserProfiles

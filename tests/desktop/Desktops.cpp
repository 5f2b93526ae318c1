#include "Desktops.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdlib>
#include <cstring>

namespace quorvel::test {

namespace {

constexpr Desktop desktops[] = {
    // Qt's own KDE theme (a Plasma 5 session) reads kdeglobals.
    {"breeze-dark", true, "kde"},
    // qt6ct's palette from a colour scheme file it ships.
    {"qt6ct-dark", true, "qt6ct"},
    // The GTK theme follows GTK's own theme setting.
    {"adwaita-dark", true, "gtk3", "Adwaita:dark"},
    {"adwaita", false, "gtk3", "Adwaita"},
};

// KDE's Breeze Dark scheme as Plasma writes it into kdeglobals: the keys Qt's
// KDE theme builds its palette from.
constexpr char breezeDark[] = R"([Colors:Button]
BackgroundNormal=49,54,59
ForegroundNormal=252,252,252

[Colors:Selection]
BackgroundNormal=61,174,233
ForegroundNormal=252,252,252

[Colors:Tooltip]
BackgroundNormal=49,54,59
ForegroundNormal=252,252,252

[Colors:View]
BackgroundAlternate=35,38,41
BackgroundNormal=27,30,32
ForegroundInactive=161,169,177
ForegroundLink=29,153,243
ForegroundNormal=252,252,252
ForegroundVisited=155,89,182

[Colors:Window]
BackgroundNormal=42,46,50
ForegroundNormal=252,252,252

[General]
ColorScheme=BreezeDark
)";

constexpr char qt6ctConfig[] = R"([Appearance]
color_scheme_path=/usr/share/qt6ct/colors/darker.conf
custom_palette=true
)";

bool write(const QString& path, const char* content) {
    if (!QDir().mkpath(path.section(QLatin1Char('/'), 0, -2))) return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == qint64(std::strlen(content));
}

}  // namespace

std::optional<Desktop> currentDesktop() {
    const QByteArray wanted = qgetenv("QUORVEL_DESKTOP");
    for (const Desktop& desktop : desktops)
        if (wanted == desktop.name) return desktop;
    return std::nullopt;
}

bool setUpDesktop(const Desktop& desktop, const QString& configHome) {
    ::setenv("XDG_CONFIG_HOME", configHome.toUtf8().constData(), 1);
    ::setenv("QT_QPA_PLATFORMTHEME", desktop.platformTheme, 1);
    if (desktop.gtkTheme) ::setenv("GTK_THEME", desktop.gtkTheme, 1);
    if (std::strcmp(desktop.platformTheme, "kde") == 0) {
        ::setenv("KDE_SESSION_VERSION", "5", 1);
        ::setenv("KDE_FULL_SESSION", "true", 1);
        return write(configHome + QStringLiteral("/kdeglobals"), breezeDark);
    }
    if (std::strcmp(desktop.platformTheme, "qt6ct") == 0)
        return write(configHome + QStringLiteral("/qt6ct/qt6ct.conf"), qt6ctConfig);
    return true;
}

}  // namespace quorvel::test

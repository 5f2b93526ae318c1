/*
 * Opens text as a link only if WebLink::parse accepts it in strict mode, through a replaceable
 * opener that defaults to the desktop's.
 */
#include "SafeBrowser.h"

#include "WebLink.h"

#include <QDesktopServices>

#include <mutex>

namespace quorvel::SafeBrowser {

namespace {

std::mutex openerMutex;
Opener& currentOpener() {
    static Opener opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return opener;
}

}  // namespace

std::optional<QUrl> urlIfSafe(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    return WebLink::parse(*text, QUrl::StrictMode);
}

bool open(const QString& text) {
    const std::optional<QUrl> url = urlIfSafe(text);
    if (!url) return false;
    Opener opener;
    {
        // Only the copy is made under the lock; the opener runs outside it, so it may call
        // setOpener without deadlock.
        std::lock_guard lock(openerMutex);
        opener = currentOpener();
    }
    return opener(*url);
}

void setOpener(Opener opener) {
    std::lock_guard lock(openerMutex);
    currentOpener() = std::move(opener);
}

}  // namespace quorvel::SafeBrowser

#include "SafeBrowser.h"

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
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
    if (url.host().isEmpty()) return std::nullopt;
    return url;
}

bool open(const QString& text) {
    const std::optional<QUrl> url = urlIfSafe(text);
    if (!url) return false;
    Opener opener;
    {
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

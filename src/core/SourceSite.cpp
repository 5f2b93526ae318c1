/*
 * Reduces a link to a short host name for display or comparison, and recognises the main video
 * site by such a name.
 */
#include "SourceSite.h"

#include <QUrl>

namespace quorvel::SourceSite {

std::optional<QString> host(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid()) return std::nullopt;
    QString name = parsed.host().toLower();
    if (name.isEmpty()) return std::nullopt;
    if (name.startsWith(QLatin1String("www.")))
        name.remove(0, 4);
    else if (name.startsWith(QLatin1String("m.")))
        name.remove(0, 2);
    return name;
}

bool isMainVideoHost(const QString& host) {
    const QLatin1String domain("youtube.com");
    // The added dot keeps out names that merely end alike, such as "notyoutube.com".
    return host == QLatin1String("youtu.be") || host == domain || host.endsWith(QLatin1Char('.') + domain);
}

}  // namespace quorvel::SourceSite

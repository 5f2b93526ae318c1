#include "WebLink.h"

#include <algorithm>

namespace quorvel::WebLink {

bool isForbiddenCharacter(QChar c) {
    const char16_t u = c.unicode();
    return c.category() == QChar::Other_Control || u == 0x2028 || u == 0x2029 || (u >= 0x202A && u <= 0x202E) ||
           (u >= 0x2066 && u <= 0x2069);
}

bool containsForbiddenCharacter(QStringView text) {
    return std::any_of(text.cbegin(), text.cend(), isForbiddenCharacter);
}

std::optional<QUrl> parse(const QString& text, QUrl::ParsingMode mode) {
    if (text.size() > maxLength) return std::nullopt;
    const QString link = text.trimmed();
    // A link with blanks inside is text around a link, or several links; QUrl
    // would quietly drop or escape some of these, and the link checked must be
    // the link that is used.
    if (link.isEmpty() ||
        std::any_of(link.cbegin(), link.cend(), [](QChar c) { return c.isSpace() || isForbiddenCharacter(c); }))
        return std::nullopt;
    QUrl url(link, mode);
    if (!url.isValid()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return std::nullopt;
    return url;
}

QString duplicateKey(const QString& link) {
    // A link a channel's listing handed over is the same download as the one the
    // user types: the engine's data for its own run is no part of the address.
    QString plain = shownForm(link.trimmed());
    if (plain.endsWith(QLatin1Char('/'))) plain.chop(1);

    QUrl url(plain, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return plain;
    url.setScheme(url.scheme().toLower());
    url.setHost(url.host().toLower());
    QString path = url.path(QUrl::FullyEncoded);
    if (path.size() >= 2 && path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
        url.setPath(path, QUrl::TolerantMode);
    }
    if (!url.isValid()) return plain;
    return url.toString(QUrl::FullyEncoded);
}

QString shownForm(const QString& link) {
    static const QLatin1StringView engineData("#__youtubedl_smuggle=");
    const qsizetype at = link.lastIndexOf(u'#');
    if (at < 0 || !QStringView(link).sliced(at).startsWith(engineData)) return link;
    return link.left(at);
}

}  // namespace quorvel::WebLink

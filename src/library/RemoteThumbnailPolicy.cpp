/*
 * Puts a link through a chain of tests, from parsing through scheme, user info and port to host,
 * and gives up at the first that fails. Only a link that passed them all may be rewritten, so the
 * rewriting never widens what is allowed. A redirect target takes the same path, but only the
 * verdict is kept. No state is shared between calls.
 */
#include "RemoteThumbnailPolicy.h"

#include "Graphemes.h"

#include <QStringList>

namespace quorvel::RemoteThumbnailPolicy {

namespace {

constexpr qsizetype kVideoIdLength = 11;

// Letters, marks and numbers of every script pass, not just ASCII. Slash, dot, percent, question
// mark and hash do not, so an id can be put into the canonical path without changing the link's
// structure.
bool isIdCharacter(char32_t c) {
    if (c == U'-' || c == U'_') return true;
    switch (QChar::category(c)) {
        case QChar::Letter_Uppercase:
        case QChar::Letter_Lowercase:
        case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier:
        case QChar::Letter_Other:
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
        case QChar::Number_DecimalDigit:
        case QChar::Number_Letter:
        case QChar::Number_Other:
            return true;
        default:
            return false;
    }
}

// The video id of a thumbnail path "/vi/<id>/<any file>" or "/vi_webp/<id>/...".
std::optional<QString> youTubeVideoID(const QString& path) {
    const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.size() < 2) return std::nullopt;
    if (segments[0] != QLatin1String("vi") && segments[0] != QLatin1String("vi_webp")) return std::nullopt;
    const QString& id = segments[1];
    if (Graphemes::count(id, kVideoIdLength + 1) != kVideoIdLength) return std::nullopt;
    // Goes by code point, so a character stored as a surrogate pair is judged whole.
    for (const char32_t c : id.toUcs4())
        if (!isIdCharacter(c)) return std::nullopt;
    return id;
}

// The character before the suffix must be a dot: in "i.ytimg.com" it is, at index 11 - 9 - 1 = 1,
// while "notytimg.com" has a "t" there and fails.
bool isUnder(const QString& host, QLatin1String domain) {
    return host == domain || (host.endsWith(domain) && host.size() > domain.size() &&
                              host.at(host.size() - domain.size() - 1) == QLatin1Char('.'));
}

}  // namespace

bool isAllowed(const QString& host) {
    for (const QLatin1String suffix : allowedHostSuffixes)
        if (isUnder(host, suffix)) return true;
    return false;
}

std::optional<QUrl> fetchURL(const std::optional<QString>& link) {
    if (!link) return std::nullopt;
    // Strict parsing makes a malformed link invalid, where the tolerant default would repair it.
    QUrl url(*link, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    if (url.scheme().toLower() != QLatin1String("https")) return std::nullopt;
    // Any user-info part, even an empty one, is refused.
    if (url.authority(QUrl::FullyEncoded).contains(QLatin1Char('@'))) return std::nullopt;
    // -1 means that the link names no port.
    if (url.port() != -1 && url.port() != 443) return std::nullopt;
    // The ASCII (punycode) form is the name that gets connected to.
    const QString host = url.host(QUrl::FullyEncoded).toLower();
    if (host.isEmpty() || !isAllowed(host)) return std::nullopt;

    // A path without a usable id is no failure: that link goes on below and keeps its own path and
    // query.
    if (isUnder(host, rewrittenDomain)) {
        if (const auto id = youTubeVideoID(url.path(QUrl::FullyDecoded))) {
            const QUrl canonical(QStringLiteral("https://") + canonicalThumbnailHost + QStringLiteral("/vi/") + *id +
                                 QStringLiteral("/hqdefault.jpg"));
            if (!canonical.isValid()) return std::nullopt;
            return canonical;
        }
    }
    url.setFragment(QString());
    return url;
}

bool allowsRedirect(const QUrl& target) {
    if (target.isEmpty()) return false;
    return fetchURL(target.toString(QUrl::FullyEncoded)).has_value();
}

}  // namespace quorvel::RemoteThumbnailPolicy

/*
 * Turns link text into a download request by trying the spellings in a fixed order; the first that
 * applies decides, even if its link is then refused. The spellings all end in the same link check.
 * The query with options is cut from the raw text and decoded piece by piece, while the other
 * forms lean on QUrl for host and path. An option whose value cannot be read is left absent and
 * does not reject the request.
 */
#include "URLSchemeHandler.h"

#include "TextRules.h"
#include "WebLink.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QUrl>

#include <initializer_list>

namespace quorvel::URLSchemeHandler {

namespace {

// Must stay lower case: startsWithAscii lowers the text it examines but not the prefix.
const QString kPrefix = QString::fromLatin1(scheme) + QStringLiteral("://");

// Case-insensitive for ASCII letters only: a Unicode case fold would let other
// characters pass for the letters of a scheme.
bool startsWithAscii(QStringView text, QStringView prefix) {
    if (text.size() < prefix.size()) return false;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // Upper and lower case ASCII letters lie 32 apart: 'H' is 72 and 'h' is 104. Other
        // characters are compared unchanged.
        const char16_t lower = (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
        if (lower != prefix.at(i).unicode()) return false;
    }
    return true;
}

struct QueryItem {
    QString name;  // lower-cased
    std::optional<QString> value;
};

// Only percent escapes are decoded: "a%20b" becomes "a b", but "a+b" keeps its plus sign.
QString percentDecoded(QStringView text) {
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toUtf8()));
}

// The raw query as sent: after the first "?", up to a "#".
std::optional<QStringView> rawQuery(QStringView url) {
    const qsizetype question = url.indexOf(QLatin1Char('?'));
    if (question < 0) return std::nullopt;
    QStringView query = url.mid(question + 1);
    const qsizetype hash = query.indexOf(QLatin1Char('#'));
    return hash < 0 ? query : query.left(hash);
}

// Split by hand: an item without "=" has no value, unlike "a=" (an empty one).
QList<QueryItem> queryItems(QStringView query) {
    QList<QueryItem> items;
    // Splitting comes before decoding, so an escaped separator stays inside its value:
    // "title=a%26b&quality=720" gives the title "a&b" and the quality "720".
    for (QStringView piece : query.split(QLatin1Char('&'))) {
        // Only the first equals sign separates: "url=x?v=1" has the name "url" and the value
        // "x?v=1".
        const qsizetype equals = piece.indexOf(QLatin1Char('='));
        if (equals < 0) {
            items.append({percentDecoded(piece).toLower(), std::nullopt});
        } else {
            items.append({percentDecoded(piece.left(equals)).toLower(), percentDecoded(piece.mid(equals + 1))});
        }
    }
    return items;
}

// The first item named one of `names` decides; without a value it gives none.
std::optional<QString> firstValue(const QList<QueryItem>& items, std::initializer_list<const char*> names) {
    // The outer loop runs over the items, so the order in the link decides, not the order of the
    // names: "end=5&trimout=9" gives "5" for both {"trimout", "end"} and the reverse.
    for (const QueryItem& item : items)
        for (const char* name : names)
            if (item.name == QLatin1String(name)) return item.value;
    return std::nullopt;
}

std::optional<DownloadQuality> qualityFrom(const QString& value) {
    const QString word = value.toLower();
    struct Word {
        const char* text;
        DownloadQuality quality;
    };
    static const Word words[] = {
        {"4k", DownloadQuality::fourK()},
        {"2160", DownloadQuality::fourK()},
        {"2160p", DownloadQuality::fourK()},
        {"1080", DownloadQuality::tenEighty()},
        {"1080p", DownloadQuality::tenEighty()},
        {"720", DownloadQuality::sevenTwenty()},
        {"720p", DownloadQuality::sevenTwenty()},
        {"audio", DownloadQuality::audioOnly()},
        {"audioonly", DownloadQuality::audioOnly()},
        {"audio only", DownloadQuality::audioOnly()},
        {"best", DownloadQuality::best()},
    };
    for (const Word& w : words)
        if (word == QLatin1String(w.text)) return w.quality;
    // Words outside the table are tried as the type's own raw values, in lower case; if that fails
    // too, the quality stays absent.
    return DownloadQuality::fromRawValue(word);
}

std::optional<AudioFormat> audioFormatFrom(const QString& value) {
    return fromRawValue<AudioFormat>(value.toLower());
}

// Any other word, an empty one included, means false. That differs from a missing option, which
// option() reports as absent without calling this.
bool truthFrom(const QString& value) {
    const QString word = value.toLower();
    return word == QLatin1String("true") || word == QLatin1String("1") || word == QLatin1String("yes");
}

std::optional<double> secondsFrom(const QString& value) {
    return TextRules::parseNumber(value);
}

// Readers may return a plain T or an optional one; both convert to the result. An unreadable
// value, such as an unknown quality word, therefore looks the same to the caller as an option that
// was not given.
template <class T, class Reader>
std::optional<T> option(const QList<QueryItem>& items, std::initializer_list<const char*> names, Reader read) {
    const std::optional<QString> value = firstValue(items, names);
    if (!value) return std::nullopt;
    return read(*value);
}

// A request is only as good as its link: a web link, nothing that a tool could
// read as an option or a local file.
std::optional<IncomingDownloadRequest> accepted(IncomingDownloadRequest request) {
    if (WebLink::containsForbiddenCharacter(request.mediaURL) || !WebLink::isValid(request.mediaURL))
        return std::nullopt;
    return request;
}

}  // namespace

std::optional<QString> directPrefixTarget(const QString& url) {
    const QString text = url.trimmed();
    if (!startsWithAscii(text, kPrefix)) return std::nullopt;
    const QStringView rest = QStringView(text).mid(kPrefix.size());
    for (const char* linkScheme : {"https", "http"}) {
        for (const char* separator : {"://", "//"}) {
            const QString prefix = QLatin1String(linkScheme) + QLatin1String(separator);
            if (startsWithAscii(rest, prefix))
                return QLatin1String(linkScheme) + QStringLiteral("://") + rest.mid(prefix.size()).toString();
        }
    }

    // The sender lost the colon and a slash: the link's scheme became the host
    // and its host the first path segment.
    const QUrl parsed(text);
    if (!parsed.isValid()) return std::nullopt;
    const QString host = parsed.host().toLower();
    if (host != QLatin1String("http") && host != QLatin1String("https")) return std::nullopt;
    // The encoded form keeps escapes as escapes, so that an escaped "?" or "#" in the path does
    // not turn into a delimiter in the rebuilt link.
    QString path = parsed.path(QUrl::FullyEncoded);
    qsizetype slashes = 0;
    while (slashes < path.size() && path.at(slashes) == QLatin1Char('/')) ++slashes;
    path.remove(0, slashes);
    if (path.isEmpty()) return std::nullopt;
    QString link = host + QStringLiteral("://") + path;
    if (parsed.hasQuery()) link += QLatin1Char('?') + parsed.query(QUrl::FullyEncoded);
    return link;
}

std::optional<IncomingDownloadRequest> parse(const QString& url) {
    const QString text = url.trimmed();
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    // The colon must come right after the scheme, at index 7, so a longer scheme such as
    // "quorvelx:" is refused even though it begins with the same letters.
    if (colon <= 0 || colon != qsizetype(qstrlen(scheme)) || !startsWithAscii(text, QString::fromLatin1(scheme)))
        return std::nullopt;

    if (std::optional<QString> target = directPrefixTarget(text))
        return accepted(IncomingDownloadRequest::make(*target));

    const QUrl parsed(text);
    if (!parsed.isValid()) return std::nullopt;
    const std::optional<QStringView> query = rawQuery(text);
    const QList<QueryItem> items = query ? queryItems(*query) : QList<QueryItem>();

    const std::optional<QString> link = firstValue(items, {"url"});
    if (link && !link->trimmed().isEmpty()) {
        return accepted(IncomingDownloadRequest::make(
            link->trimmed(), option<DownloadQuality>(items, {"quality"}, qualityFrom),
            option<AudioFormat>(items, {"format", "audioformat"}, audioFormatFrom),
            option<bool>(items, {"sponsorblock"}, truthFrom), option<bool>(items, {"subtitles", "subs"}, truthFrom),
            option<double>(items, {"trimin", "start"}, secondsFrom),
            option<double>(items, {"trimout", "end"}, secondsFrom),
            option<QString>(items, {"filename", "title"}, [](const QString& v) { return v; })));
    }

    const QString host = parsed.host(QUrl::FullyDecoded);
    // The dot tells a site's host from a bare command word such as "download".
    if (host.isEmpty() || !host.contains(QLatin1Char('.'))) return std::nullopt;
    QString webLink = QStringLiteral("https://") + host + parsed.path(QUrl::FullyDecoded);
    if (parsed.hasQuery()) webLink += QLatin1Char('?') + parsed.query(QUrl::FullyDecoded);
    return accepted(IncomingDownloadRequest::make(webLink));
}

std::optional<IncomingDownloadRequest> linkRequest(const QString& link) {
    // parse trims its input, but the web link below is tested and passed on as given.
    if (std::optional<IncomingDownloadRequest> request = parse(link)) return request;
    if (WebLink::isValid(link)) return IncomingDownloadRequest{link};
    return std::nullopt;
}

}  // namespace quorvel::URLSchemeHandler

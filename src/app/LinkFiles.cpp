/*
 * Pulls the links out of one opened file, with bounds on file size, XML depth and number of links.
 * linksInFile() picks the format from the extension and reads the bytes through readBounded(),
 * then goes either to weblocLink(), which tells binary from XML property lists, or through UTF-8
 * decoding to linksInText(). A candidate must pass takenByLinkHandling() to be returned, and a
 * file that fails on the way gives an empty list.
 */
#include "LinkFiles.h"

#include "AppLog.h"
#include "BinaryPropertyList.h"
#include "URLSchemeHandler.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>
#include <QXmlStreamReader>

namespace quorvel::LinkFiles {

namespace {

const QString kURLKey = QStringLiteral("URL");

// Skips the element just started at `depth` (the document's top element is at
// depth 1), refusing content nested deeper than a webloc may be.
bool skipElement(QXmlStreamReader& xml, int depth) {
    const int start = depth;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
            case QXmlStreamReader::StartElement:
                if (++depth > maxXmlWeblocDepth) return false;
                break;
            case QXmlStreamReader::EndElement:
                // Called with depth 3, the element's own end tag brings depth to 2, below start,
                // and ends the skip; a child's end tag only returns it to 3. Running out of input
                // first means broken XML and gives false.
                if (--depth < start) return true;
                break;
            default:
                break;
        }
    }
    return false;
}

// The value under "URL" in the top-level dictionary of an XML property list.
std::optional<QString> xmlPropertyListLink(const QByteArray& contents) {
    QXmlStreamReader xml(contents);
    if (!xml.readNextStartElement() || xml.name() != QLatin1StringView("plist")) return std::nullopt;
    if (!xml.readNextStartElement() || xml.name() != QLatin1StringView("dict")) return std::nullopt;
    // A key or value of the dictionary sits at depth 3.
    constexpr int valueDepth = 3;
    bool valueIsLink = false;
    // Ends at the dictionary's end tag. This needs the reader to stand on an end tag after each
    // pass, which readElementText() and skipElement() see to.
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1StringView("key")) {
            valueIsLink = xml.readElementText() == kURLKey;
            // readElementText() raises an error when the key contains child elements, so such a
            // file gives no link.
            if (xml.hasError()) return std::nullopt;
            continue;
        }
        if (valueIsLink && xml.name() == QLatin1StringView("string")) {
            const QString text = xml.readElementText();
            if (xml.hasError()) return std::nullopt;
            return text;
        }
        // A value of another type uses up the key before it; without the reset, a later string
        // with no key of its own could pass for the link.
        valueIsLink = false;
        if (!skipElement(xml, valueDepth)) return std::nullopt;
    }
    return std::nullopt;
}

enum class Format { webloc, url, txt };

std::optional<Format> formatOf(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1StringView("webloc")) return Format::webloc;
    if (suffix == QLatin1StringView("url")) return Format::url;
    if (suffix == QLatin1StringView("txt")) return Format::txt;
    return std::nullopt;
}

void logOverSize(const QString& path) {
    qCCritical(AppLog::job()).noquote() << QStringLiteral("Skipped dropped file over the size limit: %1").arg(path);
}

// The file's bytes; absent (after the size log) when its size is unknown, 0 or
// over the limit, and absent without a log when it can't be read.
std::optional<QByteArray> readBounded(const QString& path) {
    const QFileInfo info(path);
    const bool sizeKnown = info.exists() && info.isFile();
    if (!sizeKnown || info.size() <= 0 || info.size() > maxFileSize) {
        logOverSize(path);
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // Read no more than the limit even if the file grew after its size was read.
    QByteArray contents = file.read(maxFileSize + 1);
    // The extra byte asked for above tells a file of exactly 8 MiB, which passes, from a larger
    // one.
    if (contents.size() > maxFileSize) {
        logOverSize(path);
        return std::nullopt;
    }
    return contents;
}

QStringList linksInText(const QString& text, Format format, const QString& path) {
    // A CR LF pair splits twice and leaves an empty line between, which is harmless because an
    // empty line matches neither prefix.
    static const QRegularExpression lineBreaks(QStringLiteral("[\\n\\x{000B}\\x{000C}\\r\\x{0085}\\x{2028}\\x{2029}]"));
    QStringList links;
    for (const QString& rawLine : text.split(lineBreaks)) {
        const QString line = rawLine.trimmed();
        QString candidate;
        if (format == Format::txt) {
            if (!line.startsWith(QLatin1StringView("http://"), Qt::CaseInsensitive) &&
                !line.startsWith(QLatin1StringView("https://"), Qt::CaseInsensitive))
                continue;
            candidate = line;
        } else {
            if (!line.startsWith(QLatin1StringView("url="), Qt::CaseInsensitive)) continue;
            // Drops the four characters of "url=", so "URL= abc" gives "abc".
            candidate = line.mid(4).trimmed();
        }
        if (!takenByLinkHandling(candidate)) continue;
        links << candidate;
        // Only accepted links count, so refused lines don't use up the 100.
        if (links.size() >= maxLinksPerFile) {
            qCCritical(AppLog::job()).noquote()
                << QStringLiteral("Stopped after %1 links from one dropped file: %2").arg(maxLinksPerFile).arg(path);
            break;
        }
    }
    return links;
}

}  // namespace

bool formsURL(const QString& text) {
    return !text.isEmpty() && QUrl(text, QUrl::StrictMode).isValid();
}

bool takenByLinkHandling(const QString& text) {
    return formsURL(text) && URLSchemeHandler::linkRequest(text).has_value();
}

std::optional<QString> weblocLink(const QByteArray& contents) {
    if (BinaryPropertyList::looksBinary(contents)) return BinaryPropertyList::topLevelString(contents, kURLKey);
    return xmlPropertyListLink(contents);
}

bool isLinkFile(const QString& path) {
    return formatOf(path).has_value();
}

QStringList linksInFile(const QString& path) {
    const auto format = formatOf(path);
    if (!format) return {};
    const auto contents = readBounded(path);
    if (!contents) return {};
    if (*format == Format::webloc) {
        // Only XML has this tighter limit; a binary list may be as large as readBounded() lets
        // through.
        if (!BinaryPropertyList::looksBinary(*contents) && contents->size() > maxXmlWeblocSize) {
            logOverSize(path);
            return {};
        }
        const auto link = weblocLink(*contents);
        if (!link || !takenByLinkHandling(*link)) return {};
        return {*link};
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(*contents);
    // One invalid UTF-8 sequence anywhere drops the whole file, readable lines included.
    if (decoder.hasError()) return {};
    return linksInText(text, *format, path);
}

}  // namespace quorvel::LinkFiles

/*
 * Builds error values for engine runs and answers questions about them from the kind and the
 * payload alone. Engine text given to launchFailed() or extractionFailed() first passes through
 * redactedText(), which relies on redactedLines() from the service, so the payload holds redacted
 * lines from then on. The readers below then each switch over the kind. A new kind needs a
 * decision in every one of those switches, which have no default branch, so that a compiler can
 * warn about a forgotten one.
 */
#include "YtDlpError.h"

#include "DownloadErrorPresenter.h"
#include "Graphemes.h"
#include "YtDlpService.h"

#include <QStringList>

namespace quorvel::YtDlpService {

YtDlpError YtDlpError::launchFailed(const QString& output) {
    return {Kind::launchFailed, redactedText(output)};
}

YtDlpError YtDlpError::extractionFailed(const QString& output) {
    return {Kind::extractionFailed, redactedText(output)};
}

// A kind that carries no payload answers with a fixed sentence.
QString YtDlpError::errorDescription() const {
    switch (kind) {
        case Kind::notTrusted:
            return payload;
        case Kind::launchFailed:
            return QStringLiteral("Video library failed to launch: ") + payload;
        case Kind::extractionFailed: {
            // The payload may hold many lines; redactedTail() flattens them into one and keeps at
            // most the last 600 characters. If nothing readable is left, the sentence ends in
            // "unknown error".
            const QString tail = redactedTail(payload, QString(), 600);
            return QStringLiteral("Extraction failed: ") + (tail.isEmpty() ? QStringLiteral("unknown error") : tail);
        }
        case Kind::invalidMetadata:
            // The payload is shown only when it reads like a short message: not empty, under 160
            // graphemes, with no brace and no "signature=". Anything else falls through to the
            // general sentence.
            if (!payload.isEmpty() && Graphemes::count(payload, 160) < 160 && !payload.contains(u'{') &&
                !payload.contains(QLatin1String("signature=")))
                return QStringLiteral("Could not read this video's details: ") + payload;
            return QStringLiteral(
                "Could not read this video's details. It may be private, age-restricted, or need login \u2014 or the "
                "video library may need an update (see Settings).");
        case Kind::binaryMissing:
            return QStringLiteral("Video library not found. Reinstall the app or check for an update.");
        case Kind::timedOut:
            return QStringLiteral(
                "The video engine timed out. The site may be slow or blocking us \u2014 check your connection and try "
                "again.");
        case Kind::unsupportedLink:
            return QStringLiteral("Invalid or unsupported video URL. Only http(s) URLs are supported.");
    }
    return {};
}

QString YtDlpError::engineOutput() const {
    switch (kind) {
        case Kind::launchFailed:
        case Kind::extractionFailed:
        case Kind::invalidMetadata:
            return payload;
        case Kind::notTrusted:
        case Kind::binaryMissing:
        case Kind::timedOut:
        case Kind::unsupportedLink:
            return {};
    }
    return {};
}

// Narrower than countsAgainstEngine(): a time-out or unreadable details count against the engine
// there, but do not mean here that it is down.
bool YtDlpError::isEngineDown() const {
    switch (kind) {
        case Kind::notTrusted:
        case Kind::launchFailed:
        case Kind::extractionFailed:
        case Kind::binaryMissing:
            return true;
        case Kind::invalidMetadata:
        case Kind::timedOut:
        case Kind::unsupportedLink:
            return false;
    }
    return false;
}

bool YtDlpError::countsAgainstEngine() const {
    switch (kind) {
        case Kind::unsupportedLink:
            return false;
        case Kind::extractionFailed:
            // Judged on the engine's own words, never on our sentence around them.
            return DownloadErrorPresenter::countsAgainstEngine(payload);
        case Kind::notTrusted:
        case Kind::launchFailed:
        case Kind::invalidMetadata:
        case Kind::binaryMissing:
        case Kind::timedOut:
            return true;
    }
    return true;
}

// Walks from the last line to the first, so the newest output survives. Each kept line costs its
// size plus one for the line feed. With maxChars 7 and the lines "abc" and "defgh", the second
// uses 6, which leaves room for 1, so the first becomes "…c".
QString redactedText(const QString& raw, qsizetype maxChars) {
    const QStringList lines = redactedLines(raw);
    QStringList kept;
    qsizetype total = 0;
    for (qsizetype i = lines.size() - 1; i >= 0 && total < maxChars; --i) {
        const QString& line = lines.at(i);
        const qsizetype room = maxChars - total;
        if (line.size() <= room) {
            kept.prepend(line);
            total += line.size() + 1;
        } else {
            // Cut inside a line: mark it, so the cut can never start a "{" line.
            qsizetype from = line.size() - room;
            // Starting on a low surrogate would leave half a character, so the cut moves one unit
            // further on.
            if (line.at(from).isLowSurrogate()) ++from;
            kept.prepend(QStringLiteral("\u2026") + line.mid(from));
            total = maxChars;
        }
    }
    return kept.join(u'\n');
}

}  // namespace quorvel::YtDlpService

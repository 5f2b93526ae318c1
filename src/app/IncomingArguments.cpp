#include "IncomingArguments.h"

#include "URLSchemeHandler.h"

#include <QDir>
#include <QUrl>

namespace quorvel {

namespace {

bool startsWithFolded(const QString& text, QLatin1StringView prefix) {
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

bool isFileURL(const QString& operand) {
    return startsWithFolded(operand, QLatin1StringView("file:"));
}

bool isLink(const QString& operand) {
    if (isFileURL(operand)) return false;
    if (startsWithFolded(operand, QLatin1StringView("quorvel:")) ||
        startsWithFolded(operand, QLatin1StringView("http:")) || startsWithFolded(operand, QLatin1StringView("https:")))
        return true;
    // Another scheme: still a link (link handling drops it), never a file name.
    const qsizetype separator = operand.indexOf(QLatin1StringView("://"));
    if (separator <= 0) return false;
    const QString scheme = operand.left(separator);
    if (!scheme.front().isLetter() || scheme.front().unicode() > 0x7f) return false;
    for (QChar c : scheme)
        if (c.unicode() > 0x7f || !(c.isLetterOrNumber() || c == u'+' || c == u'-' || c == u'.')) return false;
    return true;
}

QString filePath(const QString& operand, const QString& workingDirectory) {
    QString path = operand;
    if (isFileURL(operand)) {
        const QUrl url(operand);
        if (!url.isValid() || !url.isLocalFile()) return {};
        // Another host's file is not ours to open, and Qt would read the host
        // as the first folder of a local path.
        const QString host = url.host();
        if (!host.isEmpty() && host.compare(QLatin1StringView("localhost"), Qt::CaseInsensitive) != 0) return {};
        path = url.path(QUrl::FullyDecoded);
    }
    if (path.isEmpty()) return {};
    // Qt reads a name starting with ":" as one of its own resources.
    if (path.startsWith(u':')) path.prepend(QLatin1StringView("./"));
    if (QDir::isRelativePath(path)) {
        // Only a "/" folder: Qt counts ":…" as absolute too, one of its own resources.
        if (!workingDirectory.startsWith(u'/')) return {};
        path = QDir(workingDirectory).absoluteFilePath(path);
    }
    return QDir::cleanPath(path);
}

}  // namespace

IncomingArguments IncomingArguments::fromCommandLine(const QStringList& arguments, const QString& workingDirectory) {
    IncomingArguments result;
    bool optionsEnded = false;
    for (const QString& argument : arguments) {
        if (argument.isEmpty()) continue;
        if (!optionsEnded && argument.startsWith(u'-')) {
            if (argument == QLatin1StringView("--")) optionsEnded = true;
            continue;
        }
        if (isLink(argument)) {
            if (URLSchemeHandler::linkRequest(argument)) result.links << argument;
            continue;
        }
        const QString path = filePath(argument, workingDirectory);
        if (!path.isEmpty()) result.files << path;
    }
    // The newest of each kind are kept, as links opened before the window are.
    if (result.links.size() > maxLinks) result.links = result.links.last(maxLinks);
    if (result.files.size() > maxFiles) result.files = result.files.last(maxFiles);
    return result;
}

}  // namespace quorvel

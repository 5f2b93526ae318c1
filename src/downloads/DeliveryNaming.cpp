/*
 * Works out the folder and file name a finished download is delivered under, and checks whether
 * its subtitles came with it. Names are handled as stem plus extension: a custom name or the
 * user's pattern supplies the stem, the file on disk supplies the extension, the trim suffix goes
 * between them, and the byte limit is applied last. The functions keep no state between calls.
 * Naming only computes strings, while the subtitle check looks at the disk or runs ffprobe.
 */
#include "DeliveryNaming.h"

#include "FFmpegService.h"
#include "JobWorkspace.h"
#include "SourceSite.h"
#include "YtDlpCommandLines.h"

#include <QDateTime>
#include <QDir>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace quorvel::DeliveryNaming {

namespace {

// Both recognised and appended through this one constant, so a changed text would no longer be
// found on names that carry the present one. Its leading space counts: 10 bytes in all.
const QString kTrimSuffix = QStringLiteral(" (trimmed)");
// What the move's own clean-up keeps of a name: a longer one would lose its
// extension there.
constexpr qsizetype kMaximumFileNameBytes = 200;

// The longest head of `text` made of whole characters within `maxBytes` of UTF-8.
QString headWithinBytes(const QString& text, qsizetype maxBytes) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
        if (next < text.size() && text.at(next).isLowSurrogate()) continue;  // never half a pair
        // Each head contains the one before, so the first that is too long ends the search. With a
        // limit of 4, "aéé" measures 1, 3, then 5 bytes, and "aé" is kept.
        if (QStringView(text).left(next).toUtf8().size() > maxBytes) break;
        end = next;
    }
    return text.left(end);
}

QString joinedPath(const QString& folder, const QString& name) {
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// Without a slash, lastIndexOf gives -1 and the whole text is returned.
QString lastComponentOf(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

}  // namespace

std::pair<QString, QString> splitName(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // Covers no dot (-1), a leading dot (0) and a final dot. The name then stays whole as the
    // stem, so "clip." keeps its dot.
    if (dot <= 0 || dot == fileName.size() - 1) return {fileName, QString()};
    return {fileName.left(dot), fileName.mid(dot + 1)};
}

QString withTrimSuffix(const QString& nameOrPath) {
    const qsizetype slash = nameOrPath.lastIndexOf(QLatin1Char('/'));
    // Only the last component is split, or the dot in "/a.b/clip" would be taken for the start of
    // an extension.
    auto [stem, extension] = splitName(nameOrPath.mid(slash + 1));
    stem.prepend(nameOrPath.left(slash + 1));
    // Taking an existing suffix off first keeps "clip (trimmed).mp4" from gaining a second one.
    if (stem.endsWith(kTrimSuffix)) stem.chop(kTrimSuffix.size());
    return extension.isEmpty() ? stem + kTrimSuffix : stem + kTrimSuffix + QLatin1Char('.') + extension;
}

QString fittedFileName(const QString& fileName) {
    if (fileName.toUtf8().size() <= kMaximumFileNameBytes) return fileName;
    const QString extension = splitName(fileName).second;
    QString tail = extension.isEmpty() ? QString() : QLatin1Char('.') + extension;
    QString stem = fileName.left(fileName.size() - tail.size());
    if (stem.endsWith(kTrimSuffix)) {
        stem.chop(kTrimSuffix.size());
        tail.prepend(kTrimSuffix);
    }
    // 250 ASCII letters before " (trimmed).mp4" leave 200 - 14 = 186 bytes, so 186 letters are
    // kept. A very long extension makes this zero or negative.
    const qsizetype budget = kMaximumFileNameBytes - tail.toUtf8().size();
    const QString head = budget > 0 ? headWithinBytes(stem, budget).trimmed() : QString();
    if (!head.isEmpty()) return head + tail;
    // One character of the stem is longer than the room left (a letter under a
    // hundred combining marks): named as an empty title is.
    const QString untitled = OutputPathTemplate::untitled();
    if (budget >= untitled.toUtf8().size()) return untitled + tail;
    // An extension so long that not even that fits beside it: cut the whole
    // name, extension and all, so it still fits and shows no leading dot.
    const QString whole = headWithinBytes(fileName, kMaximumFileNameBytes).trimmed();
    return whole.isEmpty() ? untitled : whole;
}

QString cutFileName(const QString& sourceFileName) {
    auto [stem, extension] = splitName(sourceFileName);
    // ".mp4" is all extension: a title left nothing before it.
    if (extension.isEmpty() && stem.lastIndexOf(QLatin1Char('.')) == 0) {
        // splitName returns ".mp4" as a stem without extension. Moved over here, it still gives
        // the cut its container, and the empty stem gets the untitled name below.
        extension = stem.mid(1);
        stem.clear();
    }
    stem = OutputPathTemplate::sanitizedComponent(stem);
    if (stem.isEmpty()) stem = OutputPathTemplate::untitled();
    return fittedFileName(withTrimSuffix(extension.isEmpty() ? stem : stem + QLatin1Char('.') + extension));
}

std::optional<QString> customName(const std::optional<QString>& customFilename, const QString& path) {
    if (!customFilename) return std::nullopt;
    QString name = customFilename->trimmed();
    if (name.isEmpty()) return std::nullopt;
    // Separators become hyphens so the words around them stay apart, while the characters in the
    // loop below just vanish: "a/b?" becomes "a-b".
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    name.replace(QLatin1Char(':'), QLatin1Char('-'));
    for (const QChar removed : {QLatin1Char('"'), QLatin1Char('\\'), QLatin1Char('?'), QLatin1Char('*')})
        name.remove(removed);
    // One entry of the folder, never "." or "..", bounded in length.
    name = OutputPathTemplate::sanitizedComponent(name);
    if (name.isEmpty()) return std::nullopt;
    // The extension comes from the real file, never from the typed name, so a custom name can't
    // mislabel the container.
    const QString extension = splitName(lastComponentOf(path)).second;
    return extension.isEmpty() ? name : name + QLatin1Char('.') + extension;
}

Destination destination(const QString& path, const JobRequest& request, const QString& downloadDirectory,
                        const OutputPathTemplate& pattern, const std::optional<QString>& channel,
                        std::optional<qint64> height, bool trimmedCut) {
    const std::optional<QString> custom = customName(request.options.customFilename, path);
    const QString lastComponent = lastComponentOf(path);

    QString title = splitName(JobWorkspace::sanitizedFinalFilename(lastComponent)).first;
    // A cut's own file name already ends in the suffix. Left in, it would land wherever the
    // pattern puts the title, and again at the end of the name.
    if (trimmedCut && title.endsWith(kTrimSuffix)) title.chop(kTrimSuffix.size());
    OutputPathTemplate::Values values;
    values.title = title;
    values.channel = channel;
    values.site = SourceSite::host(request.url);
    values.date = QDateTime::currentDateTime();
    values.height = height;
    const OutputPathTemplate::Components parts = pattern.components(values);

    Destination result;
    result.directory = downloadDirectory;
    // Only the path is built here; no folder is created. The pattern's folders apply to a custom
    // name too.
    for (const QString& folder : parts.folders) result.directory = joinedPath(result.directory, folder);
    if (custom) {
        result.fileName = *custom;
    } else {
        const QString extension = splitName(lastComponent).second;
        result.fileName = extension.isEmpty() ? parts.baseName : parts.baseName + QLatin1Char('.') + extension;
    }
    if (trimmedCut) result.fileName = withTrimSuffix(result.fileName);
    // Must come last, since the extension and the trim suffix both add to the length.
    result.fileName = fittedFileName(result.fileName);
    return result;
}

bool hasSubtitleSidecar(const QString& mediaPath) {
    const qsizetype slash = mediaPath.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QStringLiteral(".") : mediaPath.left(slash + 1);
    // The closing dot lets "clip.en.srt" match "clip.mp4" but not "clip2.srt". Compared as plain
    // text, brackets or asterisks in a title don't act as wildcards.
    const QString prefix = splitName(mediaPath.mid(slash + 1)).first + QLatin1Char('.');
    const QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return std::any_of(names.begin(), names.end(), [&prefix](const QString& name) {
        return name.startsWith(prefix) && JobWorkspace::subtitleExtensions().contains(splitName(name).second.toLower());
    });
}

std::optional<bool> subtitlesDelivered(const JobRequest& request, const QString& filePath,
                                       const std::optional<QString>& ffprobe, ProcessRunning& runner,
                                       std::stop_token stop) {
    const DownloadOptions& options = request.options;
    if (!options.downloadSubtitles) return std::nullopt;
    // Only a whole download asks the engine for subtitles.
    if (YtDlpCommandLines::formatDownloadSection(options.trimIn, options.trimOut)) return std::nullopt;
    // An audio-only download is checked for a side file whatever subtitle mode was chosen.
    if (options.subtitleMode == SubtitleMode::separateFile || options.isAudioOnly())
        return hasSubtitleSidecar(filePath);
    // Without ffprobe the streams can't be read, so the answer is unknown rather than "missing".
    if (!ffprobe) return std::nullopt;
    return FFmpegService::probeHasSubtitleStream(*ffprobe, filePath, runner, stop);
}

}  // namespace quorvel::DeliveryNaming

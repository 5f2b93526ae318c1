/*
 * Gives each download a private folder to work in, checks what was left there and moves the result
 * to its destination under a name not yet taken. prepare comes first and makes the folder;
 * moveArtifact then verifies the file, picks a clean name, delivers it with its subtitles and
 * clears the folder. Deliveries go through deliver, which renames where it can and copies across
 * file systems. With a note callback, the folder and its delivery record remain until
 * releaseDeliveryRecord. Folders of items no longer live are removed by sweep.
 */
#include "JobWorkspace.h"

#include "CrashPoints.h"
#include "Graphemes.h"
#include "OutputPathTemplate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

namespace {

// Takes the error number as an argument because errno may change between the failing call and the
// building of a message.
QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// Looks at the entry itself, so a symbolic link with a missing target still counts as taking the
// name.
bool entryExists(const QString& path) {
    struct stat st {};
    return ::lstat(native(path).constData(), &st) == 0;
}

// A file name's stem and extension: the text after the last dot, none when the
// dot leads the name or ends it.
std::pair<QString, QString> splitExtension(const QString& name) {
    // "Clip.en.srt" gives "Clip.en" and "srt"; ".srt" and "Clip." stay whole, with no extension.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1) return {name, QString()};
    return {name.left(dot), name.mid(dot + 1)};
}

// Strips spaces and tabs only, where trimmed() would take every kind of white space.
QString trimmedHorizontally(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text[start])) ++start;
    while (end > start && blank(text[end - 1])) --end;
    return text.mid(start, end - start);
}

// One separator anywhere in the character is enough, so a dash carrying a combining mark counts as
// a dash.
bool containsEdgeSeparator(QStringView cluster) {
    static const QString separators = QStringLiteral("|\uFF5C-\u2013\u2014:;,. _~.");
    for (const char32_t c : cluster.toUcs4()) {
        if (QChar::isSpace(c)) return true;
        // Code points beyond 16 bits are kept out first; cut down to 16 bits, one could pass for a
        // separator.
        if (c <= 0xFFFF && separators.contains(QChar(static_cast<char16_t>(c)))) return true;
    }
    return false;
}

// Trims white space, then whole user-perceived characters holding a separator
// from the front and from the back.
QString trimmedEdgeSeparators(QString text) {
    text = text.trimmed();
    while (!text.isEmpty()) {
        const QString first = Graphemes::leading(text, 1);
        // The text shrinks on each pass that gets beyond this line, so the loop ends. "- Song |"
        // loses its dash and blank here and its bar and blank below, leaving "Song".
        if (first.isEmpty() || !containsEdgeSeparator(first)) break;
        text.remove(0, first.size());
    }
    while (!text.isEmpty()) {
        const QString last = Graphemes::trailing(text, 1);
        if (last.isEmpty() || !containsEdgeSeparator(last)) break;
        text.chop(last.size());
    }
    return text;
}

// The number goes between stem and extension: "/d/Clip.mp4" with 2 becomes "/d/Clip 2.mp4". Number
// 1 is the plain name, so numbering starts visibly at 2.
QString numberedPath(const QString& candidate, int n) {
    if (n <= 1) return candidate;
    const qsizetype slash = candidate.lastIndexOf(QLatin1Char('/'));
    const QString folder = candidate.left(slash + 1);
    const auto [stem, extension] = splitExtension(candidate.mid(slash + 1));
    QString path = folder + stem + QLatin1Char(' ') + QString::number(n);
    if (!extension.isEmpty()) path += QLatin1Char('.') + extension;
    return path;
}

// Leaves in `n` the number it settled on, so a caller that loses the name to someone else can go
// on from there. The name is free only at the moment of looking.
QString firstFreePath(const QString& candidate, int& n) {
    for (;; ++n) {
        const QString path = numberedPath(candidate, n);
        if (!entryExists(path)) return path;
    }
}

// Moves `from` to `to` unless something exists at `to`. Returns 0 or an error
// number (EEXIST when the name is taken, EXDEV across file systems).
int moveWithoutReplacing(const QString& from, const QString& to) {
    const QByteArray source = native(from);
    const QByteArray target = native(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) return 0;
    // These codes mean that the kernel or file system does not support the flag. Any other error,
    // EEXIST and EXDEV included, is a real answer for the caller.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
    // The file system lacks the flag: a hard link fails atomically on a taken name.
    if (::link(source.constData(), target.constData()) == 0) {
        ::unlink(source.constData());
        return 0;
    }
    // These would not be cured by the placeholder below; other failures, such as EPERM from a file
    // system without hard links, go on to it.
    if (errno == EEXIST || errno == EXDEV || errno == ENOENT || errno == EACCES) return errno;
    // No hard links either: reserve the name exclusively, then replace only our
    // own placeholder.
    const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    ::close(fd);
    // A plain rename replaces its target, which here is the empty file just created under that
    // name.
    if (::rename(source.constData(), target.constData()) == 0) return 0;
    // Kept before the placeholder is removed, since unlink may set errno itself.
    const int error = errno;
    ::unlink(target.constData());
    return error;
}

// The outcome of one delivery. It fails either with an error number or with a refusal from the
// note callback, in which case `error` stays 0; ok() therefore tests both.
struct Delivery {
    // The path last tried, which on success is where the file now lies, number included.
    QString path;
    int error = 0;
    std::optional<QString> unnoted;  // why the move could not be noted
    bool ok() const { return error == 0 && !unnoted; }
};

// Tries numbered names until a move succeeds or fails for a reason other than a taken name. The
// note is called before each attempt with the exact target, so what it records is there before the
// file moves.
Delivery placeWithoutReplacing(const QString& from, const QString& candidate, const JobWorkspace::DeliveryNote& note) {
    std::optional<FileIdentity> identity;
    if (note) {
        // Renamed or linked, the file keeps all of it.
        identity = FileIdentity::of(from);
        // Without an identity there is nothing to note, so the move is not attempted.
        if (!identity) return {candidate, ENOENT};
    }
    int n = 1;
    QString target = firstFreePath(candidate, n);
    for (;;) {
        if (note) {
            // A refused note stops the delivery with the source still in its place.
            if (std::optional<QString> problem = note(target, *identity)) return {target, 0, std::move(problem)};
        }
        const int error = moveWithoutReplacing(from, target);
        // Success and every failure but a taken name end the loop here, EXDEV among them, which
        // deliver() answers with a copy.
        if (error != EEXIST) return {target, error};
        ++n;  // taken since we looked: try the next number
        target = firstFreePath(candidate, n);
    }
}

// Across file systems: copy into a hidden temporary file beside the target, then
// place that without replacing anything.
Delivery copyAcross(const QString& from, const QString& candidate, const JobWorkspace::DeliveryNote& note) {
    const QString folder = QFileInfo(candidate).absolutePath();
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) return {candidate, EACCES};
    // Sits in the target's own folder so that the final placing stays within one file system.
    // Until auto-remove is switched off, each early return deletes the partial copy.
    QTemporaryFile copy(folder + QStringLiteral("/.quorvel-incoming-XXXXXX"));
    if (!copy.open()) return {candidate, errno ? errno : EACCES};
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = source.read(chunk.data(), chunk.size());
        if (n < 0) return {candidate, EIO};
        if (n == 0) break;
        // A short write counts as a full disk, so a truncated copy is not placed.
        if (copy.write(chunk.constData(), n) != n) return {candidate, ENOSPC};
    }
    // Buffered data may first meet a full disk here, so it has to be flushed before the copy is
    // placed.
    if (!copy.flush()) return {candidate, ENOSPC};
    // Temporary files are created for their owner only; the delivered file should carry the
    // source's permissions.
    copy.setPermissions(source.permissions());
    copy.close();
    // The note receives the identity of the copy, not of the source: the copy is a new file with
    // its own inode.
    const Delivery placed = placeWithoutReplacing(copy.fileName(), candidate, note);
    if (!placed.ok()) return placed;
    // The temporary name is gone once the file is placed, so there is nothing left to auto-remove.
    // The source goes last, which means any failure above leaves it whole.
    copy.setAutoRemove(false);
    source.remove();
    return placed;
}

// Tries the cheap move first and copies only on EXDEV. The note may then run twice: once for the
// attempted move and again for the copy with its new identity.
Delivery deliver(const QString& from, const QString& candidate, const JobWorkspace::DeliveryNote& note = {}) {
    const Delivery placed = placeWithoutReplacing(from, candidate, note);
    if (placed.error == EXDEV) return copyAcross(from, candidate, note);
    return placed;
}

// Judges the entry without following links: a link to a folder is unlinked and the folder behind
// it keeps its contents. Returns false for a missing entry too, so callers to whom absence is fine
// check first.
bool removeEntry(const QString& path) {
    struct stat st {};
    if (::lstat(native(path).constData(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) return QDir(path).removeRecursively();
    return ::unlink(native(path).constData()) == 0;
}

// Accepts the form without braces that the constructor writes into folder names, in either letter
// case. Other spellings QUuid can read are turned away.
std::optional<QUuid> parseIdentifier(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    if (!form.match(text).hasMatch()) return std::nullopt;
    return QUuid::fromString(text);
}

}  // namespace

WorkspaceError WorkspaceError::unverifiedArtifact(const QString& path) {
    return {Kind::unverifiedArtifact, path,
            QStringLiteral("The downloaded artifact at ") + path + QStringLiteral(" could not be verified on disk.")};
}

WorkspaceError WorkspaceError::fileSystem(const QString& path, const QString& message) {
    return {Kind::fileSystem, path, message};
}

// Works out the paths only; nothing is created until prepare(). The identifier is in upper case
// without braces. Members are initialised in declaration order, so directory_ must be declared
// before the two paths built from it.
JobWorkspace::JobWorkspace(const QUuid& itemID, const QString& baseDirectory)
    : itemID_(itemID),
      baseDirectory_(baseDirectory),
      directory_(baseDirectory + QLatin1Char('/') + QLatin1String(directoryPrefix) +
                 itemID.toString(QUuid::WithoutBraces).toUpper()),
      printFilePath_(directory_ + QStringLiteral("/output-path.txt")),
      deliveryRecordPath_(directory_ + QStringLiteral("/delivered.json")) {}

QString JobWorkspace::engineDirectory() const {
    return directory_ + QStringLiteral("/download");
}

// The engine fills in the title and extension itself, so the final file name is known only after
// it has run.
QString JobWorkspace::outputTemplate() const {
    return engineDirectory() + QStringLiteral("/%(title)s.%(ext)s");
}

// Lower case without a dot; moveArtifact lowers a file's extension before looking it up here.
const QStringList& JobWorkspace::subtitleExtensions() {
    static const QStringList extensions{QStringLiteral("srt"), QStringLiteral("vtt"), QStringLiteral("ass"),
                                        QStringLiteral("lrc")};
    return extensions;
}

// Returns a problem text, or nothing when the folder exists, belongs to this user and is closed to
// others. An existing folder is accepted and goes through the same tests as a new one.
std::optional<QString> JobWorkspace::ensurePrivateDirectory(const QString& path) {
    const QByteArray name = native(path);
    // Only a missing parent is handled here. Other failures, an existing folder among them, show
    // in the open below.
    if (::mkdir(name.constData(), 0700) != 0 && errno == ENOENT) {
        if (!QDir().mkpath(QFileInfo(path).absolutePath()) || (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST))
            return QStringLiteral("Could not create the folder %1: %2").arg(path, errorText(errno));
    }
    // Refuses a link as the last component. The tests then use this descriptor rather than the
    // path, so they hold for the opened folder even if its name is given to something else
    // meanwhile.
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP) return QStringLiteral("The folder %1 is a symbolic link, so it was not used.").arg(path);
        if (error == ENOTDIR) return QStringLiteral("%1 is not a folder, so it was not used.").arg(path);
        return QStringLiteral("Could not open the folder %1: %2").arg(path, errorText(error));
    }
    // Ownership is tested before the mode is touched. The mode changes only when group or others
    // have a right: 0755 & 077 leaves 055, so it becomes 0700, while 0700 leaves 0 and stays.
    std::optional<QString> problem;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        problem = QStringLiteral("Could not read the folder %1: %2").arg(path, errorText(errno));
    } else if (st.st_uid != ::geteuid()) {
        problem = QStringLiteral("The folder %1 belongs to another user, so it was not used.").arg(path);
    } else if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
        problem = QStringLiteral("Could not make the folder %1 private: %2").arg(path, errorText(errno));
    }
    ::close(fd);
    return problem;
}

// Must run before the engine writes anything. A folder left by an earlier run is kept with its
// contents, apart from the two files removed at the end.
std::optional<WorkspaceError> JobWorkspace::prepare() const {
    if (const auto problem = ensurePrivateDirectory(baseDirectory_))
        return WorkspaceError::fileSystem(baseDirectory_, *problem);
    if (::mkdir(native(directory_).constData(), 0700) != 0) {
        const int error = errno;
        struct stat st {};
        if (error != EEXIST)
            return WorkspaceError::fileSystem(
                directory_, QStringLiteral("Could not create the folder %1: %2").arg(directory_, errorText(error)));
        // An existing entry is accepted only as a real folder; lstat reports a link as a link, so
        // that is refused.
        if (::lstat(native(directory_).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            return WorkspaceError::fileSystem(
                directory_, QStringLiteral("%1 is not a folder, so it was not used.").arg(directory_));
    }
    // Neither may speak of an earlier run.
    for (const QString& stale : {printFilePath_, deliveryRecordPath_}) {
        // Checked first because removeEntry also reports failure for a file that is not there.
        if (entryExists(stale) && !removeEntry(stale))
            return WorkspaceError::fileSystem(stale,
                                              QStringLiteral("Could not remove %1: %2").arg(stale, errorText(errno)));
    }
    return std::nullopt;
}

// True only for a regular, non-empty file inside this workspace. The path is compared as text
// first, then the file is looked at, then both paths are resolved and compared again.
bool JobWorkspace::verifyArtifact(const QString& path) const {
    if (path.isEmpty()) return false;
    // The closing slash keeps a sibling whose name merely begins with this folder's name from
    // passing as inside it.
    const QString root = QDir::cleanPath(QFileInfo(directory_).absoluteFilePath()) + QLatin1Char('/');
    // Cleaning folds ".." away first, so "<workspace>/../other.mp4" does not pass.
    if (!QDir::cleanPath(QFileInfo(path).absoluteFilePath()).startsWith(root)) return false;
    struct stat st {};
    if (::lstat(native(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return false;
    // A linked folder on the way could still lead elsewhere.
    const QString realRoot = QFileInfo(directory_).canonicalFilePath();
    const QString realPath = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath() is empty for a missing folder, and the prefix would then shrink to "/",
    // which every absolute path starts with.
    return !realRoot.isEmpty() && realPath.startsWith(realRoot + QLatin1Char('/'));
}

// Returns the path the file really took, which may carry a number. On failure the workspace stays,
// so the download is not lost. The main file goes first, because the subtitles take their names
// from where it ended up.
Result<QString, WorkspaceError> JobWorkspace::moveArtifact(const QString& source, const QString& destinationFolder,
                                                           const std::optional<QString>& customFilename,
                                                           const std::optional<QString>& sideFilesOf,
                                                           const DeliveryNote& note) const {
    using Outcome = Result<QString, WorkspaceError>;
    if (!verifyArtifact(source)) return Outcome::failure(WorkspaceError::unverifiedArtifact(source));
    if (!QDir().mkpath(destinationFolder)) {
        const int error = errno;
        return Outcome::failure(WorkspaceError::fileSystem(
            destinationFolder,
            QStringLiteral("Could not create the folder %1: %2").arg(destinationFolder, errorText(error))));
    }

    const QString sourceName = QFileInfo(source).fileName();
    // The cleaned source name is the default; a custom name replaces it whole, and no extension is
    // added to it here.
    QString fileName = sanitizedFinalFilename(sourceName);
    if (customFilename) {
        // One component only: "a/b" or "../x" must not leave the folder.
        const QString cleaned = OutputPathTemplate::sanitizedComponent(
            QString(*customFilename).replace(QLatin1Char('/'), QLatin1Char('-')));
        // A custom name with nothing left after cleaning falls back to the default.
        if (!cleaned.isEmpty()) fileName = cleaned;
    }
    const QString folder = QDir::cleanPath(destinationFolder);
    const auto inFolder = [&folder](const QString& name) {
        // The root folder already ends in a slash, so a second one is not added.
        return folder == QLatin1String("/") ? folder + name : folder + QLatin1Char('/') + name;
    };

    const Delivery delivered = deliver(source, inFolder(fileName), note);
    if (!delivered.ok()) {
        // The file stays here: a record would name a path it never took.
        if (note) removeEntry(deliveryRecordPath_);
        // A refused note carries its own message; errno has nothing to say about it.
        if (delivered.unnoted) return Outcome::failure(WorkspaceError::fileSystem(source, *delivered.unnoted));
        return Outcome::failure(WorkspaceError::fileSystem(
            source,
            QStringLiteral("Could not move %1 to %2: %3").arg(source, delivered.path, errorText(delivered.error))));
    }
    CrashPoints::reach("file moved");

    // Subtitle side files follow under the final stem; one that cannot be moved
    // goes with the workspace.
    const QFileInfo sideFilesSource(sideFilesOf.value_or(source));
    const QString sourceStem = splitExtension(sideFilesSource.fileName()).first;
    // Taken from the delivered path, so a number given to the video reaches its subtitles: with
    // "Clip 2.mp4" delivered, "Clip.en.srt" becomes "Clip 2.en.srt".
    const QString finalStem = splitExtension(QFileInfo(delivered.path).fileName()).first;
    const QDir sideFolder(sideFilesSource.absolutePath());
    for (const QString& name :
         sideFolder.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDir::Name)) {
        if (!subtitleExtensions().contains(splitExtension(name).second.toLower())) continue;
        // The stem only has to begin the name, which lets language parts such as ".en" through;
        // mid() below carries them over.
        if (!name.startsWith(sourceStem)) continue;
        // Delivered without a note, since the record speaks of the main file only. A taken name
        // gets a number here as well.
        deliver(sideFolder.filePath(name), inFolder(finalStem + name.mid(sourceStem.size())));
    }
    const QDir workspace(directory_);

    // Without a note there is no record to keep, so the whole folder goes at once, along with any
    // subtitle that was not moved.
    if (!note) {
        cleanup();
        return delivered.path;
    }
    // The intermediate files go now; the record stays until the delivery is recorded.
    const QString recordName = QFileInfo(deliveryRecordPath_).fileName();
    for (const QString& name :
         workspace.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (name != recordName) removeEntry(workspace.filePath(name));
    }
    return delivered.path;
}

// Removes the folder with everything in it. What cannot be removed now is left for a later sweep,
// once the item is no longer live.
void JobWorkspace::cleanup() const {
    removeEntry(directory_);
}

// The last step of a noted delivery. rmdir succeeds only on an empty folder, so anything else
// still inside keeps the folder in place.
void JobWorkspace::releaseDeliveryRecord() const {
    ::unlink(native(deliveryRecordPath_).constData());
    ::rmdir(native(directory_).constData());
}

// Drops hashtags, joins blanks and trims separators, while a bracketed tag at the end stays: "Clip
// #fun | [abc].mp4" becomes "Clip [abc].mp4".
QString JobWorkspace::sanitizedFinalFilename(const QString& name) {
    auto [stem, extension] = splitExtension(name);
    // A control character (a tab, a vertical tab, a line break) parts words in
    // the stem like a blank, and has no place in an extension.
    const auto isControl = [](QChar c) { return c.category() == QChar::Other_Control; };
    std::replace_if(stem.begin(), stem.end(), isControl, QLatin1Char(' '));
    extension.removeIf(isControl);
    // Kept as the answer for a stem that cleans away to nothing: "#fun.mp4" stays "#fun.mp4".
    const QString uncleaned = extension.isEmpty() ? stem : stem + QLatin1Char('.') + extension;
    // A hashtag starts the stem or follows white space, so the sign in "C# basics" or "a#b" is
    // left alone.
    static const QRegularExpression hashtag(QStringLiteral("(?:^|(?<=\\s))#[^\\s#]+"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression blanks(QStringLiteral("\\s{2,}"), QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression bracketTag(QStringLiteral("\\s+\\[[^\\[\\]]+\\]$"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    stem.remove(hashtag);
    // Runs after the hashtags are gone, since each removal can leave two blanks side by side.
    stem.replace(blanks, QStringLiteral(" "));

    QString cleaned;
    const QRegularExpressionMatch tag = bracketTag.match(stem);
    if (!tag.hasMatch()) {
        cleaned = trimmedEdgeSeparators(stem);
    } else {
        // Only the part before the tag is trimmed, so separators inside the brackets survive.
        const QString head = trimmedEdgeSeparators(stem.left(tag.capturedStart()));
        const QString tagText = trimmedHorizontally(tag.captured());
        // With nothing left before it, the tag alone becomes the stem, without a leading blank.
        cleaned = head.isEmpty() ? tagText : head + QLatin1Char(' ') + tagText;
    }
    cleaned = cleaned.trimmed();
    if (cleaned.isEmpty()) return uncleaned;
    return extension.isEmpty() ? cleaned : cleaned + QLatin1Char('.') + extension;
}

// Creates and reserves nothing, so the name may be taken by the time it is used; the deliveries
// above deal with that themselves.
QString JobWorkspace::nonCollidingPath(const QString& candidate) {
    int n = 1;
    return firstFreePath(candidate, n);
}

namespace WorkspaceReaper {

// Removes the workspaces under `baseDirectory` whose item is not in `liveItemIDs`, and counts what
// went and what stayed. Every live item has to be in the set beforehand, or its folder is deleted
// with its files.
Result sweep(const QString& baseDirectory, const QSet<QUuid>& liveItemIDs) {
    Result result;
    // Only a real folder of this user is swept, never what a link points at.
    struct stat st {};
    if (::lstat(native(baseDirectory).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return result;
    const QDir base(baseDirectory);
    const QString prefix = QLatin1String(directoryPrefix);
    for (const QString& name : base.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // Entries without the workspace prefix are neither touched nor counted.
        if (!name.startsWith(prefix)) continue;
        const std::optional<QUuid> id = parseIdentifier(name.mid(prefix.size()));
        // A name with the prefix but no readable identifier can belong to no live item, so it is
        // removed like an abandoned one.
        if (id && liveItemIDs.contains(*id)) {
            ++result.kept;
        } else if (removeEntry(base.filePath(name))) {
            ++result.removed;
        } else {
            // Removal failed, so the entry still exists and counts as kept.
            ++result.kept;
        }
    }
    return result;
}

}  // namespace WorkspaceReaper
}  // namespace quorvel

#include "HandOverJournal.h"

#include "AppLog.h"
#include "AtomicFile.h"
#include "JobWorkspace.h"
#include "SmallFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtEndian>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <optional>
#include <vector>

namespace quorvel {

namespace {

constexpr QByteArrayView kSuffix(".handover");
// An entry that keeps the routes of its links: "QRVJ", a version byte (1), the
// length of the rest as a 32-bit big-endian number, then the hand-over's message
// as it arrived, the routes of its links and those of its files' links, each as a
// 32-bit big-endian byte count and its bytes.
constexpr QByteArrayView kRecordMagic("QRVJ");
constexpr char kRecordVersion = 1;
constexpr QByteArrayView kMessageMagic("QRVL");
// What AtomicFile names the temporary of an entry: "." + name + ".tmp-" + a suffix.
constexpr QByteArrayView kTemporaryMark(".handover.tmp-");
constexpr qsizetype kUuidLength = 36;
constexpr qint64 kMaxMessageSize = InstanceMessage::headerSize + InstanceMessage::maxBodySize;
constexpr qint64 kMaxEntrySize = InstanceMessage::headerSize + 3 * 4 + kMaxMessageSize +
                                 HandOverJournal::Routes::maxLinks + HandOverJournal::Routes::maxFileLinks;
// A writer takes milliseconds; a temporary this old was left by one that died.
constexpr time_t kStaleTemporarySeconds = 600;

struct EntryFile {
    enum class State { read, gone, malformed, unreadable } state = State::gone;
    QByteArray bytes;  // when read
    int error = 0;     // when unreadable
};

// The whole file, when it is a plain file of at most `limit` bytes. Anything
// else under an entry's name (a link, a folder, a file too large to be one) holds
// no hand-over; a file that could not be opened or read now (no descriptors left,
// an I/O error) may, and waits for the next read.
EntryFile readEntryFile(int folder, const char* name, qint64 limit) {
    SmallFile::Read file = SmallFile::read(folder, name, limit);
    switch (file.state) {
        case SmallFile::Read::State::read:
            return {EntryFile::State::read, std::move(file.bytes), 0};
        case SmallFile::Read::State::gone:
            return {};
        case SmallFile::Read::State::notAFile:
            return {EntryFile::State::malformed, {}, 0};
        case SmallFile::Read::State::unreadable:
            break;
    }
    return {EntryFile::State::unreadable, {}, file.error};
}

QByteArray entryName(const QUuid& handOver) {
    return handOver.toByteArray(QUuid::WithoutBraces) + kSuffix.toByteArray();
}

bool olderThan(const timespec& when, time_t seconds) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec - when.tv_sec > seconds;
}

void appendBytes(QByteArray& out, QByteArrayView bytes) {
    char length[4];
    qToBigEndian(quint32(bytes.size()), length);
    out.append(length, 4);
    out.append(bytes);
}

std::optional<QByteArray> takeBytes(const QByteArray& body, qsizetype& position) {
    if (body.size() - position < 4) return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(body.constData() + position);
    position += 4;
    if (length > quint64(body.size() - position)) return std::nullopt;
    const QByteArray bytes = body.sliced(position, qsizetype(length));
    position += qsizetype(length);
    return bytes;
}

bool isRoute(char c) {
    return c == HandOverJournal::Routes::form || c == HandOverJournal::Routes::queue ||
           c == HandOverJournal::Routes::done;
}

bool areRoutes(const QByteArray& routes, qsizetype limit) {
    return routes.size() <= limit && std::all_of(routes.begin(), routes.end(), isRoute);
}

QByteArray encodeRecord(const InstanceMessage& message, const HandOverJournal::Routes& routes) {
    QByteArray body;
    appendBytes(body, message.encode());
    appendBytes(body, routes.links);
    appendBytes(body, routes.files);
    QByteArray record = kRecordMagic.toByteArray();
    record.append(kRecordVersion);
    char length[4];
    qToBigEndian(quint32(body.size()), length);
    record.append(length, 4);
    return record + body;
}

struct Entry {
    InstanceMessage message;
    HandOverJournal::Routes routes;
};

// A hand-over as it arrived, or with the routes of its links; absent for
// anything else.
std::optional<Entry> decodeEntry(const QByteArray& bytes) {
    if (bytes.startsWith(kMessageMagic)) {
        std::optional<InstanceMessage> message = InstanceMessage::decode(bytes);
        if (!message) return std::nullopt;
        return Entry{std::move(*message), {}};
    }
    constexpr qsizetype header = 9;
    if (bytes.size() < header || !bytes.startsWith(kRecordMagic) || bytes.at(4) != kRecordVersion) return std::nullopt;
    if (qFromBigEndian<quint32>(bytes.constData() + 5) != quint64(bytes.size() - header)) return std::nullopt;
    const QByteArray body = bytes.sliced(header);
    qsizetype position = 0;
    const std::optional<QByteArray> frame = takeBytes(body, position);
    const std::optional<QByteArray> links = takeBytes(body, position);
    const std::optional<QByteArray> files = takeBytes(body, position);
    if (!frame || !links || !files || position != body.size()) return std::nullopt;
    if (!areRoutes(*links, HandOverJournal::Routes::maxLinks) ||
        !areRoutes(*files, HandOverJournal::Routes::maxFileLinks))
        return std::nullopt;
    std::optional<InstanceMessage> message = InstanceMessage::decode(*frame);
    if (!message) return std::nullopt;
    return Entry{std::move(*message), {*links, *files}};
}

bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += n;
    }
    return true;
}

// Best effort: some file systems refuse to sync a folder.
void syncFolder(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

HandOverJournal::HandOverJournal(QString directory) : directory_(std::move(directory)) {}

QString HandOverJournal::pathOf(const QUuid& handOver) const {
    return directory_ + u'/' + QLatin1StringView(entryName(handOver));
}

bool HandOverJournal::ensureFolder() const {
    if (directory_.isEmpty()) return false;
    // The folders missing on the way, outermost first: each is made here, so that
    // each can be synced, with the folder it was made in.
    const QString target = QDir::cleanPath(QFileInfo(directory_).absoluteFilePath());
    QStringList missing;
    for (QString at = target;;) {
        struct stat info {};
        if (::lstat(QFile::encodeName(at).constData(), &info) == 0 || errno != ENOENT) break;
        missing.prepend(at);
        const QString parent = QFileInfo(at).absolutePath();
        if (parent == at) break;
        at = parent;
    }
    QStringList made;
    for (const QString& folder : std::as_const(missing)) {
        // The journal's own folder private from the start; those above it as any folder the user makes.
        if (::mkdir(QFile::encodeName(folder).constData(), folder == target ? 0700 : 0777) != 0) break;
        made << folder;
    }
    if (const std::optional<QString> problem = JobWorkspace::ensurePrivateDirectory(directory_)) {
        qCWarning(AppLog::job(), "Could not keep hand-overs: %s", qUtf8Printable(*problem));
        return false;
    }
    // A folder just made is on disk only once it and the folder holding it are synced.
    for (const QString& folder : std::as_const(made)) syncFolder(folder);
    if (!made.isEmpty()) syncFolder(QFileInfo(made.first()).absolutePath());
    return true;
}

bool HandOverJournal::write(const InstanceMessage& message) {
    if (message.handOver.isNull() || !ensureFolder()) return false;
    {
        // A hand-over that arrives twice (its start left it here, the inbox opened
        // it, then it came over the socket too) is already in hand: writing it
        // again would bring back an entry done with, or drop the routes it keeps.
        const std::lock_guard lock(mutex_);
        if (inHand_.contains(message.handOver)) return true;
        inHand_.insert(message.handOver);
    }
    if (const std::optional<QString> error = AtomicFile::write(pathOf(message.handOver), message.encode())) {
        qCWarning(AppLog::job(), "Could not keep a hand-over in %s: %s", qUtf8Printable(directory_),
                  qUtf8Printable(*error));
        const std::lock_guard lock(mutex_);
        inHand_.remove(message.handOver);
        return false;
    }
    return true;
}

bool HandOverJournal::keepRoutes(const InstanceMessage& message, const Routes& routes) {
    if (message.handOver.isNull()) return false;
    const QByteArray name = entryName(message.handOver);
    const int folder = ::open(QFile::encodeName(directory_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        qCWarning(AppLog::job(), "Could not keep the routes of a hand-over in %s: %s", qUtf8Printable(directory_),
                  qUtf8Printable(qt_error_string(errno)));
        return false;
    }
    struct stat entry {};
    // Gone: done with meanwhile; never brought back.
    if (::fstatat(folder, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(entry.st_mode)) {
        ::close(folder);
        return false;
    }
    const QByteArray temporary =
        '.' + name + ".tmp-" + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    int error = 0;
    const int fd = ::openat(folder, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    bool kept = fd >= 0;
    if (!kept) error = errno;
    if (kept) {
        // The entry keeps its first time, which orders it among the others.
        const timespec times[2] = {{0, UTIME_OMIT}, entry.st_mtim};
        kept = writeAll(fd, encodeRecord(message, routes)) && ::futimens(fd, times) == 0 && ::fsync(fd) == 0;
        if (!kept) error = errno;
        if (::close(fd) != 0 && kept) {
            error = errno;
            kept = false;
        }
    }
    if (kept && ::renameat(folder, temporary.constData(), folder, name.constData()) != 0) {
        error = errno;
        kept = false;
    }
    if (kept) {
        ::fsync(folder);
        qCInfo(AppLog::job(), "Kept the routes of hand-over %s: links \"%s\", files \"%s\"",
               name.first(kUuidLength).constData(), routes.links.constData(), routes.files.constData());
    } else {
        if (fd >= 0) ::unlinkat(folder, temporary.constData(), 0);
        qCWarning(AppLog::job(), "Could not keep the routes of a hand-over in %s: %s", qUtf8Printable(directory_),
                  qUtf8Printable(qt_error_string(error)));
    }
    ::close(folder);
    return kept;
}

HandOverJournal::Batch HandOverJournal::readNew() {
    Batch batch;
    DIR* dir = ::opendir(QFile::encodeName(directory_).constData());
    if (!dir) {
        if (errno != ENOENT) {
            batch.unreadable = true;
            qCWarning(AppLog::job(), "Could not read the hand-overs in %s: %s", qUtf8Printable(directory_),
                      qUtf8Printable(qt_error_string(errno)));
        }
        return batch;
    }
    const int folder = ::dirfd(dir);

    struct Candidate {
        timespec modified;
        QByteArray name;
        QUuid id;
    };
    std::vector<Candidate> candidates;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0) {
                batch.unreadable = true;
                qCWarning(AppLog::job(), "Could not read the hand-overs in %s: %s", qUtf8Printable(directory_),
                          qUtf8Printable(qt_error_string(errno)));
            }
            break;
        }
        const QByteArray name(entry->d_name);
        struct stat info {};
        if (name.startsWith('.') && name.contains(kTemporaryMark)) {
            if (::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
                olderThan(info.st_mtim, kStaleTemporarySeconds))
                ::unlinkat(folder, entry->d_name, 0);
            continue;
        }
        if (name.size() != kUuidLength + kSuffix.size() || !name.endsWith(kSuffix)) continue;
        const QUuid id = QUuid::fromString(QLatin1StringView(name.first(kUuidLength)));
        // Only names this journal writes: what it reads it must be able to remove.
        if (id.isNull() || name != entryName(id)) continue;
        if (::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            // Gone meanwhile: opened and done with.
            if (errno == ENOENT) continue;
            batch.unreadable = true;
            qCWarning(AppLog::job(), "Could not read a hand-over, left for the next read: %s: %s", name.constData(),
                      qUtf8Printable(qt_error_string(errno)));
            continue;
        }
        // A folder or the like under an entry's name holds nothing and can't be
        // dropped as a file is: passed over, quietly. A link is dropped, unfollowed.
        if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) continue;
        candidates.push_back({info.st_mtim, name, id});
    }

    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.modified.tv_sec != b.modified.tv_sec) return a.modified.tv_sec < b.modified.tv_sec;
        if (a.modified.tv_nsec != b.modified.tv_nsec) return a.modified.tv_nsec < b.modified.tv_nsec;
        return a.name < b.name;
    });
    qint64 bytes = 0;
    for (const Candidate& candidate : candidates) {
        {
            const std::lock_guard lock(mutex_);
            if (inHand_.contains(candidate.id)) continue;
        }
        if (batch.messages.size() >= maxEntriesPerRead || bytes >= maxBytesPerRead) {
            batch.more = true;
            break;
        }
        const EntryFile file = readEntryFile(folder, candidate.name.constData(), kMaxEntrySize);
        // Gone meanwhile: opened and done with.
        if (file.state == EntryFile::State::gone) continue;
        if (file.state == EntryFile::State::unreadable) {
            batch.unreadable = true;
            qCWarning(AppLog::job(), "Could not read a hand-over, left for the next read: %s: %s",
                      candidate.name.constData(), qUtf8Printable(qt_error_string(file.error)));
            continue;
        }
        std::optional<Entry> entry;
        if (file.state == EntryFile::State::read) entry = decodeEntry(file.bytes);
        if (!entry || entry->message.handOver != candidate.id) {
            qCWarning(AppLog::job(), "Dropped an unreadable hand-over: %s", candidate.name.constData());
            ::unlinkat(folder, candidate.name.constData(), 0);
            continue;
        }
        {
            const std::lock_guard lock(mutex_);
            if (inHand_.contains(candidate.id)) continue;
            inHand_.insert(candidate.id);
        }
        bytes += file.bytes.size();
        if (!entry->routes.isEmpty()) batch.routes.insert(candidate.id, entry->routes);
        batch.messages.append(std::move(entry->message));
    }
    ::closedir(dir);
    return batch;
}

void HandOverJournal::forgetInHand() {
    const std::lock_guard lock(mutex_);
    inHand_.clear();
}

void HandOverJournal::remove(const QUuid& handOver) {
    {
        const std::lock_guard lock(mutex_);
        inHand_.insert(handOver);
    }
    ::unlink(QFile::encodeName(pathOf(handOver)).constData());
}

}  // namespace quorvel

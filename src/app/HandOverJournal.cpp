#include "HandOverJournal.h"

#include "AppLog.h"
#include "AtomicFile.h"
#include "JobWorkspace.h"

#include <QFile>
#include <QFileInfo>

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
// What AtomicFile names the temporary of an entry: "." + name + ".tmp-" + a suffix.
constexpr QByteArrayView kTemporaryMark(".handover.tmp-");
constexpr qsizetype kUuidLength = 36;
constexpr qint64 kMaxEntrySize = InstanceMessage::headerSize + InstanceMessage::maxBodySize;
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
    EntryFile entry;
    const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) return entry;
        entry.state = errno == ELOOP ? EntryFile::State::malformed : EntryFile::State::unreadable;
        entry.error = errno;
        return entry;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        entry = {EntryFile::State::unreadable, {}, errno};
    } else if (!S_ISREG(info.st_mode) || info.st_size > limit) {
        entry.state = EntryFile::State::malformed;
    } else {
        // One byte more than allowed shows a file that grew meanwhile.
        entry.bytes.resize(qsizetype(info.st_size) + 1);
        qsizetype got = 0;
        entry.state = EntryFile::State::read;
        while (got < entry.bytes.size()) {
            const ssize_t n = ::read(fd, entry.bytes.data() + got, size_t(entry.bytes.size() - got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) entry = {EntryFile::State::unreadable, {}, errno};
            if (n <= 0) break;
            got += n;
        }
        entry.bytes.truncate(got);
    }
    ::close(fd);
    return entry;
}

QByteArray entryName(const QUuid& handOver) {
    return handOver.toByteArray(QUuid::WithoutBraces) + kSuffix.toByteArray();
}

bool olderThan(const timespec& when, time_t seconds) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec - when.tv_sec > seconds;
}

}  // namespace

HandOverJournal::HandOverJournal(QString directory) : directory_(std::move(directory)) {}

QString HandOverJournal::pathOf(const QUuid& handOver) const {
    return directory_ + u'/' + QLatin1StringView(entryName(handOver));
}

bool HandOverJournal::ensureFolder() const {
    if (directory_.isEmpty()) return false;
    const QByteArray native = QFile::encodeName(directory_);
    struct stat info {};
    const bool existed = ::lstat(native.constData(), &info) == 0;
    if (const std::optional<QString> problem = JobWorkspace::ensurePrivateDirectory(directory_)) {
        qCWarning(AppLog::job(), "Could not keep hand-overs: %s", qUtf8Printable(*problem));
        return false;
    }
    // A folder just made is on disk only once its parent is synced.
    if (!existed) {
        const int parent = ::open(QFile::encodeName(QFileInfo(directory_).absolutePath()).constData(),
                                  O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (parent >= 0) {
            ::fsync(parent);
            ::close(parent);
        }
    }
    return true;
}

bool HandOverJournal::write(const InstanceMessage& message) {
    if (message.handOver.isNull() || !ensureFolder()) return false;
    {
        const std::lock_guard lock(mutex_);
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

HandOverJournal::Batch HandOverJournal::readNew() {
    Batch batch;
    DIR* dir = ::opendir(QFile::encodeName(directory_).constData());
    if (!dir) return batch;
    const int folder = ::dirfd(dir);

    struct Candidate {
        timespec modified;
        QByteArray name;
        QUuid id;
    };
    std::vector<Candidate> candidates;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        struct stat info {};
        if (::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (name.startsWith('.') && name.contains(kTemporaryMark)) {
            if (S_ISREG(info.st_mode) && olderThan(info.st_mtim, kStaleTemporarySeconds))
                ::unlinkat(folder, entry->d_name, 0);
            continue;
        }
        if (name.size() != kUuidLength + kSuffix.size() || !name.endsWith(kSuffix)) continue;
        const QUuid id = QUuid::fromString(QLatin1StringView(name.first(kUuidLength)));
        // Only names this journal writes: what it reads it must be able to remove.
        if (id.isNull() || name != entryName(id)) continue;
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
            qCWarning(AppLog::job(), "Could not read a hand-over, left for the next read: %s: %s",
                      candidate.name.constData(), qUtf8Printable(qt_error_string(file.error)));
            continue;
        }
        std::optional<InstanceMessage> message;
        if (file.state == EntryFile::State::read) message = InstanceMessage::decode(file.bytes);
        if (!message || message->handOver != candidate.id) {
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
        batch.messages.append(std::move(*message));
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

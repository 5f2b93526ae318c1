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

// The whole file, when it is a plain file of at most `limit` bytes; empty for
// any other file; nothing when it is gone.
std::optional<QByteArray> readEntryFile(int folder, const char* name, qint64 limit) {
    const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT ? std::nullopt : std::optional<QByteArray>(QByteArray());
    QByteArray bytes;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= limit) {
        // One byte more than allowed shows a file that grew meanwhile.
        bytes.resize(qsizetype(info.st_size) + 1);
        qsizetype got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += n;
        }
        bytes.truncate(got);
    }
    ::close(fd);
    return bytes;
}

bool olderThan(const timespec& when, time_t seconds) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec - when.tv_sec > seconds;
}

}  // namespace

HandOverJournal::HandOverJournal(QString directory) : directory_(std::move(directory)) {}

QString HandOverJournal::pathOf(const QUuid& handOver) const {
    return directory_ + u'/' + handOver.toString(QUuid::WithoutBraces) + QLatin1StringView(kSuffix);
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
        if (id.isNull()) continue;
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
        // Gone meanwhile: opened and done with.
        const std::optional<QByteArray> frame = readEntryFile(folder, candidate.name.constData(), kMaxEntrySize);
        if (!frame) continue;
        std::optional<InstanceMessage> message = InstanceMessage::decode(*frame);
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
        bytes += frame->size();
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

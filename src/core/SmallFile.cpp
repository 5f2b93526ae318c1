/*
 * Reads a whole file through one descriptor, so the type check and the bytes concern the same file
 * even if its name is replaced meanwhile. The size from fstat only rejects early and sizes the
 * first buffer. The limit is tested again on the bytes really read.
 */
#include "SmallFile.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::SmallFile {

Read read(int folder, const char* name, qint64 limit) {
    Read result;
    // O_NOFOLLOW turns a link in the last path component into ELOOP. O_NONBLOCK lets a pipe
    // without a writer open at once, to be turned away by the type check below.
    const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP)
            result.state = Read::State::notAFile;
        else if (errno != ENOENT)
            result = {Read::State::unreadable, {}, errno};
        return result;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        result = {Read::State::unreadable, {}, errno};
    } else if (!S_ISREG(info.st_mode) || info.st_size > limit) {
        result.state = Read::State::notAFile;
    } else {
        // Room for one byte more than the file holds shows one that grew meanwhile:
        // it is read on, up to a byte past the limit.
        QByteArray bytes(qsizetype(info.st_size) + 1, Qt::Uninitialized);
        qsizetype got = 0;
        result.state = Read::State::read;
        for (;;) {
            if (got == bytes.size()) {
                if (got > limit) break;
                // With a limit of 100 and a file of 10 bytes that keeps growing, the buffer goes
                // 11, 22, 44, 88, 101; filling the 101st byte proves it too large.
                bytes.resize(qsizetype(std::min<qint64>(limit + 1, 2 * qint64(got))));
            }
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) result = {Read::State::unreadable, {}, errno};
            if (n <= 0) break;
            got += n;
        }
        if (result.state == Read::State::read) {
            if (got > limit) {
                result.state = Read::State::notAFile;
            } else {
                bytes.truncate(got);
                result.bytes = std::move(bytes);
            }
        }
    }
    ::close(fd);
    return result;
}

}  // namespace quorvel::SmallFile

/*
 * Fills a randomly named sibling of the target, flushes it and renames it over the target, each
 * step running only if those before it succeeded. The steps share one `ok` flag and one `error`
 * value, so the caller reads the first failure, and the sibling is then unlinked. The folder is
 * flushed last, and that result is not reported.
 */
#include "AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtGlobal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace quorvel::AtomicFile {

namespace {

QString errnoText(int error) {
    return qt_error_string(error);
}

// write() may take fewer bytes than asked: of 10,000 bytes, a first call that takes 4,096 leaves
// 5,904 for the next. Empty `bytes` succeeds without a call.
bool writeAll(int fd, const QByteArray& bytes, int& error) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

// Makes the rename itself durable. Best effort: some file systems refuse fsync on a folder.
void syncDirectory(const QByteArray& directory) {
    const int fd = ::open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

QString temporaryPrefix(const QString& fileName) {
    return QLatin1Char('.') + fileName + QStringLiteral(".tmp-");
}

std::optional<QString> write(const QString& path, const QByteArray& bytes) {
    const QFileInfo info(path);
    const QByteArray target = QFile::encodeName(path);
    const QByteArray directory = QFile::encodeName(info.absolutePath());

    QByteArray temporary;
    int fd = -1;
    // O_EXCL refuses a name already taken, and only that failure draws a new suffix.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        const QString suffix = QString::number(QRandomGenerator::system()->generate64(), 16);
        temporary =
            QFile::encodeName(info.absolutePath() + QLatin1Char('/') + temporaryPrefix(info.fileName()) + suffix);
        // 0666 lets the user's umask decide, as for any file the application creates.
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST) return errnoText(errno);
    }
    if (fd < 0) return errnoText(EEXIST);

    int error = 0;
    struct stat existing {};
    // lstat looks at a symbolic link itself, so the link's target passes no mode on.
    if (::lstat(target.constData(), &existing) == 0 && S_ISREG(existing.st_mode))
        ::fchmod(fd, existing.st_mode & 07777);

    bool ok = writeAll(fd, bytes, error);
    if (ok && ::fsync(fd) != 0) {
        error = errno;
        ok = false;
    }
    // Closes the descriptor even after a failed write, but keeps the earlier error.
    if (::close(fd) != 0 && ok) {
        error = errno;
        ok = false;
    }
    if (ok && ::rename(temporary.constData(), target.constData()) != 0) {
        error = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(temporary.constData());
        return errnoText(error);
    }
    syncDirectory(directory);
    return std::nullopt;
}

}  // namespace quorvel::AtomicFile

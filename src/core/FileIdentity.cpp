/*
 * Takes a file's identity from a single lstat call and compares two identities without the device
 * number, so a file can be recognised after a rename or a remount.
 */
#include "FileIdentity.h"

#include <QFile>

#include <sys/stat.h>

namespace quorvel {

std::optional<FileIdentity> FileIdentity::of(const QString& path) {
    // A NUL would end the path early and name another file.
    if (path.isEmpty() || path.contains(QChar(u'\0'))) return std::nullopt;
    // One call fills all the fields, so they describe the same moment. Folders, links and devices
    // are turned away along with missing files.
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return FileIdentity{quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec),
                        qint64(st.st_mtim.tv_nsec)};
}

bool FileIdentity::isSameFileAs(const FileIdentity& other) const {
    return inode == other.inode && size == other.size && modifiedSeconds == other.modifiedSeconds &&
           modifiedNanoseconds == other.modifiedNanoseconds;
}

}  // namespace quorvel

#pragma once

#include <QString>

#include <optional>

namespace quorvel {

// What tells one regular file from another: the file system it lives on, its
// inode there, its size and when its content last changed. A rename within the
// file system keeps all four; another file of the same size at the same path
// differs in its inode, a file written again in its modification time.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;

    // The regular file at `path` itself (a symbolic link is not followed);
    // absent when there is none or it cannot be read.
    static std::optional<FileIdentity> of(const QString& path);

    // The same file as far as a remount can tell: inode, size and modification
    // time to the nanosecond. The device number is left out: a disk gets another
    // one when it is plugged in again, after a reboot or on another loop device,
    // and network and FUSE mounts and btrfs subvolumes hand them out anew.
    bool isSameFileAs(const FileIdentity& other) const;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

}  // namespace quorvel

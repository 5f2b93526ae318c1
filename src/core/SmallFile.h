#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace quorvel {

// Reading a small file of the app's own whole: only a regular file, never
// through a symbolic link, never waiting on a pipe, never past a limit. Usable
// on any thread; it blocks on the disk.
namespace SmallFile {

struct Read {
    enum class State {
        read,        // `bytes` hold the whole file
        gone,        // nothing by that name
        notAFile,    // a link, a folder, a device, or more than the limit
        unreadable,  // could not be opened or read now (no descriptors left, an I/O error): `error`
    } state = State::gone;
    QByteArray bytes;
    int error = 0;
};

// The file `name` in the open folder `folder`, or the path `name` with AT_FDCWD.
Read read(int folder, const char* name, qint64 limit);

}  // namespace SmallFile
}  // namespace quorvel

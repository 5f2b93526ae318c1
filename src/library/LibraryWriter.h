#pragma once

#include "FileStore.h"
#include "LibraryEntry.h"
#include "SerialExecutor.h"

#include <QList>

#include <functional>
#include <memory>

namespace quorvel {

// Writes the library through the file store from a copy of its own, kept on its
// worker: the main thread hands over what changed (an entry recorded, a few
// removed), not the whole list, so a change costs the main thread the same with
// ten entries or a hundred thousand. Changes apply and are written in the order
// they were made, each write holding the list as it stood after its change.
//
// Call from one thread (the library's main thread). `written` runs on the file
// store's thread once that change's write has ended.
class LibraryWriter {
public:
    using Edit = std::function<void(QList<LibraryEntry>& entries)>;

    explicit LibraryWriter(std::shared_ptr<FileStore> store);
    // Changes already handed over are still applied and written.
    ~LibraryWriter();
    LibraryWriter(const LibraryWriter&) = delete;
    LibraryWriter& operator=(const LibraryWriter&) = delete;

    // Replaces the copy (copying `entries` first when the caller still shares
    // them); writes it when `write` is set.
    void reset(QList<LibraryEntry> entries, bool write, std::function<void()> written = {});
    // Applies `edit` to the copy, then writes it.
    void change(Edit edit, std::function<void()> written = {});

    // Blocks until every change handed over so far has been applied (not
    // written). For tests.
    void drain() { worker_.drain(); }

private:
    void write(std::function<void()> written);

    const std::shared_ptr<FileStore> store_;
    QList<LibraryEntry> entries_;  // the worker's alone
    SerialExecutor worker_;        // last: joined before the copy goes
};

}  // namespace quorvel

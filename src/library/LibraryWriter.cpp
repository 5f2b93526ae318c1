#include "LibraryWriter.h"

namespace quorvel {

LibraryWriter::LibraryWriter(std::shared_ptr<FileStore> store) : store_(std::move(store)) {}

LibraryWriter::~LibraryWriter() = default;

void LibraryWriter::reset(QList<LibraryEntry> entries, bool write, std::function<void()> written) {
    // A list of our own, copied here if the caller still holds it: the caller
    // changes its list in place once it alone holds it, which must not be while
    // the worker still reads the same one.
    entries.detach();
    worker_.post([this, entries = std::move(entries), write, written = std::move(written)]() mutable {
        entries_ = std::move(entries);
        if (write) this->write(std::move(written));
    });
}

void LibraryWriter::change(Edit edit, std::function<void()> written) {
    worker_.post([this, edit = std::move(edit), written = std::move(written)]() mutable {
        // Edited in a copy of our own, always: the store may be reading the list
        // we hold, and the sharing check that detaching relies on reads its count
        // without ordering, so an edit in place could overlap the store's last read.
        entries_ = QList<LibraryEntry>(entries_.cbegin(), entries_.cend());
        edit(entries_);
        write(std::move(written));
    });
}

void LibraryWriter::write(std::function<void()> written) {
    // The store holds this version while it encodes; our next change edits a copy.
    store_->saveLibrary(entries_, std::move(written));
}

}  // namespace quorvel

#pragma once

#include "InstanceMessage.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <mutex>

namespace quorvel {

// Hand-overs of later starts, kept on disk until the running instance has opened
// them and nothing would be lost without them: the instance writes each one here
// before it answers, so a kill right after the answer loses nothing, and a later
// start that gets no answer leaves its message here for the instance to find.
//
// One file per hand-over, named after its identity ("<uuid>.handover"), written
// whole: a temporary file, synced, renamed into place, the folder synced. Once
// opened, the entry also keeps the way each of its links went (to the New
// Download form or to the queue) and which are done with, rewritten in place with
// its first modification time, which orders the entries. The folder is private to
// the user and may be shared by several processes. Reading treats the files as
// outside input: bounded in size and count, decoded leniently, and a file read
// whole that holds no hand-over is dropped; one that could not be read is told
// (`unreadable`), for the caller to read again later; what is not a file (a
// folder, say) is passed over quietly. Only the names the journal writes are read.
//
// Any thread; the set of hand-overs this process already holds is guarded by a
// lock of its own.
class HandOverJournal {
public:
    static constexpr qsizetype maxEntriesPerRead = 100;
    static constexpr qsizetype maxBytesPerRead = 8 * 1024 * 1024;

    // The way each link of a hand-over went, one character per link in the order
    // its start named them (links first, then the links its files hold): `form`,
    // `queue`, `done` (nothing would be lost without it). A link past the end has
    // not gone anywhere yet.
    struct Routes {
        static constexpr char form = 'f';
        static constexpr char queue = 'q';
        static constexpr char done = 'd';
        // At most the links a start may name, and the links its files may hold.
        static constexpr qsizetype maxLinks = 100;
        static constexpr qsizetype maxFileLinks = 100 * 100;

        QByteArray links;
        QByteArray files;

        bool isEmpty() const { return links.isEmpty() && files.isEmpty(); }
        friend bool operator==(const Routes&, const Routes&) = default;
    };

    explicit HandOverJournal(QString directory);

    const QString& directory() const { return directory_; }
    // Makes the folder (private to the user, on disk: each folder made is synced,
    // and the folder it was made in) when it is missing; false, with a log line
    // saying why, when it is not a folder of this user.
    bool ensureFolder() const;

    // Stores `message`, which needs an identity, durably; it counts as in hand
    // (reads leave it out), for whoever wrote it opens it. One already in hand
    // (written, opened or done with) is left as it is, and counts as stored. False,
    // with a log line saying why, when it could not be stored whole.
    bool write(const InstanceMessage& message);
    // Keeps `routes` with the entry of `message`, durably, in its place among the
    // others. False when the entry is gone (done with meanwhile) or could not be
    // rewritten (it stays as it was).
    bool keepRoutes(const InstanceMessage& message, const Routes& routes);

    struct Batch {
        QList<InstanceMessage> messages;  // oldest first
        // The routes kept with the entries that have them.
        QHash<QUuid, Routes> routes;
        bool more = false;  // entries beyond the limits wait for the next read
        // The folder or an entry could not be read now (no descriptors left, an
        // I/O error, no permission): what it holds is not in this batch.
        bool unreadable = false;
    };
    // The entries not yet in hand, within the limits; they count as in hand from
    // now on.
    Batch readNew();
    // Every entry counts as new again: the next reads return the whole journal.
    void forgetInHand();
    // The hand-over is done with: its file goes (it stays in hand).
    void remove(const QUuid& handOver);

    QString pathOf(const QUuid& handOver) const;

private:
    const QString directory_;
    std::mutex mutex_;
    QSet<QUuid> inHand_;
};

// What the opener of a hand-over may ask of its entry while its links are dealt
// with. Either may be called from the main thread only; neither after the other
// has said the hand-over is done with.
struct HandOverKeeping {
    // The way each link went, kept with the entry.
    std::function<void(const HandOverJournal::Routes&)> route;
    // Nothing would be lost without the entry: it goes.
    std::function<void()> doneWith;
};

}  // namespace quorvel

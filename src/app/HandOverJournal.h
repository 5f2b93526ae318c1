#pragma once

#include "InstanceMessage.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <mutex>

namespace quorvel {

// Hand-overs of later starts, kept on disk until the running instance has opened
// them and saved what they added to the queue: the instance writes each one here
// before it answers, so a kill right after the answer loses nothing, and a later
// start that gets no answer leaves its message here for the instance to find.
//
// One file per hand-over, named after its identity ("<uuid>.handover"), written
// whole: a temporary file, synced, renamed into place, the folder synced. The
// folder is private to the user and may be shared by several processes. Reading
// treats the files as outside input: bounded in size and count, decoded leniently,
// and a file read whole that holds no hand-over is dropped; one that could not be
// read waits for the next read. Only the names the journal writes are read.
//
// Any thread; the set of hand-overs this process already holds is guarded by a
// lock of its own.
class HandOverJournal {
public:
    static constexpr qsizetype maxEntriesPerRead = 100;
    static constexpr qsizetype maxBytesPerRead = 8 * 1024 * 1024;

    explicit HandOverJournal(QString directory);

    const QString& directory() const { return directory_; }
    // Makes the folder (private to the user, on disk) when it is missing; false,
    // with a log line saying why, when it is not a folder of this user.
    bool ensureFolder() const;

    // Stores `message`, which needs an identity, durably; it counts as in hand
    // (reads leave it out), for whoever wrote it opens it. False, with a log line
    // saying why, when it could not be stored whole.
    bool write(const InstanceMessage& message);

    struct Batch {
        QList<InstanceMessage> messages;  // oldest first
        bool more = false;                // entries beyond the limits wait for the next read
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

}  // namespace quorvel

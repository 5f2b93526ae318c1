#include "HandOverInbox.h"
#include "HandOverJournal.h"
#include "ManualMainThreadExecutor.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

// The folders this process syncs while a test records them.
std::atomic<bool> recordingSyncs{false};
std::mutex syncedMutex;
std::set<QString> syncedFolders;

}  // namespace

// Every fsync of the process passes through here: the real one, and while a test
// records, the folders it syncs are noted.
extern "C" int fsync(int fd) {
    using Fsync = int (*)(int);
    static const auto real = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
    if (recordingSyncs) {
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
            const QString path = QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).symLinkTarget();
            const std::lock_guard lock(syncedMutex);
            syncedFolders.insert(path);
        }
    }
    return real(fd);
}

namespace {

InstanceMessage handOver(const QString& link) {
    return {QStringLiteral("/home/u"),
            QStringLiteral("tok"),
            {link, QStringLiteral("/home/u/list.txt")},
            QUuid::createUuid()};
}

// Sets a file's modification time `secondsAgo` in the past.
void age(const QString& path, int secondsAgo) {
    timespec times[2] = {};
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= secondsAgo;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

}  // namespace

// One process writes, another reads: each entry is read once, oldest first, until
// it is removed, or until a new launch forgets what it had in hand.
TEST(HandOverJournal, KeepsEachHandOverUntilRemovedAndReadsItOnce) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("journal"));
    HandOverJournal writer(folder), reader(folder);
    const InstanceMessage older = handOver(QStringLiteral("https://example.com/older"));
    const InstanceMessage newer = handOver(QStringLiteral("https://example.com/newer"));
    ASSERT_TRUE(writer.write(newer));
    ASSERT_TRUE(writer.write(older));
    age(writer.pathOf(older.handOver), 10);
    const QFile::Permissions others =
        QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFileInfo(folder).permissions() & others, QFile::Permissions());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporaries stay";

    // Whoever wrote an entry opens it itself.
    EXPECT_TRUE(writer.readNew().messages.isEmpty());
    const HandOverJournal::Batch first = reader.readNew();
    EXPECT_EQ(first.messages, (QList<InstanceMessage>{older, newer}));
    EXPECT_FALSE(first.more);
    EXPECT_TRUE(reader.readNew().messages.isEmpty());

    reader.remove(older.handOver);
    EXPECT_FALSE(QFileInfo::exists(writer.pathOf(older.handOver)));
    reader.forgetInHand();
    EXPECT_EQ(reader.readNew().messages, QList<InstanceMessage>{newer});

    InstanceMessage anonymous = handOver(QStringLiteral("https://example.com/x"));
    anonymous.handOver = QUuid();
    EXPECT_FALSE(writer.write(anonymous));
}

TEST(HandOverJournal, ReadsWithinLimitsAndDropsFilesThatHoldNoHandOver) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("journal"));
    HandOverJournal writer(folder), reader(folder);
    const int count = int(HandOverJournal::maxEntriesPerRead) + 20;
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(writer.write(handOver(QStringLiteral("https://example.com/%1").arg(i))));

    const QUuid stranger = QUuid::createUuid();
    const QString named = QDir(folder).filePath(stranger.toString(QUuid::WithoutBraces) + QStringLiteral(".handover"));
    const QString mismatched =
        QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".handover"));
    const QString linked =
        QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".handover"));
    const QString oversized =
        QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".handover"));
    ASSERT_TRUE(test::writeFile(named, "QRVL\x02garbage"));
    ASSERT_TRUE(test::writeFile(mismatched, handOver(QStringLiteral("https://example.com/m")).encode()));
    ASSERT_TRUE(QFile::link(writer.pathOf(handOver(QStringLiteral("x")).handOver), linked));
    QByteArray large = handOver(QStringLiteral("https://example.com/l")).encode();
    large.append(QByteArray(InstanceMessage::maxBodySize, 'x'));
    ASSERT_TRUE(test::writeFile(oversized, large));
    const QString foreign = QDir(folder).filePath(QStringLiteral("notes.txt"));
    // A whole hand-over, under a name this journal never writes (nor could remove).
    const InstanceMessage shouted = handOver(QStringLiteral("https://example.com/shouted"));
    const QString upperCase =
        QDir(folder).filePath(shouted.handOver.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".handover"));
    ASSERT_TRUE(test::writeFile(upperCase, shouted.encode()));
    // What a writer that died leaves, and what one at work has not renamed yet.
    const QString staleTemporary =
        QDir(folder).filePath(QLatin1Char('.') + QFileInfo(named).fileName() + QStringLiteral(".tmp-abcdef"));
    const QString freshTemporary =
        QDir(folder).filePath(QLatin1Char('.') + QFileInfo(named).fileName() + QStringLiteral(".tmp-ghijkl"));
    for (const QString& path : {foreign, staleTemporary, freshTemporary}) ASSERT_TRUE(test::writeFile(path, "x"));
    age(staleTemporary, 3600);

    qsizetype read = 0;
    HandOverJournal::Batch batch = reader.readNew();
    EXPECT_EQ(batch.messages.size(), HandOverJournal::maxEntriesPerRead);
    EXPECT_TRUE(batch.more);
    read += batch.messages.size();
    batch = reader.readNew();
    EXPECT_FALSE(batch.more);
    read += batch.messages.size();
    EXPECT_EQ(read, count);

    for (const QString& dropped : {named, mismatched, linked, oversized, staleTemporary})
        EXPECT_FALSE(QFileInfo::exists(dropped) || QFileInfo(dropped).isSymLink()) << dropped.toStdString();
    for (const QString& kept : {foreign, freshTemporary, upperCase})
        EXPECT_TRUE(QFileInfo::exists(kept)) << kept.toStdString();
}

// Only an entry read whole and found to hold no hand-over goes: one that cannot
// be opened now (no permission here; no descriptors left, an I/O error) is read
// again next time.
TEST(HandOverJournal, AnEntryThatCannotBeReadNowWaitsForTheNextRead) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("journal"));
    HandOverJournal writer(folder), reader(folder);
    const InstanceMessage message = handOver(QStringLiteral("https://example.com/later"));
    ASSERT_TRUE(writer.write(message));
    const QString entry = writer.pathOf(message.handOver);
    ASSERT_TRUE(QFile::setPermissions(entry, {}));
    HandOverJournal::Batch refused;
    ASSERT_TRUE(test::withPermissionChecks([&] { refused = reader.readNew(); }));
    EXPECT_TRUE(refused.messages.isEmpty());
    EXPECT_TRUE(refused.unreadable) << "the caller reads again later";
    EXPECT_TRUE(QFileInfo::exists(entry));

    ASSERT_TRUE(QFile::setPermissions(entry, QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_EQ(reader.readNew().messages, QList<InstanceMessage>{message});

    // A folder that lists its entries but lets nobody look at them.
    const InstanceMessage hidden = handOver(QStringLiteral("https://example.com/hidden"));
    ASSERT_TRUE(writer.write(hidden));
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner));
    ASSERT_TRUE(test::withPermissionChecks([&] { refused = reader.readNew(); }));
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    EXPECT_TRUE(refused.messages.isEmpty());
    EXPECT_TRUE(refused.unreadable) << "the caller reads again later";
    EXPECT_EQ(reader.readNew().messages, QList<InstanceMessage>{hidden});
}

// A folder (or a pipe) under an entry's name holds no hand-over and is no file to
// drop: every read passes over it without a word, and reads the entries beside it.
TEST(HandOverJournal, WhatIsNoFileUnderAnEntrysNameIsPassedOverQuietly) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("journal"));
    HandOverJournal writer(folder), reader(folder);
    const InstanceMessage message = handOver(QStringLiteral("https://example.com/beside"));
    ASSERT_TRUE(writer.write(message));
    const auto named = [&] {
        return QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".handover"));
    };
    const QString subfolder = named();
    const QString pipe = named();
    ASSERT_TRUE(QDir().mkpath(subfolder + QStringLiteral("/inside")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    test::LogCapture log("app.quorvel.job");
    const HandOverJournal::Batch first = reader.readNew();
    EXPECT_EQ(first.messages, QList<InstanceMessage>{message});
    EXPECT_FALSE(first.unreadable);
    reader.forgetInHand();
    EXPECT_EQ(reader.readNew().messages, QList<InstanceMessage>{message});
    EXPECT_TRUE(log.texts().empty()) << log.texts().front().toStdString();
    EXPECT_TRUE(QFileInfo(subfolder).isDir());
    EXPECT_TRUE(QFileInfo::exists(pipe));
}

// A data folder made with the journal's: each folder made, and the folder it was
// made in, reach the disk before the first entry is called kept.
TEST(HandOverJournal, MakingItsFolderSyncsEachFolderMadeAndWhereItWasMade) {
    QTemporaryDir dir;
    const QString data = QFileInfo(dir.path()).canonicalFilePath();
    const QString app = data + QStringLiteral("/Quorvel");
    const QString folder = app + QStringLiteral("/handover");
    HandOverJournal journal(folder);
    {
        const std::lock_guard lock(syncedMutex);
        syncedFolders.clear();
    }
    recordingSyncs = true;
    const bool written = journal.write(handOver(QStringLiteral("https://example.com/first")));
    recordingSyncs = false;
    ASSERT_TRUE(written);
    const std::lock_guard lock(syncedMutex);
    for (const QString& synced : {data, app, folder}) EXPECT_TRUE(syncedFolders.count(synced)) << synced.toStdString();
}

// The ways a hand-over's links went are kept with its entry, which keeps its place
// among the others however often it is rewritten; an entry done with meanwhile is
// not brought back.
TEST(HandOverJournal, KeepsTheRoutesOfAnEntryInItsPlace) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("journal"));
    HandOverJournal writer(folder), reader(folder);
    const InstanceMessage older = handOver(QStringLiteral("https://example.com/older"));
    const InstanceMessage newer = handOver(QStringLiteral("https://example.com/newer"));
    ASSERT_TRUE(writer.write(older));
    ASSERT_TRUE(writer.write(newer));
    age(writer.pathOf(older.handOver), 10);

    const HandOverJournal::Routes routes{"fq", "dff"};
    ASSERT_TRUE(writer.keepRoutes(older, routes));
    ASSERT_TRUE(writer.keepRoutes(older, {"dq", "dff"}));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporaries stay";
    HandOverJournal::Batch batch = reader.readNew();
    EXPECT_EQ(batch.messages, (QList<InstanceMessage>{older, newer})) << "the rewritten one still comes first";
    EXPECT_EQ(batch.routes.value(older.handOver), (HandOverJournal::Routes{"dq", "dff"}));
    EXPECT_FALSE(batch.routes.contains(newer.handOver));

    reader.remove(newer.handOver);
    EXPECT_FALSE(writer.keepRoutes(newer, routes));
    EXPECT_FALSE(QFileInfo::exists(writer.pathOf(newer.handOver)));

    // What no writer makes is no entry: dropped as any other.
    QByteArray record = test::readFile(writer.pathOf(older.handOver));
    ASSERT_TRUE(record.endsWith("dff"));
    record.replace(record.size() - 1, 1, "x");
    ASSERT_TRUE(test::writeFile(writer.pathOf(older.handOver), record));
    reader.forgetInHand();
    EXPECT_TRUE(reader.readNew().messages.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(writer.pathOf(older.handOver)));
}

// A hand-over that arrives twice (its start left it in the journal, where it was
// opened, and then it came over the socket too) is not written again: the routes
// its entry keeps stay, and once done with it does not come back.
TEST(HandOverJournal, AHandOverAlreadyInHandIsNotWrittenAgain) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("journal"));
    HandOverJournal start(folder), instance(folder);
    const InstanceMessage message = handOver(QStringLiteral("https://example.com/twice"));
    ASSERT_TRUE(start.write(message));
    ASSERT_EQ(instance.readNew().messages, QList<InstanceMessage>{message});
    const HandOverJournal::Routes routes{"qf", "dd"};
    ASSERT_TRUE(instance.keepRoutes(message, routes));

    EXPECT_TRUE(instance.write(message));
    HandOverJournal::Batch batch = HandOverJournal(folder).readNew();
    EXPECT_EQ(batch.messages, QList<InstanceMessage>{message});
    EXPECT_EQ(batch.routes.value(message.handOver), routes) << "the routes it keeps stay";

    instance.remove(message.handOver);
    EXPECT_TRUE(instance.write(message));
    EXPECT_FALSE(QFileInfo::exists(instance.pathOf(message.handOver)));
    EXPECT_TRUE(HandOverJournal(folder).readNew().messages.isEmpty()) << "nothing for the next launch to open";
}

// A journal that could not be read (here its folder's parent lets nobody in; no
// descriptors left does the same) is read again on a timer, nothing else having
// changed in it: each wait twice the last, up to the longest, and the first again
// once a read found everything.
TEST(HandOverInbox, ReadsAgainOnATimerWhatCouldNotBeRead) {
    QTemporaryDir dir;
    const QString parent = dir.filePath(QStringLiteral("data"));
    const QString folder = parent + QStringLiteral("/handover");
    auto executor = std::make_shared<ManualMainThreadExecutor>();
    auto journal = std::make_shared<HandOverJournal>(folder);
    const InstanceMessage first = handOver(QStringLiteral("https://example.com/first"));
    ASSERT_TRUE(HandOverJournal(folder).write(first));
    const HandOverInbox::Retry retry{10ms, 40ms};
    ASSERT_EQ(retry.first * 4, retry.longest) << "the waits below double twice, then stay";
    std::unique_ptr<HandOverInbox> inbox;
    // Its reader obeys permission bits, as a user's does.
    ASSERT_TRUE(test::withPermissionChecks([&] {
        inbox = std::make_unique<HandOverInbox>(journal, executor, retry);
        inbox->moveToThread(QCoreApplication::instance()->thread());
    }));
    QList<InstanceMessage> opened;
    inbox->start([&](const InstanceMessage& message, const HandOverJournal::Routes&, HandOverKeeping) {
        opened.append(message);
    });
    int ran = 0;
    const auto pump = [&](const std::function<bool()>& done) {
        return test::waitUntil([&] {
            ran += executor->runPending();
            return done();
        });
    };
    // Its first read done, it watches the folder, and reads it once more for what
    // came in before the watch began.
    ASSERT_TRUE(pump([&] { return !opened.isEmpty() && ran >= 2; }));
    EXPECT_EQ(opened, QList<InstanceMessage>{first});
    EXPECT_EQ(executor->laterCount(), 0) << "a read that found everything waits for nothing";

    test::LogCapture log("app.quorvel.job");
    const auto failures = [&] {
        const std::vector<QString> lines = log.texts();
        return std::count_if(lines.begin(), lines.end(), [](const QString& line) {
            return line.startsWith(QLatin1StringView("Could not read the hand-overs in"));
        });
    };
    const auto lockParent = [&](bool locked) {
        return QFile::setPermissions(
            parent, locked ? QFile::Permissions() : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    // A retry waits `wait`: none of it runs a little before, a read runs at it.
    // Reads the watch starts meanwhile find the retry waiting and leave it be.
    const auto failsAgainAfter = [&](std::chrono::milliseconds wait) {
        executor->advance(wait - 1ms);
        EXPECT_EQ(executor->laterCount(), 1) << "still waiting " << wait.count() << " ms";
        const auto before = failures();
        executor->advance(1ms);
        EXPECT_TRUE(pump([&] { return failures() > before && executor->laterCount() == 1; })) << wait.count();
    };
    const auto readsAfter = [&](std::chrono::milliseconds wait, const InstanceMessage& message) {
        executor->advance(wait - 1ms);
        EXPECT_EQ(executor->laterCount(), 1) << "still waiting " << wait.count() << " ms";
        ASSERT_TRUE(lockParent(false));
        executor->advance(1ms);
        EXPECT_TRUE(pump([&] { return opened.contains(message); })) << wait.count();
    };

    ASSERT_TRUE(lockParent(true));
    const InstanceMessage left = handOver(QStringLiteral("https://example.com/left"));
    ASSERT_TRUE(HandOverJournal(folder).write(left));
    ASSERT_TRUE(pump([&] { return failures() >= 1 && executor->laterCount() == 1; }));
    failsAgainAfter(retry.first);
    failsAgainAfter(retry.first * 2);
    failsAgainAfter(retry.longest);
    EXPECT_EQ(opened, QList<InstanceMessage>{first});
    readsAfter(retry.longest, left);

    // A read that found everything starts the waits over.
    const auto before = failures();
    ASSERT_TRUE(lockParent(true));
    const InstanceMessage more = handOver(QStringLiteral("https://example.com/more"));
    ASSERT_TRUE(HandOverJournal(folder).write(more));
    ASSERT_TRUE(pump([&] { return failures() > before && executor->laterCount() == 1; }));
    readsAfter(retry.first, more);
    EXPECT_EQ(opened, (QList<InstanceMessage>{first, left, more}));
}

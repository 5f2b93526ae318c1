#include "HandOverJournal.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvel;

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
    EXPECT_TRUE(QFileInfo::exists(entry));

    ASSERT_TRUE(QFile::setPermissions(entry, QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_EQ(reader.readNew().messages, QList<InstanceMessage>{message});
}

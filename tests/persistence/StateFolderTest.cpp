/*
 * Exercises the folder that holds the state files on a real temporary directory: whole-file
 * replacement, the write-failed flag, reading, setting unreadable files aside, pruning those
 * copies, and clearing old tools and leftover temporaries. The tests build a StateFolder first,
 * because its constructor creates the directory that later steps fill. Pruning goes by
 * modification date, so setModified() gives entries fixed dates, and entries() then lists what is
 * left, hidden names included, to show both what was deleted and what was spared.
 */
#include "AtomicFile.h"
#include "StateFolder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>

using namespace quorvel;
using quorvel::test::readFile;
using quorvel::test::writeFile;

namespace {

// Sets the modification time of an entry itself (a link is not followed).
void setModified(const QString& path, time_t seconds, long nanoseconds = 0) {
    // The first element is the access time and the second the modification time. A failed ASSERT
    // returns from this helper only; the calling test goes on.
    const struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0)
        << path.toStdString();
}

QStringList entries(const QString& folder) {
    // Hidden is needed to see temporaries, whose names start with a dot, and System to see broken
    // links and FIFOs. Sorting by name lets the result be compared with a literal list.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

class StateFolderTest : public ::testing::Test {
protected:
    QTemporaryDir temp;
    // One level below the temporary directory, which leaves room beside it for files that the
    // folder's code must not touch. The fixture does not create it.
    QString dir() const { return temp.path() + "/Quorvel"; }
    QString at(const QString& name) const { return dir() + "/" + name; }
};

}  // namespace

TEST_F(StateFolderTest, CreatesTheFolderWithItsParents) {
    StateFolder folder(temp.path() + "/a/b/Quorvel");
    EXPECT_TRUE(QFileInfo(temp.path() + "/a/b/Quorvel").isDir());
}

TEST_F(StateFolderTest, AtomicWriteReplacesWholeAndLeavesNoTemporaryFile) {
    StateFolder folder(dir());
    // The old file gets mode 0640 next. A replacement is a new file with a mode of its own, so the
    // old bits survive only if the write carries them over.
    ASSERT_TRUE(writeFile(at("queue.json"), "old"));
    ::chmod(QFile::encodeName(at("queue.json")).constData(), 0640);

    // The result is an error, so false means success, the reverse of StateFolder::write().
    EXPECT_FALSE(AtomicFile::write(at("queue.json"), "new contents"));
    EXPECT_EQ(readFile(at("queue.json")), "new contents");
    EXPECT_EQ(entries(dir()), QStringList{"queue.json"});
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(at("queue.json")).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
}

TEST_F(StateFolderTest, AtomicWriteReplacesALinkInsteadOfWritingThroughIt) {
    StateFolder folder(dir());
    const QString outside = temp.path() + "/outside.txt";
    ASSERT_TRUE(writeFile(outside, "keep me"));
    ASSERT_TRUE(QFile::link(outside, at("settings.json")));

    EXPECT_FALSE(AtomicFile::write(at("settings.json"), "{}"));
    // Writing through the link would have changed this file. The replacement takes over the name
    // in the folder and leaves the target alone.
    EXPECT_EQ(readFile(outside), "keep me");
    EXPECT_FALSE(QFileInfo(at("settings.json")).isSymLink());
    EXPECT_EQ(readFile(at("settings.json")), "{}");
}

TEST_F(StateFolderTest, FailedWriteKeepsTheOldFileAndReportsTheFlagOnFlipsOnly) {
    StateFolder folder(dir());
    // Collects each call of the callback, so a repeated report of the same state would show as an
    // extra element.
    std::vector<bool> heard;
    folder.setOnWriteFailedChanged([&](bool failed) { heard.push_back(failed); });
    ASSERT_TRUE(folder.write("queue.json", QByteArray("v1"), "Failed to save queue: %1"));
    EXPECT_TRUE(heard.empty());

    // A number that can't be written: nothing on disk changes.
    EXPECT_FALSE(folder.write("queue.json", JsonError::invalidValue("not finite"), "Failed to save queue: %1"));
    // The file size limit makes write(2) fail half way, as a full disk would.
    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // Going over the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, write(2) returns an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = saved;
    // Only the soft limit is lowered; the hard limit stays, so the old value can be set again. The
    // 64 KiB written below are sixteen times this limit.
    tiny.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    // The result is kept and checked later, so the limit is lifted before a failing check could
    // print to a file under the same limit.
    const bool bigWritten = folder.write("library.json", QByteArray(64 * 1024, 'x'), "Failed to save library: %1");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Restored after the limit, so no write can meet the default handler while the small limit
    // holds.
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(bigWritten);

    EXPECT_TRUE(folder.lastWriteFailed());
    // Two writes have failed, but the flag flipped once, so there is one report.
    EXPECT_EQ(heard, (std::vector<bool>{true}));
    EXPECT_EQ(readFile(at("queue.json")), "v1");
    EXPECT_EQ(entries(dir()), QStringList{"queue.json"});  // no temporary left behind

    // A good write of another file leaves both failures standing; the flag goes
    // once each file that failed has been written.
    ASSERT_TRUE(folder.write("channels.json", QByteArray("[]"), "Failed to save channels: %1"));
    EXPECT_TRUE(folder.lastWriteFailed());
    // Failures are remembered by file name. From here the failing set goes from queue and library
    // to library alone, back to both after the next bad queue write, then to queue alone, and is
    // empty after v3. Only that last step reports false.
    ASSERT_TRUE(folder.write("queue.json", QByteArray("v2"), "Failed to save queue: %1"));
    EXPECT_TRUE(folder.lastWriteFailed()) << "library.json is still not written";
    EXPECT_FALSE(folder.write("queue.json", JsonError::invalidValue("not finite"), "Failed to save queue: %1"));
    ASSERT_TRUE(folder.write("library.json", QByteArray("[]"), "Failed to save library: %1"));
    EXPECT_TRUE(folder.lastWriteFailed()) << "queue.json failed again";
    EXPECT_EQ(heard, (std::vector<bool>{true}));
    ASSERT_TRUE(folder.write("queue.json", QByteArray("v3"), "Failed to save queue: %1"));
    EXPECT_FALSE(folder.lastWriteFailed());
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));
}

TEST_F(StateFolderTest, WriteIntoAFolderThatIsGoneFails) {
    StateFolder folder(dir());
    ASSERT_TRUE(QDir(dir()).removeRecursively());
    // A plain file now holds the folder's name, so the write cannot succeed by creating the folder
    // again.
    ASSERT_TRUE(writeFile(dir(), "a file where the folder was"));
    EXPECT_FALSE(folder.write("settings.json", QByteArray("{}"), "Failed to save settings: %1"));
    EXPECT_TRUE(folder.lastWriteFailed());
    EXPECT_EQ(readFile(dir()), "a file where the folder was");
}

TEST_F(StateFolderTest, ReadTellsMissingFromEmpty) {
    StateFolder folder(dir());
    EXPECT_FALSE(folder.read("library.json").exists);
    writeFile(at("library.json"), "");
    EXPECT_TRUE(folder.read("library.json").exists);
    // An empty file has no bytes to give, just like an unreadable one; only the exists field tells
    // it from a missing file.
    EXPECT_FALSE(folder.read("library.json").bytes);
    QDir(dir()).mkdir("queue.json");
    EXPECT_FALSE(folder.read("queue.json").bytes);
    // Opening a FIFO for reading normally blocks until a writer opens it, so an ordinary open
    // would hang the test here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(at("settings.json")).constData(), 0600), 0);
    EXPECT_FALSE(folder.read("settings.json").bytes);  // returns at once instead of waiting for a writer
    writeFile(at("channels.json"), "[1]");
    EXPECT_EQ(folder.read("channels.json").bytes, QByteArray("[1]"));
}

TEST_F(StateFolderTest, SettingAsideKeepsTheNewCopyEvenWhenOlderCopiesAreNewer) {
    StateFolder folder(dir());
    // A fixed date keeps the order independent of when the test runs.
    const time_t base = 1'700'000'000;
    for (int i = 0; i < 3; ++i) {
        const QString copy = at(QString("queue.json.corrupt-0000000%1").arg(i));
        writeFile(copy, "old copy");
        // The old copies are dated 100, 101 and 102 seconds after base.
        setModified(copy, base + 100 + i);
    }
    writeFile(at("queue.json"), "garbage");
    setModified(at("queue.json"), base);  // written before the other copies

    // If the copy kept the date of queue.json, which is base, it would rank as the oldest of four
    // and be pruned first. The copy just made therefore has to be spared whatever its date.
    const auto copy = folder.preserveUnreadable("queue.json");
    ASSERT_TRUE(copy);
    EXPECT_TRUE(QFileInfo(*copy).fileName().contains(QRegularExpression("^queue\\.json\\.corrupt-[0-9A-F]{8}$")));
    EXPECT_EQ(readFile(*copy), "garbage");
    EXPECT_FALSE(QFileInfo::exists(at("queue.json")));
    // Three remain: the new copy and the two newest old ones.
    const QStringList left = entries(dir());
    EXPECT_EQ(left.size(), 3);
    EXPECT_TRUE(left.contains(QFileInfo(*copy).fileName()));
    // Dated base + 100, this is the oldest of the earlier copies and the one that makes room.
    EXPECT_FALSE(left.contains("queue.json.corrupt-00000000"));
}

TEST_F(StateFolderTest, SettingAsideAMissingFileReportsNoCopy) {
    StateFolder folder(dir());
    EXPECT_FALSE(folder.preserveUnreadable("settings.json"));
}

TEST_F(StateFolderTest, PruningDeletesTheOldestAndBreaksTiesByName) {
    StateFolder folder(dir());
    const time_t base = 1'700'000'000;
    const QStringList names = {"queue.json.corrupt-F", "queue.json.corrupt-A", "queue.json.corrupt-C",
                               "queue.json.corrupt-B", "queue.json.corrupt-E", "queue.json.corrupt-D"};
    // Two share the oldest date; their names decide.
    const time_t dates[] = {base + 1, base, base, base + 5, base + 3, base + 4};
    // Files are created in an order that matches neither their names nor their dates, so creation
    // order cannot produce the right answer by chance.
    for (int i = 0; i < names.size(); ++i) {
        writeFile(at(names[i]), "x");
        setModified(at(names[i]), dates[i]);
    }
    // Neither this copy of another document nor the dot-named file below starts with
    // queue.json.corrupt-, so they are not counted towards the limit and not deleted.
    writeFile(at("channels.json.corrupt-1"), "other document");
    writeFile(at(".queue.json.corrupt-hidden"), "hidden");

    // Oldest first the order is A and C at base, F at +1, E at +3, D at +4 and B at +5. Keeping
    // three of six deletes A, C and F, and the result is the number deleted.
    EXPECT_EQ(folder.pruneCorruptBackups("queue.json", 3), 3);
    EXPECT_EQ(entries(dir()), (QStringList{".queue.json.corrupt-hidden", "channels.json.corrupt-1",
                                           "queue.json.corrupt-B", "queue.json.corrupt-D", "queue.json.corrupt-E"}));
    EXPECT_EQ(folder.pruneCorruptBackups("queue.json", 3), 0);
}

TEST_F(StateFolderTest, PruningDecidesTiesAtTheCutByNanosecondsThenByName) {
    StateFolder folder(dir());
    const time_t base = 1'700'000'000;
    const struct {
        long nanosecondsOfA;
        long nanosecondsOfB;
        const char* survivor;
    } cases[] = {
        {900, 100, "A"},  // B is older within the second
        {100, 900, "B"},
        {500, 500, "B"},  // the very same date: A sorts first and goes first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.survivor);
        writeFile(at("channels.json.corrupt-C"), "x");
        setModified(at("channels.json.corrupt-C"), base);
        writeFile(at("channels.json.corrupt-A"), "x");
        setModified(at("channels.json.corrupt-A"), base + 5, c.nanosecondsOfA);
        writeFile(at("channels.json.corrupt-B"), "x");
        setModified(at("channels.json.corrupt-B"), base + 5, c.nanosecondsOfB);
        writeFile(at("channels.json.corrupt-D"), "x");
        setModified(at("channels.json.corrupt-D"), base + 9);
        // C is the oldest and D the newest, so keeping two puts the cut between A and B, which
        // share the same second. In the first case B has 100 ns against 900 for A, so B goes and A
        // survives.
        EXPECT_EQ(folder.pruneCorruptBackups("channels.json", 2), 2);
        EXPECT_EQ(entries(dir()),
                  (QStringList{QStringLiteral("channels.json.corrupt-") + c.survivor, "channels.json.corrupt-D"}));
        // Each case starts from an empty folder. It is made again by hand because the StateFolder
        // was constructed once, before the loop.
        QDir(dir()).removeRecursively();
        QDir().mkpath(dir());
    }
}

TEST_F(StateFolderTest, PruningRemovesLinksNotTheirTargetsAndSkipsFolders) {
    StateFolder folder(dir());
    const QString outside = temp.path() + "/precious";
    QDir().mkpath(outside);
    writeFile(outside + "/photo.jpg", "data");
    // The link points to a folder with a file in it, so a deletion that followed it would destroy
    // photo.jpg.
    ASSERT_TRUE(QFile::link(outside, at("library.json.corrupt-1")));
    setModified(at("library.json.corrupt-1"), 1000);
    QDir(dir()).mkdir("library.json.corrupt-2");
    setModified(at("library.json.corrupt-2"), 2000);
    writeFile(at("library.json.corrupt-3"), "x");
    setModified(at("library.json.corrupt-3"), 3000);

    // Keeping one of three selects the link and the folder, the two oldest. Only the link can be
    // deleted, so the count is 1 and not 2.
    EXPECT_EQ(folder.pruneCorruptBackups("library.json", 1), 1);
    EXPECT_FALSE(QFileInfo(at("library.json.corrupt-1")).isSymLink());
    EXPECT_EQ(readFile(outside + "/photo.jpg"), "data");
    EXPECT_TRUE(QFileInfo(at("library.json.corrupt-2")).isDir());  // could not be deleted; logged
}

TEST_F(StateFolderTest, LegacyEngineFolderCases) {
    struct Case {
        const char* name;
        // Fills the given bin path before the cleanup runs. The first case makes nothing, so there
        // bin does not exist at all.
        std::function<void(const QString& bin)> make;
        // Stands for yt-dlp alone: removing just ffmpeg leaves it false, though ffmpeg still
        // appears in the removed list.
        bool removedEngine;
        // True when bin had nothing left in it and was deleted, which includes a bin that was
        // empty from the start.
        bool removedDir;
        QStringList removed;
        // Compared only if bin still exists after the cleanup.
        QStringList left;
    };
    const Case cases[] = {
        {"no bin", [](const QString&) {}, false, false, {}, {}},
        {"tools and another file",
         [](const QString& bin) {
             // yt-dlp is written before ffmpeg but expected after it, so the report's order does
             // not follow creation.
             writeFile(bin + "/yt-dlp", "a");
             writeFile(bin + "/ffmpeg", "b");
             writeFile(bin + "/notes.txt", "c");
         },
         true,
         false,
         {"ffmpeg", "yt-dlp"},
         {"notes.txt"}},
        {"only ffmpeg", [](const QString& bin) { writeFile(bin + "/ffmpeg", "b"); }, false, true, {"ffmpeg"}, {}},
        {"a folder named yt-dlp",
         [](const QString& bin) { QDir().mkpath(bin + "/yt-dlp"); },
         false,
         false,
         {},
         {"yt-dlp"}},
        {"empty", [](const QString& bin) { QDir().mkpath(bin); }, false, true, {}, {}},
        {"hidden file keeps it",
         [](const QString& bin) { writeFile(bin + "/.keep", ""); },
         false,
         false,
         {},
         {".keep"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        StateFolder folder(root.path());
        const QString bin = root.path() + "/bin";
        c.make(bin);
        const auto report = folder.removeLegacyEngineCopies();
        EXPECT_EQ(report.removedLegacyEngine, c.removedEngine);
        EXPECT_EQ(report.removedLegacyEngineDir, c.removedDir);
        EXPECT_EQ(report.removedStaleEngineFiles, c.removed);
        if (c.removedDir) {
            EXPECT_FALSE(QFileInfo::exists(bin));
        } else if (QFileInfo::exists(bin)) {
            EXPECT_EQ(entries(bin), c.left);
        }
    }
}

TEST_F(StateFolderTest, LegacyEngineCleanupNeverFollowsLinks) {
    // "bin" as a plain file, then as a link to a folder holding a tool.
    StateFolder folder(dir());
    writeFile(at("bin"), "plain");
    // A plain file named bin is not an engine folder and has to stay as it is.
    EXPECT_FALSE(folder.removeLegacyEngineCopies().removedLegacyEngineDir);
    EXPECT_EQ(readFile(at("bin")), "plain");
    QFile::remove(at("bin"));

    const QString elsewhere = temp.path() + "/elsewhere";
    // Nothing else creates this folder, so the test relies on writeFile() making missing parents.
    writeFile(elsewhere + "/yt-dlp", "tool");
    ASSERT_TRUE(QFile::link(elsewhere, at("bin")));
    // Cleaning through the link would delete a tool outside the state folder, so a linked bin is
    // left alone altogether.
    const auto linked = folder.removeLegacyEngineCopies();
    EXPECT_TRUE(linked.removedStaleEngineFiles.isEmpty());
    EXPECT_EQ(readFile(elsewhere + "/yt-dlp"), "tool");
    // Removes the link, not its target, and frees the name for the real folder made next.
    QFile::remove(at("bin"));

    // Inside a real "bin", a link named yt-dlp is removed itself.
    const QString tool = temp.path() + "/system-yt-dlp";
    writeFile(tool, "system tool");
    QDir().mkpath(at("bin"));
    ASSERT_TRUE(QFile::link(tool, at("bin/yt-dlp")));
    const auto report = folder.removeLegacyEngineCopies();
    // The link counts as a removed engine copy, and since it was the only entry, bin goes as well.
    EXPECT_TRUE(report.removedLegacyEngine);
    EXPECT_TRUE(report.removedLegacyEngineDir);
    EXPECT_EQ(readFile(tool), "system tool");
}

TEST_F(StateFolderTest, RemovesTemporaryFilesOfAKilledWrite) {
    StateFolder folder(dir());
    writeFile(at(".queue.json.tmp-1a2b"), "half");
    writeFile(at("queue.json"), "whole");
    writeFile(at(".settings.json.tmp-3c"), "half");
    // Only temporaries of the named document are removed: a dot, the file name, then .tmp- and a
    // suffix. The finished queue.json and the leftover of settings.json both stay.
    EXPECT_EQ(folder.removeStaleTemporaryFiles("queue.json"), 1);
    EXPECT_EQ(entries(dir()), (QStringList{".settings.json.tmp-3c", "queue.json"}));
}

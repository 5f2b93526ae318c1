/*
 * Takes job workspaces through their life in real temporary folders: preparing the folder,
 * checking a produced file, moving it with its subtitles into a download folder, and sweeping out
 * folders whose item is gone. prepare() comes before any file is produced, and a successful
 * moveArtifact() clears the workspace, so the tests build a new one for each delivery. prepare()
 * returns an optional error, where an empty result means success, while moveArtifact() returns
 * either the final path or an error. Many checks compare a complete folder listing, which catches
 * leftovers as well as missing files.
 */
#include "ArtifactStoring.h"
#include "JobWorkspace.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace quorvel;

namespace {

// The id is in lower case here while folder names carry it in upper case, so the naming test
// covers the conversion too.
const QUuid kItem = QUuid::fromString(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));

// Reads the mode of the path itself, since lstat does not follow a link. The mask 07777 keeps the
// setuid, setgid and sticky bits, so comparing with 0700 rules those out as well. A failed lstat
// gives 0, which makes the comparison fail for a missing folder.
mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Hidden and System bring dot files and broken links into the listing, so leftovers of those kinds
// show up. Sorting gives a fixed order to compare with: a space sorts before a dot, which puts
// "Clip 2.mp4" ahead of "Clip.mp4". A missing folder gives an empty list, just as an empty folder
// does.
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A prepared workspace holding the engine's output, and a download folder.
struct Delivery {
    // Has to stay the first member: downloads and workspace are initialised from it in declaration
    // order. It is also destroyed last, and takes the whole tree with it.
    QTemporaryDir root;
    QString downloads = root.filePath(QStringLiteral("Downloads"));
    JobWorkspace workspace{kItem, root.filePath(QStringLiteral("jobs"))};

    // ASSERT macros return from a void function, so they cannot be used here or in produce(). A
    // failure is recorded by EXPECT and the test carries on.
    Delivery() { EXPECT_FALSE(workspace.prepare().has_value()); }
    QString produce(const QString& name, const QByteArray& contents = "media") const {
        const QString path = workspace.directory() + QLatin1Char('/') + name;
        EXPECT_TRUE(test::writeFile(path, contents));
        return path;
    }
    // Nothing creates the Downloads folder beforehand, so this relies on writeFile() making
    // missing parent folders.
    void existing(const QString& name, const QByteArray& contents = "theirs") const {
        EXPECT_TRUE(test::writeFile(downloads + QLatin1Char('/') + name, contents));
    }
};

}  // namespace

TEST(JobWorkspace, NamesItsFolderAndFilesAfterTheItem) {
    // prepare() is not called: the paths follow from the id and the base folder alone, and /base
    // need not exist.
    const JobWorkspace workspace(kItem, QStringLiteral("/base"));
    EXPECT_EQ(workspace.directory(), QStringLiteral("/base/quorvel-job-0F8FAD5B-D9CB-469F-A165-70867728950E"));
    EXPECT_EQ(workspace.printFilePath(), workspace.directory() + QStringLiteral("/output-path.txt"));
    EXPECT_EQ(workspace.outputTemplate(), workspace.directory() + QStringLiteral("/download/%(title)s.%(ext)s"));

    const LiveArtifactStore store(QStringLiteral("/elsewhere"));
    EXPECT_EQ(store.makeWorkspace(kItem).directory(), QStringLiteral("/elsewhere/") +
                                                          QLatin1String(JobWorkspace::directoryPrefix) +
                                                          kItem.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(LiveArtifactStore::defaultBaseDirectory(),
              QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Quorvel/jobs"));
}

TEST(JobWorkspace, PrepareMakesAPrivateFolderKeepsPartialFilesAndDropsTheOldPrintedPath) {
    QTemporaryDir root;
    // None of these three levels exists yet, so prepare() has to create the parents as well as the
    // job folder.
    const QString base = root.filePath(QStringLiteral("cache/Quorvel/jobs"));
    const JobWorkspace workspace(kItem, base);
    ASSERT_FALSE(workspace.prepare().has_value());
    EXPECT_EQ(modeOf(base), 0700u);
    EXPECT_EQ(modeOf(workspace.directory()), 0700u);

    ASSERT_TRUE(test::writeFile(workspace.directory() + QStringLiteral("/Clip.mp4.part"), "partial"));
    // A printed path left from an earlier run could be taken for the result of the next one, so
    // prepare() has to drop it. The .part file stays, so that a partial download is not lost.
    ASSERT_TRUE(test::writeFile(workspace.printFilePath(), "/old/run/Clip.mp4"));
    ::chmod(QFile::encodeName(base).constData(), 0755);
    ASSERT_FALSE(workspace.prepare().has_value());
    EXPECT_EQ(entriesOf(workspace.directory()), QStringList{"Clip.mp4.part"});
    EXPECT_EQ(modeOf(base), 0700u) << "a base folder others could enter is tightened";
}

TEST(JobWorkspace, PrepareRefusesABaseFolderThatIsALink) {
    QTemporaryDir root;
    const QString target = root.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(target));
    const QString link = root.filePath(QStringLiteral("jobs"));
    ASSERT_TRUE(QFile::link(target, link));
    const auto error = JobWorkspace(kItem, link).prepare();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, WorkspaceError::Kind::fileSystem);
    // The refusal has to come before anything is created, or a job folder would turn up behind the
    // link.
    EXPECT_TRUE(entriesOf(target).isEmpty());
}

TEST(JobWorkspace, OnlyANonEmptyRegularFileInsideTheWorkspaceIsAnArtifact) {
    Delivery d;
    const QString ws = d.workspace.directory();
    const QString good = d.produce(QStringLiteral("Clip.mp4"));
    const QString empty = d.produce(QStringLiteral("Empty.mp4"), QByteArray());
    const QString outside = d.root.filePath(QStringLiteral("outside.mp4"));
    ASSERT_TRUE(test::writeFile(outside, "media"));
    ASSERT_TRUE(QDir().mkpath(ws + QStringLiteral("/folder")));
    ASSERT_TRUE(QFile::link(good, ws + QStringLiteral("/link.mp4")));
    // By its text escape/outside.mp4 lies in the workspace, but the link leads to the root, so it
    // resolves to the file outside. Comparing path prefixes alone would accept it.
    ASSERT_TRUE(QFile::link(d.root.path(), ws + QStringLiteral("/escape")));

    EXPECT_TRUE(d.workspace.verifyArtifact(good));
    // The outside file is regular and not empty, so its place is the sole reason to refuse it, and
    // the ../ spelling reaches that same file. link.mp4 points to a good file within the workspace
    // and is still refused, because the entry itself is a link.
    for (const QString& path : {empty, outside, ws + QStringLiteral("/folder"), ws + QStringLiteral("/link.mp4"),
                                ws + QStringLiteral("/../outside.mp4"), ws, ws + QStringLiteral("/missing.mp4"),
                                ws + QStringLiteral("/escape/outside.mp4"), QString()})
        EXPECT_FALSE(d.workspace.verifyArtifact(path)) << path.toStdString();

    // moveArtifact() makes the check itself and does not depend on the caller having used
    // verifyArtifact() first.
    const auto moved = d.workspace.moveArtifact(ws + QStringLiteral("/escape/outside.mp4"), d.downloads);
    ASSERT_TRUE(moved.isFailure());
    EXPECT_EQ(moved.error(), WorkspaceError::unverifiedArtifact(ws + QStringLiteral("/escape/outside.mp4")));
    EXPECT_EQ(moved.error().message, QStringLiteral("The downloaded artifact at ") + ws +
                                         QStringLiteral("/escape/outside.mp4 could not be verified on disk."));
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_TRUE(QFileInfo::exists(good)) << "the workspace stays for a retry";
}

TEST(JobWorkspace, DeliveryNeverReplacesAFileAndNumbersTheNewOne) {
    Delivery d;
    d.existing(QStringLiteral("Clip.mp4"));
    d.existing(QStringLiteral("Clip 2.mp4"));
    const QString source = d.produce(QStringLiteral("Clip.mp4"), "new media");
    d.produce(QStringLiteral("Clip.en.vtt"), "subtitles");
    d.produce(QStringLiteral("Clip.de.SRT"), "Untertitel");
    d.produce(QStringLiteral("clip.fr.srt"), "sous-titres");  // another stem: stays behind

    // Clip.mp4 and Clip 2.mp4 are taken, so the media becomes Clip 3.mp4 and its subtitles follow
    // with the same stem: Clip.en.vtt becomes Clip 3.en.vtt. The .SRT extension counts in either
    // case and keeps its spelling, but the stem must match in case.
    const auto moved = d.workspace.moveArtifact(source, d.downloads);
    ASSERT_TRUE(moved.isOk()) << moved.error().message.toStdString();
    EXPECT_EQ(moved.value(), d.downloads + QStringLiteral("/Clip 3.mp4"));
    EXPECT_EQ(entriesOf(d.downloads),
              (QStringList{"Clip 2.mp4", "Clip 3.de.SRT", "Clip 3.en.vtt", "Clip 3.mp4", "Clip.mp4"}));
    EXPECT_EQ(test::readFile(d.downloads + QStringLiteral("/Clip.mp4")), QByteArray("theirs"));
    EXPECT_EQ(test::readFile(d.downloads + QStringLiteral("/Clip 3.mp4")), QByteArray("new media"));
    EXPECT_EQ(test::readFile(d.downloads + QStringLiteral("/Clip 3.en.vtt")), QByteArray("subtitles"));
    // Without a note callback, success removes the whole folder, along with the clip.fr.srt that
    // was not delivered.
    EXPECT_FALSE(QFileInfo::exists(d.workspace.directory()));
}

TEST(JobWorkspace, ANotedDeliveryIsNotedBeforeEachNameItTakesAndLeavesOnlyTheRecord) {
    Delivery d;
    d.existing(QStringLiteral("Clip.mp4"));
    const QString source = d.produce(QStringLiteral("Clip.mp4"), "new media");
    d.produce(QStringLiteral("Clip.f137.mp4"), "a stream before the merge");
    d.produce(QStringLiteral("Clip.en.vtt"), "subtitles");
    const std::optional<FileIdentity> produced = FileIdentity::of(source);
    ASSERT_TRUE(produced);
    struct Noted {
        QString path;
        FileIdentity file;
        bool taken;  // something stood at the path when it was noted
    };
    std::vector<Noted> noted;
    // Called with the chosen path before the file moves there. Returning nullopt lets the move go
    // ahead, and returning a text stops it. exists() is read before the write further down, or
    // taken would report the file this callback makes itself.
    const auto note = [&](const QString& path, const FileIdentity& file) -> std::optional<QString> {
        noted.push_back({path, file, QFileInfo::exists(path)});
        EXPECT_TRUE(test::writeFile(d.workspace.deliveryRecordPath(), path.toUtf8()));
        // Someone else takes the first free name right after it was chosen.
        if (noted.size() == 1) {
            // The name was free when it was chosen, so this makes the move lose it at the last
            // moment. Doing it on the first call alone lets the next choice succeed.
            EXPECT_TRUE(test::writeFile(path, "another program's"));
        }
        return std::nullopt;
    };

    const auto moved = d.workspace.moveArtifact(source, d.downloads, std::nullopt, std::nullopt, note);
    ASSERT_TRUE(moved.isOk()) << moved.error().message.toStdString();
    EXPECT_EQ(moved.value(), d.downloads + QStringLiteral("/Clip 3.mp4"));
    // Clip.mp4 is taken from the start and is not noted. Clip 2.mp4 is noted and then lost, Clip
    // 3.mp4 is noted and won, and the subtitles get no note of their own, which makes two calls.
    ASSERT_EQ(noted.size(), 2u);
    EXPECT_EQ(noted[0].path, d.downloads + QStringLiteral("/Clip 2.mp4"));
    EXPECT_EQ(noted[1].path, moved.value());
    // The noted file is the one that took the name: the move keeps what identifies it.
    EXPECT_EQ(noted[1].file, *produced);
    EXPECT_EQ(FileIdentity::of(moved.value()), *produced);
    // "new media" is nine bytes long.
    EXPECT_EQ(noted[1].file.size, 9);
    EXPECT_FALSE(noted[0].taken || noted[1].taken) << "noted before the file takes the name";
    EXPECT_EQ(test::readFile(d.downloads + QStringLiteral("/Clip 2.mp4")), QByteArray("another program's"));
    EXPECT_TRUE(QFileInfo::exists(d.downloads + QStringLiteral("/Clip 3.en.vtt")));
    // With a note callback the folder outlives the delivery, because it holds the record of where
    // the file went. The leftover stream Clip.f137.mp4 is cleared out of it.
    EXPECT_EQ(entriesOf(d.workspace.directory()), QStringList{"delivered.json"});
    EXPECT_EQ(test::readFile(d.workspace.deliveryRecordPath()), moved.value().toUtf8());

    // A new run of the item drops the record; once recorded elsewhere it goes
    // with the folder, unless a new run has put something there.
    ASSERT_FALSE(d.workspace.prepare().has_value());
    EXPECT_TRUE(entriesOf(d.workspace.directory()).isEmpty());
    d.produce(QStringLiteral("Clip.mp4.part"));
    ASSERT_TRUE(test::writeFile(d.workspace.deliveryRecordPath(), "{}"));
    // Removes the record but must leave the folder, since the .part file belongs to a new run. The
    // second call below finds nothing besides the record, so there the folder goes too.
    d.workspace.releaseDeliveryRecord();
    EXPECT_EQ(entriesOf(d.workspace.directory()), QStringList{"Clip.mp4.part"});
    ASSERT_TRUE(QFile::remove(d.workspace.directory() + QStringLiteral("/Clip.mp4.part")));
    ASSERT_TRUE(test::writeFile(d.workspace.deliveryRecordPath(), "{}"));
    d.workspace.releaseDeliveryRecord();
    EXPECT_FALSE(QFileInfo::exists(d.workspace.directory()));
}

TEST(JobWorkspace, ADeliveryThatCannotBeNotedIsNotMade) {
    Delivery d;
    const QString source = d.produce(QStringLiteral("Clip.mp4"));
    const auto note = [&](const QString&, const FileIdentity&) -> std::optional<QString> {
        // Leaves a partly written record before refusing. moveArtifact() has to remove it, as the
        // listing at the end shows Clip.mp4 alone.
        EXPECT_TRUE(test::writeFile(d.workspace.deliveryRecordPath(), "half"));
        return QStringLiteral("The disk is full.");
    };
    const auto moved = d.workspace.moveArtifact(source, d.downloads, std::nullopt, std::nullopt, note);
    ASSERT_TRUE(moved.isFailure());
    EXPECT_EQ(moved.error().message, QStringLiteral("The disk is full."));
    EXPECT_TRUE(entriesOf(d.downloads).isEmpty());
    EXPECT_EQ(entriesOf(d.workspace.directory()), QStringList{"Clip.mp4"}) << "the file stays for a retry";
}

TEST(JobWorkspace, TwoDeliveriesOfOneTitleAndATakenSideFileKeepEverything) {
    QTemporaryDir root;
    const QString downloads = root.filePath(QStringLiteral("Downloads"));
    ASSERT_TRUE(test::writeFile(downloads + QStringLiteral("/Clip.en.srt"), "older subtitles"));
    QStringList delivered;
    // The first round finds Clip.mp4 free but Clip.en.srt taken, so the subtitles alone are
    // numbered, as "Clip.en 2.srt". The second finds Clip.mp4 taken, so the media becomes "Clip
    // 2.mp4" and its subtitles "Clip 2.en.srt", which is free. Each file holds its item's id,
    // which tells the two deliveries apart.
    for (const char* id : {"11111111-1111-1111-1111-111111111111", "22222222-2222-2222-2222-222222222222"}) {
        const JobWorkspace workspace(QUuid::fromString(QLatin1String(id)), root.filePath(QStringLiteral("jobs")));
        ASSERT_FALSE(workspace.prepare().has_value());
        ASSERT_TRUE(test::writeFile(workspace.directory() + QStringLiteral("/Clip.mp4"), id));
        ASSERT_TRUE(test::writeFile(workspace.directory() + QStringLiteral("/Clip.en.srt"), id));
        const auto moved = workspace.moveArtifact(workspace.directory() + QStringLiteral("/Clip.mp4"), downloads);
        ASSERT_TRUE(moved.isOk());
        delivered << QFileInfo(moved.value()).fileName();
    }
    EXPECT_EQ(delivered, (QStringList{"Clip.mp4", "Clip 2.mp4"}));
    EXPECT_EQ(entriesOf(downloads),
              (QStringList{"Clip 2.en.srt", "Clip 2.mp4", "Clip.en 2.srt", "Clip.en.srt", "Clip.mp4"}));
    EXPECT_EQ(test::readFile(downloads + QStringLiteral("/Clip.en.srt")), QByteArray("older subtitles"));
    EXPECT_EQ(test::readFile(downloads + QStringLiteral("/Clip.en 2.srt")),
              QByteArray("11111111-1111-1111-1111-111111111111"));
}

TEST(JobWorkspace, ACustomNameIsCleanedIntoOneComponentAndStillNumbered) {
    struct Case {
        QString custom;
        QString expected;
    };
    const Case cases[] = {
        {"My Clip.mp4", "My Clip.mp4"},
        {"../../escape.mp4", "-..-escape.mp4"},
        {"a/b.mp4", "a-b.mp4"},
        {"/etc/passwd", "-etc-passwd"},
        {"..", "Clip.mp4"},  // nothing usable left: the delivered name
        {"taken.mp4", "taken 2.mp4"},
    };
    // Slashes become hyphens and leading dots go, so "../../escape.mp4" ends as "-..-escape.mp4",
    // a single name that cannot leave the download folder. An extension is not added either:
    // "-etc-passwd" stays without one.
    for (const Case& c : cases) {
        // Built anew for each case, because a delivery uses up its workspace and an earlier file
        // in Downloads could change the numbering.
        Delivery d;
        d.existing(QStringLiteral("taken.mp4"));
        const QString source = d.produce(QStringLiteral("Clip.mp4"));
        const auto moved = d.workspace.moveArtifact(source, d.downloads, c.custom);
        ASSERT_TRUE(moved.isOk()) << c.custom.toStdString();
        EXPECT_EQ(moved.value(), d.downloads + QLatin1Char('/') + c.expected) << c.custom.toStdString();
        EXPECT_TRUE(QFileInfo::exists(moved.value()));
    }
}

TEST(JobWorkspace, DeliveryAcrossFileSystemsCopiesWithoutReplacing) {
    QTemporaryDir onShm(QStringLiteral("/dev/shm/quorvel-test-XXXXXX"));
    QTemporaryDir onDisk;
    struct stat a {
    }, b{};
    // A rename cannot cross file systems, so the copying is exercised only when the two device
    // numbers differ. Where /dev/shm is missing or shares the device of the temporary folder, the
    // test is skipped, not failed.
    if (!onShm.isValid() || ::stat("/dev/shm", &a) != 0 ||
        ::stat(QFile::encodeName(onDisk.path()).constData(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "needs two file systems";

    const JobWorkspace workspace(kItem, onShm.path());
    ASSERT_FALSE(workspace.prepare().has_value());
    const QString source = workspace.directory() + QStringLiteral("/Clip.mp4");
    // 3 << 20 bytes is 3 MiB; the delivered file is compared with it in full, so a shortened copy
    // would show.
    ASSERT_TRUE(test::writeFile(source, QByteArray(3 << 20, 'v')));
    ASSERT_TRUE(test::writeFile(workspace.directory() + QStringLiteral("/Clip.en.vtt"), "subs"));
    ASSERT_TRUE(test::writeFile(onDisk.filePath(QStringLiteral("Clip.mp4")), "theirs"));

    const auto moved = workspace.moveArtifact(source, onDisk.path());
    ASSERT_TRUE(moved.isOk()) << moved.error().message.toStdString();
    EXPECT_EQ(moved.value(), onDisk.filePath(QStringLiteral("Clip 2.mp4")));
    EXPECT_EQ(test::readFile(moved.value()), QByteArray(3 << 20, 'v'));
    EXPECT_EQ(test::readFile(onDisk.filePath(QStringLiteral("Clip.mp4"))), QByteArray("theirs"));
    EXPECT_EQ(entriesOf(onDisk.path()), (QStringList{"Clip 2.en.vtt", "Clip 2.mp4", "Clip.mp4"}))
        << "no temporary copies left behind";
    EXPECT_FALSE(QFileInfo::exists(workspace.directory()));
}

TEST(JobWorkspace, DeliveredNamesLoseHashtagsAndStraySeparators) {
    const std::pair<QString, QString> cases[] = {
        {"Trip vlog #travel #fun [abc123].mp4", "Trip vlog [abc123].mp4"},
        {"Song - Artist |.m4a", "Song - Artist.m4a"},
        {"\u2014 Title \u2014.webm", "Title.webm"},
        {"#only #tags.mp4", "#only #tags.mp4"},
        {"-- ~ _.mp4", "-- ~ _.mp4"},
        {"C#minor  etude.mp3", "C#minor etude.mp3"},
        {"_ [tag].mp4", "[tag].mp4"},
        {"Notes", "Notes"},
        {"\uFF5C Caf\u00E9\u0301 :.mkv", "Caf\u00E9\u0301.mkv"},
        // Control characters part words like blanks; an extension loses them.
        {"Clip\v[1080p].mp4", "Clip [1080p].mp4"},
        {"\tTalk\r\nPart\u00012\u007F.m\u0085p4", "Talk Part 2.mp4"},
        {"#only\v#tags.mp4", "#only #tags.mp4"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(JobWorkspace::sanitizedFinalFilename(name), expected) << name.toStdString();
}

TEST(JobWorkspace, NonCollidingPathNumbersBeforeTheExtension) {
    QTemporaryDir dir;
    for (const char* name : {"Clip.mp4", "Clip 2.mp4", "Notes", "Part 2.mp4"})
        ASSERT_TRUE(test::writeFile(dir.filePath(QLatin1String(name)), "x"));
    EXPECT_EQ(JobWorkspace::nonCollidingPath(dir.filePath("Clip.mp4")), dir.filePath("Clip 3.mp4"));
    EXPECT_EQ(JobWorkspace::nonCollidingPath(dir.filePath("Notes")), dir.filePath("Notes 2"));
    // A number already in the name is not continued: "Part 2" is treated as the whole stem, and
    // its first free variant is "Part 2 2".
    EXPECT_EQ(JobWorkspace::nonCollidingPath(dir.filePath("Part 2.mp4")), dir.filePath("Part 2 2.mp4"));
    EXPECT_EQ(JobWorkspace::nonCollidingPath(dir.filePath("Free.mp4")), dir.filePath("Free.mp4"));
}

TEST(WorkspaceReaper, RemovesWorkspacesNoQueuedItemOwns) {
    QTemporaryDir root;
    const QString base = root.filePath(QStringLiteral("jobs"));
    const QUuid live = QUuid::createUuid();
    const QUuid gone = QUuid::createUuid();
    const QString outside = root.filePath(QStringLiteral("outside"));
    ASSERT_TRUE(test::writeFile(outside + QStringLiteral("/keep.txt"), "x"));
    const QString prefix = QLatin1String(WorkspaceReaper::directoryPrefix);
    // The live id is in lower case and the gone one in upper case, so matching a folder to its
    // item must not depend on case.
    ASSERT_TRUE(test::writeFile(base + "/" + prefix + live.toString(QUuid::WithoutBraces) + "/a.part", "x"));
    ASSERT_TRUE(test::writeFile(base + "/" + prefix + gone.toString(QUuid::WithoutBraces).toUpper() + "/b", "x"));
    ASSERT_TRUE(test::writeFile(base + "/" + prefix + "not-a-uuid/c", "x"));
    ASSERT_TRUE(test::writeFile(base + "/unrelated/d", "x"));
    ASSERT_TRUE(QFile::link(outside, base + "/" + prefix + "link"));

    // Three entries go: the folder of the gone item, the one whose name holds no valid id, and the
    // link. "unrelated" lacks the prefix and is left alone.
    EXPECT_EQ(WorkspaceReaper::sweep(base, {live}), (WorkspaceReaper::Result{3, 1}));
    EXPECT_EQ(entriesOf(base), (QStringList{prefix + live.toString(QUuid::WithoutBraces), "unrelated"}));
    EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/keep.txt"))) << "a link is removed, not followed";

    // A base folder that does not exist counts as nothing to sweep.
    EXPECT_EQ(WorkspaceReaper::sweep(root.filePath(QStringLiteral("missing")), {}), (WorkspaceReaper::Result{0, 0}));
}

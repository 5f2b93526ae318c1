/*
 * Checks LiveLibraryFileSystem on a real disk: the fixture's tests put files, folders and links
 * into a temporary directory, call the class, and compare its answers with what Qt or the raw
 * extended-attribute calls report. Operations that can fail return an optional outcome, so
 * std::nullopt means success and a value carries a description to show. The cases go from
 * existence and size through tags and trash to the media scan, where a file's name decides first
 * and its content decides for names that are ambiguous or unknown.
 */
#include "../core/Utf8Text.h"
#include "LibraryTestSupport.h"
#include "LiveLibraryFileSystem.h"
#include "MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// GoogleTest builds a new fixture object for each test, so names like clip.mp4 can be reused
// without one test seeing another's files.
class LiveFileSystem : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    // Returns the absolute path. A failed write is recorded with EXPECT, because ASSERT can't be
    // used in a function that returns a value. Callers pass nested names such as "sub/b.mp3"
    // without making the folder first, so writeFile has to create missing parents.
    QString make(const QString& relative, const QByteArray& contents = "data") {
        const QString path = dir_.filePath(relative);
        EXPECT_TRUE(writeFile(path, contents));
        return path;
    }

    // Compares membership only: the order of a directory listing is not fixed, and the temporary
    // directory's own name differs from run to run.
    static QSet<QString> relativePaths(const QList<QUrl>& urls, const QString& base) {
        QSet<QString> out;
        for (const QUrl& url : urls) out.insert(QDir(base).relativeFilePath(url.toLocalFile()));
        return out;
    }

    DiskTempDir dir_;
    LiveLibraryFileSystem fs_;
};

// Names that a shell, an option parser or a URL would take apart.
const QStringList& awkwardNames() {
    // Pasted into a URL as text, "x:" would read as a scheme and "#1" as the start of a fragment;
    // "-rf" reads as an option, and the last name would create a file called pwned if a shell ever
    // expanded it.
    static const QStringList names{QStringLiteral("line\nbreak.mp4"), QStringLiteral("x:y.mp4"),
                                   QStringLiteral("-rf.mp4"), QStringLiteral("it's \"$(touch pwned)\" #1.mp4")};
    return names;
}

}  // namespace

TEST_F(LiveFileSystem, OnlyRegularFilesExistForTheLibrary) {
    const QString file = make(QStringLiteral("clip.mp4"), "12345");
    const QString folder = dir_.filePath(QStringLiteral("folder.mp4"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString link = dir_.filePath(QStringLiteral("link.mp4"));
    ASSERT_TRUE(QFile::link(file, link));
    // The link is created although its target never exists, so the directory has an entry that
    // leads nowhere.
    const QString dangling = dir_.filePath(QStringLiteral("dangling.mp4"));
    ASSERT_TRUE(QFile::link(dir_.filePath(QStringLiteral("gone.mp4")), dangling));

    EXPECT_TRUE(fs_.fileExists(file));
    // A link is followed and counts as what it points to, which is why this one exists and the
    // dangling one does not.
    EXPECT_TRUE(fs_.fileExists(link));
    EXPECT_FALSE(fs_.fileExists(folder));
    EXPECT_FALSE(fs_.fileExists(dangling));
    // A device node exists on disk, but a plain existence check would be too weak here: only a
    // regular file counts.
    EXPECT_FALSE(fs_.fileExists(QStringLiteral("/dev/null")));
    EXPECT_FALSE(fs_.fileExists(dir_.filePath(QStringLiteral("nothing.mp4"))));
    EXPECT_FALSE(fs_.fileExists(QString()));

    // The file was written with the five bytes "12345". A missing file has no size at all, which
    // keeps it apart from an empty file of size 0.
    EXPECT_EQ(fs_.fileSize(file), 5);
    EXPECT_EQ(fs_.fileSize(dir_.filePath(QStringLiteral("nothing.mp4"))), std::nullopt);
}

TEST_F(LiveFileSystem, TagsRoundTripThroughTheUserAttribute) {
    const QString file = make(QStringLiteral("clip.mp4"));
    // Reading has no way to report an error: a file without the attribute and a file that is not
    // there both give an empty list.
    EXPECT_TRUE(fs_.tags(file).isEmpty());
    EXPECT_TRUE(fs_.tags(dir_.filePath(QStringLiteral("missing.mp4"))).isEmpty());

    ASSERT_EQ(fs_.setTags({QStringLiteral("Work"), QStringLiteral("caf\u00e9 night")}, file), std::nullopt);
    EXPECT_EQ(fs_.tags(file), (QStringList{QStringLiteral("Work"), QStringLiteral("caf\u00e9 night")}));
    // Other file managers read the same attribute.
    char raw[64] = {};
    // Reads past the class to pin the stored format. getxattr adds no terminating zero, so the
    // returned length bounds the text: 4 bytes for "Work", 1 for the comma and 11 for the second
    // tag, whose accented letter takes two bytes in UTF-8, make 16.
    const ssize_t size = ::getxattr(QFile::encodeName(file).constData(), "user.xdg.tags", raw, sizeof raw);
    EXPECT_EQ(QByteArray(raw, int(size)), QByteArray("Work,caf\xc3\xa9 night"));

    ASSERT_EQ(fs_.setTags({}, file), std::nullopt);
    EXPECT_TRUE(fs_.tags(file).isEmpty());
    // An empty list removes the attribute instead of storing an empty value. ENODATA tells "no
    // such attribute" from other failures of the call.
    EXPECT_EQ(::getxattr(QFile::encodeName(file).constData(), "user.xdg.tags", raw, sizeof raw), -1);
    EXPECT_EQ(errno, ENODATA);
    // Removing what is not there is no failure.
    EXPECT_EQ(fs_.setTags({}, file), std::nullopt);

    // Empty pieces written by someone else are not tags.
    ASSERT_EQ(::setxattr(QFile::encodeName(file).constData(), "user.xdg.tags", "a,,b,", 5, 0), 0);
    // The value splits into "a", "", "b" and "", and the two empty pieces are dropped. The helper
    // shows a list joined with " | ".
    EXPECT_EQ(u8(fs_.tags(file)), "a | b");
}

TEST_F(LiveFileSystem, TagWritesThatCannotHoldAreFailuresNotDrops) {
    const QString file = make(QStringLiteral("clip.mp4"));
    ASSERT_EQ(fs_.setTags({QStringLiteral("keep")}, file), std::nullopt);

    // The comma separates tags in the stored value, so "a,b" would come back as two tags. Reading
    // back "keep" alone could not tell a refusal from a silently dropped tag, which is why the
    // outcome is checked first.
    const FileOperationOutcome comma = fs_.setTags({QStringLiteral("keep"), QStringLiteral("a,b")}, file);
    ASSERT_TRUE(comma.has_value());
    EXPECT_TRUE(comma->description.contains(QStringLiteral("comma"))) << u8(comma->description);
    EXPECT_EQ(u8(fs_.tags(file)), "keep");

    const FileOperationOutcome missing = fs_.setTags({QStringLiteral("x")}, dir_.filePath(QStringLiteral("gone.mp4")));
    ASSERT_TRUE(missing.has_value());
    EXPECT_TRUE(missing->description.contains(QStringLiteral("gone.mp4")));
}

TEST_F(LiveFileSystem, TagsOnAFileSystemWithoutUserAttributesFail) {
    const QString tmpfs = QStringLiteral("/dev/shm");
    // This file lies outside the fixture's directory, so each way out below has to remove it. The
    // process id in its name keeps parallel runs apart.
    QFile probe(tmpfs + QStringLiteral("/quorvel-library-xattr-%1").arg(::getpid()));
    if (!probe.open(QIODevice::WriteOnly)) GTEST_SKIP() << "no writable tmpfs at /dev/shm";
    probe.close();
    const QString path = probe.fileName();
    // Asks the kernel directly, and only ENOTSUP counts as a refusal; any other error leads to the
    // skip.
    const bool rejects =
        ::setxattr(QFile::encodeName(path).constData(), "user.probe", "1", 1, 0) != 0 && errno == ENOTSUP;
    if (!rejects) {
        QFile::remove(path);
        GTEST_SKIP() << "the tmpfs at /dev/shm keeps user attributes on this kernel; no file system to refuse them";
    }

    const FileOperationOutcome outcome = fs_.setTags({QStringLiteral("Work")}, path);
    // Removed before the assertions, because a failing ASSERT leaves the test at once and the file
    // would stay behind.
    QFile::remove(path);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->description.contains(QStringLiteral("can't keep tags"))) << u8(outcome->description);
}

TEST_F(LiveFileSystem, AwkwardNamesAreTaggedAndTrashed) {
    DiskTempDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray savedHome = qgetenv("HOME"), savedData = qgetenv("XDG_DATA_HOME");
    // The trash folder is found through these two variables, so pointing them at a temporary home
    // keeps the user's own trash out of the test.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());

    for (const QString& name : awkwardNames()) {
        SCOPED_TRACE(u8(name));
        const QString file = make(name);
        ASSERT_EQ(fs_.setTags({QStringLiteral("t")}, file), std::nullopt);
        EXPECT_EQ(u8(fs_.tags(file)), "t");
        ASSERT_EQ(fs_.moveToTrash(QUrl::fromLocalFile(file)), std::nullopt);
        EXPECT_FALSE(QFileInfo::exists(file));
    }
    // A trashed file has two parts: its content under files and a record of the same name plus
    // ".trashinfo" under info. The trash starts empty, so no name needs changing to avoid a clash.
    const QDir trash(home.filePath(QStringLiteral("data/Trash")));
    for (const QString& name : awkwardNames()) {
        EXPECT_TRUE(QFileInfo::exists(trash.filePath(QStringLiteral("files/") + name))) << u8(name);
        EXPECT_TRUE(QFileInfo::exists(trash.filePath(QStringLiteral("info/") + name + QStringLiteral(".trashinfo"))))
            << u8(name);
    }

    qputenv("HOME", savedHome);
    // qgetenv gives a null array for a variable that was not set. It is unset again then, since an
    // empty value is not the same as none.
    savedData.isNull() ? qunsetenv("XDG_DATA_HOME") : qputenv("XDG_DATA_HOME", savedData);
}

TEST_F(LiveFileSystem, OnlyRegularFilesGoToTheTrash) {
    const QString folder = dir_.filePath(QStringLiteral("folder.mp4"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString dangling = dir_.filePath(QStringLiteral("dangling.mp4"));
    ASSERT_TRUE(QFile::link(dir_.filePath(QStringLiteral("gone.mp4")), dangling));

    const auto refusedFolder = fs_.moveToTrash(QUrl::fromLocalFile(folder));
    ASSERT_TRUE(refusedFolder.has_value());
    EXPECT_TRUE(refusedFolder->description.contains(QStringLiteral("not a regular file")));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(fs_.moveToTrash(QUrl::fromLocalFile(dangling)).has_value());
    // Asks about the link itself. QFileInfo::exists follows links and would be false here whether
    // or not the link was still in place.
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
    EXPECT_TRUE(fs_.moveToTrash(QUrl::fromLocalFile(QStringLiteral("/dev/null"))).has_value());
}

TEST_F(LiveFileSystem, MediaFilesOfAFolderTreeSkipHiddenEntries) {
    const QString base = dir_.path();
    // The names mix files at several depths, an upper-case extension, a folder that itself looks
    // like a video, hidden files, a file in a hidden folder, and names whose extension is foreign,
    // absent or empty.
    for (const char* name : {"a.mp4", "sub/b.mp3", "sub/deeper/c.webm", "sub/d.MKV", "folder.mp4/e.m4a", ".hidden.mp4",
                             ".hiddendir/f.mp4", "sub/.g.ogg", "notes.txt", "picture.png", "noextension", "trailing."})
        make(QString::fromUtf8(name));
    // A link back to the top: a scan that followed it would list the same files again under
    // sub/loop, over and over.
    ASSERT_TRUE(QFile::link(base, dir_.filePath(QStringLiteral("sub/loop"))));
    // Qt's listing leaves out names that are not valid UTF-8, so they never reach the library.
    const QByteArray invalid = QFile::encodeName(base) + "/bad\xff.mp4";
    ::close(::open(invalid.constData(), O_CREAT | O_WRONLY, 0644));

    // "sub/d.MKV" shows that case does not matter, and "folder.mp4/e.m4a" that a folder with a
    // media name is entered, not listed.
    EXPECT_EQ(relativePaths(fs_.mediaFiles(QUrl::fromLocalFile(base)), base),
              (QSet<QString>{QStringLiteral("a.mp4"), QStringLiteral("sub/b.mp3"), QStringLiteral("sub/deeper/c.webm"),
                             QStringLiteral("sub/d.MKV"), QStringLiteral("folder.mp4/e.m4a")}));
    ::unlink(invalid.constData());  // the folder's clean-up can't see it either

    const QUrl hidden = QUrl::fromLocalFile(dir_.filePath(QStringLiteral(".hiddendir/f.mp4")));
    // Hidden entries are skipped only while walking a folder. A file named directly is returned
    // even from a hidden folder.
    EXPECT_EQ(fs_.mediaFiles(hidden), QList<QUrl>{hidden});
    EXPECT_TRUE(fs_.mediaFiles(QUrl::fromLocalFile(dir_.filePath(QStringLiteral("notes.txt")))).isEmpty());
    EXPECT_TRUE(fs_.mediaFiles(QUrl::fromLocalFile(dir_.filePath(QStringLiteral("noextension")))).isEmpty());
    EXPECT_TRUE(fs_.mediaFiles(QUrl::fromLocalFile(dir_.filePath(QStringLiteral("missing.mp4")))).isEmpty());
}

TEST_F(LiveFileSystem, AnAmbiguousOrUnknownNameIsMediaByItsContent) {
    const QString stream = MediaFixtures::hls({1});
    const QString clip = MediaFixtures::mp4({1});
    // The input is a one-second sine tone synthesised by ffmpeg's lavfi device, so no sample file
    // is needed.
    const QString tone = MediaFixtures::generate(
        QStringLiteral("tone"), QStringLiteral("caf"),
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=d=1")});
    const QString webAudio = MediaFixtures::generate(
        QStringLiteral("tone"), QStringLiteral("weba"),
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=d=1"),
         QStringLiteral("-c:a"), QStringLiteral("libopus"), QStringLiteral("-f"), QStringLiteral("webm")});
    ASSERT_FALSE(stream.isEmpty() || clip.isEmpty() || tone.isEmpty() || webAudio.isEmpty());
    const QString base = dir_.path();
    ASSERT_TRUE(QFile::copy(stream + QStringLiteral("/seg000.ts"), base + QStringLiteral("/stream.ts")));
    ASSERT_TRUE(QFile::copy(tone, base + QStringLiteral("/tone.caf")));
    ASSERT_TRUE(QFile::copy(webAudio, base + QStringLiteral("/tone.weba")));
    ASSERT_TRUE(QFile::copy(clip, base + QStringLiteral("/clip.qzv")));     // a name nothing knows
    ASSERT_TRUE(QFile::copy(clip, base + QStringLiteral("/picture.png")));  // the name alone decides
    // ".ts" is also a translation source: XML, no media.
    make(QStringLiteral("strings_de.ts"),
         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n"
         "<TS version=\"2.1\" language=\"de_DE\">\n<context>\n<name>Main</name>\n"
         "<message><source>Open</source><translation>\u00d6ffnen</translation>"
         "</message>\n</context>\n</TS>\n");
    // Shares its unknown extension with clip.qzv, so only the content can tell the two apart.
    make(QStringLiteral("notes.qzv"), "just some words\n");

    // picture.png holds real video but stays out, because its extension already settles the
    // matter.
    EXPECT_EQ(relativePaths(fs_.mediaFiles(QUrl::fromLocalFile(base)), base),
              (QSet<QString>{QStringLiteral("stream.ts"), QStringLiteral("tone.caf"), QStringLiteral("tone.weba"),
                             QStringLiteral("clip.qzv")}));
}

TEST(LiveLibraryFileSystemMediaTest, DecidesByExtension) {
    for (const char* name :
         {"a.mp4", "a.webm", "a.mkv", "a.mov", "a.mp3", "a.m4a", "a.flac", "a.wav", "a.opus", "A.MP4"})
        EXPECT_TRUE(LiveLibraryFileSystem::isMedia(QString::fromUtf8(name))) << name;
    // Only the name is looked at; none of these files exist. "mp4" has no dot, ".mp4" is a hidden
    // name without an extension, and "a." ends in an empty one.
    for (const char* name : {"a.txt", "a.png", "a.json", "mp4", ".mp4", "a.", "a.part"})
        EXPECT_FALSE(LiveLibraryFileSystem::isMedia(QString::fromUtf8(name))) << name;
}

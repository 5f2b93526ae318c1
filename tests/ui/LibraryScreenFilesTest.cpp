// The Library screen's model over real files: the live file system and media
// probe on a temporary folder of a disk file system (tags need user
// attributes), the freedesktop trash in a temporary data folder.

#include "../library/LibraryTestSupport.h"
#include "AppTestDependencies.h"
#include "BackgroundWork.h"
#include "FakeLauncher.h"
#include "LibraryScreenModel.h"
#include "LiveLibraryFileSystem.h"
#include "LiveMainThreadExecutor.h"
#include "LiveMediaProber.h"
#include "MediaFixtures.h"
#include "TestSupport.h"
#include "UnhurriedRunner.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace quorvel;
using test::ScriptedRunner;

namespace {

// Each test drives the screen model as a user would, then compares its rows, notices and menu with
// what is really on the disk. SetUp() points the home and data variables into the temporary
// folder, stores an empty library and builds the app view model, then the screen model over it.
// Work runs in the background, so tests wait on a condition or call settle() before they check.
// TearDown() takes it all apart in reverse.
class LibraryScreenFiles : public ::testing::Test {
protected:
    test::DiskTempDir temp;
    const QString media = temp.filePath(QStringLiteral("media"));
    std::shared_ptr<MainThreadExecutor> executor = std::make_shared<LiveMainThreadExecutor>();
    std::shared_ptr<FileStore> files =
        std::make_shared<FileStore>(temp.filePath(QStringLiteral("state")),
                                    std::make_shared<LiveArtifactStore>(temp.filePath(QStringLiteral("jobs"))));
    std::shared_ptr<ScriptedRunner> tools = std::make_shared<ScriptedRunner>(&ScriptedRunner::versionOnly);
    // A separate instance from the one the library service owns. Tags written through it go behind
    // the model's back, so the test calls settle() before it looks for them.
    LiveLibraryFileSystem disk;
    std::unique_ptr<AppViewModel> vm;
    std::unique_ptr<LibraryScreenModel> model;
    // Read while the fixture is constructed, before SetUp() overwrites both variables.
    QByteArray savedHome = qgetenv("HOME"), savedData = qgetenv("XDG_DATA_HOME");
    // Run front to back by TearDown(), so a step that must come first is inserted at the front.
    std::vector<std::function<void()>> undo;

    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        ASSERT_TRUE(QDir().mkpath(media));
        // The trash goes to this folder's data folder, on the same disk.
        qputenv("HOME", temp.path().toUtf8());
        qputenv("XDG_DATA_HOME", temp.filePath(QStringLiteral("data")).toUtf8());
        auto jobs = std::make_shared<test::ScriptedJobRunner>(executor, temp.filePath(QStringLiteral("jobs")));
        AppViewModel::Dependencies deps = test::scriptedAppDependencies(files, tools, jobs, executor);
        deps.library = std::make_unique<LibraryService>(
            files, std::make_shared<LiveLibraryFileSystem>(),
            std::make_shared<LiveMediaProber>(nullptr, std::make_shared<test::UnhurriedRunner>()), executor);
        // Written before the view model is built, so that what it loads is an empty library.
        test::writeLibrary(*files, {});
        vm = std::make_unique<AppViewModel>(std::move(deps));
        ASSERT_TRUE(test::waitUntil([&] { return vm->hasLoaded(); }));
        LibraryScreenModel::Dependencies screen;
        screen.launcher = std::make_shared<test::FakeLauncher>();
        screen.mainThread = executor;
        model = std::make_unique<LibraryScreenModel>(std::move(screen));
        model->setVm(vm.get());
    }
    void TearDown() override {
        // Permissions come back first, while the temporary folder still exists; a read-only folder
        // or an immutable file would keep it from being removed.
        for (const auto& step : undo) step();
        // The model was given a bare pointer to the view model, so it goes first.
        model.reset();
        vm.reset();
        // Outstanding work ends while the variables still name the temporary folder and before
        // that folder is deleted with the fixture.
        BackgroundWork::waitForAll();
        qputenv("HOME", savedHome);
        // A null value means the variable was not set at all, which differs from set but empty, so
        // it is unset again.
        savedData.isNull() ? qunsetenv("XDG_DATA_HOME") : qputenv("XDG_DATA_HOME", savedData);
    }

    // The name may hold subfolders, as in "sub/theme.mp3"; they are created. QFile::copy does not
    // overwrite, so a name used twice in one test fails the expectation.
    QString copy(const QString& from, const QString& name) {
        const QString to = QDir(media).filePath(name);
        QDir().mkpath(QFileInfo(to).absolutePath());
        EXPECT_TRUE(QFile::copy(from, to));
        return to;
    }
    // Imports through the screen and waits for the library's refresh.
    void import(const QList<QUrl>& urls) {
        model->importFiles(urls);
        // A failed assertion leaves only this helper; the calling test runs on.
        ASSERT_TRUE(test::waitUntil([&] { return !model->isImporting(); }, std::chrono::minutes(5)));
        settle();
    }
    // Asks the library to look at its files again and waits for the callback, so changes made
    // directly on the disk show in the model.
    void settle() {
        bool done = false;
        vm->library()->refreshFileState([&] { done = true; });
        ASSERT_TRUE(test::waitUntil([&] { return done; }));
    }
    // The row in the model's current order, or -1 when no entry has this path; check it before
    // using it as a table index.
    int rowOf(const QString& path) {
        for (qsizetype row = 0; row < model->rows().size(); ++row)
            if (vm->library()->find(model->rows()[row])->entry.filePath == path) return int(row);
        return -1;
    }
    // Makes moving `path` fail: its folder read-only, or, where folder permissions
    // do not bind (the administrator), the file immutable. False when neither holds.
    bool refuseMoving(const QString& path) {
        const QString folder = QFileInfo(path).absolutePath();
        // In the same folder, so the trial rename depends on that folder's permissions alone.
        const QString probe = path + QStringLiteral(".probe");
        ::chmod(QFile::encodeName(folder).constData(), 0555);
        undo.push_back([folder] { ::chmod(QFile::encodeName(folder).constData(), 0755); });
        if (!QFile::rename(path, probe)) return true;
        // The rename went through, so the permissions did not bind; the file gets its name back
        // before the next attempt.
        QFile::rename(probe, path);
        if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) != 0) return false;
        // Placed ahead of the chmod step, so the immutable flag is cleared first.
        undo.insert(undo.begin(), [path] {
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path});
        });
        if (!QFile::rename(path, probe)) return true;
        QFile::rename(probe, path);
        return false;
    }
};

}  // namespace

// A folder of media and other files: the media become rows; nothing is reported.
// Imported again, nothing is added and the notice says why.
TEST_F(LibraryScreenFiles, ImportAFolderOfMediaAndOtherFiles) {
    const QString mp4 = test::MediaFixtures::mp4({2, 160, 120}), mp3 = test::MediaFixtures::mp3WithCover(2);
    ASSERT_FALSE(mp4.isEmpty() || mp3.isEmpty());
    copy(mp4, QStringLiteral("clip.mp4"));
    // Lies one level down, so the import has to descend into subfolders to reach two rows.
    copy(mp3, QStringLiteral("sub/theme.mp3"));
    ASSERT_TRUE(test::writeFile(QDir(media).filePath(QStringLiteral("notes.txt")), "text"));
    ASSERT_TRUE(test::writeFile(QDir(media).filePath(QStringLiteral("cover.png")), "not media"));

    import({QUrl::fromLocalFile(media)});
    EXPECT_EQ(model->rows().size(), 2);
    EXPECT_FALSE(model->hasNotice());
    // Looked up by path, so the test does not depend on how the rows are sorted.
    const int clip = rowOf(QDir(media).filePath(QStringLiteral("clip.mp4")));
    ASSERT_GE(clip, 0);
    // The clip was made with 160 and 120; the second of these gives "120p".
    EXPECT_EQ(model->table()->data(model->table()->index(clip, 0), LibraryTableModel::SecondLineRole), "120p");

    import({QUrl::fromLocalFile(media)});
    EXPECT_EQ(model->noticeTitle(), "Nothing Was Added");
    EXPECT_EQ(model->noticeMessage(), "Those files are already in your library.");
}

TEST_F(LibraryScreenFiles, TagTwoOfThreeThenTrashWithOneRefused) {
    QList<QUrl> three;
    // The third file has a folder of its own, so making that folder read-only later leaves a and b
    // free to move.
    for (const char* name : {"a.mp4", "b.mp4", "locked/c.mp4"})
        three.append(QUrl::fromLocalFile(copy(test::MediaFixtures::mp4({1, 64, 48}), QString::fromUtf8(name))));
    import(three);
    ASSERT_EQ(model->rows().size(), 3);
    const QString a = three[0].toLocalFile(), b = three[1].toLocalFile(), c = three[2].toLocalFile();
    // A true result from setTags() counts as failure here, and the test is skipped.
    if (disk.setTags({QStringLiteral("Work")}, a) || disk.setTags({QStringLiteral("Work")}, b))
        GTEST_SKIP() << "this file system keeps no user attributes";
    settle();

    // A tag two of three carry is given to all three.
    model->selectAll();
    model->openMenu(0);
    ASSERT_EQ(model->menu()->tagTitles(), QStringList{QStringLiteral("Work")});
    // A tag that only some of the selected files carry shows unchecked, so toggling it adds it
    // instead of taking it away.
    EXPECT_EQ(model->menu()->tagChecked(), QList<bool>{false});
    model->toggleTag(QStringLiteral("Work"));
    // Only c lacked the tag, so its arrival is the sign to wait for; the loop then checks that a
    // and b still hold it exactly once.
    ASSERT_TRUE(test::waitUntil([&] { return disk.tags(c) == QStringList{QStringLiteral("Work")}; }));
    for (const QString& path : {a, b, c})
        EXPECT_EQ(disk.tags(path), QStringList{QStringLiteral("Work")}) << path.toStdString();

    // One file the trash cannot take: it stays, selected, and the alert names it.
    if (!refuseMoving(c)) GTEST_SKIP() << "nothing here refuses to move a file";
    model->selectAll();
    model->trashSelection();
    EXPECT_EQ(model->trashTitle(), "Move 3 files to the Trash?");
    // Nothing is expected to move until this call; trashSelection() is checked only for the
    // question it puts.
    model->confirmTrash();
    ASSERT_TRUE(test::waitUntil([&] { return model->hasNotice(); }));
    EXPECT_EQ(model->noticeTitle(), "Couldn’t Move to Trash");
    EXPECT_EQ(model->noticeMessage(), "c");
    ASSERT_EQ(model->rows().size(), 1);
    EXPECT_EQ(model->selection(), QSet<QUuid>{model->rows().front()});
    EXPECT_FALSE(QFileInfo::exists(a));
    // The trash lies under XDG_DATA_HOME, which SetUp() set to "data" in the temporary folder.
    EXPECT_TRUE(QFileInfo::exists(temp.filePath(QStringLiteral("data/Trash/files/a.mp4"))));
    EXPECT_TRUE(QFileInfo::exists(c));
}

// A file moved away is marked; located at its new place it is whole again.
TEST_F(LibraryScreenFiles, RelinkAfterMovingAFile) {
    const QString path = copy(test::MediaFixtures::mp4({1, 64, 48}), QStringLiteral("old/clip.mp4"));
    import({QUrl::fromLocalFile(path)});
    ASSERT_EQ(model->rows().size(), 1);
    const QString moved = QDir(media).filePath(QStringLiteral("new/clip moved.mp4"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(moved).absolutePath()));
    ASSERT_TRUE(QFile::rename(path, moved));
    settle();
    // Used again after the relink; with a single entry, row 0 is still the same file.
    const QModelIndex title = model->table()->index(0, 0);
    EXPECT_EQ(model->table()->data(title, LibraryTableModel::SecondLineRole), "Moved or deleted");

    model->openMenu(0);
    ASSERT_TRUE(model->menu()->showsLocate());
    model->locate();
    // The folder comes from the old path's text, so it can be offered although the file is no
    // longer there.
    EXPECT_EQ(model->locateFolder(), QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    model->relinkTo(QUrl::fromLocalFile(moved));
    // The relink finishes later; an empty set of missing files marks its end, and only then are
    // the cells read.
    ASSERT_TRUE(test::waitUntil([&] { return vm->library()->missingIDs().isEmpty(); }));
    EXPECT_EQ(model->table()->data(title, LibraryTableModel::SecondLineRole), "48p");
    EXPECT_EQ(model->table()->data(title, LibraryTableModel::MediaPathRole), moved);
}

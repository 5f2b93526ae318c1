// The folder chooser's model over real folders in a temporary folder: what it
// shows, what it chooses, going in and up, and making a new folder.

#include "BackgroundWork.h"
#include "FolderChooserModel.h"
#include "ManualMainThreadExecutor.h"
#include "TestSupport.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// Runs the model against a real folder tree. Members depend on those above them: the model takes
// the executor and the tester watches the model, so the order of declaration matters for building
// and for tearing down. The tester is fatal: a model that breaks Qt's item model rules stops the
// run at once.
class FolderChooser : public ::testing::Test {
protected:
    QTemporaryDir temp;
    std::shared_ptr<ManualMainThreadExecutor> executor = std::make_shared<ManualMainThreadExecutor>();
    FolderChooserModel model{executor};
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};

    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body. The names are chosen for what
        // they prove: clip 9 and clip 10 for number order, .hidden for hiding, and the file below
        // for showing folders only.
        ASSERT_TRUE(temp.isValid());
        for (const char* folder : {"Videos/Holidays", "Videos/clip 10", "Videos/clip 9", "Videos/.hidden", "Empty"})
            ASSERT_TRUE(QDir(temp.path()).mkpath(QString::fromLatin1(folder)));
        ASSERT_TRUE(test::writeFile(temp.filePath(QStringLiteral("Videos/a file.mp4")), "media"));
    }
    // Lets the listing asked for arrive.
    void settle() {
        // The order matters: the background work has to end first, since it is what queues the
        // result; running the executor before that would find nothing and leave the listing
        // undelivered.
        BackgroundWork::waitForAll();
        executor->runPending();
    }
    // The names in row order, so comparing them checks the sorting too.
    QStringList names() const {
        QStringList out;
        for (int row = 0; row < model.rowCount(); ++row)
            out << model.data(model.index(row), FolderChooserModel::NameRole).toString();
        return out;
    }
};

}  // namespace

TEST_F(FolderChooser, ChoosesTheSelectedSubfolderOrTheFolderShown) {
    model.start(temp.filePath(QStringLiteral("Videos")));
    EXPECT_FALSE(model.canChoose()) << "nothing is shown before the listing arrives";
    settle();
    EXPECT_EQ(model.folder(), temp.filePath(QStringLiteral("Videos")));
    EXPECT_EQ(names(), (QStringList{"clip 9", "clip 10", "Holidays"})) << "folders only, hidden ones left out";
    EXPECT_EQ(model.chosenFolder(), QUrl::fromLocalFile(temp.filePath(QStringLiteral("Videos"))));

    // Row 2 is Holidays in the order just checked: clip 9, clip 10, Holidays.
    model.setSelectedRow(2);
    EXPECT_EQ(model.chosenFolder(), QUrl::fromLocalFile(temp.filePath(QStringLiteral("Videos/Holidays"))));

    // Into a folder with no subfolders: that folder is what is chosen.
    model.enter(2);
    settle();
    EXPECT_EQ(model.folder(), temp.filePath(QStringLiteral("Videos/Holidays")));
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(model.canChoose());
    EXPECT_EQ(model.chosenFolder(), QUrl::fromLocalFile(temp.filePath(QStringLiteral("Videos/Holidays"))));

    // Each step up needs its own settle, because the folder shown changes when its listing
    // arrives. Two steps lead from Holidays through Videos to the temporary folder.
    model.goUp();
    settle();
    model.goUp();
    settle();
    EXPECT_EQ(model.folder(), temp.path());
    EXPECT_TRUE(model.canGoUp());

    // Of two listings asked for, the later one is shown, whichever arrives first.
    model.start(temp.filePath(QStringLiteral("Empty")));
    // Asked for with no settle between, so both listings are outstanding at once. The dropped one
    // must not leave isListing() set either.
    model.start(temp.filePath(QStringLiteral("Videos")));
    settle();
    EXPECT_EQ(model.folder(), temp.filePath(QStringLiteral("Videos")));
    EXPECT_FALSE(model.isListing());
}

// A path with two missing levels falls back to Videos, the nearest one there; a file's path gives
// the folder holding it; and no path at all gives the home folder.
TEST_F(FolderChooser, StartsAtTheNearestFolderThatExists) {
    model.start(temp.filePath(QStringLiteral("Videos/Gone/Deeper")));
    settle();
    EXPECT_EQ(model.folder(), temp.filePath(QStringLiteral("Videos")));
    model.start(temp.filePath(QStringLiteral("Videos/a file.mp4")));
    settle();
    EXPECT_EQ(model.folder(), temp.filePath(QStringLiteral("Videos")));
    model.start(QString());
    settle();
    EXPECT_EQ(model.folder(), QDir::homePath());
}

TEST_F(FolderChooser, MakesANewFolderAndShowsIt) {
    model.start(temp.filePath(QStringLiteral("Empty")));
    settle();
    EXPECT_FALSE(model.canMakeNewFolder()) << "nothing typed";
    // The spaces around the name are dropped: the folder made below is “Summer 2026”.
    model.setNewFolderName(QStringLiteral(" Summer 2026 "));
    EXPECT_TRUE(model.canMakeNewFolder());
    model.makeNewFolder();
    // Read before settling, so the field empties when the folder is asked for, not when it has
    // been made.
    EXPECT_EQ(model.newFolderName(), QString()) << "the field empties";
    settle();
    EXPECT_TRUE(QFileInfo(temp.filePath(QStringLiteral("Empty/Summer 2026"))).isDir());
    EXPECT_EQ(model.folder(), temp.filePath(QStringLiteral("Empty/Summer 2026")));
    EXPECT_EQ(model.problem(), QString());

    // A name the listing holds is refused as it is typed.
    model.goUp();
    // The listing has to be in before the name is set, since the refusal compares the name with
    // the rows shown.
    settle();
    model.setNewFolderName(QStringLiteral("Summer 2026"));
    EXPECT_EQ(model.problem(), "“Summer 2026” is already here.");
    EXPECT_FALSE(model.canMakeNewFolder());
    // Called although it isn't allowed: it must do nothing, so the folder shown and its one row
    // stay as they were.
    model.makeNewFolder();
    settle();
    EXPECT_EQ(model.folder(), temp.filePath(QStringLiteral("Empty")));
    EXPECT_EQ(names(), QStringList{"Summer 2026"});

    // One the listing hides: the attempt says why it failed, until the name changes.
    ASSERT_TRUE(QDir(temp.path()).mkpath(QStringLiteral("Empty/.cache")));
    // Hidden, so it isn't among the rows and typing it raises no objection; only the attempt to
    // make it finds the name taken.
    model.setNewFolderName(QStringLiteral(".cache"));
    model.makeNewFolder();
    settle();
    EXPECT_EQ(model.problem(), "“.cache” is already here.");
    EXPECT_EQ(model.folder(), temp.filePath(QStringLiteral("Empty")));
    model.setNewFolderName(QStringLiteral(".cache2"));
    EXPECT_EQ(model.problem(), QString());
    EXPECT_TRUE(model.canMakeNewFolder());

    // Opening the chooser again starts with no name and nothing said.
    model.start(temp.filePath(QStringLiteral("Videos")));
    EXPECT_EQ(model.newFolderName(), QString());
    EXPECT_EQ(model.problem(), QString());
}

// nameProblem gets the name and the listed names, and needs no model. The name is trimmed before
// it is judged and quoted, so "Trips " clashes with Trips. Case counts: "my clips" passes beside
// My Clips. Nothing typed is no problem to report, while spaces alone are.
TEST(FolderChooserNames, TheSentenceIsAboutTheNameTyped) {
    const QStringList here{QStringLiteral("My Clips"), QStringLiteral("Trips")};
    const struct {
        const char* name;
        const char* problem;
    } cases[] = {
        {"", ""},
        {"Summer", ""},
        {" Summer ", ""},
        {"my clips", ""},
        {"   ", "A folder name can't be blank."},
        {"a/b", "A folder name can't hold “/”."},
        {"/", "A folder name can't hold “/”."},
        {".", "A folder name can't be “.” or “..”."},
        {" .. ", "A folder name can't be “.” or “..”."},
        {"...", ""},
        {"My Clips", "“My Clips” is already here."},
        {"Trips ", "“Trips” is already here."},
    };
    // Read as UTF-8 because the sentences hold curly quotes.
    for (const auto& c : cases)
        EXPECT_EQ(FolderChooserModel::nameProblem(QString::fromUtf8(c.name), here), QString::fromUtf8(c.problem))
            << c.name;
}

// The Library screen in the main window as the application loads it: the real
// QML module offscreen over the app-wide view model with its real library (the
// live file system, files in a temporary folder), driven by real key and mouse
// events.

#include "../library/LibraryTestSupport.h"
#include "LayoutChecks.h"
#include "LibraryScreenModel.h"
#include "LibraryTableModel.h"
#include "LiveLibraryFileSystem.h"
#include "LiveMediaProber.h"
#include "MainWindowFixture.h"
#include "MediaFixtures.h"
#include "TestSupport.h"
#include "UnhurriedRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace quorvel;

namespace {

class LibraryWindow : public test::MainWindowFixture<test::DiskTempDir> {
protected:
    // A library of three entries whose files are in the temporary folder.
    QList<LibraryEntry> storeThree() {
        const char* titles[] = {"Alpha Clip", "Beta Song", "Gamma Talk"};
        QList<LibraryEntry> entries;
        for (int i = 0; i < 3; ++i) {
            LibraryEntry e;
            e.id = QUuid::createUuid();
            e.title = QString::fromUtf8(titles[i]);
            e.filePath = temp.filePath(e.title + QStringLiteral(".mp4"));
            e.addedAt = Timestamp{double(100 - i)};
            e.channel = i == 1 ? QStringLiteral("Zed") : QStringLiteral("Ann");
            e.sourceURL = QStringLiteral("https://example.com/watch?v=%1").arg(i);
            EXPECT_TRUE(test::writeFile(e.filePath, "media"));
            entries.append(e);
        }
        test::writeLibrary(*files, entries);
        return entries;
    }

    // The main window on the Library screen.
    QQuickWindow* load() { return MainWindowFixture::load(SidebarSelection::library); }

    LibraryScreenModel* model() const {
        QQuickItem* screen = item(QStringLiteral("libraryScreen"));
        return screen ? screen->property("model").value<LibraryScreenModel*>() : nullptr;
    }
    QStringList rowTitles() const {
        QStringList out;
        for (const QUuid& id : model()->rows())
            if (const IndexedEntry* e = vm->library()->find(id)) out.append(e->entry.title);
        return out;
    }
    // The cell the table shows for `title` in `column` (cells it keeps for reuse are hidden).
    QQuickItem* cellOf(const QString& title, int column) const {
        const int row = int(rowTitles().indexOf(title));
        std::function<QQuickItem*(QQuickItem*)> find = [&](QQuickItem* at) -> QQuickItem* {
            // The cell shows that entry already: a cell being refilled after a sort may not yet.
            if (at->objectName().startsWith(QLatin1StringView("libraryCell")) && at->isVisible() &&
                at->property("row").toInt() == row && at->property("column").toInt() == column &&
                at->property("title").toString() == title)
                return at;
            for (QQuickItem* child : at->childItems())
                if (QQuickItem* found = find(child)) return found;
            return nullptr;
        };
        return find(window->contentItem());
    }
};

}  // namespace

TEST_F(LibraryWindow, SearchSortMenuAndRemove) {
    const QList<LibraryEntry> stored = storeThree();
    ASSERT_TRUE(load());
    QQuickItem* screen = item(QStringLiteral("libraryScreen"));
    ASSERT_TRUE(screen && screen->isVisible());
    ASSERT_TRUE(model());
    QQuickItem* table = item(QStringLiteral("libraryTable"));
    ASSERT_TRUE(table && table->isVisible());
    EXPECT_FALSE(item(QStringLiteral("libraryEmptyState"))->isVisible());
    EXPECT_EQ(rowTitles(),
              (QStringList{QStringLiteral("Alpha Clip"), QStringLiteral("Beta Song"), QStringLiteral("Gamma Talk")}));
    ASSERT_TRUE(test::waitUntil([&] { return cellOf(QStringLiteral("Beta Song"), 1) != nullptr; }));
    EXPECT_EQ(cellOf(QStringLiteral("Beta Song"), 1)->property("display").toString(), "Zed");
    EXPECT_EQ(item(QStringLiteral("libraryCount"))->property("text").toString(), "3 items");
    const QImage picture = window->grabWindow();
    ASSERT_FALSE(picture.isNull());
    QDir().mkpath(test::buildDir() + QStringLiteral("/screenshots"));
    picture.save(test::buildDir() + QStringLiteral("/screenshots/library.png"));

    // Typing in the search field narrows the rows at each key.
    ASSERT_TRUE(click(QStringLiteral("librarySearchField")));
    type(QStringLiteral("ta"));
    EXPECT_EQ(rowTitles(), (QStringList{QStringLiteral("Beta Song"), QStringLiteral("Gamma Talk")}));
    type(QStringLiteral("lk"));
    EXPECT_EQ(rowTitles(), QStringList{QStringLiteral("Gamma Talk")});
    EXPECT_EQ(item(QStringLiteral("libraryCount"))->property("text").toString(), "1 item");
    ASSERT_TRUE(click(QStringLiteral("clearLibrarySearch")));
    EXPECT_EQ(rowTitles().size(), 3);

    // The Title header sorts by title, then turns the order around; Channel sorts by channel.
    ASSERT_TRUE(click(QStringLiteral("libraryHeader1")));
    EXPECT_EQ(rowTitles(),
              (QStringList{QStringLiteral("Alpha Clip"), QStringLiteral("Gamma Talk"), QStringLiteral("Beta Song")}));
    ASSERT_TRUE(click(QStringLiteral("libraryHeader0")));
    ASSERT_TRUE(click(QStringLiteral("libraryHeader0")));
    EXPECT_EQ(rowTitles(),
              (QStringList{QStringLiteral("Gamma Talk"), QStringLiteral("Beta Song"), QStringLiteral("Alpha Clip")}));

    // A right click on a row opens the menu of that entry, once the sorted table is
    // laid out (the frame after the cell shows the entry polishes first).
    ASSERT_TRUE(test::waitUntil([&] { return cellOf(QStringLiteral("Beta Song"), 2) != nullptr; }));
    int frames = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, [&] { ++frames; });
    window->update();
    ASSERT_TRUE(test::waitUntil([&] { return frames >= 1; }));
    ASSERT_TRUE(click(cellOf(QStringLiteral("Beta Song"), 2), Qt::RightButton));
    QQuickItem* menu = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        QObject* found = window->findChild<QObject*>(QStringLiteral("libraryMenu"));
        return found && found->property("opened").toBool();
    }));
    menu = item(QStringLiteral("menuPlay"));
    ASSERT_TRUE(menu);
    EXPECT_TRUE(item(QStringLiteral("menuPlay"))->isVisible());
    EXPECT_TRUE(item(QStringLiteral("menuDownloadAgain"))->isVisible());
    EXPECT_FALSE(item(QStringLiteral("menuLocate"))->isVisible());
    EXPECT_TRUE(item(QStringLiteral("menuCopyLink"))->isEnabled());
    ASSERT_EQ(model()->menuEntries().size(), 1);
    EXPECT_EQ(model()->menuEntries().front().title, "Beta Song");

    // "Remove from Library" takes the entry away and leaves its file.
    ASSERT_TRUE(click(QStringLiteral("menuRemove")));
    ASSERT_TRUE(test::waitUntil([&] { return rowTitles().size() == 2; }));
    EXPECT_FALSE(rowTitles().contains(QStringLiteral("Beta Song")));
    EXPECT_EQ(vm->library()->entries().size(), 2);
    EXPECT_TRUE(QFileInfo::exists(stored[1].filePath));

    // The keyboard: Ctrl+A selects every row, Delete asks to trash them, Escape says no.
    table->forceActiveFocus();
    QTest::keySequence(window, QKeySequence::SelectAll);
    EXPECT_EQ(model()->selectedCount(), 2);
    QTest::keyClick(window, Qt::Key_Delete);
    QObject* confirmation = window->findChild<QObject*>(QStringLiteral("trashConfirmation"));
    ASSERT_TRUE(confirmation);
    ASSERT_TRUE(test::waitUntil([&] { return confirmation->property("opened").toBool(); }));
    EXPECT_EQ(confirmation->property("title").toString(), "Move 2 files to the Trash?");
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return !model()->trashPending(); }));
    EXPECT_EQ(vm->library()->entries().size(), 2);

    // Leaving the screen and coming back starts afresh.
    vm->setSelection(SidebarSelection::queue);
    vm->setSelection(SidebarSelection::library);
    EXPECT_EQ(model()->selectedCount(), 0);
    EXPECT_EQ(model()->sortOrder().front().column, LibrarySort::Column::added);
}

TEST_F(LibraryWindow, AnEmptyLibraryLeadsToANewDownload) {
    test::writeLibrary(*files, {});
    ASSERT_TRUE(load());
    EXPECT_TRUE(item(QStringLiteral("libraryEmptyState"))->isVisible());
    EXPECT_EQ(item(QStringLiteral("libraryEmptyTitle"))->property("text").toString(), "Your library is empty");
    ASSERT_TRUE(click(QStringLiteral("libraryEmptyAction")));
    EXPECT_EQ(vm->selection(), SidebarSelection::newDownload);
}

TEST_F(LibraryWindow, EveryColumnDrawsItsText) {
    // One entry with every value known, one with none of them.
    LibraryEntry known;
    known.id = QUuid::createUuid();
    known.title = QStringLiteral("Known Everything");
    known.filePath = temp.filePath(QStringLiteral("known.mp4"));
    known.addedAt = Timestamp{1700000000};
    known.channel = QStringLiteral("Studio Channel");
    known.site = QStringLiteral("video.example");
    known.duration = 754;
    known.fileSize = 3 * 1024 * 1024;
    LibraryEntry unknown;
    unknown.id = QUuid::createUuid();
    unknown.title = QStringLiteral("Known Nothing");
    unknown.filePath = temp.filePath(QStringLiteral("unknown.mp4"));
    unknown.addedAt = Timestamp{1600000000};
    for (const LibraryEntry& e : {known, unknown}) ASSERT_TRUE(test::writeFile(e.filePath, "media"));
    ASSERT_FALSE(LiveLibraryFileSystem().setTags({QStringLiteral("Family")}, known.filePath));
    test::writeLibrary(*files, {known, unknown});
    ASSERT_TRUE(load());
    ASSERT_TRUE(test::waitUntil([&] { return !vm->library()->tagsByID().isEmpty(); }));

    const QStringList knownTexts{QStringLiteral("Studio Channel"), QStringLiteral("video.example"),
                                 QStringLiteral("Family"), QStringLiteral("12:34"), QStringLiteral("3 MB")};
    for (const auto& [title, expected] :
         {std::pair{known.title, knownTexts},
          std::pair{unknown.title, QStringList{QStringLiteral("\u2013"), QStringLiteral("\u2013"), QString(),
                                               QStringLiteral("\u2013"), QStringLiteral("\u2013")}}}) {
        SCOPED_TRACE(title.toStdString());
        ASSERT_TRUE(test::waitUntil([&] {
            QQuickItem* tags = cellOf(title, LibraryTableModel::TagsColumn);
            return tags && tags->property("display").toString() == expected[2];
        }));
        ASSERT_TRUE(QQuickTest::qWaitForPolish(window));
        const QImage picture = window->grabWindow();
        for (int column = LibraryTableModel::TitleColumn; column < LibraryTableModel::columnTotal; ++column) {
            SCOPED_TRACE(column);
            QQuickItem* cell = cellOf(title, column);
            ASSERT_TRUE(cell);
            const QString shown = cell->property("display").toString();
            if (column > LibraryTableModel::TitleColumn && column < LibraryTableModel::AddedColumn) {
                EXPECT_EQ(shown, expected[column - 1]);
            }
            if (shown.isEmpty()) continue;  // no tags: nothing to draw
            // The text that shows the value, wherever the cell keeps it.
            QQuickItem* drawn = nullptr;
            const std::function<void(QQuickItem*)> find = [&](QQuickItem* at) {
                if (!drawn && at->inherits("QQuickText") && test::isShown(at) &&
                    at->property("text").toString() == (column == 0 ? title : shown))
                    drawn = at;
                for (QQuickItem* child : at->childItems()) find(child);
            };
            find(cell);
            ASSERT_TRUE(drawn) << "no shown text reads " << shown.toStdString();
            EXPECT_TRUE(test::textIsDrawn(picture, drawn)) << shown.toStdString();
        }
    }
}

// "Add Folder…" names its purpose, starts in the download folder, makes a new
// folder there and takes a folder that has no folders of its own; "Locate…"
// names the entry it relinks.
TEST_F(LibraryWindow, TheFolderAndFileChoosersNameTheirPurposeAndStartWhereTheyShould) {
    const QString downloads = temp.filePath(QStringLiteral("Downloads"));
    const QString clip = test::MediaFixtures::mp4({1, 64, 48});
    ASSERT_FALSE(clip.isEmpty());
    ASSERT_TRUE(QDir().mkpath(downloads + QStringLiteral("/Holiday")));
    ASSERT_TRUE(QFile::copy(clip, downloads + QStringLiteral("/Holiday/beach.mp4")));
    AppSettings settings = AppSettings::defaults();
    settings.downloadDirectory = downloads;
    files->saveSettings(settings).get();
    LibraryEntry gone;
    gone.id = QUuid::createUuid();
    gone.title = QStringLiteral("Holiday video");
    gone.filePath = temp.filePath(QStringLiteral("Moved/holiday.mp4"));
    gone.addedAt = Timestamp{100};
    test::writeLibrary(*files, {gone});
    // Files are probed by the real ffprobe.
    ASSERT_TRUE(MainWindowFixture::load(SidebarSelection::library, [&](AppViewModel::Dependencies& deps) {
        deps.library = std::make_unique<LibraryService>(
            files, std::make_shared<LiveLibraryFileSystem>(),
            std::make_shared<LiveMediaProber>(nullptr, std::make_shared<test::UnhurriedRunner>()), executor);
    }));

    ASSERT_TRUE(click(QStringLiteral("addFolderButton")));
    QObject* chooser = window->findChild<QObject*>(QStringLiteral("addFolderDialog"));
    ASSERT_TRUE(chooser);
    ASSERT_TRUE(test::waitUntil([&] { return chooser->property("opened").toBool(); }));
    EXPECT_EQ(text(QStringLiteral("folderChooserTitle")), "Add Folder to Library");
    ASSERT_TRUE(test::waitUntil([&] { return text(QStringLiteral("folderChooserPath")) == downloads; }));

    // A new folder is made where the chooser stands, and shown.
    ASSERT_TRUE(click(QStringLiteral("newFolderName")));
    type(QStringLiteral("Imports"));
    ASSERT_TRUE(click(QStringLiteral("newFolderButton")));
    ASSERT_TRUE(test::waitUntil([&] { return text(QStringLiteral("folderChooserPath")) == downloads + "/Imports"; }));
    EXPECT_TRUE(QFileInfo(downloads + QStringLiteral("/Imports")).isDir());

    // Back up, into "Holiday" (no folders in it), and Add: its clip joins the library.
    ASSERT_TRUE(click(QStringLiteral("folderChooserUp")));
    ASSERT_TRUE(test::waitUntil([&] { return text(QStringLiteral("folderChooserPath")) == downloads; }));
    QQuickItem* holiday = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        holiday = item(QStringLiteral("folderChooserRow0"));
        return holiday && holiday->property("name") == QStringLiteral("Holiday");
    }));
    ASSERT_TRUE(QQuickTest::qWaitForPolish(window));
    QTest::mouseDClick(window, Qt::LeftButton, {},
                       holiday->mapToScene(QPointF(holiday->width() / 2, holiday->height() / 2)).toPoint());
    ASSERT_TRUE(test::waitUntil([&] { return text(QStringLiteral("folderChooserPath")) == downloads + "/Holiday"; }));
    ASSERT_TRUE(click(QStringLiteral("folderChooserAccept")));
    ASSERT_TRUE(test::waitUntil([&] { return vm->library()->entries().size() == 2; }, std::chrono::minutes(2)));
    EXPECT_EQ(vm->library()->entries().front().title, QStringLiteral("beach"));

    // Locate… on the entry whose file moved: the dialog says which entry.
    ASSERT_TRUE(test::waitUntil([&] { return cellOf(gone.title, 0) != nullptr; }));
    ASSERT_TRUE(click(cellOf(gone.title, 0), Qt::RightButton));
    ASSERT_TRUE(test::waitUntil([&] {
        QObject* menu = window->findChild<QObject*>(QStringLiteral("libraryMenu"));
        return menu && menu->property("opened").toBool();
    }));
    ASSERT_TRUE(click(QStringLiteral("menuLocate")));
    QObject* locate = window->findChild<QObject*>(QStringLiteral("locateDialog"));
    ASSERT_TRUE(locate);
    ASSERT_TRUE(test::waitUntil([&] { return locate->property("visible").toBool(); }));
    EXPECT_EQ(locate->property("title").toString(), "Locate “Holiday video”");
    ASSERT_TRUE(test::waitUntil([&] { return item(QStringLiteral("dialogTitleBarLabel")) != nullptr; }));
    EXPECT_EQ(text(QStringLiteral("dialogTitleBarLabel")), "Locate “Holiday video”") << "shown at the top";
}

// An import under way shows how far it is in the filter bar; its Cancel stops it.
TEST_F(LibraryWindow, AnImportShowsItsCountAndStopsOnCancel) {
    auto held = std::make_shared<test::HeldProber>();
    const QString folder = temp.filePath(QStringLiteral("Many"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(test::writeFile(folder + QStringLiteral("/clip%1.mp4").arg(i), "media"));
    test::writeLibrary(*files, {});
    ASSERT_TRUE(MainWindowFixture::load(SidebarSelection::library, [&](AppViewModel::Dependencies& deps) {
        deps.library =
            std::make_unique<LibraryService>(files, std::make_shared<LiveLibraryFileSystem>(), held, executor);
    }));
    window->resize(window->minimumSize());
    EXPECT_FALSE(item(QStringLiteral("importProgress"))->isVisible());

    model()->importFiles({QUrl::fromLocalFile(folder)});
    ASSERT_TRUE(test::waitUntil([&] { return text(QStringLiteral("importProgressText")) == "Importing 0 of 5"; }));
    held->release(2);
    ASSERT_TRUE(test::waitUntil([&] { return text(QStringLiteral("importProgressText")) == "Importing 2 of 5"; }));
    ASSERT_TRUE(QQuickTest::qWaitForPolish(window));
    EXPECT_TRUE(test::textIsDrawn(window->grabWindow(), item(QStringLiteral("importProgressText"))));
    EXPECT_EQ(test::cutOff(item(QStringLiteral("cancelImportButton"))), QString());
    EXPECT_TRUE(item(QStringLiteral("addFolderButton"))->isEnabled()) << "another import waits its turn";

    ASSERT_TRUE(click(QStringLiteral("cancelImportButton")));
    ASSERT_TRUE(test::waitUntil([&] { return !item(QStringLiteral("importProgress"))->isVisible(); }));
    EXPECT_EQ(vm->library()->entries().size(), 2) << "what was added stays";
    EXPECT_FALSE(model()->hasNotice());
}

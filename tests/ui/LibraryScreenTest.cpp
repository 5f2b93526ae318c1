// The Library screen in the main window as the application loads it: the real
// QML module offscreen over the app-wide view model with its real library (the
// live file system, files in a temporary folder), driven by real key and mouse
// events.

#include "../library/LibraryTestSupport.h"
#include "FakeLauncher.h"
#include "FolderChooserModel.h"
#include "LayoutChecks.h"
#include "LibraryScreenModel.h"
#include "LibraryTableModel.h"
#include "LiveLibraryFileSystem.h"
#include "LiveMediaProber.h"
#include "MainWindowFixture.h"
#include "MediaFixtures.h"
#include "RealValues.h"
#include "SourceSite.h"
#include "TestSupport.h"
#include "UnhurriedRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QWheelEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

class LibraryWindow : public test::MainWindowFixture<test::DiskTempDir> {
protected:
    // A library of three entries whose files are in the temporary folder, every
    // column known: 11.8 MB, 27.1 KB and 1.9 GB, a length over an hour, added today.
    QList<LibraryEntry> storeThree() {
        const char* titles[] = {"Alpha Clip", "Beta Song", "Gamma Talk"};
        const char* links[] = {"http://127.0.0.1:8000/alpha.mp4",
                               "https://media.conservatoire-recordings.example.org/sounds/beta",
                               "https://videos.example-conference.org/w/gamma"};
        const qint64 sizes[] = {test::real::elevenPointEightMB, test::real::twentySevenPointOneKB,
                                test::real::onePointNineGB};
        const double lengths[] = {4127, 3, 8049};
        QList<LibraryEntry> entries;
        for (int i = 0; i < 3; ++i) {
            LibraryEntry e;
            e.id = QUuid::createUuid();
            e.title = QString::fromUtf8(titles[i]);
            e.filePath = temp.filePath(e.title + QStringLiteral(".mp4"));
            e.addedAt = test::real::minutesAgo(10 * i);
            e.channel = i == 1 ? QStringLiteral("Zed") : QStringLiteral("Ann");
            e.sourceURL = QString::fromLatin1(links[i]);
            e.site = SourceSite::host(*e.sourceURL);
            e.duration = lengths[i];
            e.fileSize = sizes[i];
            if (i != 1) e.height = i == 0 ? 1080 : 2160;
            EXPECT_TRUE(test::writeFile(e.filePath, "media"));
            entries.append(e);
        }
        test::writeLibrary(*files, entries);
        return entries;
    }

    // What opening and showing files reaches instead of the desktop.
    std::shared_ptr<test::FakeLauncher> launcher = std::make_shared<test::FakeLauncher>();

    // The main window on the Library screen; its files probed for real with ffprobe.
    QQuickWindow* load() {
        QQuickWindow* loaded =
            MainWindowFixture::load(SidebarSelection::library, [this](AppViewModel::Dependencies& deps) {
                deps.library = std::make_unique<LibraryService>(
                    files, std::make_shared<LiveLibraryFileSystem>(),
                    std::make_shared<LiveMediaProber>(nullptr, std::make_shared<test::UnhurriedRunner>()), executor);
            });
        if (loaded && model()) model()->setLauncher(launcher);
        return loaded;
    }
    // Shows another destination, then the Library again: a new screen.
    void showAgain() {
        vm->setSelection(SidebarSelection::queue);
        vm->setSelection(SidebarSelection::library);
        ASSERT_TRUE(model());
        model()->setLauncher(launcher);
    }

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
    // The table's column of that title; -1, and a failure, for none.
    static int columnTitled(const QString& title) {
        const qsizetype column = LibraryScreenModel::columnTitles().indexOf(title);
        if (column < 0) ADD_FAILURE() << "no column titled " << title.toStdString();
        return int(column);
    }
    static QString headerTitled(const QString& title) {
        return QStringLiteral("libraryHeader%1").arg(columnTitled(title));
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
    // A part of the screen shown now (one left behind may not be deleted yet).
    QObject* screenPart(const QString& name) const {
        QQuickItem* screen = item(QStringLiteral("libraryScreen"));
        return screen ? screen->findChild<QObject*>(name) : nullptr;
    }
    // The context menu of the entry's row, opened with a right click on its title
    // where the table draws it: once an import's progress line has gone, as its
    // going moves the table up, and the table is laid out. The menu must be that
    // entry's.
    bool openMenuOn(const QString& title) {
        if (!test::waitUntil([&] { return model()->importProgressText().isEmpty(); })) return false;
        // Settled: the row stands where it stood at the last look.
        std::optional<QPointF> at;
        if (!test::waitUntil([&] {
                QQuickItem* cell = cellOf(title, 0);
                const std::optional<QPointF> now =
                    cell ? std::optional<QPointF>(cell->mapToScene(QPointF(0, 0))) : std::nullopt;
                const bool settled = now && now == at;
                at = now;
                return settled;
            }))
            return false;
        QObject* menu = screenPart(QStringLiteral("libraryMenu"));
        if (!menu || !QQuickTest::qWaitForPolish(window) || !click(cellOf(title, 0), Qt::RightButton)) return false;
        if (!test::waitUntil([&] { return menu->property("opened").toBool(); })) return false;
        const QList<LibraryEntry>& entries = model()->menuEntries();
        return entries.size() == 1 && entries.front().title == title;
    }
    // "New Tag…" of the Tags submenu in the entry's menu.
    bool chooseNewTag(const QString& title) {
        if (!openMenuOn(title)) return false;
        QObject* tags = screenPart(QStringLiteral("menuTags"));
        if (!tags || !QMetaObject::invokeMethod(tags, "open")) return false;
        return test::waitUntil([&] { return tags->property("opened").toBool(); }) &&
               click(QStringLiteral("menuNewTag"));
    }
    QString secondLineOf(const QString& title) const {
        QQuickItem* cell = cellOf(title, 0);
        return cell ? cell->property("secondLine").toString() : QStringLiteral("?");
    }
    // Waits for the dialog to show, then answers it as a user choosing `choice`
    // would: the choice made, the dialog accepted and closed.
    bool accept(const QString& dialogName, const char* property, const QUrl& choice) {
        QObject* dialog = screenPart(dialogName);
        if (!dialog || !test::waitUntil([&] { return dialog->property("visible").toBool(); })) return false;
        dialog->setProperty(property, choice);
        return QMetaObject::invokeMethod(dialog, "accepted") && QMetaObject::invokeMethod(dialog, "close");
    }
    // Takes `folder` in the folder chooser that has opened, as if gone to and
    // chosen there.
    bool chooseFolder(const QString& chooserName, const QString& folder) {
        QObject* chooser = screenPart(chooserName);
        if (!chooser || !test::waitUntil([&] { return chooser->property("opened").toBool(); })) return false;
        auto* folders = chooser->property("model").value<FolderChooserModel*>();
        if (!folders) return false;
        folders->start(folder);
        return test::waitUntil([&] { return text(QStringLiteral("folderChooserPath")) == folder; }) &&
               click(QStringLiteral("folderChooserAccept"));
    }
    const LibraryEntry* entryTitled(const QString& title) const {
        for (const LibraryEntry& e : vm->library()->entries())
            if (e.title == title) return &e;
        return nullptr;
    }
};

// The trash of a data folder of the test's own, on the same disk.
class LibraryWindowWithTrash : public LibraryWindow {
protected:
    QByteArray savedHome = qgetenv("HOME"), savedData = qgetenv("XDG_DATA_HOME");
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        qputenv("HOME", temp.path().toUtf8());
        qputenv("XDG_DATA_HOME", temp.filePath(QStringLiteral("data")).toUtf8());
    }
    void TearDown() override {
        LibraryWindow::TearDown();
        qputenv("HOME", savedHome);
        savedData.isNull() ? qunsetenv("XDG_DATA_HOME") : qputenv("XDG_DATA_HOME", savedData);
    }
};

}  // namespace

TEST_F(LibraryWindow, OpeningShowingAndLocatingFromTheWindow) {
    const QList<LibraryEntry> stored = storeThree();
    ASSERT_TRUE(load());
    const QUrl alpha = QUrl::fromLocalFile(stored[0].filePath);

    // The menu's Play and Preview open the file, Show in File Manager shows it.
    ASSERT_TRUE(openMenuOn(QStringLiteral("Alpha Clip")));
    ASSERT_TRUE(click(QStringLiteral("menuPlay")));
    ASSERT_TRUE(test::waitUntil([&] { return launcher->opened().size() == 1; }));
    ASSERT_TRUE(openMenuOn(QStringLiteral("Alpha Clip")));
    ASSERT_TRUE(click(QStringLiteral("menuPreview")));
    ASSERT_TRUE(test::waitUntil([&] { return launcher->opened().size() == 2; }));
    ASSERT_TRUE(openMenuOn(QStringLiteral("Alpha Clip")));
    ASSERT_TRUE(click(QStringLiteral("menuReveal")));
    ASSERT_TRUE(test::waitUntil([&] { return launcher->revealed().size() == 1; }));
    EXPECT_EQ(launcher->revealed().front(), alpha);

    // A double click on a row opens its file.
    QQuickItem* beta = cellOf(QStringLiteral("Beta Song"), 2);
    ASSERT_TRUE(beta);
    QTest::mouseDClick(window, Qt::LeftButton, {},
                       beta->mapToScene(QPointF(beta->width() / 2, beta->height() / 2)).toPoint());
    ASSERT_TRUE(test::waitUntil([&] { return launcher->opened().size() == 3; }));
    EXPECT_EQ(launcher->opened(), (QList<QUrl>{alpha, alpha, QUrl::fromLocalFile(stored[1].filePath)}));

    // The files are looked at each time the screen is shown: one moved meanwhile is marked.
    const QString moved = temp.filePath(QStringLiteral("moved/Gamma Talk.mp4"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(moved).absolutePath()));
    vm->setSelection(SidebarSelection::queue);
    ASSERT_TRUE(QFile::rename(stored[2].filePath, moved));
    showAgain();
    ASSERT_TRUE(test::waitUntil([&] { return secondLineOf(QStringLiteral("Gamma Talk")) == "Moved or deleted"; }));

    // Locate…: a text file is refused with a notice, the moved video is taken.
    const QString notes = temp.filePath(QStringLiteral("moved/notes.txt"));
    ASSERT_TRUE(test::writeFile(notes, "not a video"));
    ASSERT_TRUE(openMenuOn(QStringLiteral("Gamma Talk")));
    ASSERT_TRUE(click(QStringLiteral("menuLocate")));
    ASSERT_TRUE(accept(QStringLiteral("locateDialog"), "selectedFile", QUrl::fromLocalFile(notes)));
    QObject* notice = screenPart(QStringLiteral("libraryNotice"));
    ASSERT_TRUE(notice);
    ASSERT_TRUE(test::waitUntil([&] { return notice->property("visible").toBool(); }));
    EXPECT_EQ(notice->property("title").toString(), "Not an Audio or Video File");
    EXPECT_EQ(entryTitled(QStringLiteral("Gamma Talk"))->filePath, stored[2].filePath);
    model()->dismissNotice();
    ASSERT_TRUE(openMenuOn(QStringLiteral("Gamma Talk")));
    ASSERT_TRUE(click(QStringLiteral("menuLocate")));
    ASSERT_TRUE(accept(QStringLiteral("locateDialog"), "selectedFile", QUrl::fromLocalFile(moved)));
    ASSERT_TRUE(test::waitUntil([&] { return secondLineOf(QStringLiteral("Gamma Talk")) != "Moved or deleted"; }));
    EXPECT_EQ(entryTitled(QStringLiteral("Gamma Talk"))->filePath, moved);
}

TEST_F(LibraryWindowWithTrash, AddingTaggingAndTrashingFromTheWindow) {
    const QList<LibraryEntry> stored = storeThree();
    ASSERT_TRUE(load());
    const QString clip = test::MediaFixtures::mp4({1, 64, 48});
    ASSERT_FALSE(clip.isEmpty());
    const auto copyOf = [&](const QString& name) {
        const QString to = temp.filePath(name);
        QDir().mkpath(QFileInfo(to).absolutePath());
        EXPECT_TRUE(QFile::copy(clip, to));
        return to;
    };

    // "Add Files…" and "Add Folder…" add what their dialogs were given.
    const QString picked = copyOf(QStringLiteral("picked/Picked Clip.mp4"));
    ASSERT_TRUE(click(QStringLiteral("addFilesButton")));
    ASSERT_TRUE(accept(QStringLiteral("addFilesDialog"), "selectedFile", QUrl::fromLocalFile(picked)));
    ASSERT_TRUE(test::waitUntil([&] { return entryTitled(QStringLiteral("Picked Clip")) != nullptr; }, 60s));
    copyOf(QStringLiteral("folder/inner/Folder Clip.mp4"));
    ASSERT_TRUE(click(QStringLiteral("addFolderButton")));
    ASSERT_TRUE(chooseFolder(QStringLiteral("addFolderDialog"), temp.filePath(QStringLiteral("folder"))));
    ASSERT_TRUE(test::waitUntil([&] { return entryTitled(QStringLiteral("Folder Clip")) != nullptr; }, 60s));

    // A file dropped on the screen is added.
    const QString dropped = copyOf(QStringLiteral("dropped/Dropped Clip.mp4"));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(dropped)});
    const QPointF at = item(QStringLiteral("libraryScreen"))->mapToScene(QPointF(100, 100));
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    ASSERT_TRUE(test::waitUntil([&] { return entryTitled(QStringLiteral("Dropped Clip")) != nullptr; }, 60s));

    // The Tags submenu's "New Tag…": the dialog tags the file with what was typed.
    ASSERT_TRUE(chooseNewTag(QStringLiteral("Alpha Clip")));
    QObject* newTag = screenPart(QStringLiteral("newTagDialog"));
    ASSERT_TRUE(newTag);
    ASSERT_TRUE(test::waitUntil([&] { return newTag->property("opened").toBool(); }));
    ASSERT_TRUE(click(QStringLiteral("newTagName")));
    type(QStringLiteral("Keep"));
    ASSERT_TRUE(click(QStringLiteral("newTagAdd")));
    ASSERT_TRUE(test::waitUntil(
        [&] { return LiveLibraryFileSystem().tags(stored[0].filePath) == QStringList{QStringLiteral("Keep")}; }));

    // "Move to Trash…" asks, and its button moves the file to the trash.
    ASSERT_TRUE(openMenuOn(QStringLiteral("Beta Song")));
    ASSERT_TRUE(click(QStringLiteral("menuTrash")));
    QObject* confirmation = screenPart(QStringLiteral("trashConfirmation"));
    ASSERT_TRUE(confirmation);
    ASSERT_TRUE(test::waitUntil([&] { return confirmation->property("opened").toBool(); }));
    ASSERT_TRUE(click(QStringLiteral("trashConfirm")));
    ASSERT_TRUE(test::waitUntil([&] { return entryTitled(QStringLiteral("Beta Song")) == nullptr; }));
    EXPECT_FALSE(QFileInfo::exists(stored[1].filePath));
}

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
    ASSERT_TRUE(click(headerTitled(QStringLiteral("Channel"))));
    EXPECT_EQ(rowTitles(),
              (QStringList{QStringLiteral("Alpha Clip"), QStringLiteral("Gamma Talk"), QStringLiteral("Beta Song")}));
    ASSERT_TRUE(click(headerTitled(QStringLiteral("Title"))));
    ASSERT_TRUE(click(headerTitled(QStringLiteral("Title"))));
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
    QObject* confirmation = screenPart(QStringLiteral("trashConfirmation"));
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

    // What the cells of each column say, by its title; the title's cell and the
    // date are drawn whatever they say.
    const QHash<QString, QString> knownTexts{
        {QStringLiteral("Channel"), QStringLiteral("Studio Channel")},
        {QStringLiteral("Site"), QStringLiteral("video.example")},
        {QStringLiteral("Tags"), QStringLiteral("Family")},
        {QStringLiteral("Length"), QStringLiteral("12:34")},
        {QStringLiteral("Size"), QStringLiteral("3 MB")},
    };
    const QHash<QString, QString> unknownTexts{
        {QStringLiteral("Channel"), QStringLiteral("\u2013")},
        {QStringLiteral("Site"), QStringLiteral("\u2013")},
        {QStringLiteral("Tags"), QString()},
        {QStringLiteral("Length"), QStringLiteral("\u2013")},
        {QStringLiteral("Size"), QStringLiteral("\u2013")},
    };
    const QStringList columnTitles = LibraryScreenModel::columnTitles();
    for (const auto& [title, expected] : {std::pair{known.title, knownTexts}, std::pair{unknown.title, unknownTexts}}) {
        SCOPED_TRACE(title.toStdString());
        ASSERT_TRUE(test::waitUntil([&] {
            QQuickItem* tags = cellOf(title, columnTitled(QStringLiteral("Tags")));
            return tags && tags->property("display").toString() == expected.value(QStringLiteral("Tags"));
        }));
        ASSERT_TRUE(QQuickTest::qWaitForPolish(window));
        const QImage picture = window->grabWindow();
        for (int column = 0; column < columnTitles.size(); ++column) {
            SCOPED_TRACE(columnTitles[column].toStdString());
            QQuickItem* cell = cellOf(title, column);
            ASSERT_TRUE(cell);
            const QString shown = cell->property("display").toString();
            if (expected.contains(columnTitles[column])) {
                EXPECT_EQ(shown, expected[columnTitles[column]]);
            }
            if (shown.isEmpty()) continue;  // no tags: nothing to draw
            // The text that shows the value, wherever the cell keeps it.
            QQuickItem* drawn = nullptr;
            const std::function<void(QQuickItem*)> find = [&](QQuickItem* at) {
                if (!drawn && at->inherits("QQuickText") && test::isShown(at) &&
                    at->property("text").toString() == (column == LibraryTableModel::titleColumn ? title : shown))
                    drawn = at;
                for (QQuickItem* child : at->childItems()) find(child);
            };
            find(cell);
            ASSERT_TRUE(drawn) << "no shown text reads " << shown.toStdString();
            EXPECT_TRUE(test::textIsDrawn(picture, drawn)) << shown.toStdString();
        }
    }

    // The pointer resting on a title shows where its file is.
    QQuickItem* title = cellOf(known.title, LibraryTableModel::titleColumn);
    ASSERT_TRUE(title);
    QTest::mouseMove(window, title->mapToScene(QPointF(title->width() / 2, title->height() / 2)).toPoint());
    const std::function<bool(QQuickItem*)> tipShown = [&](QQuickItem* at) {
        if (at->inherits("QQuickText") && test::isShown(at) && at->property("text").toString() == known.filePath)
            return true;
        for (QQuickItem* child : at->childItems())
            if (tipShown(child)) return true;
        return false;
    };
    EXPECT_TRUE(test::waitUntil([&] { return tipShown(window->contentItem()); }));
}

// In a 12-point font (qt6ct's), sizes, lengths and dates show whole with
// their units at every window size, and so does a short site such as a bare
// address; a header's border dragged with the mouse makes its column wider,
// and narrower only as far as its values stay whole.
TEST_F(LibraryWindow, ValuesKeepTheirUnitsInALargeFontAndHeaderBordersDrag) {
    const QFont desktopFont = QGuiApplication::font();
    const auto restore = qScopeGuard([&] { QGuiApplication::setFont(desktopFont); });
    QFont large = desktopFont;
    large.setPointSizeF(12);
    QGuiApplication::setFont(large);
    storeThree();
    ASSERT_TRUE(load());
    ASSERT_TRUE(
        test::waitUntil([&] { return cellOf(QStringLiteral("Gamma Talk"), columnTitled(QStringLiteral("Added"))); }));
    // The columns whose values keep their units: sizes, lengths and dates among them.
    QList<int> whole;
    QStringList wholeTitles;
    for (int column = 0; column < LibraryTableModel::columns().size(); ++column) {
        if (!LibraryTableModel::columns()[column].keepsValuesWhole) continue;
        whole.append(column);
        wholeTitles.append(LibraryTableModel::columns()[column].title);
    }
    for (const char* title : {"Length", "Size", "Added"})
        EXPECT_TRUE(wholeTitles.contains(QString::fromUtf8(title))) << title;

    // Each shown text of a cell in `column`, and whether it is shortened.
    const auto shortened = [&](int column) {
        QStringList found;
        for (const QString& title : rowTitles()) {
            QQuickItem* cell = cellOf(title, column);
            if (!cell) continue;
            const std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
                if (at->inherits("QQuickText") && test::isShown(at) && at->property("truncated").toBool())
                    found << at->property("text").toString();
                for (QQuickItem* child : at->childItems()) walk(child);
            };
            walk(cell);
        }
        return found;
    };
    const auto columnWidth = [&](int column) {
        QQuickItem* cell = cellOf(QStringLiteral("Alpha Clip"), column);
        return cell ? cell->width() : -1.0;
    };
    for (const QSize size : {QSize(1040, 680), QSize(900, 600), window->minimumSize()}) {
        SCOPED_TRACE(QStringLiteral("%1×%2").arg(size.width()).arg(size.height()).toStdString());
        window->resize(size);
        ASSERT_TRUE(QQuickTest::qWaitForPolish(window));
        // Scrolled to its start and to its end, as a user scrolls the table.
        QQuickItem* table = item(QStringLiteral("libraryTable"));
        for (const bool end : {false, true}) {
            table->setProperty("contentX",
                               end ? std::max(0.0, table->property("contentWidth").toReal() - table->width()) : 0.0);
            ASSERT_TRUE(QQuickTest::qWaitForPolish(window));
            for (const int column : whole) EXPECT_EQ(shortened(column), QStringList()) << column;
            EXPECT_EQ(shortened(columnTitled(QStringLiteral("Site"))).filter(QStringLiteral("127.")), QStringList());
        }
        table->setProperty("contentX", 0.0);
    }

    // The Size column's border, dragged to the right and back past its values.
    window->resize(1040, 680);
    ASSERT_TRUE(QQuickTest::qWaitForPolish(window));
    const int size = columnTitled(QStringLiteral("Size"));
    const auto drag = [&](qreal by) {
        QQuickItem* border = item(QStringLiteral("libraryHeaderBorder%1").arg(size));
        if (!border || !test::isShown(border)) return false;
        const QPoint from = border->mapToScene(QPointF(border->width() / 2, border->height() / 2)).toPoint();
        QTest::mousePress(window, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 10; ++step) QTest::mouseMove(window, from + QPoint(qRound(by * step / 10), 0));
        QTest::mouseRelease(window, Qt::LeftButton, {}, from + QPoint(qRound(by), 0));
        return QQuickTest::qWaitForPolish(window);
    };
    const qreal before = columnWidth(size);
    const LibrarySort::Column sortedBy = model()->sortOrder().front().column;
    ASSERT_TRUE(drag(60));
    EXPECT_NEAR(columnWidth(size), before + 60, 1);
    EXPECT_EQ(model()->sortOrder().front().column, sortedBy) << "a drag on the border sorts nothing";
    EXPECT_EQ(item(headerTitled(QStringLiteral("Size")))->width(), columnWidth(size))
        << "the header follows its column";
    ASSERT_TRUE(drag(-300));
    EXPECT_LT(columnWidth(size), before + 60);
    EXPECT_EQ(shortened(size), QStringList()) << "narrower only as far as the values fit";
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
    ASSERT_TRUE(load());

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
    ASSERT_TRUE(test::waitUntil([&] { return secondLineOf(gone.title) == "Moved or deleted"; }));
    // The rows have settled after the import once the new one is drawn.
    ASSERT_TRUE(test::waitUntil([&] { return cellOf(QStringLiteral("beach"), 0) != nullptr; }));
    int frames = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, [&] { ++frames; });
    window->update();
    ASSERT_TRUE(test::waitUntil([&] { return frames >= 1; }));
    ASSERT_TRUE(openMenuOn(gone.title));
    ASSERT_EQ(model()->menuEntries().size(), 1);
    ASSERT_EQ(model()->menuEntries().front().title, gone.title);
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

// A file no longer where it was saved: the notice is acknowledged with its
// default button, or leads to Locate… as the menu does.
TEST_F(LibraryWindow, AMissingFilesNoticeIsAcknowledgedOrLocated) {
    const QList<LibraryEntry> stored = storeThree();
    const QString moved = temp.filePath(QStringLiteral("moved/Gamma Talk.mp4"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(moved).absolutePath()));
    ASSERT_TRUE(QFile::rename(stored[2].filePath, moved));
    ASSERT_TRUE(load());
    ASSERT_TRUE(test::waitUntil([&] { return secondLineOf(QStringLiteral("Gamma Talk")) == "Moved or deleted"; }));
    QObject* alert = screenPart(QStringLiteral("libraryMediaAlert"));
    ASSERT_TRUE(alert);
    const auto doubleClick = [&](const QString& title) {
        QQuickItem* cell = cellOf(title, 2);
        ASSERT_TRUE(cell);
        QTest::mouseDClick(window, Qt::LeftButton, {},
                           cell->mapToScene(QPointF(cell->width() / 2, cell->height() / 2)).toPoint());
        ASSERT_TRUE(test::waitUntil([&] { return alert->property("opened").toBool(); }));
    };

    doubleClick(QStringLiteral("Gamma Talk"));
    EXPECT_EQ(text(QStringLiteral("alertText")),
              "The file for Gamma Talk is no longer where it was saved. It may have "
              "been moved, renamed, or deleted.");
    EXPECT_EQ(text(QStringLiteral("alertDismiss")), "OK");
    EXPECT_TRUE(item(QStringLiteral("alertDismiss"))->hasActiveFocus()) << "the default button";
    ASSERT_TRUE(item(QStringLiteral("alertAction"))->isVisible());
    EXPECT_EQ(text(QStringLiteral("alertAction")), "Locate…");
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return !alert->property("visible").toBool(); }));
    EXPECT_FALSE(model()->locatePending());

    doubleClick(QStringLiteral("Gamma Talk"));
    ASSERT_TRUE(click(QStringLiteral("alertAction")));
    ASSERT_TRUE(accept(QStringLiteral("locateDialog"), "selectedFile", QUrl::fromLocalFile(moved)));
    ASSERT_TRUE(test::waitUntil([&] { return entryTitled(QStringLiteral("Gamma Talk"))->filePath == moved; }));
    EXPECT_FALSE(alert->property("visible").toBool());

    // A file that can't be opened for another reason keeps its own follow-up, which Cancel declines.
    launcher->defaultAnswer = false;
    doubleClick(QStringLiteral("Alpha Clip"));
    EXPECT_EQ(text(QStringLiteral("alertAction")), "Show in File Manager");
    EXPECT_EQ(text(QStringLiteral("alertDismiss")), "Cancel");
}

// Every dialog keeps its title and buttons as far from its edges as its body.
TEST_F(LibraryWindow, EveryDialogKeepsItsTitleAndButtonsClearOfItsEdges) {
    storeThree();
    ASSERT_TRUE(QFile::remove(temp.filePath(QStringLiteral("Beta Song.mp4"))));
    ASSERT_TRUE(load());
    const auto measure = [&](QObject* dialog, const char* name) {
        ASSERT_TRUE(dialog) << name;
        ASSERT_TRUE(test::waitUntil([&] { return dialog->property("opened").toBool(); })) << name;
        ASSERT_TRUE(QQuickTest::qWaitForPolish(window));
        const QStringList crowded = test::crowdedEdges(dialog);
        EXPECT_TRUE(crowded.isEmpty()) << name << ": " << crowded.join(u'\n').toStdString();
        QTest::keyClick(window, Qt::Key_Escape);
        ASSERT_TRUE(test::waitUntil([&] { return !dialog->property("visible").toBool(); })) << name;
    };

    ASSERT_TRUE(openMenuOn(QStringLiteral("Alpha Clip")));
    ASSERT_TRUE(click(QStringLiteral("menuTrash")));
    measure(screenPart(QStringLiteral("trashConfirmation")), "Move to Trash");

    ASSERT_TRUE(chooseNewTag(QStringLiteral("Alpha Clip")));
    measure(screenPart(QStringLiteral("newTagDialog")), "New Tag");

    ASSERT_TRUE(test::waitUntil([&] { return secondLineOf(QStringLiteral("Beta Song")) == "Moved or deleted"; }));
    QQuickItem* beta = cellOf(QStringLiteral("Beta Song"), 2);
    ASSERT_TRUE(beta);
    QTest::mouseDClick(window, Qt::LeftButton, {}, beta->mapToScene(QPointF(beta->width() / 2, 4)).toPoint());
    measure(screenPart(QStringLiteral("libraryMediaAlert")), "Couldn't Complete Action");

    ASSERT_TRUE(click(QStringLiteral("addFolderButton")));
    measure(screenPart(QStringLiteral("addFolderDialog")), "Add Folder to Library");

    QObject* about = window->findChild<QObject*>(QStringLiteral("aboutDialog"));
    ASSERT_TRUE(about && QMetaObject::invokeMethod(about, "open"));
    measure(about, "About");
}

namespace {

// A long library in the window: its table worked with the wheel and the
// scroll bar as a person works it.
class LongLibraryWindow : public LibraryWindow {
protected:
    static constexpr int total = 450;
    static constexpr qreal rowHeight = 40;
    QQuickItem* table = nullptr;
    ulong wheelTime = 0;

    // `total` entries, newest first "Entry 449" down to "Entry 000", of which
    // "Entry 200" alone is audio and alone answers the search "lone".
    bool loadLong() {
        QList<LibraryEntry> entries;
        for (int i = 0; i < total; ++i) {
            LibraryEntry e;
            e.id = QUuid::createUuid();
            e.title = QStringLiteral("Entry %1").arg(i, 3, 10, QLatin1Char('0'));
            e.filePath = temp.filePath(e.title + QStringLiteral(".mp4"));
            e.addedAt = Timestamp{double(1000 + i)};
            if (i == 200) {
                e.kind = LibraryMediaKind::audio;
                e.channel = QStringLiteral("Lone Voice");
            }
            entries.append(e);
        }
        test::writeLibrary(*files, entries);
        if (!load()) return false;
        table = item(QStringLiteral("libraryTable"));
        return table && test::waitUntil([&] { return cellOf(QStringLiteral("Entry 449"), 0) != nullptr; });
    }

    qreal contentY() const { return table->property("contentY").toReal(); }
    bool settled() {
        return test::waitUntil([&] { return !table->property("moving").toBool(); }) &&
               QQuickTest::qWaitForPolish(window);
    }
    // The row at the top of the table's view.
    int topRow() const { return int(std::floor((contentY() + 1) / rowHeight)); }

    // Mouse wheel notches over the middle of the table, downwards.
    bool wheel(int notches) {
        const QPointF at = table->mapToScene(QPointF(table->width() / 2, table->height() / 2));
        for (int i = 0; i < notches; ++i) {
            QWheelEvent event(at, window->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            // A tenth of a second apart, as a hand turns the wheel.
            wheelTime += 100;
            event.setTimestamp(wheelTime);
            QCoreApplication::sendEvent(window, &event);
        }
        return settled();
    }

    QQuickItem* verticalBar() const {
        for (QQuickItem* child : table->childItems())
            if (child->inherits("QQuickScrollBar") && child->property("orientation").toInt() == Qt::Vertical &&
                test::isShown(child))
                return child;
        return nullptr;
    }
    // The scroll bar's handle dragged to the end of its track (or to its start).
    bool dragBar(bool toEnd) {
        QQuickItem* bar = verticalBar();
        auto* handle = bar ? bar->property("contentItem").value<QQuickItem*>() : nullptr;
        if (!handle || !test::isShown(handle) || handle->height() <= 0) return false;
        const QPoint from = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
        const QPoint to = bar->mapToScene(QPointF(bar->width() / 2, toEnd ? bar->height() - 1 : 1)).toPoint();
        QTest::mouseMove(window, from);
        QTest::mousePress(window, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 10; ++step) QTest::mouseMove(window, from + (to - from) * step / 10);
        QTest::mouseRelease(window, Qt::LeftButton, {}, to);
        return settled();
    }

    // The entry's title cell lies wholly in the table's view.
    bool inView(const QString& title) const {
        QQuickItem* cell = cellOf(title, 0);
        return cell && test::sceneRect(table).adjusted(-0.5, -0.5, 0.5, 0.5).contains(test::sceneRect(cell));
    }
    // The entry's row is the first the table's view shows.
    bool onTop(const QString& title) const {
        QQuickItem* cell = cellOf(title, 0);
        return inView(title) && std::abs(test::sceneRect(cell).top() - test::sceneRect(table).top()) < 1;
    }
};

}  // namespace

// After a search, a kind filter or a sort and its undoing, the whole table can
// be scrolled through with the wheel and the scroll bar, and a shorter result
// shows from its top however far down the table was.
TEST_F(LongLibraryWindow, EveryRowCanBeScrolledToAfterEachNewSearchFilterOrSort) {
    ASSERT_TRUE(loadLong());
    const struct {
        const char* name;
        std::function<bool()> narrow;
        std::function<bool()> undo;
        // The row the narrowed table shows first; empty when it keeps every row.
        QString narrowedFirst;
    } cases[] = {
        {"a search cleared with its button",
         [&] {
             if (!click(QStringLiteral("librarySearchField"))) return false;
             type(QStringLiteral("lone"));
             return true;
         },
         [&] { return click(QStringLiteral("clearLibrarySearch")); }, QStringLiteral("Entry 200")},
        {"a search deleted key by key",
         [&] {
             if (!click(QStringLiteral("librarySearchField"))) return false;
             type(QStringLiteral("lone"));
             return true;
         },
         [&] {
             for (int i = 0; i < 4; ++i) QTest::keyClick(window, Qt::Key_Backspace);
             return true;
         },
         QStringLiteral("Entry 200")},
        {"the kind filter", [&] { return click(QStringLiteral("libraryFilterSegment2")); },
         [&] { return click(QStringLiteral("libraryFilterSegment0")); }, QStringLiteral("Entry 200")},
        {"a sort by title", [&] { return click(headerTitled(QStringLiteral("Title"))); },
         [&] { return click(headerTitled(QStringLiteral("Added"))); }, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Well down the table first.
        ASSERT_TRUE(wheel(40));
        const int scrolledTo = topRow();
        EXPECT_GT(scrolledTo, 0) << "the wheel moves the table";

        ASSERT_TRUE(c.narrow());
        ASSERT_TRUE(settled());
        if (!c.narrowedFirst.isEmpty()) {
            ASSERT_EQ(rowTitles(), QStringList{c.narrowedFirst});
            EXPECT_EQ(text(QStringLiteral("libraryCount")), "1 item");
            EXPECT_TRUE(test::waitUntil([&] { return onTop(c.narrowedFirst); })) << "the one row shows at the top";
        }

        ASSERT_TRUE(c.undo());
        ASSERT_TRUE(settled());
        ASSERT_EQ(rowTitles().size(), total);
        const int before = topRow();
        ASSERT_TRUE(wheel(10));
        EXPECT_GT(topRow(), before) << "ten notches of the wheel bring new rows";
        ASSERT_TRUE(verticalBar()) << "the scroll bar is there";
        ASSERT_TRUE(dragBar(true));
        EXPECT_TRUE(test::waitUntil([&] { return inView(rowTitles().last()); })) << "the last row is reached";
        ASSERT_TRUE(dragBar(false));
        EXPECT_TRUE(test::waitUntil([&] { return onTop(rowTitles().first()); })) << "and the first again";
    }
}

// The Library screen's imports: their notices, their progress and their end
// when the screen is left.

#include "LibraryScreenFixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quorvel;
using test::entry;
using test::LibraryScreen;

TEST_F(LibraryScreen, ImportNotices) {
    LibraryEntry known = entry(QStringLiteral("known"), 1);
    make({known});
    auto model = screen();
    QSignalSpy importing(model.get(), &LibraryScreenModel::importingChanged);

    // Only a file already in the library.
    model->importFiles({QUrl::fromLocalFile(known.filePath)});
    EXPECT_TRUE(model->isImporting());
    ASSERT_TRUE(pump([&] { return !model->isImporting(); }));
    EXPECT_EQ(model->noticeTitle(), "Nothing Was Added");
    EXPECT_EQ(model->noticeMessage(), "Those files are already in your library.");
    model->dismissNotice();

    // A folder of unreadable files, and a known file with an unreadable one.
    const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/folder"));
    disk->addFile(QStringLiteral("/folder/broken.mp4"));
    disk->setFolder(folder, {QUrl::fromLocalFile(QStringLiteral("/folder/broken.mp4"))});
    model->importFiles({folder, QUrl::fromLocalFile(known.filePath)});
    ASSERT_TRUE(pump([&] { return !model->isImporting(); }));
    EXPECT_EQ(model->noticeMessage(), "No audio or video files were found that Quorvel can read.");
    model->dismissNotice();

    // Two imports at once: importing until both have ended; one that adds is silent.
    disk->addFile(QStringLiteral("/new.mp4"));
    prober->set(QStringLiteral("/new.mp4"), {LibraryMediaKind::video, 1.0, 720});
    importing.clear();
    model->importFiles({QUrl::fromLocalFile(QStringLiteral("/new.mp4"))});
    model->importFiles({folder});
    EXPECT_EQ(importing.size(), 1);
    ASSERT_TRUE(pump([&] { return !model->isImporting(); }));
    EXPECT_EQ(importing.size(), 2);
    EXPECT_EQ(titles(*model), "new | known");
    EXPECT_EQ(model->noticeMessage(), "No audio or video files were found that Quorvel can read.");

    // Drops: web links alone are refused; files are taken.
    EXPECT_FALSE(model->drop({QUrl(QStringLiteral("https://example.com/watch?v=1"))}));
    EXPECT_FALSE(model->acceptsDrop({QUrl(QStringLiteral("https://example.com/a.mp4"))}));
    EXPECT_TRUE(model->acceptsDrop(
        {QUrl(QStringLiteral("https://example.com/a.mp4")), QUrl::fromLocalFile(QStringLiteral("/x.mp4"))}));
}

// An import under way says how far it is; Cancel stops it, keeps what it
// added and raises no notice.
TEST_F(LibraryScreen, AnImportShowsHowFarItIsAndCanBeCancelled) {
    auto held = std::make_shared<test::HeldProber>();
    probing = held;
    make();
    auto model = screen();
    const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/big"));
    QList<QUrl> files;
    for (const char* name : {"/big/a.mp4", "/big/b.mp4", "/big/c.mp4"}) {
        disk->addFile(QString::fromLatin1(name));
        files.append(QUrl::fromLocalFile(QString::fromLatin1(name)));
    }
    disk->setFolder(folder, files);
    EXPECT_EQ(model->importProgressText(), QString());

    QSignalSpy progress(model.get(), &LibraryScreenModel::importProgressChanged);
    model->importFiles({folder});
    ASSERT_TRUE(pump([&] { return model->importProgressText() == "Importing 0 of 3"; }));
    held->release(1);
    ASSERT_TRUE(pump([&] { return model->importProgressText() == "Importing 1 of 3"; }));
    EXPECT_FALSE(progress.isEmpty());

    model->cancelImport();
    ASSERT_TRUE(pump([&] { return !model->isImporting(); }));
    EXPECT_EQ(model->importProgressText(), QString());
    EXPECT_FALSE(model->hasNotice()) << "the user stopped it: nothing to tell";
    EXPECT_EQ(library().entries().size(), 1) << "what was added stays";

    EXPECT_EQ(LibraryScreenModel::importProgressText(true, {}), "Importing\u2026") << "before the folders are listed";
    EXPECT_EQ(LibraryScreenModel::importProgressText(false, {5, 9}), QString());
}

// Leaving the screen, or closing it, while an import runs: the import ends in
// the library, and nothing reaches the screen that is gone.
TEST_F(LibraryScreen, LeavingDuringAnImport) {
    make();
    disk->addFile(QStringLiteral("/new.mp4"));
    auto model = screen();
    model->importFiles({QUrl::fromLocalFile(QStringLiteral("/new.mp4"))});  // unreadable: would notify
    model->setActive(false);
    EXPECT_FALSE(model->isImporting());
    model->setActive(true);
    // Imports run one after another: once a later one has ended, so has the screen's.
    const auto importsEnded = [&] {
        bool ended = false;
        library().importFiles({}, [&](const auto&) { ended = true; });
        return pump([&] { return ended; });
    };
    ASSERT_TRUE(importsEnded());
    EXPECT_EQ(prober->probes(), 1);
    EXPECT_FALSE(model->hasNotice());

    model->importFiles({QUrl::fromLocalFile(QStringLiteral("/new.mp4"))});
    model.reset();
    ASSERT_TRUE(importsEnded());
    EXPECT_EQ(prober->probes(), 2);
}

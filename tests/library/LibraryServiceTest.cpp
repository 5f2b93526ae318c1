/*
 * Checks what the library service lists, marks, announces and writes, one behaviour per test,
 * against a real store in a temporary directory and mostly with a fake disk and prober. The
 * fixture's helpers turn the callback-based calls into blocking ones; those that read the library
 * file flush the pending saves first. A typical test prepares the disk and the stored library,
 * loads, acts, then compares the service with both. Changes made directly to the fake disk are
 * noticed only by a refresh, a load or an operation that looks at the file. The import tests at
 * the end build their own service, one with probes held back until released, one with live media
 * files.
 */
#include "../core/Utf8Text.h"
#include "LibraryService.h"
#include "LibraryTestSupport.h"
#include "LiveLibraryFileSystem.h"
#include "LiveMediaProber.h"
#include "MediaFixtures.h"
#include "ParallelImport.h"
#include "TestSupport.h"
#include "UnhurriedRunner.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Without a path the file is taken to be /media/<title>.mp4. Only the entry is made: until a test
// adds the file to fs_, a load marks the entry as missing.
LibraryEntry storedEntry(const QString& title, double addedAt, const QString& path = {}) {
    LibraryEntry e;
    e.id = QUuid::createUuid();
    e.title = title;
    e.filePath = path.isEmpty() ? QStringLiteral("/media/") + title + QStringLiteral(".mp4") : path;
    e.addedAt = Timestamp{addedAt};
    return e;
}

// Reduces a list to its titles in list order, so that content and order can be checked against one
// string such as "b | a | c" once u8() has joined them.
QStringList titles(const QList<LibraryEntry>& entries) {
    QStringList out;
    for (const LibraryEntry& e : entries) out.append(e.title);
    return out;
}

class LibraryServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        store_ = makeStore(dir_);
        service_ = std::make_unique<LibraryService>(store_, fs_, prober_);
    }

    QString libraryFile() const { return dir_.filePath(QStringLiteral("state/library.json")); }
    // Flushes first, so a save still on its way cannot arrive after the read. A missing file reads
    // as empty bytes, which lets a test compare before and after even if nothing has been written
    // yet.
    QByteArray libraryBytes() {
        flush();
        return QFile::exists(libraryFile()) ? readFile(libraryFile()) : QByteArray();
    }
    // Reads the list back through the store, not from the service's memory, after waiting for the
    // pending saves.
    std::optional<QList<LibraryEntry>> stored() {
        flush();
        return store_->loadLibrary().get();
    }
    void flush() {
        bool done = false;
        service_->flushSaves([&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }
    // Goes straight to the store, behind the service's back, and get() waits until the file is
    // written. A load() called right after it therefore finds the list.
    void writeStored(const QList<LibraryEntry>& entries) { store_->saveLibrary(entries).get(); }

    // Runs an asynchronous operation of the service and waits for its `done`.
    void await(const std::function<void(std::function<void()>)>& start) {
        // The operation may call back at once or later; the flag covers both. A timeout ends only
        // this helper, so the caller's own checks still run and report what they find.
        bool done = false;
        start([&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }
    void load(const QList<DownloadItem>& queue = {}) {
        await([&](auto done) { service_->load(queue, done); });
    }
    LibraryService::ImportResult importFiles(const QList<QUrl>& urls) {
        LibraryService::ImportResult result;
        // The result is stored before done() ends the wait. done is captured by copy, because the
        // outer lambda's parameter is gone by the time a later callback runs.
        await([&](auto done) { service_->importFiles(urls, [&, done](const auto& r) { result = r, done(); }); });
        return result;
    }
    QList<LibraryEntry> setTag(const QString& tag, bool applied, const QSet<QUuid>& ids) {
        QList<LibraryEntry> failed;
        // What comes back are the entries whose file could not be changed. An empty list means
        // that no write failed, not that something was written.
        await(
            [&](auto done) { service_->setTag(tag, applied, ids, [&, done](const auto& f) { failed = f, done(); }); });
        return failed;
    }
    QList<LibraryEntry> moveToTrash(const QSet<QUuid>& ids) {
        QList<LibraryEntry> failed;
        await([&](auto done) { service_->moveToTrash(ids, [&, done](const auto& f) { failed = f, done(); }); });
        return failed;
    }
    void refresh() {
        await([&](auto done) { service_->refreshFileState(done); });
    }

    // Three present files p, q, r (tagged "red" on q) loaded from the library file.
    QList<LibraryEntry> loadThree() {
        // The times fall, so entries[0] to entries[2] are also the first three rows of the loaded
        // list, and tests use the same index for both.
        const QList<LibraryEntry> entries{storedEntry(QStringLiteral("p"), 30), storedEntry(QStringLiteral("q"), 20),
                                          storedEntry(QStringLiteral("r"), 10)};
        for (const LibraryEntry& e : entries) fs_->addFile(e.filePath);
        // Adding q's path a second time replaces its plain file with one of size 1000 that is
        // tagged "red".
        fs_->addFile(entries[1].filePath, 1000, {QStringLiteral("red")});
        // The library file has to exist before the load, which would otherwise seed the library
        // from the empty queue.
        writeStored(entries);
        load();
        return entries;
    }

    // Declared first and so destroyed last, after the service and the store that write into the
    // directory.
    DiskTempDir dir_;
    std::shared_ptr<FileStore> store_;
    std::shared_ptr<FakeFileSystem> fs_ = std::make_shared<FakeFileSystem>();
    std::shared_ptr<FakeProber> prober_ = std::make_shared<FakeProber>();
    std::unique_ptr<LibraryService> service_;
};

}  // namespace

TEST_F(LibraryServiceTest, WithoutALibraryFileTheFinishedQueueItemsSeedIt) {
    // Four items go in, and two can seed the library: one is ruled out by its failed status and
    // one because it names no file. The queue lists the older one first, so the order checked
    // below comes from the times 100 and 200.
    DownloadItem older = completedItem(QStringLiteral("/media/older.mp4"), 100, 700);
    DownloadItem newer = completedItem(QStringLiteral("/media/newer.mp4"), 200, 900);
    DownloadItem failed = completedItem(QStringLiteral("/media/failed.mp4"));
    failed.status = DownloadStatus::failed(QStringLiteral("no"));
    DownloadItem noFile = completedItem(QString());
    noFile.filePath.reset();

    LogCapture log("app.quorvel.store");
    load({older, failed, noFile, newer});

    ASSERT_EQ(service_->entries().size(), 2);
    EXPECT_EQ(service_->entries()[0].id, newer.id);
    // Neither file is on the fake disk, so the size is the one the download reported.
    EXPECT_EQ(service_->entries()[0].fileSize, 900);
    EXPECT_EQ(service_->entries()[0].addedAt, Timestamp{200});
    EXPECT_EQ(service_->entries()[1].id, older.id);
    bool logged = false;
    // Other messages may be logged as well, so the whole log is searched instead of one fixed
    // position.
    for (const auto& [type, text] : log.messages())
        logged |= text == QStringLiteral("Seeded library with 2 finished download(s) from the queue");
    EXPECT_TRUE(logged);
    EXPECT_EQ(stored(), service_->entries());
    // Both files are absent from the disk.
    EXPECT_EQ(service_->missingIDs(), (QSet<QUuid>{older.id, newer.id}));
}

TEST_F(LibraryServiceTest, AnEmptyQueueSeedsAnEmptyLibraryFile) {
    LogCapture log("app.quorvel.store");
    load();
    EXPECT_TRUE(service_->entries().isEmpty());
    ASSERT_FALSE(log.messages().empty());
    EXPECT_EQ(log.messages().front().second,
              QStringLiteral("Seeded library with 0 finished download(s) from the queue"));
    // The file must hold an empty list. Having no file at all would send the next load to the
    // queue again.
    EXPECT_EQ(stored(), QList<LibraryEntry>{});
}

TEST_F(LibraryServiceTest, AStoredLibraryLoadsNewestFirstWithoutAWrite) {
    // a and c share the time 10 and keep the order they have in the file; only b, at 30, moves to
    // the front. This yields b, a, c.
    const QList<LibraryEntry> file{storedEntry(QStringLiteral("a"), 10), storedEntry(QStringLiteral("b"), 30),
                                   storedEntry(QStringLiteral("c"), 10)};
    writeStored(file);
    const QByteArray before = readFile(libraryFile());

    // The queued item is finished, but its file is not on the fake disk, so the load has no reason
    // to add it to the stored library.
    load({completedItem(QStringLiteral("/media/ignored.mp4"))});
    EXPECT_EQ(u8(titles(service_->entries())), "b | a | c");
    EXPECT_EQ(libraryBytes(), before);
}

TEST_F(LibraryServiceTest, AFinishedDownloadTheLibraryMissedIsRecordedOnceAtTheNextLoad) {
    // The last run saved the queue with these finished, then died before the
    // library file was written.
    const LibraryEntry known = storedEntry(QStringLiteral("known"), 50);
    fs_->addFile(known.filePath);
    // Same id as the stored entry but another title and time, so it would show if the queue's
    // version replaced the library's.
    DownloadItem alreadyIn = completedItem(known.filePath, 40);
    alreadyIn.id = known.id;
    alreadyIn.title = QStringLiteral("queue title");
    // The download reported 80875 bytes while the file on the disk has 48954. The two differ so
    // that the check below can tell which one was used.
    const DownloadItem missed = completedItem(QStringLiteral("/media/missed.mp3"), 60, 80875);
    fs_->addFile(*missed.filePath, 48954);
    const DownloadItem gone = completedItem(QStringLiteral("/media/gone.mp4"), 70);
    DownloadItem failed = completedItem(QStringLiteral("/media/failed.mp4"), 80);
    failed.status = DownloadStatus::failed(QStringLiteral("no"));
    // This file does exist, so the failed status alone has to keep the item out.
    fs_->addFile(*failed.filePath);
    writeStored({known});
    const QList<DownloadItem> queue{failed, gone, missed, alreadyIn};

    load(queue);
    // Of the four queued items one is added: failed is out by its status, gone by its absent file,
    // and alreadyIn because its id is known. The time 60 puts missed ahead of known at 50.
    EXPECT_EQ(u8(titles(service_->entries())), "missed | known");
    EXPECT_EQ(service_->entries()[0].id, missed.id);
    EXPECT_EQ(service_->entries()[0].fileSize, 48954) << "the file's own size";
    EXPECT_EQ(service_->entries()[0].addedAt, Timestamp{60});
    EXPECT_EQ(stored(), service_->entries());

    // Every later load finds it there.
    const QByteArray written = libraryBytes();
    // A second service on the same store and disk stands for the next start of the program. It
    // knows only what the first one wrote.
    service_ = std::make_unique<LibraryService>(store_, fs_, prober_);
    load(queue);
    EXPECT_EQ(u8(titles(service_->entries())), "missed | known");
    EXPECT_EQ(libraryBytes(), written) << "nothing to write again";
}

TEST_F(LibraryServiceTest, ADownloadRecordedBeforeLoadingWinsOverTheStoredEntry) {
    DownloadItem item = completedItem(QStringLiteral("/media/new.mp4"));
    item.title = QStringLiteral("recorded");
    LibraryEntry old = storedEntry(QStringLiteral("stored"), 5);
    // The shared id makes both describe the same entry, so the merge must yield one row, with the
    // title of the recorded one.
    old.id = item.id;
    writeStored({old, storedEntry(QStringLiteral("other"), 1)});

    service_->record(item);
    load();
    EXPECT_EQ(u8(titles(service_->entries())), "recorded | other");
    EXPECT_EQ(stored(), service_->entries());
}

TEST_F(LibraryServiceTest, RecordingAddsCompletedDownloadsAtTheFront) {
    const QString path = QStringLiteral("/media/done.mp4");
    DownloadItem item = completedItem(path);
    writeStored({storedEntry(QStringLiteral("kept"), 1)});
    // Loaded while its file is away and tagged: missing.
    fs_->addFile(QStringLiteral("/media/kept.mp4"));
    load();
    const QByteArray before = libraryBytes();

    DownloadItem running = item;
    // An unfinished download must leave no trace: no signal and no change in the file.
    running.status = DownloadStatus::downloading(0.5);
    // Starts counting here, so the signals sent by the load are not included.
    SignalCount changes(service_.get(), &LibraryService::entriesChanged);
    service_->record(running);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(libraryBytes(), before);

    // Recorded twice under one id: the second call replaces the first entry at the front, so with
    // "kept" the list has two rows and not three.
    service_->record(item);
    const Timestamp first = service_->entries().front().addedAt;
    service_->record(item);
    ASSERT_EQ(service_->entries().size(), 2);
    EXPECT_EQ(service_->entries().front().id, item.id);
    // Greater or equal, because two calls this close together can get the same time from the
    // clock.
    EXPECT_GE(service_->entries().front().addedAt, first);
    EXPECT_EQ(stored(), service_->entries());
}

TEST_F(LibraryServiceTest, RecordingClearsTheMissingMarkButKeepsTags) {
    DownloadItem item = completedItem(QStringLiteral("/media/back.mp4"));
    // Builds the entry from the same item, so both share an id and the later record() calls meet
    // an entry that is already stored.
    LibraryEntry entry = *LibraryEntry::fromCompleted(item, std::nullopt, Timestamp{1});
    writeStored({entry});
    load();
    // No file has been put on the fake disk yet, so the load's scan marks the entry as missing.
    ASSERT_TRUE(service_->isMissing(entry));

    fs_->addFile(entry.filePath, 10, {QStringLiteral("blue")});
    refresh();
    EXPECT_FALSE(service_->isMissing(entry));
    EXPECT_EQ(service_->tags(entry), QStringList{QStringLiteral("blue")});
    // Recording the same download again leaves its tags alone.
    service_->record(item);
    // The earlier refresh read "blue" from the file. Recording puts a new entry in the old one's
    // place, and the tags kept under its id must survive that.
    EXPECT_EQ(service_->tags(entry), QStringList{QStringLiteral("blue")});
    fs_->removeFile(entry.filePath);
    refresh();
    ASSERT_TRUE(service_->isMissing(entry));
    // Once the file is gone its tags are dropped as well, so a missing entry cannot be found by a
    // tag.
    EXPECT_TRUE(service_->tags(entry).isEmpty());

    SignalCount badges(service_.get(), &LibraryService::missingIDsChanged);
    // The file is still absent from the fake disk. Recording clears the mark by itself, without a
    // scan, and announces that once.
    service_->record(item);
    EXPECT_FALSE(service_->isMissing(entry));
    EXPECT_EQ(badges.count(), 1);
}

TEST_F(LibraryServiceTest, ARecordedTitleIsWhatSearchFinds) {
    DownloadItem item = completedItem(QStringLiteral("/media/talk.mp4"));
    item.title = QStringLiteral("Alpha");
    load();
    service_->record(item);
    EXPECT_EQ(titles(service_->entries(LibraryFilter::all, QStringLiteral("alpha"), std::nullopt)),
              QStringList{QStringLiteral("Alpha")});
    item.title = QStringLiteral("Beta");
    service_->record(item);
    EXPECT_EQ(titles(service_->entries(LibraryFilter::all, QStringLiteral("beta"), std::nullopt)),
              QStringList{QStringLiteral("Beta")});
    // The id is the same in both recordings. The search text kept for it has to be replaced along
    // with the title, or the old name would still match.
    EXPECT_TRUE(service_->entries(LibraryFilter::all, QStringLiteral("alpha"), std::nullopt).isEmpty());
}

TEST_F(LibraryServiceTest, RefreshPublishesOnlyWhatChanged) {
    const QList<LibraryEntry> three = loadThree();
    EXPECT_TRUE(service_->missingIDs().isEmpty());
    // The map holds tagged entries only, so of the three loaded ones q alone appears.
    EXPECT_EQ(service_->tagsByID(), (LibraryService::TagMap{{three[1].id, {QStringLiteral("red")}}}));

    SignalCount missing(service_.get(), &LibraryService::missingIDsChanged);
    SignalCount tags(service_.get(), &LibraryService::tagsByIDChanged);
    refresh();
    // The second scan finds the same state as the load did, and a scan without news must not make
    // listeners redraw.
    EXPECT_EQ(missing.count(), 0);
    EXPECT_EQ(tags.count(), 0);

    fs_->removeFile(three[1].filePath);
    refresh();
    EXPECT_EQ(service_->missingIDs(), QSet<QUuid>{three[1].id});
    EXPECT_TRUE(service_->tagsByID().isEmpty());
    // One vanished file changes both results: q becomes missing and loses its tag. Each signal is
    // sent once for the whole refresh.
    EXPECT_EQ(missing.count(), 1);
    EXPECT_EQ(tags.count(), 1);
}

TEST_F(LibraryServiceTest, ImportCountsNewKnownAndUnreadableFiles) {
    const QList<LibraryEntry> three = loadThree();
    const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/import"));
    // The folder reports new-b through sub/.., while the fake disk and prober know it under the
    // plain path. The import has to clean the path before it looks the file up.
    const QString newA = QStringLiteral("/import/new-a.mp4"), newB = QStringLiteral("/import/sub/../new-b.mp3"),
                  broken = QStringLiteral("/import/broken.mp4");
    fs_->addFile(QStringLiteral("/import/new-a.mp4"), 11);
    fs_->addFile(QStringLiteral("/import/new-b.mp3"), 22);
    // The folder offers two known files, p and r, two new ones and one that the prober cannot
    // read, mixed so that order and counting are tested together.
    fs_->setFolder(folder,
                   {QUrl::fromLocalFile(three[0].filePath), QUrl::fromLocalFile(newA), QUrl::fromLocalFile(broken),
                    QUrl::fromLocalFile(three[2].filePath), QUrl::fromLocalFile(newB)});
    prober_->set(newA, {LibraryMediaKind::video, 5.0, 720});
    prober_->set(QStringLiteral("/import/new-b.mp3"), {LibraryMediaKind::audio, 3.0, {}});

    const LibraryService::ImportResult result = importFiles({folder});
    // The three numbers are the files added, already known and unreadable: new-a and new-b, p and
    // r, and broken.
    EXPECT_EQ(result, (LibraryService::ImportResult{2, 2, 1}));
    ASSERT_EQ(service_->entries().size(), 5);
    const LibraryEntry& a = service_->entries()[0];
    const LibraryEntry& b = service_->entries()[1];
    EXPECT_EQ(a.title, QStringLiteral("new-a"));
    EXPECT_EQ(a.height, 720);
    EXPECT_EQ(a.fileSize, 11);
    EXPECT_EQ(b.filePath, QStringLiteral("/import/new-b.mp3"));  // standardized
    EXPECT_EQ(b.kind, LibraryMediaKind::audio);
    EXPECT_EQ(stored(), service_->entries());
    // Known files are recognised by their path and not probed. That leaves new-a, broken and
    // new-b, so three probes for five files.
    EXPECT_EQ(prober_->probes(), 3);

    // The same new file twice in one import is added once.
    const QString twice = QStringLiteral("/else/twice.mkv");
    fs_->addFile(twice);
    // Neither length nor height is known, yet the file still counts as media and is added.
    prober_->set(twice, {LibraryMediaKind::video, {}, {}});
    // The first mention is added and the second is counted as already known, although neither was
    // in the library when the import began.
    EXPECT_EQ(importFiles({QUrl::fromLocalFile(twice), QUrl::fromLocalFile(twice)}),
              (LibraryService::ImportResult{1, 1, 0}));

    // Nothing new: nothing changes, nothing is written.
    const QByteArray before = libraryBytes();
    SignalCount changes(service_.get(), &LibraryService::entriesChanged);
    EXPECT_EQ(importFiles({QUrl::fromLocalFile(twice)}), (LibraryService::ImportResult{0, 1, 0}));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(libraryBytes(), before);
}

TEST_F(LibraryServiceTest, RelinkPointsAnEntryAtItsMovedFile) {
    const QList<LibraryEntry> three = loadThree();
    fs_->removeFile(three[0].filePath);
    refresh();
    ASSERT_TRUE(service_->isMissing(three[0]));

    const QString moved = QStringLiteral("/elsewhere/p.mp4");
    fs_->addFile(moved, 4321, {QStringLiteral("x"), QStringLiteral("y")});
    await([&](auto done) {
        // The chosen path contains a "/./" that must not end up in the entry. If it did, a later
        // import of the same file would not recognise it as known.
        service_->relink(three[0].id, QUrl::fromLocalFile(QStringLiteral("/elsewhere/./p.mp4")),
                         [done](auto) { done(); });
    });
    const LibraryEntry& relinked = service_->entries()[0];
    EXPECT_EQ(relinked.id, three[0].id);
    EXPECT_EQ(relinked.filePath, moved);
    EXPECT_EQ(relinked.fileSize, 4321);
    // Keeping the time also keeps the entry's place in the list, which is why it can still be read
    // at index 0.
    EXPECT_EQ(relinked.addedAt, three[0].addedAt);
    EXPECT_FALSE(service_->isMissing(relinked));
    EXPECT_EQ(service_->tags(relinked), (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
    EXPECT_EQ(stored(), service_->entries());

    // An unknown id changes nothing.
    LibraryService::RelinkOutcome outcome = LibraryService::RelinkOutcome::relinked;
    await([&](auto done) {
        service_->relink(QUuid::createUuid(), QUrl::fromLocalFile(moved), [&, done](auto result) {
            outcome = result;
            done();
        });
    });
    // The variable starts out as `relinked`, so this check also proves that the callback ran and
    // set it.
    EXPECT_EQ(outcome, LibraryService::RelinkOutcome::nothing);
    EXPECT_EQ(service_->entries().size(), 3);
}

// Only audio or video takes a missing entry's place: a text file or a folder
// leaves it missing, pointing where it was.
TEST_F(LibraryServiceTest, RelinkTakesOnlyAudioOrVideo) {
    const QList<LibraryEntry> three = loadThree();
    fs_->removeFile(three[0].filePath);
    refresh();
    fs_->addOtherFile(QStringLiteral("/elsewhere/notes.txt"));
    const QByteArray before = libraryBytes();
    // One path for each way of being unsuitable: a file that is not media, a folder, and a path
    // with nothing there. All three give the same answer.
    for (const char* chosen : {"/elsewhere/notes.txt", "/elsewhere", "/elsewhere/nothing-here.mp4"}) {
        LibraryService::RelinkOutcome outcome = LibraryService::RelinkOutcome::relinked;
        await([&](auto done) {
            service_->relink(three[0].id, QUrl::fromLocalFile(QString::fromLatin1(chosen)), [&, done](auto result) {
                outcome = result;
                done();
            });
        });
        EXPECT_EQ(outcome, LibraryService::RelinkOutcome::notMedia) << chosen;
        // The whole entry is compared, so a path, size or time changed before the file was turned
        // down would be caught.
        EXPECT_EQ(service_->entries()[0], three[0]) << chosen;
        EXPECT_TRUE(service_->isMissing(three[0])) << chosen;
    }
    EXPECT_EQ(libraryBytes(), before) << "nothing written";
}

// A download recorded before the stored library is read is kept for the
// merge, never written over the stored file on its own.
TEST_F(LibraryServiceTest, NothingIsWrittenBeforeTheStoredLibraryIsRead) {
    writeStored({storedEntry(QStringLiteral("stored"), 5), storedEntry(QStringLiteral("other"), 1)});
    DownloadItem item = completedItem(QStringLiteral("/media/new.mp4"));
    item.title = QStringLiteral("recorded");
    service_->record(item);
    flush();
    // The recorded download is held in memory only. Had it been saved at this point, the file
    // would hold that single entry, and both stored ones would be lost before the load could read
    // them.
    EXPECT_EQ(u8(titles(*store_->loadLibrary().get())), "stored | other");

    load();
    // The merged list holds all three, and the new download leads because its time is later than
    // the stored 5 and 1.
    EXPECT_EQ(u8(titles(service_->entries())), "recorded | stored | other");
    EXPECT_EQ(stored(), service_->entries());
}

// The screen refreshes as the locate panel closes: that refresh must look at the
// new path, not mark the relinked entry missing again.
TEST_F(LibraryServiceTest, ARefreshAskedRightAfterARelinkSeesTheNewPath) {
    const QList<LibraryEntry> three = loadThree();
    fs_->removeFile(three[0].filePath);
    refresh();
    const QString moved = QStringLiteral("/elsewhere/p.mp4");
    fs_->addFile(moved, 10, {QStringLiteral("x")});

    int finished = 0;
    service_->relink(three[0].id, QUrl::fromLocalFile(moved), [&](auto) { ++finished; });
    // Asked without waiting for the relink. If the scan took its list of paths now, it would look
    // at the old place of p and report it as missing.
    service_->refreshFileState([&] { ++finished; });
    // Both callbacks are awaited by count, so the test does not depend on which of the two comes
    // first.
    ASSERT_TRUE(waitUntil([&] { return finished == 2; }));
    EXPECT_EQ(service_->entries()[0].filePath, moved);
    EXPECT_FALSE(service_->isMissing(three[0]));
    EXPECT_EQ(service_->tags(three[0]), QStringList{QStringLiteral("x")});
}

TEST_F(LibraryServiceTest, TagsAreAddedAndRemovedOnThePresentFiles) {
    const QList<LibraryEntry> three = loadThree();
    const QSet<QUuid> all{three[0].id, three[1].id, three[2].id};

    // The name is blank once trimmed, so the call ends without touching a file and reports no
    // failure.
    EXPECT_TRUE(setTag(QStringLiteral("  \n"), true, all).isEmpty());
    EXPECT_EQ(fs_->writes(), 0);
    // Trimmed, the name is the tag q already has: nothing to write.
    EXPECT_TRUE(setTag(QStringLiteral(" red "), true, {three[1].id}).isEmpty());
    EXPECT_EQ(fs_->writes(), 0);

    // r's file went missing: it is neither tagged nor reported.
    fs_->removeFile(three[2].filePath);
    refresh();
    EXPECT_TRUE(setTag(QStringLiteral("red"), true, all).isEmpty());
    EXPECT_EQ(fs_->storedTags(three[0].filePath), QStringList{QStringLiteral("red")});
    // One write for three entries: p gets the tag, q already has it, and r is missing.
    EXPECT_EQ(fs_->writes(), 1);

    // Removing q's only tag takes its key away.
    EXPECT_TRUE(setTag(QStringLiteral("red"), false, {three[1].id}).isEmpty());
    // Looks at the key and not just the list, because an entry without tags must not stay in the
    // map with an empty one.
    EXPECT_FALSE(service_->tagsByID().contains(three[1].id));
    EXPECT_TRUE(fs_->storedTags(three[1].filePath).isEmpty());

    // A refused write is returned, logged, and changes nothing.
    fs_->failWritesTo(three[0].filePath);
    LogCapture log("app.quorvel.store");
    // One refused file must not hold up the rest: p is returned as failed and keeps "red", while q
    // gets "blue" in the same call.
    const QList<LibraryEntry> failed = setTag(QStringLiteral("blue"), true, {three[0].id, three[1].id});
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0].id, three[0].id);
    EXPECT_EQ(service_->tags(three[0]), QStringList{QStringLiteral("red")});
    EXPECT_EQ(service_->tags(three[1]), QStringList{QStringLiteral("blue")});
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_TRUE(log.messages()[0].second.startsWith(QStringLiteral("Could not update file tags: ")));
}

// A file manager tags the files after the last scan: a change made here keeps
// those tags instead of writing the scanned list over them.
// The entry goes while its tag is being written: the written tag does not bring it back.
TEST_F(LibraryServiceTest, ATagWrittenWhileItsEntryIsRemovedDoesNotComeBack) {
    const QList<LibraryEntry> three = loadThree();
    // Starts out filled, so finding it empty later shows that the callback ran and reported no
    // failure.
    QList<LibraryEntry> failed{three[0]};
    bool done = false;
    service_->setTag(QStringLiteral("blue"), true, {three[0].id}, [&](const QList<LibraryEntry>& f) {
        failed = f;
        done = true;
    });
    // Called while the tag change is still under way, so its result arrives for an id that the
    // library no longer has.
    service_->remove({three[0].id});
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(failed.isEmpty());
    // The write itself is not undone: the file has its tag. Only the service's own map must ignore
    // the late result.
    EXPECT_EQ(fs_->storedTags(three[0].filePath), QStringList{QStringLiteral("blue")});
    EXPECT_FALSE(service_->tagsByID().contains(three[0].id));
    // q's tag is the only one left. "blue" would appear here if the removed entry had found its
    // way back into the tag list.
    EXPECT_EQ(u8(service_->allTags()), "red");
}

TEST_F(LibraryServiceTest, TagChangesKeepTagsGivenSinceTheLastScan) {
    const QList<LibraryEntry> three = loadThree();
    // The files get these tags behind the service's back, with no refresh afterwards, so what it
    // remembers about them is out of date.
    fs_->addFile(three[0].filePath, 1000, {QStringLiteral("blue")});
    fs_->addFile(three[1].filePath, 1000, {QStringLiteral("red"), QStringLiteral("blue")});

    // The change has to start from the tags now on the file. Starting from the last scan, q would
    // be written as "red, green" and lose "blue".
    EXPECT_TRUE(setTag(QStringLiteral("green"), true, {three[0].id, three[1].id}).isEmpty());
    EXPECT_EQ(u8(fs_->storedTags(three[0].filePath)), "blue | green");
    EXPECT_EQ(u8(fs_->storedTags(three[1].filePath)), "red | blue | green");
    EXPECT_EQ(u8(service_->tags(three[1])), "red | blue | green");

    EXPECT_TRUE(setTag(QStringLiteral("red"), false, {three[1].id}).isEmpty());
    EXPECT_EQ(u8(fs_->storedTags(three[1].filePath)), "blue | green");
    EXPECT_EQ(u8(service_->tags(three[1])), "blue | green");

    // Already on the file, though not yet seen here: nothing to write.
    const int writes = fs_->writes();
    EXPECT_TRUE(setTag(QStringLiteral("blue"), true, {three[0].id}).isEmpty());
    EXPECT_EQ(fs_->writes(), writes);
    EXPECT_EQ(u8(service_->tags(three[0])), "blue | green");
}

TEST_F(LibraryServiceTest, QuickTagChangesBuildOnEachOther) {
    const QList<LibraryEntry> three = loadThree();
    int finished = 0;
    // The four changes are issued without waiting. Each has to read what the one before it wrote:
    // one; one, two; one, two, three; and after the removal one, three. If they ran side by side
    // on the same starting tags, some would be lost.
    for (const char* tag : {"one", "two", "three"})
        service_->setTag(QString::fromUtf8(tag), true, {three[0].id}, [&](const auto&) { ++finished; });
    service_->setTag(QStringLiteral("two"), false, {three[0].id}, [&](const auto&) { ++finished; });
    ASSERT_TRUE(waitUntil([&] { return finished == 4; }));
    const QStringList expected{QStringLiteral("one"), QStringLiteral("three")};
    EXPECT_EQ(fs_->storedTags(three[0].filePath), expected);
    EXPECT_EQ(service_->tags(three[0]), expected);
}

TEST_F(LibraryServiceTest, RemovingAndTrashingEntries) {
    const QList<LibraryEntry> three = loadThree();
    const QByteArray before = libraryBytes();
    // An empty selection changes nothing and so must not lead to a new version of the file.
    service_->remove({});
    EXPECT_EQ(libraryBytes(), before);

    // A missing file is only dropped; a present one goes to the trash.
    fs_->removeFile(three[2].filePath);
    refresh();
    EXPECT_TRUE(moveToTrash({three[0].id, three[2].id}).isEmpty());
    // Only p is moved, since r has no file left. Both leave the list, and neither is reported as
    // failed.
    EXPECT_EQ(fs_->trashed(), QStringList{three[0].filePath});
    EXPECT_EQ(u8(titles(service_->entries())), "q");
    // r's mark has to go with its entry, or the set would keep an id that is no longer listed.
    EXPECT_TRUE(service_->missingIDs().isEmpty());
    EXPECT_EQ(stored(), service_->entries());

    // Every move refused: the entries stay and nothing is written.
    fs_->failWritesTo(three[1].filePath);
    const QByteArray kept = libraryBytes();
    LogCapture log("app.quorvel.store");
    const QList<LibraryEntry> failed = moveToTrash({three[1].id});
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0].id, three[1].id);
    // An entry leaves the list only when its file has been moved or was already missing. After a
    // refusal the file still exists, so its entry stays.
    EXPECT_EQ(service_->entries().size(), 1);
    EXPECT_EQ(libraryBytes(), kept);
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_TRUE(log.messages()[0].second.startsWith(QStringLiteral("Could not move library file to Trash: ")));

    // Removing only takes the entry off the list and needs no move of the file, so it works
    // although the trash has just refused it.
    service_->remove({three[1].id});
    EXPECT_TRUE(service_->entries().isEmpty());
    EXPECT_TRUE(service_->tagsByID().isEmpty());
}

TEST_F(LibraryServiceTest, TagListAndQueries) {
    // The times 3, 2 and 1 fix the order of the three entries in every expected result below.
    LibraryEntry cafe = storedEntry(QStringLiteral("Caf\u00e9 Tour"), 3);
    LibraryEntry channel = storedEntry(QStringLiteral("Talk"), 2);
    channel.channel = QStringLiteral("Morning Show");
    channel.kind = LibraryMediaKind::audio;
    LibraryEntry site = storedEntry(QStringLiteral("Clip"), 1);
    site.site = QStringLiteral("example.com");
    fs_->addFile(cafe.filePath, 1, {QStringLiteral("b"), QStringLiteral("a")});
    // Shares "a" with the first entry, to show that a tag used twice is listed once, and has two
    // numbered names to show how digits are sorted.
    fs_->addFile(channel.filePath, 1, {QStringLiteral("a"), QStringLiteral("file10"), QStringLiteral("file9")});
    fs_->addFile(site.filePath, 1, {QStringLiteral("Work")});
    writeStored({cafe, channel, site});
    load();

    // Digits count as numbers, so file9 comes before file10, and case does not decide: by
    // character codes, "Work" with its capital would come first.
    EXPECT_EQ(u8(service_->allTags()), "a | b | file9 | file10 | Work");

    struct Case {
        LibraryFilter filter;
        const char* query;
        std::optional<QString> tag;
        const char* expected;
    };
    // Blank queries match everything, and case and accents are ignored. "morning" is found in a
    // channel and "example" in a site, so the title is not the only text searched. In the row with
    // "t", Talk is audio and filtered out. Tags are compared exactly, so neither "work" nor " a"
    // finds anything.
    const Case cases[] = {
        {LibraryFilter::all, "   ", std::nullopt, "Café Tour | Talk | Clip"},
        {LibraryFilter::all, "cafe", std::nullopt, "Café Tour"},
        {LibraryFilter::all, "morning", std::nullopt, "Talk"},
        {LibraryFilter::all, "example", std::nullopt, "Clip"},
        {LibraryFilter::audio, "", std::nullopt, "Talk"},
        {LibraryFilter::video, "t", std::nullopt, "Café Tour"},
        {LibraryFilter::all, "", QStringLiteral("a"), "Café Tour | Talk"},
        {LibraryFilter::all, "", QStringLiteral("work"), ""},
        {LibraryFilter::all, "", QStringLiteral(" a"), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(u8(titles(service_->entries(c.filter, QString::fromUtf8(c.query), c.tag))), c.expected)
            << c.query << " " << u8(c.tag.value_or(QString()));
}

TEST_F(LibraryServiceTest, FlushWaitsForEveryScheduledSave) {
    bool immediate = false;
    service_->flushSaves([&] { immediate = true; });
    // With no save outstanding the callback runs inside the call, so there is no need to wait.
    EXPECT_TRUE(immediate);
    writeStored({});
    load();

    for (int i = 0; i < 3; ++i) service_->record(completedItem(QStringLiteral("/media/%1.mp4").arg(i)));
    bool flushed = false;
    QByteArray atFlush;
    service_->flushSaves([&] {
        flushed = true;
        // Takes the file's bytes at the very moment of the callback. Comparing them with the file
        // at the end shows that no save was still to come when the flush reported.
        atFlush = readFile(libraryFile());
    });
    // Three saves have just been scheduled, so this time the callback must not have run inside the
    // call.
    EXPECT_FALSE(flushed);
    ASSERT_TRUE(waitUntil([&] { return flushed; }));
    EXPECT_EQ(store_->loadLibrary().get(), service_->entries());
    EXPECT_EQ(atFlush, readFile(libraryFile()));
}

// The live file system and prober over a folder tree of generated media.
// A large folder: several probes at once, the found files joining the library
// in blocks while the count follows; Cancel keeps what was added and stops the
// import waiting behind it.
TEST(LibraryServiceImport, ProbesSeveralAtOnceShowsItsProgressAndCanBeCancelled) {
    DiskTempDir dir;
    ASSERT_TRUE(dir.isValid());
    auto store = makeStore(dir);
    auto fs = std::make_shared<FakeFileSystem>();
    // Its probes wait until the test releases their path, so the import can be stopped at a known
    // point.
    auto prober = std::make_shared<HeldProber>();
    LibraryService service(store, fs, prober);
    bool loaded = false;
    service.load({}, [&] { loaded = true; });
    ASSERT_TRUE(waitUntil([&] { return loaded; }));

    const QUrl big = QUrl::fromLocalFile(QStringLiteral("/big"));
    const QUrl other = QUrl::fromLocalFile(QStringLiteral("/other"));
    QList<QUrl> files;
    for (int i = 0; i < 130; ++i) {
        // Padded to three digits, so the names sort like the numbers: 000 to 129. The checks on
        // the first and last title further down depend on it.
        const QString path = QStringLiteral("/big/%1.mp4").arg(i, 3, 10, QLatin1Char('0'));
        fs->addFile(path);
        files.append(QUrl::fromLocalFile(path));
    }
    fs->setFolder(big, files);
    fs->addFile(QStringLiteral("/other/x.mp4"));
    fs->setFolder(other, {QUrl::fromLocalFile(QStringLiteral("/other/x.mp4"))});

    std::optional<LibraryService::ImportResult> first, second;
    service.importFiles({big}, [&](const auto& r) { first = r; });
    // Started while the first import is held, so it has to wait its turn. The total below stays at
    // 130, without this import's file.
    service.importFiles({other}, [&](const auto& r) { second = r; });
    EXPECT_TRUE(service.isImporting());
    // There is one probe for each thread, though never more than there are files.
    const int atOnce = std::min(ParallelImport::threadCount(), 130);
    // Waits for the folder to be listed and for every thread to hold a probe. As none has been
    // released, the progress must then read 0 of 130.
    ASSERT_TRUE(waitUntil([&] { return prober->started() == atOnce && service.importProgress().total == 130; }));
    EXPECT_EQ(service.importProgress(), (LibraryService::ImportProgress{0, 130}));
    // With a single thread there is nothing to run side by side, so the check would say nothing.
    if (atOnce > 1) {
        EXPECT_EQ(prober->mostAtOnce(), atOnce) << "probes run side by side";
    }

    // Sixty probed: the count says so, and (a block at least) they join the
    // library while the import goes on, in the order found.
    QStringList firstSixty;
    for (int i = 0; i < 60; ++i) firstSixty << files[i].toLocalFile();
    prober->release(firstSixty);
    ASSERT_TRUE(waitUntil([&] {
        // The count follows each probe, but entries join in blocks. At 60 done the list may still
        // be shorter, so only one full block is required.
        return service.importProgress().done == 60 && service.entries().size() >= LibraryService::importBatch;
    }));
    const QStringList shown = titles(service.entries());
    // A later block may already have been put in front of the first one, so 000 is searched for
    // instead of expected at index 0. Within its block 001 must follow it.
    const qsizetype firstFound = shown.indexOf(QStringLiteral("000"));
    ASSERT_GE(firstFound, 0);
    EXPECT_EQ(shown.value(firstFound + 1), QStringLiteral("001")) << shown.join(u' ').toStdString();
    EXPECT_TRUE(service.isImporting());

    // Cancelled: what was probed stays, the import waiting behind it never starts.
    service.cancelImports();
    ASSERT_TRUE(waitUntil([&] { return first && second; }));
    // The last field says that the import was cancelled. The 60 probed files are all kept, even
    // those that had not filled a block yet, and the probes cut short are not counted as
    // unreadable.
    EXPECT_EQ(*first, (LibraryService::ImportResult{60, 0, 0, true}));
    // The waiting import still reports once, with nothing added and marked as cancelled, so its
    // caller is not left waiting.
    EXPECT_EQ(*second, (LibraryService::ImportResult{0, 0, 0, true}));
    QStringList added = titles(service.entries());
    // Sorted, because the order of the blocks in the list is not part of this check. The 60 titles
    // then run from 000 to 059.
    added.sort();
    ASSERT_EQ(added.size(), 60);
    EXPECT_EQ(added.first(), QStringLiteral("000"));
    EXPECT_EQ(added.last(), QStringLiteral("059"));
    EXPECT_FALSE(service.isImporting());
    EXPECT_EQ(service.importProgress(), LibraryService::ImportProgress{});
    bool flushed = false;
    service.flushSaves([&] { flushed = true; });
    ASSERT_TRUE(waitUntil([&] { return flushed; }));
    EXPECT_EQ(readLibrary(*store), service.entries());

    // A later import is not cancelled: it adds the rest.
    QStringList rest;
    for (const QUrl& file : std::as_const(files)) rest << file.toLocalFile();
    // Releases every path, those already imported as well, so that no probe of the next import is
    // held back.
    prober->release(rest + QStringList{QStringLiteral("/other/x.mp4")});
    std::optional<LibraryService::ImportResult> again;
    service.importFiles({big, other}, [&](const auto& r) { again = r; });
    ASSERT_TRUE(waitUntil([&] { return again.has_value(); }));
    // 130 files in /big and one in /other make 131. Less the 60 kept from the cancelled import, 71
    // are new, and the flag is false again.
    EXPECT_EQ(*again, (LibraryService::ImportResult{71, 60, 0, false}));
    EXPECT_EQ(service.entries().size(), 131);
}

TEST(LibraryServiceImport, ImportsAFolderTreeOfRealMedia) {
    DiskTempDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString tree = dir.filePath(QStringLiteral("tree"));
    const QString mp4 = MediaFixtures::mp4({2, 160, 120}), webm = MediaFixtures::webm({2, 160, 90}),
                  mp3 = MediaFixtures::mp3WithCover(2);
    // An empty path means that a sample could not be made. The test stops here, since the copies
    // below need all three.
    ASSERT_FALSE(mp4.isEmpty() || webm.isEmpty() || mp3.isEmpty());
    ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/season 1/.cache")));
    // A leading dash, and the colon in the next name, are easily taken for an option or a protocol
    // when a path is handed to a command-line tool. Both files must come through under their plain
    // titles.
    ASSERT_TRUE(QFile::copy(mp4, tree + QStringLiteral("/-opening.mp4")));
    ASSERT_TRUE(QFile::copy(webm, tree + QStringLiteral("/season 1/x:y.webm")));
    ASSERT_TRUE(QFile::copy(mp3, tree + QStringLiteral("/season 1/theme.mp3")));
    // A playable file inside a folder whose name starts with a dot. It has to be left out of all
    // the counts, so its content cannot be the reason for skipping it.
    ASSERT_TRUE(QFile::copy(mp4, tree + QStringLiteral("/season 1/.cache/skipped.mp4")));
    // The name promises a video and the content is none, so it is counted as unreadable. notes.txt
    // is passed over without being counted at all.
    ASSERT_TRUE(writeFile(tree + QStringLiteral("/broken.mp4"), "not media"));
    ASSERT_TRUE(writeFile(tree + QStringLiteral("/notes.txt"), "text"));

    auto store = makeStore(dir);
    LibraryService service(store, std::make_shared<LiveLibraryFileSystem>(),
                           std::make_shared<LiveMediaProber>(nullptr, std::make_shared<UnhurriedRunner>()));
    auto runImport = [&] {
        std::optional<LibraryService::ImportResult> result;
        service.importFiles({QUrl::fromLocalFile(tree)}, [&](const auto& r) { result = r; });
        // EXPECT and not ASSERT, because the lambda returns a value. After a timeout it hands back
        // a default result, and the caller's comparison then fails too.
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, toolPatience));
        return result.value_or(LibraryService::ImportResult{});
    };

    // Three files are added from two levels of the tree, none was known before, and broken.mp4 is
    // the one unreadable file.
    EXPECT_EQ(runImport(), (LibraryService::ImportResult{3, 0, 1}));
    QMap<QString, LibraryEntry> byTitle;
    for (const LibraryEntry& e : service.entries()) byTitle.insert(e.title, e);
    // A QMap hands out its keys sorted, so this comparison does not depend on the order in which
    // the tree was walked.
    EXPECT_EQ(byTitle.keys(),
              (QStringList{QStringLiteral("-opening"), QStringLiteral("theme"), QStringLiteral("x:y")}));
    // The sample was made 160 wide and 120 high, so this value has come from the file itself
    // through the live prober.
    EXPECT_EQ(byTitle[QStringLiteral("-opening")].height, 120);
    EXPECT_EQ(byTitle[QStringLiteral("theme")].kind, LibraryMediaKind::audio);
    EXPECT_EQ(byTitle[QStringLiteral("x:y")].fileSize, QFileInfo(webm).size());
    EXPECT_TRUE(service.missingIDs().isEmpty());

    // On the second run the three entries are recognised. broken.mp4 was never added, so it is
    // tried and counted as unreadable again.
    EXPECT_EQ(runImport(), (LibraryService::ImportResult{0, 3, 1}));
}

// The library's row-level signals: what a table that follows the library entry
// by entry is told, and that following them reproduces the list.

#include "LibraryService.h"
#include "LibraryTestSupport.h"
#include "ManualMainThreadExecutor.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Applies the row-level signals to a list of ids of its own, and logs them.
class Follower {
public:
    // With context_ as receiver the handlers are disconnected when the Follower is destroyed, and
    // a signal emitted on the thread that built it runs them inside the emit. That is why a test
    // can read the log as soon as a synchronous call such as record() returns.
    explicit Follower(LibraryService& service) : service_(service) {
        QObject::connect(&service, &LibraryService::entriesReset, &context_, [this] {
            // A reset names no ids, so this handler alone copies the service's list. The others
            // must work from the announced ids: if they read entries() too, inStep() would compare
            // the list with itself and prove nothing.
            ids_.clear();
            for (const LibraryEntry& e : service_.entries()) ids_.append(e.id);
            log_.push_back({"reset", {}});
        });
        QObject::connect(&service, &LibraryService::entriesInserted, &context_, [this](const QList<QUuid>& ids) {
            // Walking backwards keeps the block's order while prepending one id at a time. With
            // {a, b} in front of [c] the list becomes [b, c], then [a, b, c]; walking forwards
            // would leave [b, a, c].
            for (qsizetype i = ids.size() - 1; i >= 0; --i) {
                EXPECT_FALSE(ids_.contains(ids[i])) << "inserted twice";
                ids_.prepend(ids[i]);
            }
            log_.push_back({"inserted", ids});
        });
        QObject::connect(&service, &LibraryService::entriesRemoved, &context_, [this](const QList<QUuid>& ids) {
            // removeAll() returns how many it took out. A result of 0 means the id was never
            // announced or already gone, and more than 1 means it had been inserted twice.
            for (const QUuid& id : ids) EXPECT_EQ(ids_.removeAll(id), 1) << "removed what was not there";
            log_.push_back({"removed", ids});
        });
        QObject::connect(&service, &LibraryService::entriesUpdated, &context_, [this](const QList<QUuid>& ids) {
            // An update changes an entry where it stands, so ids_ stays as it is and the event is
            // only logged. If the service had moved the row as well, inStep() would notice.
            log_.push_back({"updated", ids});
        });
    }

    struct Event {
        // Points at a string literal, so nothing owns it, and it has to be compared by content
        // with EXPECT_STREQ rather than by address.
        const char* kind;
        QList<QUuid> ids;
    };
    // The events since the last call.
    std::vector<Event> take() { return std::exchange(log_, {}); }
    // List equality covers order as well as membership, so a row announced at the wrong place
    // fails here. Only ids are compared; the contents of the entries are not looked at.
    bool inStep() const {
        QList<QUuid> actual;
        for (const LibraryEntry& e : service_.entries()) actual.append(e.id);
        return actual == ids_;
    }

private:
    // Held by reference, so the service must outlive the follower. Declaring the follower after
    // the service, as both users of this class do, gives that order on destruction.
    LibraryService& service_;
    QObject context_;
    QList<QUuid> ids_;
    std::vector<Event> log_;
};

// Builds an entry with a fresh id and a path made from the title, so "p" lives at /media/p.mp4. It
// puts no file on the fake disk: a test that wants the entry present has to add the file itself.
LibraryEntry stored(const QString& title, double addedAt) {
    LibraryEntry e;
    e.id = QUuid::createUuid();
    e.title = title;
    e.filePath = QStringLiteral("/media/") + title + QStringLiteral(".mp4");
    e.addedAt = Timestamp{addedAt};
    return e;
}

// Lets expectOne() ask which ids were announced without asking in which order. Where the order
// counts, as for an import, the test compares the lists directly.
QSet<QUuid> asSet(const QList<QUuid>& ids) {
    return {ids.cbegin(), ids.cend()};
}

class LibraryRowSignals : public ::testing::Test {
protected:
    // The follower is connected before anything is loaded, so the reset sent by the load lands in
    // its log too. A fatal failure here keeps the test body from running on a half-built fixture.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        store_ = makeStore(dir_);
        service_ = std::make_unique<LibraryService>(store_, fs_, prober_);
        follower_ = std::make_unique<Follower>(*service_);
    }

    // `start` gets a callback and must hand it to the operation as its completion; await() returns
    // once that has been called. Signals sent before the completion are therefore in the
    // follower's log when the next line runs.
    void await(const std::function<void(std::function<void()>)>& start) {
        bool done = false;
        start([&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }
    // One event of `kind` for exactly these ids.
    void expectOne(const char* kind, const QSet<QUuid>& ids) {
        // Taking the log empties it, so each check sees just the events since the previous one.
        // The size is asserted first because events[0] must exist for the lines below.
        const std::vector<Follower::Event> events = follower_->take();
        ASSERT_EQ(events.size(), 1u) << kind;
        EXPECT_STREQ(events[0].kind, kind);
        EXPECT_EQ(asSet(events[0].ids), ids) << kind;
        EXPECT_TRUE(follower_->inStep()) << kind;
    }

    // Members are destroyed from the bottom up: follower_ before the service_ it listens to, and
    // dir_ last, after the store that writes into it. fs_ and prober_ are shared with the service,
    // so a test can change the disk behind its back.
    DiskTempDir dir_;
    std::shared_ptr<FileStore> store_;
    std::shared_ptr<FakeFileSystem> fs_ = std::make_shared<FakeFileSystem>();
    std::shared_ptr<FakeProber> prober_ = std::make_shared<FakeProber>();
    std::unique_ptr<LibraryService> service_;
    std::unique_ptr<Follower> follower_;
};

}  // namespace

// The steps build on each other, from p, q and r through a download and an import to the trash.
// Each step has to take all its events, or they would be counted in the next one.
TEST_F(LibraryRowSignals, EveryChangeIsAnnouncedByItsIds) {
    // The times fall from 30 to 10, so the loaded list keeps the order p, q, r.
    const QList<LibraryEntry> three{stored(QStringLiteral("p"), 30), stored(QStringLiteral("q"), 20),
                                    stored(QStringLiteral("r"), 10)};
    for (const LibraryEntry& e : three) fs_->addFile(e.filePath);
    fs_->addFile(three[1].filePath, 1000, {QStringLiteral("red")});
    writeLibrary(*store_, three);
    await([&](auto done) { service_->load({}, done); });
    {
        // The load replaces the list; its first refresh finds q's tag.
        const std::vector<Follower::Event> events = follower_->take();
        // The refresh that follows the reset names q alone: p and r are on the disk and carry no
        // tags, so there is nothing new to tell about them.
        ASSERT_EQ(events.size(), 2u);
        EXPECT_STREQ(events[0].kind, "reset");
        EXPECT_STREQ(events[1].kind, "updated");
        EXPECT_EQ(events[1].ids, QList<QUuid>{three[1].id});
        EXPECT_TRUE(follower_->inStep());
    }

    // A download recorded, then recorded again: it leaves its place for the front.
    const DownloadItem item = completedItem(QStringLiteral("/media/new.mp4"));
    // record() takes no completion callback, and its events are expected as soon as it returns, so
    // no await() is needed around it.
    service_->record(item);
    expectOne("inserted", {item.id});
    service_->record(item);
    {
        const std::vector<Follower::Event> events = follower_->take();
        // The removal has to come first. The follower refuses an id it already holds, so an
        // insertion sent before the removal would fail as "inserted twice".
        ASSERT_EQ(events.size(), 2u);
        EXPECT_STREQ(events[0].kind, "removed");
        EXPECT_STREQ(events[1].kind, "inserted");
        EXPECT_TRUE(follower_->inStep());
    }

    // An import: one block, in the order found, at the front.
    const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/import"));
    for (const char* name : {"/import/a.mp4", "/import/b.mp4"}) {
        fs_->addFile(QString::fromUtf8(name));
        prober_->set(QString::fromUtf8(name), {LibraryMediaKind::video, 1.0, 720});
    }
    fs_->setFolder(folder, {QUrl::fromLocalFile(QStringLiteral("/import/a.mp4")),
                            QUrl::fromLocalFile(QStringLiteral("/import/b.mp4"))});
    await([&](auto done) { service_->importFiles({folder}, [done](const auto&) { done(); }); });
    {
        const std::vector<Follower::Event> events = follower_->take();
        // Only the first event is pinned down. Further ones may follow it before the import
        // reports its end, so the log is checked for being non-empty rather than for an exact
        // size.
        ASSERT_FALSE(events.empty());
        EXPECT_STREQ(events[0].kind, "inserted");
        ASSERT_EQ(events[0].ids.size(), 2);
        // The announced order must be the list's order, front first. Together with the title check
        // below this puts a at index 0 and b at index 1, as the folder listed them.
        EXPECT_EQ(events[0].ids, (QList<QUuid>{service_->entries()[0].id, service_->entries()[1].id}));
        EXPECT_EQ(service_->entries()[0].title, QStringLiteral("a"));
        EXPECT_TRUE(follower_->inStep());
    }

    // A relink changes one entry in place.
    fs_->addFile(QStringLiteral("/moved/p.mp4"), 77);
    await([&](auto done) {
        service_->relink(three[0].id, QUrl::fromLocalFile(QStringLiteral("/moved/p.mp4")), [done](auto) { done(); });
    });
    // A single "updated" event and an unchanged id order show that the relink kept p's row,
    // instead of removing it and inserting it again at the front.
    expectOne("updated", {three[0].id});

    // Tagging p and q red changes p only: q had it.
    await([&](auto done) {
        service_->setTag(QStringLiteral("red"), true, {three[0].id, three[1].id}, [done](const auto&) { done(); });
    });
    expectOne("updated", {three[0].id});
    // Nothing changes, nothing is announced.
    await([&](auto done) {
        service_->setTag(QStringLiteral("red"), true, {three[0].id}, [done](const auto&) { done(); });
    });
    EXPECT_TRUE(follower_->take().empty());

    // A refresh that finds r gone marks it.
    fs_->removeFile(three[2].filePath);
    await([&](auto done) { service_->refreshFileState(done); });
    expectOne("updated", {three[2].id});
    await([&](auto done) { service_->refreshFileState(done); });
    EXPECT_TRUE(follower_->take().empty()) << "nothing new";

    // Removal names only what was there.
    service_->remove({three[0].id, QUuid::createUuid()});
    expectOne("removed", {three[0].id});
    // When none of the given ids is known there is no event at all, not one with an empty list.
    service_->remove({QUuid::createUuid()});
    EXPECT_TRUE(follower_->take().empty());

    // Trashing q (refused) and r (missing): only r leaves.
    fs_->failWritesTo(three[1].filePath);
    await([&](auto done) { service_->moveToTrash({three[1].id, three[2].id}, [done](const auto&) { done(); }); });
    expectOne("removed", {three[2].id});
}

// Every kind of change in a random order, on a fake main thread, with a disk
// that changes underneath: whoever follows the signals holds the list.
TEST(LibraryRowSignalsRandom, AFollowerOfTheSignalsHoldsTheList) {
    DiskTempDir dir;
    ASSERT_TRUE(dir.isValid());
    auto fs = std::make_shared<FakeFileSystem>();
    auto prober = std::make_shared<FakeProber>();
    // Work meant for the main thread waits in this executor until runPending() is called here, so
    // the test decides when results from the workers reach the service.
    auto main = std::make_shared<ManualMainThreadExecutor>();
    LibraryService service(makeStore(dir), fs, prober, main);
    // Connected before the first record() below. A follower that missed one insertion would stay
    // out of step until the next reset.
    Follower follower(service);

    constexpr int kFiles = 40;
    auto pathOf = [](int i) { return QStringLiteral("/disk/file%1.mp4").arg(i); };
    QList<QUrl> all;
    for (int i = 0; i < kFiles; ++i) {
        fs->addFile(pathOf(i), i);
        prober->set(pathOf(i), {LibraryMediaKind::video, double(i), 720});
        all.append(QUrl::fromLocalFile(pathOf(i)));
    }
    // Counts the operations whose callback is still due, starting at 1 for the load. Each later
    // operation adds its one before the call, so that a callback run inside the call cannot bring
    // the count to zero early.
    int pending = 1;
    // Takes any arguments, because the operations report different results: some pass a value,
    // others nothing.
    auto finished = [&](auto&&...) { --pending; };
    service.record(completedItem(pathOf(0)));  // before the load: merged into it
    service.load({}, finished);

    // The fixed seed repeats the same stream of numbers, but not the same run: how many are drawn
    // per round depends on the length of the list, and that depends on how far the workers have
    // come.
    std::mt19937 random(3);
    for (int round = 0; round < 400; ++round) {
        QSet<QUuid> some;
        // Picks about a third of the entries. The ids are copied now, so by the time an operation
        // that waits for a worker uses them, some may already have been removed.
        for (const LibraryEntry& e : service.entries())
            if (random() % 3 == 0) some.insert(e.id);
        const int i = int(random() % kFiles);
        switch (random() % 9) {
            case 0:
                ++pending;
                // Two neighbouring files, with the index wrapping round: i = 39 imports files 39
                // and 0. Many of these are already in the library or gone from the disk, which the
                // import has to cope with.
                service.importFiles({all[i], all[(i + 1) % kFiles]}, finished);
                break;
            case 1:
                service.record(completedItem(pathOf(i)));
                break;
            case 2:
                ++pending;
                service.setTag(QStringLiteral("t%1").arg(random() % 3), random() % 2, some, finished);
                break;
            case 3:
                ++pending;
                service.refreshFileState(finished);
                break;
            case 4:
                ++pending;
                service.moveToTrash(some, finished);
                break;
            case 5:
                service.remove(some);
                break;
            case 6:
                // An empty list would make the modulo below divide by zero. The pending count is
                // raised inside the guard, because without a relink no callback would ever lower
                // it again.
                if (!service.entries().isEmpty()) {
                    ++pending;
                    service.relink(service.entries()[random() % service.entries().size()].id, all[i], finished);
                }
                break;
            case 7:
                // This case and the next change the disk without telling the service, which finds
                // out at a later refresh or when an operation looks at the file.
                fs->removeFile(pathOf(i));
                break;
            case 8:
                // The file comes back with a tag derived from its index, for instance t1 for file
                // 7, whatever tags it had before.
                fs->addFile(pathOf(i), i, {QStringLiteral("t%1").arg(i % 3)});
                break;
        }
        // Checking after every round ties a mismatch to the round that caused it. A single check
        // at the end could miss one that a later reset had repaired.
        main->runPending();
        ASSERT_TRUE(follower.inStep()) << "round " << round;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Lets the remaining operations finish, giving way to the workers when nothing is queued. The
    // deadline turns a lost callback into a failed assertion instead of a test that hangs.
    while (pending > 0 && std::chrono::steady_clock::now() < deadline)
        if (main->runPending() == 0) std::this_thread::yield();
    ASSERT_EQ(pending, 0);
    EXPECT_TRUE(follower.inStep());
    // Every entry is indexed, and the index holds the entry as listed.
    for (const LibraryEntry& e : service.entries()) {
        // The follower compares ids only. This checks the lookup by id as well, and compares the
        // whole entry, so an index left with an old title or path is caught.
        const IndexedEntry* indexed = service.find(e.id);
        ASSERT_TRUE(indexed);
        EXPECT_EQ(indexed->entry, e);
    }
}

// Recording a download into a loaded library adds one entry at the front and
// moves none of the others: the list is not copied.
TEST_F(LibraryRowSignals, RecordingLeavesTheOtherEntriesInPlace) {
    QList<LibraryEntry> many;
    // The last entry, e499, has the highest time and so comes first once loaded.
    for (int i = 0; i < 500; ++i) many.append(stored(QStringLiteral("e%1").arg(i), i));
    writeLibrary(*store_, many);
    await([&](auto done) { service_->load({}, done); });

    // Only the address is kept and compared; it is not read through. After 20 insertions at the
    // front the same object must be at index 20, which it would not be if the elements had been
    // copied to new storage.
    const LibraryEntry* first = &service_->entries()[0];
    for (int i = 0; i < 20; ++i) {
        DownloadItem item = completedItem(QStringLiteral("/media/d%1.mp4").arg(i));
        item.title = QStringLiteral("Caf\u00e9 %1").arg(i);
        service_->record(item);
    }
    EXPECT_EQ(&service_->entries()[20], first);
    // Searchable at once, and written.
    EXPECT_EQ(service_->entries(LibraryFilter::all, QStringLiteral("cafe 7"), std::nullopt).size(), 1);
    bool flushed = false;
    // Saving goes on in the background, so the file is read back only after the flush has reported
    // that the scheduled saves are done.
    service_->flushSaves([&] { flushed = true; });
    ASSERT_TRUE(waitUntil([&] { return flushed; }));
    EXPECT_EQ(readLibrary(*store_), service_->entries());
}

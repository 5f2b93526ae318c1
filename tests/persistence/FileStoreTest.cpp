/*
 * Runs a FileStore against real files in a temporary folder and checks what it reads back, what it
 * trims on saving and how it reports damage and failed writes. The load tests share one path: a
 * table row's bytes are written to the data folder, a new store loads them, and the returned
 * values, the reported outcome and the names left in the folder are compared. The save tests go
 * the other way and read the file or load it again. Store operations answer through futures, so a
 * test calls get() before it looks at the disk or at variables set by a callback.
 */
#include "CompactQueueRecord.h"
#include "FileStore.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>

using namespace quorvel;
using quorvel::test::readFile;
using quorvel::test::writeFile;

namespace {

// The hex letters are upper case because the migration test compares kId1 with the id text found
// in a rewritten file.
const QString kId1 = "0F5B1C3E-1111-4A8B-9C2D-000000000001";
const QString kId2 = "0F5B1C3E-1111-4A8B-9C2D-000000000002";

// Entries of the data folder, with the random part of set-aside names replaced by "*".
QStringList filesIn(const QString& folder) {
    // The pattern takes exactly eight upper-case hex digits at the end of a name, so
    // queue.json.corrupt-0A1B2C3D is listed as queue.json.corrupt-*. A suffix of another shape
    // stays as it is and makes the comparison fail.
    QStringList names;
    // Hidden files are listed too, so a leftover temporary file whose name starts with a dot would
    // show up in a comparison. Sorting by name fixes the order, and a folder that doesn't exist
    // gives an empty list, as the "missing" rows expect.
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
        names.append(QString(name).replace(QRegularExpression("\\.corrupt-[0-9A-F]{8}$"), ".corrupt-*"));
    return names;
}

// The data is pasted in as raw text and not parsed, so a caller can pass any JSON value, or cut
// the result short to get a broken document.
QByteArray envelope(const QByteArray& data) {
    return R"({"version":1,"updatedAt":0,"data":)" + data + "}";
}

// Bytes that don't parse, or whose top level isn't an object, give an empty object. The lookups
// that follow then return default values, so a damaged file shows up as a failed expectation.
QJsonObject parseObject(const QByteArray& bytes) {
    return QJsonDocument::fromJson(bytes).object();
}

// Lets a test compare which items are in a list, and in what order, without comparing their other
// fields.
QList<QUuid> idsOf(const QList<DownloadItem>& items) {
    QList<QUuid> ids;
    for (const DownloadItem& i : items) ids.append(i.id);
    return ids;
}

// The default id is evaluated on each call, so items made without one get different ids and URLs.
// createdAt defaults to 0, which is far older than the age limit under the fixture's clock, so
// tests of failed items pass a time of their own.
DownloadItem item(DownloadStatus status, double createdAt = 0, QUuid id = QUuid::createUuid()) {
    DownloadItem i;
    i.id = id;
    i.url = "https://video.example/watch?v=" + id.toString(QUuid::WithoutBraces);
    i.status = std::move(status);
    i.createdAt = Timestamp{createdAt};
    return i;
}

// Sets an environment variable for one scope.
class ScopedVariable {
public:
    // The initialisers read the old state before the body overwrites the variable. They run in the
    // order of the member declarations, whatever order is written here.
    ScopedVariable(const char* name, const QString& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), saved_(qgetenv(name)) {
        qputenv(name, value.toUtf8());
    }
    // had_ is needed beside saved_ because the saved bytes are empty both for an unset variable
    // and for one set to an empty value, and the two must be restored differently.
    ~ScopedVariable() {
        if (had_) {
            qputenv(name_, saved_);
        } else {
            qunsetenv(name_);
        }
    }
    // A copy would restore the variable a second time from its own destructor, so copying is ruled
    // out.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the callers pass string
    // literals.
    const char* name_;
    bool had_;
    QByteArray saved_;
};

// GoogleTest builds a new fixture for each test, so no files, clock value or store carry over from
// one test to the next.
class FileStoreTest : public ::testing::Test {
protected:
    QTemporaryDir temp;
    // The fixture itself doesn't create this folder. A test that writes nothing therefore starts
    // from a data folder that is not there.
    QString dir() const { return temp.path() + "/Quorvel"; }
    QString at(const QString& name) const { return dir() + "/" + name; }
    // Tests that look at workspaces build their own LiveArtifactStore on this path, so they see
    // the same job folders as the store made by makeStore.
    QString workspaces() const { return temp.path() + "/jobs"; }

    double now = 1'000'000'000;
    // The limits are the number of completed items, the number of failed ones, and the age of
    // failed ones in seconds: 604800 is 7 days of 86400. The clock lambda captures the fixture and
    // reads now at each call, so the store must not outlive the test.
    std::unique_ptr<FileStore> makeStore(qint64 completed = 500, qint64 failed = 100, double age = 604800) {
        return std::make_unique<FileStore>(dir(), std::make_shared<LiveArtifactStore>(workspaces()), completed, failed,
                                           age, [this] { return Timestamp{now}; });
    }
};

// One row of a load table: the bytes put on disk, and what a load by a new store must return,
// report and leave behind.
struct LoadCase {
    const char* name;
    std::optional<QByteArray> contents;  // absent: no file
    int restored;
    LoadOutcome::Kind outcome;
    // recovered and skipped are compared only in Partial rows, so the zeros in other rows are
    // placeholders.
    qint64 recovered = 0;
    qint64 skipped = 0;
    QStringList filesAfter = {};
};

// Shared by the three list documents. A failed ASSERT in here leaves only this function, so the
// calling loop goes on with its remaining checks and rows.
void expectOutcome(const LoadOutcome& outcome, const LoadCase& c, const QString& folder) {
    EXPECT_EQ(outcome.kind, c.outcome);
    // For a partial load the counts matter as well as the kind, so the whole outcome is compared:
    // one bad record among three must equal partial(2, 1).
    if (c.outcome == LoadOutcome::Kind::Partial) {
        EXPECT_EQ(outcome, LoadOutcome::partial(c.recovered, c.skipped));
    }
    if (c.outcome == LoadOutcome::Kind::Reset) {
        // The reported copy exists and is the original file.
        ASSERT_TRUE(outcome.backupPath);
        EXPECT_EQ(QFileInfo(*outcome.backupPath).absolutePath(), QFileInfo(folder).absoluteFilePath());
        EXPECT_EQ(readFile(*outcome.backupPath), *c.contents);
    }
}

}  // namespace

// An envelope is judged record by record: unreadable records are skipped as long as one can be
// read, and the file is set aside when none can. A bare array is all or nothing, so a single bad
// element sets the whole file aside and nothing is restored.
TEST_F(FileStoreTest, QueueLoadMatrix) {
    const QByteArray good1 =
        R"({"id":")" + kId1.toUtf8() + R"(","url":"https://a","status":{"kind":"queued"},"createdAt":1})";
    const QByteArray good2 =
        R"({"id":")" + kId2.toUtf8() + R"(","url":"https://b","status":{"kind":"completed"},"createdAt":2.5})";
    const QByteArray bad = R"({"url":"https://no-id","status":{"kind":"queued"},"createdAt":1})";
    // The older record shape keeps its title and uploader in a nested metadata object and has no
    // createdAt, yet it must load as a clean item.
    const QByteArray legacy1 = R"({"id":")" + kId1.toUtf8() +
                               R"(","url":"https://a","quality":"720p","status":{"kind":"queued"},)"
                               R"("metadata":{"id":"v1","title":"Legacy title","uploader":"Someone"}})";
    const QByteArray legacyBad =
        R"({"id":")" + kId2.toUtf8() +
        R"(","url":"https://b","quality":"720p","status":{"kind":"queued"},"audioFormat":"aac"})";
    using K = LoadOutcome::Kind;
    // In "some bad" the middle record has no id, so two items return and the outcome is partial(2,
    // 1). In "truncated" the text before the list takes 34 bytes, so a cut at 60 falls inside the
    // first record's id and the JSON can't be parsed. In "damaged envelope" the version is a
    // string where a number belongs, and the readable record inside doesn't save it.
    const LoadCase cases[] = {
        {"missing", std::nullopt, 0, K::Clean, 0, 0, {}},
        {"zero bytes", QByteArray(), 0, K::Clean, 0, 0, {"queue.json"}},
        {"empty list", envelope("[]"), 0, K::Clean, 0, 0, {"queue.json"}},
        {"all readable", envelope("[" + good1 + "," + good2 + "]"), 2, K::Clean, 0, 0, {"queue.json"}},
        {"some bad", envelope("[" + good1 + "," + bad + "," + good2 + "]"), 2, K::Partial, 2, 1, {"queue.json"}},
        {"all bad", envelope("[" + bad + "," + bad + "]"), 0, K::Reset, 0, 0, {"queue.json.corrupt-*"}},
        {"legacy bare array", "[" + legacy1 + "]", 1, K::Clean, 0, 0, {"queue.json"}},
        {"legacy with a bad element",
         "[" + legacy1 + "," + legacyBad + "]",
         0,
         K::Reset,
         0,
         0,
         {"queue.json.corrupt-*"}},
        {"damaged envelope", R"({"version":"1","data":[)" + good1 + "]}", 0, K::Reset, 0, 0, {"queue.json.corrupt-*"}},
        {"truncated", envelope("[" + good1 + "," + good2 + "]").left(60), 0, K::Reset, 0, 0, {"queue.json.corrupt-*"}},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from an empty folder; otherwise a copy set aside by an earlier row would
        // appear in filesAfter.
        QDir(dir()).removeRecursively();
        if (c.contents) writeFile(at("queue.json"), *c.contents);
        // A new store per row is needed because a load that finds no file leaves the previous
        // report in place.
        auto store = makeStore();
        const QList<DownloadItem> items = store->loadItems().get();
        EXPECT_EQ(items.size(), c.restored);
        expectOutcome(store->lastLoadOutcomes().get().items, c, dir());
        EXPECT_EQ(filesIn(dir()), c.filesAfter);
        // Two groups are left out: a reset moves the file away, and a legacy file is rewritten as
        // an envelope by the load itself.
        if (c.contents && c.outcome != K::Reset && !QByteArray(c.name).startsWith("legacy")) {
            EXPECT_EQ(readFile(at("queue.json")), *c.contents);  // not rewritten by a load
        }
    }
}

// The load has to do two jobs here: return the old item with its metadata, and replace the file
// with an envelope of compact records.
TEST_F(FileStoreTest, LegacyQueueIsMigratedToCompactRecordsAndKeepsItsMetadata) {
    // The id goes in as lower case so that the upper-case check below proves the record was
    // written anew and not copied through.
    const QByteArray legacy = R"([{"id":")" + kId1.toLower().toUtf8() +
                              R"(","url":"https://a","quality":"720p","status":{"kind":"paused","progress":0.4},)"
                              R"("metadata":{"id":"v1","title":"Legacy title","uploader":"Someone"}}])";
    writeFile(at("queue.json"), legacy);
    auto store = makeStore();
    const QList<DownloadItem> items = store->loadItems().get();
    ASSERT_EQ(items.size(), 1);
    ASSERT_TRUE(items[0].metadata);
    EXPECT_EQ(items[0].metadata->uploader, "Someone");
    // Migration counts as a clean load, since nothing was lost or set aside.
    EXPECT_TRUE(store->lastLoadOutcomes().get().isClean());

    // The rewrite is finished by the time the load's future is ready, so the file can be read
    // straight away.
    const QJsonObject onDisk = parseObject(readFile(at("queue.json")));
    EXPECT_EQ(onDisk.value("version").toInt(), 1);
    const QJsonObject record = onDisk.value("data").toArray().at(0).toObject();
    EXPECT_EQ(record.value("id").toString(), kId1);  // written upper case
    EXPECT_EQ(record.value("title").toString(), "Legacy title");
    // The progress held inside the paused status, 0.4, is found as a field of its own in the
    // compact record.
    EXPECT_EQ(record.value("lastProgress").toDouble(), 0.4);
    EXPECT_FALSE(record.contains("metadata"));
}

// Channels follow the same rules as the queue. Their bare-array form uses the same record as the
// envelope, so migrating them changes only the wrapping.
TEST_F(FileStoreTest, ChannelLoadMatrix) {
    const QByteArray good =
        R"({"id":")" + kId1.toUtf8() +
        R"(","url":"https://c","name":"C","isMonitoringEnabled":true,"lastSeenVideoIDs":["a"],"newVideosCount":0})";
    // This record lacks lastSeenVideoIDs and newVideosCount, both of which the good one has, and
    // it must count as unreadable.
    const QByteArray bad =
        R"({"id":")" + kId2.toUtf8() + R"(","url":"https://d","name":"D","isMonitoringEnabled":true})";
    using K = LoadOutcome::Kind;
    const LoadCase cases[] = {
        {"missing", std::nullopt, 0, K::Clean, 0, 0, {}},
        {"zero bytes", QByteArray(), 0, K::Clean, 0, 0, {"channels.json"}},
        {"empty list", envelope("[]"), 0, K::Clean, 0, 0, {"channels.json"}},
        {"some bad", envelope("[" + good + "," + bad + "]"), 1, K::Partial, 1, 1, {"channels.json"}},
        {"all bad", envelope("[" + bad + "]"), 0, K::Reset, 0, 0, {"channels.json.corrupt-*"}},
        {"legacy bare array", "[" + good + "]", 1, K::Clean, 0, 0, {"channels.json"}},
        {"legacy with a bad element", "[" + good + "," + bad + "]", 0, K::Reset, 0, 0, {"channels.json.corrupt-*"}},
        {"damaged envelope",
         R"({"updatedAt":"x","data":[)" + good + "]}",
         0,
         K::Reset,
         0,
         0,
         {"channels.json.corrupt-*"}},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir()).removeRecursively();
        if (c.contents) writeFile(at("channels.json"), *c.contents);
        auto store = makeStore();
        EXPECT_EQ(store->loadChannels().get().size(), c.restored);
        expectOutcome(store->lastLoadOutcomes().get().channels, c, dir());
        EXPECT_EQ(filesIn(dir()), c.filesAfter);
    }
    // The migrated legacy file is an envelope now.
    QDir(dir()).removeRecursively();
    // The loop compares only file names for channels, and those are the same before and after a
    // migration, so the new shape is checked here on the file's content.
    writeFile(at("channels.json"), "[" + good + "]");
    makeStore()->loadChannels().get();
    EXPECT_TRUE(parseObject(readFile(at("channels.json"))).value("data").isArray());
}

// The library differs from the queue and the channels in two ways: a bare array is not accepted as
// an older form, and a missing file is told apart from an empty list.
TEST_F(FileStoreTest, LibraryLoadMatrix) {
    const QByteArray good = R"({"id":")" + kId1.toUtf8() +
                            R"(","title":"T","filePath":"/m/t.mp4","kind":"video","wasTrimmed":false,"addedAt":3})";
    // The kind "gif" is what makes this record unreadable; apart from its id and path it matches
    // the good one.
    const QByteArray bad = R"({"id":")" + kId2.toUtf8() +
                           R"(","title":"T","filePath":"/m/u.mp4","kind":"gif","wasTrimmed":false,"addedAt":3})";
    using K = LoadOutcome::Kind;
    const LoadCase cases[] = {
        {"zero bytes", QByteArray(), 0, K::Clean, 0, 0, {"library.json"}},
        {"empty list", envelope("[]"), 0, K::Clean, 0, 0, {"library.json"}},
        {"some bad", envelope("[" + bad + "," + good + "]"), 1, K::Partial, 1, 1, {"library.json"}},
        // Nothing readable: set aside before a save could replace it.
        {"all bad", envelope("[" + bad + "," + bad + "]"), 0, K::Reset, 0, 0, {"library.json.corrupt-*"}},
        {"bare array (no legacy form)", "[" + good + "]", 0, K::Reset, 0, 0, {"library.json.corrupt-*"}},
        {"damaged envelope",
         R"({"version":true,"data":[)" + good + "]}",
         0,
         K::Reset,
         0,
         0,
         {"library.json.corrupt-*"}},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir()).removeRecursively();
        // The contents are read without a check, so each row of this table must supply some. The
        // missing file is tested after the loop.
        writeFile(at("library.json"), *c.contents);
        auto store = makeStore();
        const auto entries = store->loadLibrary().get();
        // A file of zero bytes still gives a list, an empty one. Only a missing file gives no
        // value, so a caller can tell "no library yet" from "library with nothing in it".
        ASSERT_TRUE(entries);  // present whenever the file exists
        EXPECT_EQ(entries->size(), c.restored);
        expectOutcome(store->lastLoadOutcomes().get().library, c, dir());
        EXPECT_EQ(filesIn(dir()), c.filesAfter);
    }
    QDir(dir()).removeRecursively();
    auto store = makeStore();
    // With no file there is no list at all, and the outcome stays clean because nothing was lost.
    EXPECT_FALSE(store->loadLibrary().get());
    EXPECT_TRUE(store->lastLoadOutcomes().get().isClean());
}

// Settings are one object and not a list, so there are no counts and no partial result: the file's
// values come back or the defaults do.
TEST_F(FileStoreTest, SettingsLoadMatrix) {
    const QByteArray object =
        R"({"downloadDirectory":"/media/videos","maxConcurrentDownloads":2,"outputTemplate":"{channel}/{title}"})";
    struct Case {
        const char* name;
        std::optional<QByteArray> contents;
        bool userValues;  // the file's values came back (else the defaults)
        LoadOutcome::Kind outcome;
        QStringList filesAfter;
        // Set only for the bare object, which the load must turn into an envelope with version 1.
        bool envelopeAfter = false;
    };
    using K = LoadOutcome::Kind;
    // The "envelope" row carries version 3 and is still read, so another version number alone is
    // no reason to set a file aside. The "malformed" row keeps 20 bytes, which end right after the
    // first key's closing quote, before its value.
    const Case cases[] = {
        {"missing", std::nullopt, false, K::Clean, {}},
        {"zero bytes", QByteArray(), false, K::Clean, {"settings.json"}},
        {"envelope", R"({"version":3,"updatedAt":1.5,"data":)" + object + "}", true, K::Clean, {"settings.json"}},
        {"legacy bare object", object, true, K::Clean, {"settings.json"}, true},
        {"array", "[" + object + "]", false, K::Reset, {"settings.json.corrupt-*"}},
        // Shaped like an envelope but damaged: kept aside, not read as bare defaults.
        {"damaged envelope",
         R"({"version":"1","updatedAt":0,"data":)" + object + "}",
         false,
         K::Reset,
         {"settings.json.corrupt-*"}},
        {"envelope without object", envelope("[]"), false, K::Reset, {"settings.json.corrupt-*"}},
        {"malformed", object.left(20), false, K::Reset, {"settings.json.corrupt-*"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir()).removeRecursively();
        if (c.contents) writeFile(at("settings.json"), *c.contents);
        auto store = makeStore();
        const AppSettings settings = store->loadSettings().get();
        if (c.userValues) {
            EXPECT_EQ(settings.downloadDirectory, "/media/videos");
            EXPECT_EQ(settings.maxConcurrentDownloads, 2);
        } else {
            // A reset and a missing file give the same settings; only the outcome checked below
            // tells them apart.
            EXPECT_EQ(settings, AppSettings::defaults());
        }
        const LoadOutcome outcome = store->lastLoadOutcomes().get().settings;
        EXPECT_EQ(outcome.kind, c.outcome);
        if (c.outcome == K::Reset) {
            ASSERT_TRUE(outcome.backupPath);
            EXPECT_EQ(readFile(*outcome.backupPath), *c.contents);
        }
        EXPECT_EQ(filesIn(dir()), c.filesAfter);
        // File names can't show the migration, so the content is checked: a user value must have
        // moved under data, and the version must be there.
        if (c.envelopeAfter) {
            const QJsonObject doc = parseObject(readFile(at("settings.json")));
            EXPECT_EQ(doc.value("data").toObject().value("outputTemplate").toString(), "{channel}/{title}");
            EXPECT_EQ(doc.value("version").toInt(), 1);
        }
    }
}

TEST_F(FileStoreTest, OutcomesChangeOnlyForTheDocumentLoadedAndNotForMissingFiles) {
    // The only record has nothing but a URL, so none is readable and the first load sets the file
    // aside.
    writeFile(at("queue.json"), envelope(R"([{"url":"x"}])"));
    auto store = makeStore();
    store->loadItems().get();
    EXPECT_EQ(store->lastLoadOutcomes().get().items.kind, LoadOutcome::Kind::Reset);
    // The set-aside file is gone now: loading again finds nothing and keeps the report.
    EXPECT_TRUE(store->loadItems().get().isEmpty());
    LoadOutcomes outcomes = store->lastLoadOutcomes().get();
    EXPECT_EQ(outcomes.items.kind, LoadOutcome::Kind::Reset);
    EXPECT_TRUE(outcomes.channels.isClean() && outcomes.settings.isClean() && outcomes.library.isClean());
    // Saves never touch it.
    store->saveItems({}).get();
    EXPECT_EQ(store->lastLoadOutcomes().get().items.kind, LoadOutcome::Kind::Reset);

    // The main thread reads the report and the flag without waiting on a future.
    std::atomic<int> answers{0};
    LoadOutcomes report;
    // Starts as true so that the expected false can only come from the callback.
    bool failed = true;
    store->lastLoadOutcomes([&](const LoadOutcomes& o) {
        report = o;
        ++answers;
    });
    store->lastWriteFailed([&](bool f) {
        failed = f;
        ++answers;
    });
    ASSERT_TRUE(quorvel::test::waitUntil([&] { return answers == 2; }));
    EXPECT_EQ(report.items.kind, LoadOutcome::Kind::Reset);
    EXPECT_FALSE(failed);
}

// The position in the list decides what is kept, not the date: createdAt rises with the index, so
// the item dropped is the newest one, at index 500.
TEST_F(FileStoreTest, CompletedHistoryKeepsTheFirst500AndRemovesTheDroppedWorkspace) {
    auto store = makeStore();
    LiveArtifactStore artifacts(workspaces());
    QList<DownloadItem> items;
    for (int i = 0; i < 501; ++i) items.append(item(DownloadStatus::completed(), i));
    // Only the first and the last item get a workspace, one on each side of the cut. prepare()
    // gives a value that tests as false on success, hence ASSERT_FALSE.
    for (const DownloadItem& i : {items.first(), items.last()}) ASSERT_FALSE(artifacts.makeWorkspace(i.id).prepare());

    const QList<DownloadItem> kept = store->saveItems(items).get();
    ASSERT_EQ(kept.size(), 500);
    EXPECT_EQ(kept.last().id, items[499].id);
    EXPECT_FALSE(QFileInfo::exists(artifacts.makeWorkspace(items.last().id).directory()));
    EXPECT_TRUE(QFileInfo::exists(artifacts.makeWorkspace(items.first().id).directory()));
    // The file must be trimmed as well as the returned list, or the dropped item would come back
    // with the next load.
    EXPECT_EQ(parseObject(readFile(at("queue.json"))).value("data").toArray().size(), 500);
}

TEST_F(FileStoreTest, CleansOneJobWorkspaceInItsOwnBaseFolder) {
    auto store = makeStore();
    EXPECT_EQ(store->workspaceBaseDirectory(), workspaces());
    LiveArtifactStore artifacts(workspaces());
    const QUuid gone = QUuid::createUuid();
    const QUuid kept = QUuid::createUuid();
    for (const QUuid& id : {gone, kept}) ASSERT_FALSE(artifacts.makeWorkspace(id).prepare());
    bool done = false;
    // done is a plain bool, which works because the callback has to run before the future becomes
    // ready.
    store->cleanupWorkspace(gone, [&] { done = true; }).get();
    store->cleanupWorkspace(QUuid::createUuid()).get();  // no folder: nothing to do
    EXPECT_TRUE(done);
    EXPECT_FALSE(QFileInfo::exists(artifacts.makeWorkspace(gone).directory()));
    EXPECT_TRUE(QFileInfo::exists(artifacts.makeWorkspace(kept).directory()));
}

// The age limit is applied before the count limit, and each item that either one drops loses its
// workspace too.
TEST_F(FileStoreTest, FailedHistoryByAgeThenByCount) {
    const double week = 604800;
    auto store = makeStore();
    LiveArtifactStore artifacts(workspaces());
    {
        SCOPED_TRACE("exact boundary");
        // An item exactly one week old stays and one a millisecond older goes. Doubles near 1e9
        // are about 1.2e-7 apart, so the 0.001 isn't lost to rounding. trimFailed falls under the
        // same limit as failed.
        QList<DownloadItem> items = {item(DownloadStatus::failed("x"), now - week),
                                     item(DownloadStatus::trimFailed("y"), now - week - 0.001)};
        for (const DownloadItem& i : items) ASSERT_FALSE(artifacts.makeWorkspace(i.id).prepare());
        const auto kept = store->saveItems(items).get();
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(kept[0].id, items[0].id);
        EXPECT_TRUE(QFileInfo::exists(artifacts.makeWorkspace(items[0].id).directory()));
        EXPECT_FALSE(QFileInfo::exists(artifacts.makeWorkspace(items[1].id).directory())) << "dropped by age";
    }
    {
        SCOPED_TRACE("120 failed, 30 old");
        QList<DownloadItem> items;
        // Every fourth item is too old, 30 of 120, which leaves 90 and is below the limit of 100.
        // Cutting to 100 first would give 75, because 25 of the first 100 are old, so the result
        // also proves the order of the two steps.
        for (int i = 0; i < 120; ++i)
            items.append(item(DownloadStatus::failed("x"), i % 4 == 0 ? now - 2 * week : now));
        EXPECT_EQ(store->saveItems(items).get().size(), 90);
    }
    {
        SCOPED_TRACE("150 recent failed");
        QList<DownloadItem> items;
        for (int i = 0; i < 150; ++i) items.append(item(DownloadStatus::failed("x"), now));
        // Workspaces are made only for the last item kept and the first one dropped, at indexes 99
        // and 100.
        for (const DownloadItem& i : {items[99], items[100]}) ASSERT_FALSE(artifacts.makeWorkspace(i.id).prepare());
        const auto kept = store->saveItems(items).get();
        ASSERT_EQ(kept.size(), 100);
        EXPECT_EQ(kept.last().id, items[99].id);
        EXPECT_TRUE(QFileInfo::exists(artifacts.makeWorkspace(items[99].id).directory()));
        EXPECT_FALSE(QFileInfo::exists(artifacts.makeWorkspace(items[100].id).directory())) << "dropped by count";
    }
}

// The application's own instance, in folders of this test: $XDG_DATA_HOME for
// the state files and $XDG_CACHE_HOME for workspaces, read when it is first made.
TEST(SharedFileStore, Keeps500Completed100FailedAndAWeekOfFailures) {
    // Declared before the variables, so the environment is restored before the folder is deleted.
    QTemporaryDir temp;
    // Both variables must be set before the call to FileStore::shared() below, or the instance
    // would be built on the user's real folders.
    const ScopedVariable data("XDG_DATA_HOME", temp.filePath("data"));
    const ScopedVariable cache("XDG_CACHE_HOME", temp.filePath("cache"));
    const std::shared_ptr<FileStore> store = FileStore::shared();
    // Stops the test before it saves anything if other code in this process had already created
    // the instance for a different folder.
    ASSERT_EQ(store->directory(), temp.filePath("data/Quorvel")) << "made before this test";
    LiveArtifactStore artifacts;
    ASSERT_TRUE(artifacts.workspaceBaseDirectory().startsWith(temp.path()));

    QList<DownloadItem> items;
    for (int i = 0; i < 501; ++i) items.append(item(DownloadStatus::completed()));
    // The shared instance runs on the real clock, so failed items need a current date to survive.
    // The completed ones keep createdAt 0 and still stay, which shows that the age limit doesn't
    // reach them.
    const double now = Timestamp::now().secondsSinceReferenceDate;
    for (int i = 0; i < 101; ++i) items.append(item(DownloadStatus::failed("x"), now));
    ASSERT_FALSE(artifacts.makeWorkspace(items.last().id).prepare());
    const QList<DownloadItem> kept = store->saveItems(items).get();
    // 500 completed and 100 failed make 600. Failed items start at index 501, so the hundredth of
    // them is index 600, and indexes 500 and 601 are the two dropped.
    ASSERT_EQ(kept.size(), 600);
    EXPECT_EQ(kept[499].id, items[499].id);
    EXPECT_EQ(kept.last().id, items[600].id);
    EXPECT_FALSE(QFileInfo::exists(artifacts.makeWorkspace(items.last().id).directory()));

    const double week = 604800;
    // Ten minutes on either side of the week leave room for the time that passes between reading
    // the clock here and the save.
    const QList<DownloadItem> aged = {item(DownloadStatus::failed("x"), now - week + 600),
                                      item(DownloadStatus::failed("x"), now - week - 600)};
    const QList<DownloadItem> keptAged = store->saveItems(aged).get();
    ASSERT_EQ(keptAged.size(), 1);
    EXPECT_EQ(keptAged[0].id, aged[0].id);
}

// The small limits, two completed and one failed, make the cut fall among mixed items, so both the
// protection of active items and the order can be seen.
TEST_F(FileStoreTest, ActiveItemsAlwaysStayAndTheCallersOrderIsKept) {
    auto store = makeStore(2, 1, 604800);
    QList<DownloadItem> items;
    const DownloadStatus others[] = {DownloadStatus::queued(),         DownloadStatus::fetchingMetadata(),
                                     DownloadStatus::downloading(0.1), DownloadStatus::retryingFallback("r"),
                                     DownloadStatus::pausing(0.2),     DownloadStatus::paused(0.3),
                                     DownloadStatus::trimming(),       DownloadStatus::merging(),
                                     DownloadStatus::converting()};
    for (int round = 0; round < 3; ++round) {
        items.append(item(DownloadStatus::completed(), now));
        items.append(item(DownloadStatus::failed("f"), now));
        for (const DownloadStatus& s : others) items.append(item(s, 0));  // very old, never dropped
    }
    const QList<DownloadItem> kept = store->saveItems(items).get();
    // Three rounds of nine active items, plus two completed and one failed, make 30 of the 33
    // passed in.
    ASSERT_EQ(kept.size(), 3 * 9 + 2 + 1);
    // The survivors in the caller's order, with the dropped ones simply missing.
    QList<DownloadItem> expected;
    // The expected list is worked out separately. Each counter rises only for its own kind because
    // && stops early, so the third completed item brings its counter to 3, above 2, and is
    // skipped.
    int completed = 0, failed = 0;
    for (const DownloadItem& i : items) {
        if (i.status.isSuccess() && ++completed > 2) continue;
        if (i.status.isUnsuccessful() && ++failed > 1) continue;
        expected.append(i);
    }
    for (qsizetype n = 0; n < kept.size(); ++n) EXPECT_EQ(kept[n].id, expected[n].id) << n;

    // What was written is what was returned.
    const auto reloaded = store->loadItems().get();
    ASSERT_EQ(reloaded.size(), kept.size());
    for (qsizetype n = 0; n < kept.size(); ++n) EXPECT_EQ(reloaded[n].id, kept[n].id);
}

// The limit is applied to what gets written, and the caller's channel keeps its full list of 700.
TEST_F(FileStoreTest, ChannelSeenListIsCutAt500InTheFileOnly) {
    auto store = makeStore();
    MonitoredChannel channel;
    channel.id = QUuid::createUuid();
    channel.url = "https://c.example/@x";
    channel.name = "X";
    channel.isMonitoringEnabled = true;
    for (int i = 0; i < 700; ++i) channel.lastSeenVideoIDs.append(QString("v%1").arg(i));
    const QList<MonitoredChannel> channels{channel};
    store->saveChannels(channels).get();
    EXPECT_EQ(channels[0].lastSeenVideoIDs.size(), 700);
    const auto loaded = store->loadChannels().get();
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded[0].lastSeenVideoIDs.size(), 500);
    // The ids were added as v0 to v699, so ending at v499 shows that the front of the list is kept
    // and the tail is cut.
    EXPECT_EQ(loaded[0].lastSeenVideoIDs.last(), "v499");
}

TEST_F(FileStoreTest, LibraryIsCutAt10000Entries) {
    auto store = makeStore();
    QList<LibraryEntry> entries;
    // Makes one entry more than the limit, T0 to T10000, so only the last one has to go.
    for (int i = 0; i < 10001; ++i)
        entries.append(LibraryEntry{QUuid::createUuid(), QString("T%1").arg(i), std::nullopt, std::nullopt,
                                    std::nullopt, std::nullopt, QString("/m/%1.mp4").arg(i), std::nullopt,
                                    LibraryMediaKind::video, std::nullopt, false, Timestamp{double(i)}});
    store->saveLibrary(entries).get();
    const auto loaded = store->loadLibrary().get();
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->size(), 10000);
    EXPECT_EQ(loaded->last().title, "T9999");
}

// A failed save must leave the old file as it was, raise the flag, and still return the items that
// stay.
TEST_F(FileStoreTest, WriteFailuresAreFlaggedAndLoseNothingOnDisk) {
    auto store = makeStore();
    std::vector<bool> heard;
    // The listener may run on another thread than the test, so the vector it fills is guarded both
    // there and at the final comparison.
    std::mutex mutex;
    store->setOnWriteFailedChanged([&](bool failed) {
        std::lock_guard lock(mutex);
        heard.push_back(failed);
    });
    QList<DownloadItem> items{item(DownloadStatus::queued(), 5)};
    store->saveItems(items).get();
    const QByteArray before = readFile(at("queue.json"));

    // A number JSON can't hold fails the save like a write error.
    items[0].duration = std::nan("");
    EXPECT_EQ(store->saveItems(items).get().size(), 1);  // still returns what stays
    // A second failure in a row; the final check shows that it sends no second notice, because the
    // listener hears only changes.
    items[0].duration = INFINITY;
    store->saveItems(items).get();
    EXPECT_TRUE(store->lastWriteFailed().get());
    // Byte equality shows that neither failed save touched the queue file, not even in part.
    EXPECT_EQ(readFile(at("queue.json")), before);

    // Another document's good write leaves it; the queue's own clears it.
    store->saveSettings(AppSettings::defaults()).get();
    EXPECT_TRUE(store->lastWriteFailed().get());
    items[0].duration = 5;
    store->saveItems(items).get();
    EXPECT_FALSE(store->lastWriteFailed().get());
    std::lock_guard lock(mutex);
    // One true and one false for the whole test: the settings save in between succeeded without
    // sending false.
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));
}

// Runs once for each way of refusing a write, on top of the folder and clock of FileStoreTest.
class RefusedSaveWarning : public FileStoreTest, public ::testing::WithParamInterface<test::Refusal> {};

// A finished download's queue save fails and the library and settings saves
// after it succeed: the warning stands, since the queue file still lacks the
// delivery, until the queue file itself is written.
TEST_P(RefusedSaveWarning, StandsUntilEveryFileThatFailedIsWritten) {
    auto store = makeStore();
    std::vector<bool> heard;
    std::mutex mutex;
    store->setOnWriteFailedChanged([&](bool failed) {
        std::lock_guard lock(mutex);
        heard.push_back(failed);
    });
    const QList<DownloadItem> items{item(DownloadStatus::completed(), 1)};
    {
        // The refusal lasts as long as this object, so the inner braces mark where the queue file
        // can be written again.
        test::RefusedWrites refused(at("queue.json"), GetParam());
        // Checked before the first save, because a refusal that doesn't take effect would let the
        // save succeed and make the checks below meaningless.
        if (!refused.available()) GTEST_SKIP() << "this machine can't refuse writes that way";
        store->saveItems(items).get();
        EXPECT_TRUE(store->lastWriteFailed().get());
        // Only the queue file's place is taken: the others are still written.
        if (GetParam() == test::Refusal::folderInItsPlace) {
            store->saveSettings(AppSettings::defaults()).get();
            EXPECT_TRUE(QFileInfo(at("settings.json")).isFile());
            EXPECT_TRUE(store->lastWriteFailed().get());
        }
    }
    // Writes each of the other three documents once, so no success elsewhere can be mistaken for
    // the queue's own.
    store->saveLibrary({}).get();
    store->saveSettings(AppSettings::defaults()).get();
    store->saveChannels({}).get();
    EXPECT_TRUE(store->lastWriteFailed().get()) << "the queue file still lacks the delivery";

    store->saveItems(items).get();
    EXPECT_FALSE(store->lastWriteFailed().get());
    std::lock_guard lock(mutex);
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));
}

// GoogleTest makes the lambda's text part of the test name, so it must be unique for each value
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(EveryRefusal, RefusedSaveWarning, ::testing::ValuesIn(test::everyRefusal),
                         [](const auto& info) { return std::string(test::refusalName(info.param)); });

class RefusedQueueSave : public FileStoreTest, public ::testing::WithParamInterface<test::Refusal> {};

// A queue save tells whoever waits on it whether the file was written, and a
// history item it drops keeps its workspace until the file no longer holds it.
TEST_P(RefusedQueueSave, TellsThatItWasNotWrittenAndKeepsWhatTheFileHolds) {
    // With a limit of one completed item, the first in the list stays and the second is dropped.
    auto store = makeStore(1);
    LiveArtifactStore artifacts(workspaces());
    const DownloadItem older = item(DownloadStatus::completed(), 1);
    const DownloadItem newer = item(DownloadStatus::completed(), 2);
    ASSERT_FALSE(artifacts.makeWorkspace(older.id).prepare());
    // Puts the older item in the file while writing still works, so the refused save below has
    // something on disk that it would drop.
    store->saveItems({older}).get();
    const QByteArray before = readFile(at("queue.json"));

    test::RefusedWrites refused(at("queue.json"), GetParam());
    if (!refused.available()) GTEST_SKIP() << "this machine can't refuse writes that way";
    // Optional, so a listener that was never called differs from one that was told false.
    std::optional<bool> heard;
    QList<DownloadItem> keptHeard;
    const auto listen = [&](const QList<DownloadItem>& kept, bool written) {
        keptHeard = kept;
        heard = written;
    };
    // The newer item comes first, so the older one is over the limit. Its workspace may go only
    // after a file without it has been written; otherwise the next load would bring back an item
    // whose folder is gone.
    const QList<DownloadItem> kept = store->saveItems({newer, older}, listen).get();
    EXPECT_EQ(heard, false);
    EXPECT_EQ(idsOf(kept), QList<QUuid>{newer.id}) << "what stays, all the same";
    EXPECT_EQ(idsOf(keptHeard), QList<QUuid>{newer.id});
    EXPECT_TRUE(store->lastWriteFailed().get());
    EXPECT_TRUE(QFileInfo::exists(artifacts.makeWorkspace(older.id).directory())) << "the file still holds it";

    refused.lift();
    // Read after the refusal is lifted, since one way of refusing puts a folder where the file
    // belongs.
    EXPECT_EQ(readFile(at("queue.json")), before);
    // The same call again, now able to write: the older item leaves the file, and only then does
    // its workspace go.
    store->saveItems({newer, older}, listen).get();
    EXPECT_EQ(heard, true);
    EXPECT_FALSE(store->lastWriteFailed().get());
    EXPECT_FALSE(QFileInfo::exists(artifacts.makeWorkspace(older.id).directory()));
}

INSTANTIATE_TEST_SUITE_P(EveryRefusal, RefusedQueueSave, ::testing::ValuesIn(test::everyRefusal),
                         [](const auto& info) { return std::string(test::refusalName(info.param)); });

// A file that exists but can't be opened must be treated as damaged and not as missing, or the
// next save would replace content nobody has seen.
TEST_F(FileStoreTest, AFileThatCannotBeReadIsSetAsideNotOverwritten) {
    const QByteArray queue = envelope("[]");
    const QByteArray settings = R"({"version":1,"updatedAt":0,"data":{"maxConcurrentDownloads":2}})";
    writeFile(at("queue.json"), queue);
    writeFile(at("settings.json"), settings);
    // An empty permission set takes away reading even from the owner. Renaming still works,
    // because that depends on the folder's permissions and not the file's.
    QFile::setPermissions(at("queue.json"), {});
    QFile::setPermissions(at("settings.json"), {});
    // Declared outside the lambda because the store lives only inside it, while the report is
    // needed after it has ended.
    LoadOutcomes outcomes;
    ASSERT_TRUE(test::withPermissionChecks([&] {
        auto store = makeStore();
        EXPECT_TRUE(store->loadItems().get().isEmpty());
        store->loadSettings().get();
        outcomes = store->lastLoadOutcomes().get();
    }));
    for (const LoadOutcome* outcome : {&outcomes.items, &outcomes.settings}) {
        EXPECT_EQ(outcome->kind, LoadOutcome::Kind::Reset);
        ASSERT_TRUE(outcome->backupPath);
        // The copy is the renamed original and still carries the empty permissions, so reading is
        // allowed again before the contents are compared.
        QFile::setPermissions(*outcome->backupPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    EXPECT_EQ(readFile(*outcomes.items.backupPath), queue);
    EXPECT_EQ(readFile(*outcomes.settings.backupPath), settings);
}

TEST_F(FileStoreTest, AFolderThatCannotBeWrittenIsReported) {
    auto store = makeStore();
    store->saveSettings(AppSettings::defaults()).get();
    const QByteArray before = readFile(at("settings.json"));
    // Make the folder unusable for new files (root ignores permission bits, so
    // replace a file name with a folder instead).
    QDir(dir()).mkpath("channels.json/inside");
    store->saveChannels({}).get();
    EXPECT_TRUE(store->lastWriteFailed().get());
    EXPECT_EQ(readFile(at("settings.json")), before);
    // The failed save must also leave the obstacle alone and not delete it to make room.
    EXPECT_TRUE(QFileInfo(at("channels.json")).isDir());
}

TEST_F(FileStoreTest, OperationsRunInOrderOffTheCallersThread) {
    auto store = makeStore();
    std::atomic<bool> onCaller{false};
    const auto caller = QThread::currentThread();
    // Holds only the newest future. The test never waits on it, because the load below is queued
    // behind all the saves.
    std::future<void> last;
    for (int i = 1; i <= 40; ++i) {
        AppSettings settings = AppSettings::defaults();
        settings.maxConcurrentDownloads = i;
        last = store->saveSettings(settings, [&] {
            if (QThread::currentThread() == caller) onCaller = true;
        });
    }
    // Getting 40 proves that the load ran after the last save. Waiting for it also means the
    // earlier callbacks are done, so onCaller has its final value.
    EXPECT_EQ(store->loadSettings().get().maxConcurrentDownloads, 40);
    EXPECT_FALSE(onCaller);
}

TEST_F(FileStoreTest, DefaultFolderIsQuorvelInTheUsersDataFolder) {
    EXPECT_TRUE(FileStore::defaultDirectory().endsWith("/Quorvel"));
    // A path that began with the folder name would mean the user's data folder came back empty and
    // the files would land at the file system root.
    EXPECT_FALSE(FileStore::defaultDirectory().startsWith("/Quorvel"));
}

TEST_F(FileStoreTest, LegacyCleanupRewritesSettingsWithoutTheRetiredKey) {
    // The retired key comes first, so even the 30-byte cut in the "unparsable" row holds it
    // complete. That row shows that finding the key's text isn't enough: the file must also parse.
    const QByteArray object = R"({"autoUpdateYtDlp":true,"downloadDirectory":"/v","maxConcurrentDownloads":3})";
    struct Case {
        const char* name;
        QByteArray contents;
        bool rewritten;
    };
    // In "key as a value" the retired name appears only as a template's text, and the file is
    // still expected to be rewritten. The damaged envelope does hold the key but must be left for
    // a load to deal with.
    const Case cases[] = {
        {"no retired key", R"({"downloadDirectory":"/v"})", false},
        {"envelope", R"({"version":1,"updatedAt":0,"data":)" + object + "}", true},
        {"bare object", object, true},
        {"key as a value", R"({"outputTemplate":"autoUpdateYtDlp","downloadDirectory":"/v"})", true},
        {"unparsable", object.left(30), false},
        {"damaged envelope", R"({"version":"1","updatedAt":0,"data":)" + object + "}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir()).removeRecursively();
        writeFile(at("settings.json"), c.contents);
        auto store = makeStore();
        const auto report = store->performLegacyCleanup().get();
        EXPECT_EQ(report.rewroteSettingsWithoutRetiredKeys, c.rewritten);
        EXPECT_EQ(report.didChangeAnything(), c.rewritten);
        const QByteArray after = readFile(at("settings.json"));
        // Where nothing is rewritten, the bytes must be identical, including those of the two
        // documents that can't be read.
        if (!c.rewritten) {
            EXPECT_EQ(after, c.contents);
            continue;
        }
        // Looks for the name with its quotes and colon, so it matches the key and not the same
        // text used as a value.
        EXPECT_FALSE(after.contains("\"autoUpdateYtDlp\":"));
        const auto document = parseObject(after);
        EXPECT_EQ(document.value("version").toInt(), 1);
        EXPECT_EQ(document.value("data").toObject().value("downloadDirectory").toString(), "/v");
        EXPECT_FALSE(store->lastWriteFailed().get());
    }
}

TEST_F(FileStoreTest, LegacyCleanupPrunesCopiesAndReportsIt) {
    auto store = makeStore();
    // Makes six set-aside copies with the suffixes 00000000 to 00000005, each eight digits long
    // like a real one. Three of them must go and three stay.
    for (int i = 0; i < 6; ++i) writeFile(at(QString("queue.json.corrupt-0000000%1").arg(i)), "x");
    writeFile(at(".library.json.tmp-abc"), "half written");
    // The only file in bin, so removing it leaves the folder empty and the folder must go as well.
    writeFile(at("bin/yt-dlp"), "old engine");
    const auto report = store->performLegacyCleanup().get();
    EXPECT_EQ(report.prunedCorruptBackups, 3);
    EXPECT_TRUE(report.removedLegacyEngine);
    EXPECT_TRUE(report.removedLegacyEngineDir);
    EXPECT_EQ(report.removedStaleEngineFiles, QStringList{"yt-dlp"});
    EXPECT_TRUE(report.didChangeAnything());
    // The three are the remaining copies. filesIn lists hidden files too, so this also shows that
    // the half-written temporary file is gone.
    EXPECT_EQ(filesIn(dir()).size(), 3);
    // Nothing left to do the next time.
    EXPECT_EQ(store->performLegacyCleanup().get(), FileStore::LegacyCleanupReport{});
}

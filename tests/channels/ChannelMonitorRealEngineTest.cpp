// The channel service with the staged engine, verified once, listing an RSS feed
// that the local server serves and the tests change between checks.

#include "ChannelMonitorService.h"
#include "LiveBinaryResolver.h"
#include "LiveMainThreadExecutor.h"
#include "LiveProcessRunner.h"
#include "LocalFeed.h"
#include "LocalHttpServer.h"
#include "MediaFixtures.h"
#include "TestSupport.h"
#include "WebLink.h"
#include "YtDlpService.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace std::chrono_literals;
using test::LocalHttpServer;

namespace {

// Runs a real service against the staged engine and a local server. The service lives in the test
// body, so it is destroyed before these members, which its callback reaches through `this`.
class RealEngineChannels : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(server.isListening());
        // Two uploads exist before a channel is added, so the first check has something to
        // remember without reporting it.
        feed.add(QStringLiteral("first"));
        feed.add(QStringLiteral("second"));
    }

    // Hands back a service whose load has finished. The wait uses EXPECT because ASSERT cannot be
    // used in a function that returns a value.
    std::unique_ptr<ChannelMonitorService> make(QList<MonitoredChannel> initial = {}) {
        auto service = std::make_unique<ChannelMonitorService>(
            ChannelMonitorService::Dependencies{store, std::make_shared<LiveProcessRunner>(), resolver,
                                                std::make_shared<LiveMainThreadExecutor>(), std::nullopt},
            std::move(initial));
        // Set before the load, so no report can come before its listener.
        service->setOnNewVideos(
            [this](const MonitoredChannel&, const QList<FlatPlaylistEntry>& found) { reported.append(found); });
        bool loaded = false;
        service->loadPersistedState([&] { loaded = true; });
        EXPECT_TRUE(test::waitUntil([&] { return loaded; }));
        return service;
    }
    // Turns the callback of check into a return value. The optional tells "not answered yet" from
    // "answered with nothing new", which an empty list alone could not. A timeout is recorded as a
    // failure and gives an empty list.
    QList<FlatPlaylistEntry> checkNow(ChannelMonitorService& service, const QUuid& id) {
        std::optional<QList<FlatPlaylistEntry>> result;
        service.check(id, [&](const QList<FlatPlaylistEntry>& found) { result = found; });
        EXPECT_TRUE(test::waitUntil([&] { return result.has_value(); }, test::toolPatience));
        return result.value_or(QList<FlatPlaylistEntry>());
    }

    // Declared first because the store builds its paths from it, and so destroyed after the store.
    QTemporaryDir dir;
    std::shared_ptr<FileStore> store =
        std::make_shared<FileStore>(dir.path(), std::make_shared<LiveArtifactStore>(dir.path() + "/jobs"));
    std::shared_ptr<BinaryResolving> resolver =
        std::make_shared<LiveBinaryResolver>(std::make_shared<SidecarIntegrity>());
    LocalHttpServer server;
    // Takes the server, so it must stay declared after it.
    test::LocalFeed feed{server};
    QList<FlatPlaylistEntry> reported;
};

}  // namespace

TEST_F(RealEngineChannels, SeedsThenReportsNewUploadsAndRecordsFailures) {
    auto service = make();
    const QUuid id = service->addChannel(feed.url(), QStringLiteral("Test Channel")).id;
    // A failed first check leaves lastCheckedAt unset, so its arrival means the seeding succeeded.
    // If the wait runs out, the message shows the recorded error instead.
    ASSERT_TRUE(test::waitUntil([&] { return service->channels()[0].lastCheckedAt.has_value(); }, test::toolPatience))
        << service->channels()[0].lastCheckError.value_or("").toStdString();
    EXPECT_EQ(service->channels()[0].lastSeenVideoIDs.size(), 2);
    EXPECT_EQ(service->channels()[0].newVideosCount, 0);

    feed.add(QStringLiteral("third"));
    feed.add(QStringLiteral("fourth"));
    const QList<FlatPlaylistEntry> found = checkNow(*service, id);
    ASSERT_EQ(found.size(), 2);
    // The newest comes first: "third" was added before "fourth", so "fourth" leads the result.
    EXPECT_EQ(found[0].url, server.urlString(QStringLiteral("/fourth.mp4")));
    EXPECT_EQ(found[1].url, server.urlString(QStringLiteral("/third.mp4")));
    EXPECT_EQ(found[0].title, QStringLiteral("fourth"));
    EXPECT_EQ(service->channels()[0].newVideosCount, 2);
    // The listener got the same two entries as the caller of check, and nothing from the seeding
    // check.
    EXPECT_EQ(reported.size(), 2);

    feed.setFailing(true);
    EXPECT_TRUE(checkNow(*service, id).isEmpty());
    const std::optional<QString> error = service->channels()[0].lastCheckError;
    ASSERT_TRUE(error.has_value());
    // The server's status has to come through the engine's own error text into the channel, which
    // only a real run can show.
    EXPECT_TRUE(error->contains(QStringLiteral("500"))) << error->toStdString();
    feed.setFailing(false);
    // Nothing was added since, so this check is as empty as the failed one. Only the cleared error
    // tells them apart.
    EXPECT_TRUE(checkNow(*service, id).isEmpty());
    EXPECT_FALSE(service->channels()[0].lastCheckError.has_value());

    // Edits are written after a delay. The flush makes the store hold the current state before it
    // is read back.
    service->flushSaves().get();
    const QList<MonitoredChannel> saved = store->loadChannels().get();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].newVideosCount, 2);
    EXPECT_EQ(saved[0].lastSeenVideoIDs, service->channels()[0].lastSeenVideoIDs);
    EXPECT_FALSE(saved[0].lastCheckError.has_value());
}

TEST_F(RealEngineChannels, RemovingAChannelMidCheckLeavesNoTrace) {
    MonitoredChannel known;
    known.url = feed.url();
    known.name = QStringLiteral("Test Channel");
    // With a check time and one unrelated key, this channel is past seeding: "first" and "second"
    // would both be reported if it stayed. That gives the empty result below its meaning.
    known.lastCheckedAt = Timestamp::now().addingSeconds(-3600);
    known.lastSeenVideoIDs = {QStringLiteral("an older upload")};
    auto service = make({known});

    feed.setHeld(true);
    std::optional<QList<FlatPlaylistEntry>> result;
    service->check(known.id, [&](const QList<FlatPlaylistEntry>& found) { result = found; });
    // A request at the server proves that the engine is in the middle of its listing, so the
    // removal below really falls inside the check.
    ASSERT_TRUE(test::waitUntil([&] { return feed.requests() >= 1; }, test::toolPatience));
    service->removeChannel(known.id);
    // Let go only after the removal, or the check could end first and report its finds.
    feed.setHeld(false);
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }, test::toolPatience));
    // The caller is still answered although its channel is gone, and is given nothing.
    EXPECT_TRUE(result->isEmpty());
    EXPECT_TRUE(reported.isEmpty());
    EXPECT_TRUE(service->channels().isEmpty());

    service->flushSaves().get();
    EXPECT_TRUE(store->loadChannels().get().isEmpty());
    // Searches the raw bytes, so a remnant that loadChannels would not return is found too.
    EXPECT_FALSE(test::readFile(dir.filePath(QStringLiteral("channels.json"))).contains("Test Channel"));
}

// A feed that names its items by a guid: the engine lists each upload's link with
// data of its own after the address, and a run given that link takes the guid as
// the video's id. The link is kept for the engine; people know it, and the queue
// and the library compare it, by its address.
TEST_F(RealEngineChannels, AnUploadListedWithTheEnginesDataIsKnownByItsAddress) {
    // Set before the channel is added, so the seeding check and the later one see the same kind of
    // items.
    feed.setGuids(true);
    auto service = make();
    const QUuid id = service->addChannel(feed.url(), QStringLiteral("Test Channel")).id;
    ASSERT_TRUE(test::waitUntil([&] { return service->channels()[0].lastCheckedAt.has_value(); }, test::toolPatience))
        << service->channels()[0].lastCheckError.value_or("").toStdString();
    feed.add(QStringLiteral("ch-charlie"));
    const QList<FlatPlaylistEntry> found = checkNow(*service, id);
    ASSERT_EQ(found.size(), 1);
    ASSERT_TRUE(found[0].url.has_value());
    const QString listed = *found[0].url;
    const QString address = server.urlString(QStringLiteral("/ch-charlie.mp4"));
    EXPECT_TRUE(listed.startsWith(address + QStringLiteral("#__youtubedl_smuggle="))) << listed.toStdString();
    // The shown form drops the engine's data and leaves the bare address. The duplicate keys of
    // both forms must agree as well, or one video could be queued twice.
    EXPECT_EQ(WebLink::shownForm(listed), address);
    EXPECT_EQ(WebLink::duplicateKey(listed), WebLink::duplicateKey(address));
    EXPECT_EQ(found[0].queueableLink(true), listed) << "the engine is given the link as it listed it";

    // Listing needed just the feed. Fetching the details opens the video itself, so the file has
    // to be there from here on.
    server.serveFile(QStringLiteral("/ch-charlie.mp4"), test::MediaFixtures::mp4());
    LiveProcessRunner runner;
    const auto details = YtDlpService::fetchMetadata(listed, std::nullopt, std::nullopt, runner, *resolver);
    ASSERT_TRUE(details.isOk()) << details.error().errorDescription().toStdString();
    // The "-guid" ending appears nowhere in the address, so the id can only have travelled in the
    // data after it.
    EXPECT_EQ(details.value().id, QStringLiteral("ch-charlie-guid"));
}

/*
 * Checks the channel filters and the stored form of a monitored channel. The filter tests derive a
 * cut-off from a fixed time and run a table of channels against it, so they don't depend on the
 * current clock. The record test starts from one valid JSON object, swaps or removes a single key
 * per case, and finally writes a fully filled record and reads it back.
 */
#include "MonitoredChannel.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// A valid record without its optional fields: the two times and the last error are absent. Its
// identifier is in lower case so that the rewriting to upper case shows. The object is parsed anew
// on every call, so a case can change its copy freely.
QJsonObject channelObject() {
    return Json::parse(R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","url":"https:\/\/x.test\/c","name":"C",
        "isMonitoringEnabled":true,"lastSeenVideoIDs":["a","b"],"newVideosCount":2})")
        .value()
        .toObject();
}

}  // namespace

TEST(ChannelFilter, CasesAndRawValues) {
    EXPECT_EQ(allCases<ChannelFilter>(),
              (QList<ChannelFilter>{ChannelFilter::all, ChannelFilter::newVideos, ChannelFilter::thisWeek}));
    EXPECT_EQ(fromRawValue<ChannelFilter>("This week"), ChannelFilter::thisWeek);
    // Raw values are matched with their exact case, so a capital W is enough to make this unknown.
    EXPECT_EQ(fromRawValue<ChannelFilter>("This Week"), std::nullopt);
    EXPECT_EQ(rawValue(ChannelFilter::newVideos), "New videos");
}

TEST(ChannelFilter, MatchesAndTheWeekCutOff) {
    // A fraction finer than a millisecond, so the cut-off must keep it exactly.
    const Timestamp now = Timestamp::fromDateTime(QDateTime(QDate(2024, 3, 14), QTime(12, 0))).addingSeconds(0.0004);
    const Timestamp cutOff = thisWeekCutOff(now);
    // Seven calendar days back is 7 × 24 h unless a clock change lies between.
    EXPECT_NEAR(now.secondsSinceReferenceDate - cutOff.secondsSinceReferenceDate, 604800.0, 3600.0);
    // The cut-off is the same local clock time seven calendar days earlier, which is why its
    // distance above may be an hour off 604800 seconds.
    EXPECT_EQ(cutOff.toDateTime().toLocalTime().date(), now.toDateTime().toLocalTime().date().addDays(-7));
    EXPECT_EQ(cutOff.toDateTime().toLocalTime().time(), now.toDateTime().toLocalTime().time());

    const auto channel = [](std::optional<Timestamp> published, qint64 count) {
        MonitoredChannel c;
        c.lastVideoPublishedAt = published;
        c.newVideosCount = count;
        return c;
    };
    // The cut-off itself still counts as this week and one second earlier does not. There is no
    // upper bound, so a date a day ahead matches too. A channel without a publishing date never
    // matches this week, however many new videos it has, and a negative count is treated as no new
    // videos.
    const struct {
        ChannelFilter filter;
        MonitoredChannel channel;
        bool match;
    } cases[] = {
        {ChannelFilter::all, channel(std::nullopt, 0), true},
        {ChannelFilter::newVideos, channel(std::nullopt, 1), true},
        {ChannelFilter::newVideos, channel(std::nullopt, 0), false},
        {ChannelFilter::newVideos, channel(std::nullopt, -3), false},
        {ChannelFilter::thisWeek, channel(std::nullopt, 5), false},
        {ChannelFilter::thisWeek, channel(cutOff, 0), true},
        {ChannelFilter::thisWeek, channel(cutOff.addingSeconds(-1), 0), false},
        {ChannelFilter::thisWeek, channel(now, 0), true},
        {ChannelFilter::thisWeek, channel(now.addingSeconds(86400), 0), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matches(c.filter, c.channel, now), c.match) << rawValue(c.filter).toStdString();
}

TEST(MonitoredChannel, JsonIsStrictPerRecord) {
    const auto read = MonitoredChannel::fromJson(channelObject());
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value().lastSeenVideoIDs, (QStringList{"a", "b"}));
    EXPECT_FALSE(read.value().lastCheckedAt);
    EXPECT_FALSE(read.value().toJson().contains("lastCheckError"));
    // Written back with the identifier in upper case and nothing else changed.
    QJsonObject expected = channelObject();
    expected.insert("id", "0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_EQ(read.value().toJson(), expected);

    // Undefined stands for a missing key, Null for a key that is present but empty. An optional
    // field may be either, but a value of the wrong type fails the whole record, and so does one
    // wrong element in the list of seen videos.
    const struct {
        const char* key;
        QJsonValue value;
        bool reads;
    } cases[] = {
        {"lastCheckError", QJsonValue::Null, true},
        {"lastCheckError", 3, false},
        {"newVideosCount", QJsonValue::Undefined, false},
        {"lastSeenVideoIDs", QJsonValue::Undefined, false},
        {"lastSeenVideoIDs", QJsonArray{"a", 1}, false},
        {"lastCheckedAt", 12.5, true},
        {"lastCheckedAt", "2024", false},
        {"lastVideoPublishedAt", true, false},
        {"id", "{0f8fad5b-d9cb-469f-a165-70867728950e}", false},
        {"isMonitoringEnabled", "yes", false},
        {"newVideosCount", 1.5, false},
    };
    for (const auto& c : cases) {
        QJsonObject o = channelObject();
        if (c.value.isUndefined())
            o.remove(QString::fromLatin1(c.key));
        else
            o.insert(QString::fromLatin1(c.key), c.value);
        EXPECT_EQ(MonitoredChannel::fromJson(o).ok(), c.reads) << c.key;
    }

    MonitoredChannel full = read.value();
    // Quarters and halves are exact in binary, so the times can be compared for equality after the
    // round trip.
    full.lastCheckedAt = Timestamp{100.25};
    full.lastVideoPublishedAt = Timestamp{99.5};
    full.lastCheckError = "Offline";
    const auto again = MonitoredChannel::fromJson(full.toJson());
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value().toJson(), full.toJson());
    EXPECT_EQ(again.value().lastCheckedAt, Timestamp{100.25});
}

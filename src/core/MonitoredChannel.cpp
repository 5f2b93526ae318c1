/*
 * Stores monitored channels as JSON, reads them back, and decides which of them a filter shows.
 * The "this week" filter compares a channel's latest publication with a cut-off worked out from
 * the caller's `now`, so one `now` passed for a whole list gives every channel the same limit.
 */
#include "MonitoredChannel.h"

namespace quorvel {

namespace {
using Json::key;
}  // namespace

JsonResult<MonitoredChannel> MonitoredChannel::fromJson(const QJsonValue& value) {
    auto object = Json::toObject(value);
    if (!object) return object.error();
    Json::ObjectReader r(object.value());
    MonitoredChannel c;
    c.id = r.required(key("id"), Json::toUuid);
    c.url = r.required(key("url"), Json::toText);
    c.name = r.required(key("name"), Json::toText);
    c.isMonitoringEnabled = r.required(key("isMonitoringEnabled"), Json::toBool);
    c.lastCheckedAt = r.optional(key("lastCheckedAt"), Json::toDate);
    c.lastSeenVideoIDs = r.required(key("lastSeenVideoIDs"), Json::toTextList);
    c.newVideosCount = r.required(key("newVideosCount"), Json::toInteger);
    c.lastVideoPublishedAt = r.optional(key("lastVideoPublishedAt"), Json::toDate);
    c.lastCheckError = r.optional(key("lastCheckError"), Json::toText);
    // A failed read doesn't stop the ones after it; the record counts only if all of them went
    // well.
    if (!r.ok()) return r.error();
    return c;
}

QJsonObject MonitoredChannel::toJson() const {
    QJsonObject o;
    o.insert(key("id"), Json::fromUuid(id));
    o.insert(key("url"), url);
    o.insert(key("name"), name);
    o.insert(key("isMonitoringEnabled"), isMonitoringEnabled);
    // Dates need the converter as an extra argument, the counterpart of Json::toDate in fromJson.
    Json::insertOptional(o, key("lastCheckedAt"), lastCheckedAt, Json::fromDate);
    o.insert(key("lastSeenVideoIDs"), Json::fromTextList(lastSeenVideoIDs));
    o.insert(key("newVideosCount"), newVideosCount);
    Json::insertOptional(o, key("lastVideoPublishedAt"), lastVideoPublishedAt, Json::fromDate);
    Json::insertOptional(o, key("lastCheckError"), lastCheckError);
    return o;
}

QString rawValue(ChannelFilter filter) {
    switch (filter) {
        case ChannelFilter::all:
            return QStringLiteral("All");
        case ChannelFilter::newVideos:
            return QStringLiteral("New videos");
        case ChannelFilter::thisWeek:
            return QStringLiteral("This week");
    }
    return {};
}

template <>
const QList<ChannelFilter>& allCases<ChannelFilter>() {
    static const QList<ChannelFilter> list{ChannelFilter::all, ChannelFilter::newVideos, ChannelFilter::thisWeek};
    return list;
}

Timestamp thisWeekCutOff(Timestamp now) {
    // Local time matters here: seven calendar days keep the same time of day, even when the clocks
    // change in between.
    const QDateTime local = now.toDateTime().toLocalTime();
    const QDateTime weekAgo = local.addDays(-7);
    if (!local.isValid() || !weekAgo.isValid()) return now.addingSeconds(-604800.0);
    // Move by the calendar's difference so the sub-millisecond part of `now` stays.
    return now.addingSeconds(static_cast<double>(local.msecsTo(weekAgo)) / 1000.0);
}

bool matches(ChannelFilter filter, const MonitoredChannel& channel, Timestamp now) {
    switch (filter) {
        case ChannelFilter::all:
            return true;
        case ChannelFilter::newVideos:
            return channel.newVideosCount > 0;
        case ChannelFilter::thisWeek:
            // A channel without a date counts as infinitely old and is hidden. The negated
            // comparison keeps one published exactly at the cut-off.
            return !(channel.lastVideoPublishedAt.value_or(Timestamp::distantPast()) < thisWeekCutOff(now));
    }
    return false;
}

}  // namespace quorvel

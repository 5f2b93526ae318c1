#pragma once

#include "Json.h"
#include "RawEnum.h"
#include "Timestamp.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace quorvel {

// A channel or playlist polled for new uploads.
struct MonitoredChannel {
    QUuid id = QUuid::createUuid();
    QString url;
    QString name;
    bool isMonitoringEnabled = true;
    std::optional<Timestamp> lastCheckedAt;
    QStringList lastSeenVideoIDs;  // most recently discovered first
    qint64 newVideosCount = 0;
    std::optional<Timestamp> lastVideoPublishedAt;
    std::optional<QString> lastCheckError;

    // Strict: a missing required key or any mistyped value fails the record.
    static JsonResult<MonitoredChannel> fromJson(const QJsonValue& value);
    QJsonObject toJson() const;
};

// The Channels screen's filter picker; not stored.
enum class ChannelFilter { all, newVideos, thisWeek };

QString rawValue(ChannelFilter filter);  // also its identity and label
template <>
const QList<ChannelFilter>& allCases<ChannelFilter>();

// Whether `filter` shows `channel` at `now`. "This week" keeps channels whose
// latest new upload is not earlier than seven calendar days before now.
bool matches(ChannelFilter filter, const MonitoredChannel& channel, Timestamp now);
// Seven calendar days (local time) before `now`; 604,800 s when the calendar can't say.
Timestamp thisWeekCutOff(Timestamp now);

}  // namespace quorvel
